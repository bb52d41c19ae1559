// SPDX-License-Identifier: MIT
// The window: start-up, the menu tree, the width rule, the drawing area and
// the error box.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "scripted_dialogs.h"
#include "ui/drawing_area.h"

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

// The drawing area's pixels as the screen would show them.
QImage shown(MainWindow& mainWindow)
{
    // The drawing area's grab and asImage both give Format_RGB32, so a comparison between them
    // looks at pixels alone.
    return mainWindow.drawingArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage asImage(const Bitmap& b)
{
    QImage image(b.width(), b.height(), QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            image.setPixel(x, y, b.pixel(x, y) | 0xFF000000u);
    return image;
}

}  // namespace

// QtTest runs initTestCase before the other private slots, so initializeApplication has run before
// any MainWindow is made.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initializeApplication(); }

    void startUp()
    {
        // The window shows its message boxes through these scripted dialogs, which record them in
        // boxes; at the end of this test an empty list means start-up showed none.
        ScriptedDialogs dialogs;
        MainWindow mainWindow(dialogs);
        // initialize ran once, and with it the one build: no rebuildIfLive and
        // no resize event came before it.
        QCOMPARE(mainWindow.buildCount(), 1);
        QCOMPARE(mainWindow.windowTitle(), u"ミラネクト文字"_s);
        // With a 688 wide client area, the text pane takes 172 on the right (right edge 687, so
        // its left edge is 516), and the picture fills the remaining 516 × 434.
        QCOMPARE(QSize(mainWindow.clientWidth(), mainWindow.clientHeight()), QSize(688, 434));
        QCOMPARE(mainWindow.pos(), QPoint(198, 211));
        QCOMPARE(mainWindow.textPane()->width(), 172);
        QCOMPARE(mainWindow.textPane()->geometry().right(), 687);
        QCOMPARE(QSize(mainWindow.picture().width(), mainWindow.picture().height()), QSize(516, 434));
        QCOMPARE(mainWindow.cellWidth(), 16);
        // The pane's text is compared as raw code page 932 bytes, with CR LF breaks.
        QCOMPARE(mainWindow.textPane()->textBytes(),
                 std::string(
                     "Useable words lists\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n&\xD2=\xC4\xBB\xB5\xBC\r\n"));
        // The pane draws in the bitmap face at 12 pixels, unsmoothed, the
        // Mincho face standing in for what it lacks.
        QCOMPARE(QFontInfo(mainWindow.textPane()->font()).family(), u"Biwidth"_s);
        QCOMPARE(QFontInfo(mainWindow.textPane()->font()).pixelSize(), 12);
        // The first family is the one asked for; the second is the fallback for characters the
        // first lacks.
        QCOMPARE(mainWindow.textPane()->font().families(), (QStringList{u"Biwidth"_s, u"ＭＳ 明朝"_s}));
        QVERIFY(mainWindow.textPane()->font().styleStrategy() & QFont::NoAntialias);
        // The title bar keeps the 16 × 16 picture; task switchers get the large emblem.
        const QIcon icon = mainWindow.windowIcon();
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
        QCOMPARE(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(u":/icon.ico"_s).convertToFormat(QImage::Format_ARGB32));
        // 48 × 48 is neither of the listed sizes, so this checks that the icon derives that size
        // from another image.
        QCOMPARE(icon.pixmap(QSize(48, 48)).size(), QSize(48, 48));

        // The picture of the initial text shows as the window opens, without
        // another build.
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        // Events still queued after the expose, such as the first resize and paint, are handled
        // here, so the build count and the grab below reflect them.
        QCoreApplication::processEvents();
        QCOMPARE(mainWindow.buildCount(), 1);
        QCOMPARE(shown(mainWindow), asImage(mainWindow.picture()));
        QVERIFY(mainWindow.textPane()->hasFocus());
        QVERIFY(dialogs.boxes.isEmpty());
    }

    void menuTree()
    {
        ScriptedDialogs dialogs;
        MainWindow mainWindow(dialogs);
        QStringList tree;
        // One line per top-level action and one "- " line per action of its menu; deeper menus are
        // not walked.
        for (QAction* top : mainWindow.menuBar()->actions()) {
            auto line = [](QAction* a) {
                QString s = a->objectName() + u' ' + (a->isSeparator() ? u"-"_s : a->text());
                if (a->isCheckable())
                    s += a->isChecked() ? u" [x]"_s : u" [ ]"_s;
                if (!a->icon().isNull())
                    s += u" pic"_s;
                // No expected line carries this mark, so every listed action is enabled, visible
                // and without a shortcut.
                if (!a->isEnabled() || !a->isVisible() || !a->shortcut().isEmpty())
                    s += u" (disabled, hidden or with a shortcut)"_s;
                return s;
            };
            tree << line(top);
            if (top->menu())
                for (QAction* sub : top->menu()->actions())
                    tree << u"- "_s + line(sub);
        }
        const QStringList expected = {u"File1 ファイル pic"_s,
                                      u"- N1 テキストデータをロードする pic"_s,
                                      u"- N2 ビットマップデータとして出力 pic"_s,
                                      u"- N3 -"_s,
                                      u"- N4 終了"_s,
                                      u"N5 構築 pic"_s,
                                      u"WordSize1 文字のサイズ pic"_s,
                                      u"- w_8 8 [ ]"_s,
                                      u"- w_16 16 [x]"_s,
                                      u"N9 文字の色 pic"_s,
                                      u"- c_color 選択した色を使用する [x]"_s,
                                      u"- c_bmp 画像を使用する [ ]"_s,
                                      u"N6 背景の色 pic"_s,
                                      u"- b_color 選択した色で塗りつぶす [x]"_s,
                                      u"- b_bmp 画像を使用する [ ]"_s,
                                      u"N10 特殊文字 pic"_s,
                                      u"- List1 一覧表示 pic"_s,
                                      u"- N17 -"_s,
                                      u"- N11 ＆ pic"_s,
                                      u"- N12 ∞ pic"_s,
                                      u"- N13 ＝ pic"_s,
                                      u"- N14 °（角度） pic"_s,
                                      u"- THE1 THE pic"_s,
                                      u"- N15 終焉、星 pic"_s,
                                      u"- N16 ミラネクトシンボル pic"_s,
                                      u"N7 構築のタイミング"_s,
                                      u"- N8 文字が変更された時にリアルタイムで構築する [x]"_s,
                                      u"About1 バージョン情報"_s};
        QCOMPARE(tree, expected);

        // The pictures have the designed sizes.
        QCOMPARE(QImage(u":/menu/File1.bmp"_s).size(), QSize(15, 15));
        QCOMPARE(QImage(u":/menu/N6.bmp"_s).size(), QSize(16, 15));
        QCOMPARE(QImage(u":/menu/N5.bmp"_s).size(), QSize(16, 16));
        QCOMPARE(QImage(u":/menu/N1.bmp"_s).colorCount(), 16);

        // The build command builds; Exit closes the window.
        mainWindow.show();
        const int before = mainWindow.buildCount();
        // trigger runs the action's handlers before returning, so the count can be checked on the
        // next line.
        mainWindow.action("N5")->trigger();
        QCOMPARE(mainWindow.buildCount(), before + 1);
        // Exit is checked only by the window no longer being visible.
        mainWindow.action("N4")->trigger();
        QVERIFY(!mainWindow.isVisible());
    }

    void widthRule_data()
    {
        QTest::addColumn<int>("cellWidth");
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<int>("memoWidth");
        QTest::newRow("688, 16") << 16 << 688 << 172;
        QTest::newRow("688, 8") << 8 << 688 << 344;
        // 688 and 700 give the same 172 pane at cell width 16, while at cell width 8 they give 344
        // and 348.
        QTest::newRow("700, 16") << 16 << 700 << 172;
        QTest::newRow("700, 8") << 8 << 700 << 348;
        // A client area narrower than one cell leaves the pane no width at all, and the drawing
        // area keeps the whole client width.
        QTest::newRow("15, 16") << 16 << 15 << 0;
        QTest::newRow("7, 8") << 8 << 7 << 0;
    }
    void widthRule()
    {
        QFETCH(int, cellWidth);
        QFETCH(int, clientWidth);
        QFETCH(int, memoWidth);
        Window w;
        w.mainWindow.setCellWidth(cellWidth);
        // The count is taken after setCellWidth, so any build it causes is not counted against the
        // resize.
        const int before = w.mainWindow.buildCount();
        w.setClientSize(clientWidth, 300);
        QCOMPARE(w.mainWindow.textPane()->width(), memoWidth);
        QCOMPARE(w.mainWindow.textPane()->geometry().left(), clientWidth - memoWidth);
        QCOMPARE(w.mainWindow.textPane()->height(), 300);
        // The drawing area always starts at the left edge and ends where the pane begins.
        QCOMPARE(w.mainWindow.drawingArea()->geometry(), QRect(0, 0, clientWidth - memoWidth, 300));
        QCOMPARE(QSize(w.mainWindow.picture().width(), w.mainWindow.picture().height()),
                 QSize(clientWidth - memoWidth, 300));
        // One build for the one resize.
        QCOMPARE(w.mainWindow.buildCount(), before + 1);
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("Japanese") << u"ゼロによる除算"_s << u"ゼロによる除算."_s;
        QTest::newRow("full stop") << u"done."_s << u"done."_s;
        // These rows show that a full stop is added only when the last character is above '.': '!'
        // and '-' sort below it, so "what!" and "a-" stay as they are, while '/' sorts above it,
        // so "a/" gets one.
        QTest::newRow("below full stop") << u"what!"_s << u"what!"_s;
        QTest::newRow("just below") << u"a-"_s << u"a-"_s;
        QTest::newRow("just above") << u"a/"_s << u"a/."_s;
        QTest::newRow("letter") << u"abc"_s << u"abc."_s;
        // An empty message stays empty and gets no full stop.
        QTest::newRow("empty") << QString() << QString();
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(mira::errorBoxText(message), text);
    }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("ours") << u"/usr/local/bin/miranekuto"_s << u"miranekuto"_s;
        // An all upper-case file name comes back as "Tool", while the lower-case one above stays
        // as it is.
        QTest::newRow("upper case") << u"C:/TOOL.EXE"_s << u"Tool"_s;
        // The title stops at the first dot of the file name, while a dot in a folder name has no
        // effect.
        QTest::newRow("first dot") << u"/x/My.Tool.v2"_s << u"My"_s;
        QTest::newRow("folder with dot") << u"/a.b/Prog"_s << u"Prog"_s;
    }
    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(mira::applicationTitle(path), title);
    }

    // A repainted part of the drawing area shows the last picture again.
    void repaintShowsLastPicture()
    {
        Window w;
        const QImage before = shown(w.mainWindow);
        // repaint draws the given part at once, before it returns, so the grab below sees the
        // redrawn part.
        w.mainWindow.drawingArea()->repaint(10, 10, 100, 50);
        QCOMPARE(shown(w.mainWindow), before);
        // Before the repaint the area already showed the current picture, so an equal grab after
        // it means the repaint drew that same picture again.
        QCOMPARE(before, asImage(w.mainWindow.picture()));
    }
};

// The class is declared in this file, so its moc output is included below for the Q_OBJECT code.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
