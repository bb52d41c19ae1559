// SPDX-License-Identifier: MIT
// The drawing area's context menu copies the picture to the clipboard, and a
// file dropped on the window loads as the load command loads it.

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "scripted_dialogs.h"
#include "render/build.h"
#include "ui/drawing_area.h"
#include "ui/text_pane.h"

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

QImage shown(MainWindow& mainWindow)
{
    return mainWindow.drawingArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Right-clicks the drawing area and, in the menu that opens, triggers the
// item when asked; gives the menu's items as "caption" or "caption (disabled)".
QStringList contextMenu(MainWindow& mainWindow, bool trigger)
{
    QStringList items;
    // The timer lives only as long as this call, so a menu that never opens
    // cannot leave it writing into items later.
    QObject scope;
    QTimer::singleShot(100, &scope, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            items << a->text() + (a->isEnabled() ? QString() : u" (disabled)"_s);
        if (trigger && !menu->actions().isEmpty())
            menu->actions().first()->trigger();
        menu->close();
    });
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, mainWindow.drawingArea()->mapToGlobal(at));
    QCoreApplication::sendEvent(mainWindow.drawingArea(), &event);
    return items;
}

// Drags the data onto the widget and drops it; true when the drop was taken.
bool drop(QWidget* target, const QMimeData& data)
{
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, enter.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    // The load follows from the event loop.
    QTest::qWait(20);
    return dropped.isAccepted();
}

QMimeData* files(const QStringList& urls)
{
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& u : urls)
        list << (u.contains(u"://"_s) ? QUrl(u) : QUrl::fromLocalFile(u));
    data->setUrls(list);
    data->setText(urls.join(u'\n'));  // as file managers add the names as text
    return data;
}

}  // namespace

class CopyDropTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() { initializeApplication(); }

    // The item copies the pixels the drawing area shows, as an image and as
    // PNG and BMP files, and changes nothing.
    void copyPicture()
    {
        Window w;
        w.dialogs.answers << confirmColor(0x0000FF);
        w.mainWindow.action("c_color")->trigger();  // red glyphs, so the colours' order counts
        QGuiApplication::clipboard()->clear();
        const int builds = w.mainWindow.buildCount();
        const QByteArray text = w.text();
        QCOMPARE(contextMenu(w.mainWindow, true), QStringList{u"画像をコピー"_s});
        const QImage expected = shown(w.mainWindow);
        QCOMPARE(expected.size(), QSize(516, 434));
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), expected);
        for (const char* format : {"PNG", "BMP"}) {
            const QByteArray file = copied->data(u"image/"_s + QString::fromLatin1(format).toLower());
            QCOMPARE(QImage::fromData(file, format).convertToFormat(QImage::Format_RGB32), expected);
        }
        QCOMPARE(w.mainWindow.buildCount(), builds);
        QCOMPARE(w.text(), text);
        QVERIFY(w.dialogs.boxes.isEmpty());
    }

    // The clipboard's PNG keeps the text as drawn, in UTF-8, and names the
    // program, as a PNG written by miranekuto-render does.
    void copiedPngKeepsItsText()
    {
        Window w;
        w.setText(QByteArray("Abc \xB1\xB2 &\r\n\x93\xFA\x96\x7B\r\n"));  // "Abc ｱｲ &", "日本"
        QGuiApplication::clipboard()->clear();
        contextMenu(w.mainWindow, true);
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        const QImage png = QImage::fromData(copied->data(u"image/png"_s), "PNG");
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32), shown(w.mainWindow));
        QCOMPARE(png.text(u"Description"_s), u"Abc ｱｲ &\n日本"_s);
        QCOMPARE(png.text(u"Software"_s), u"miranekuto " MIRA_VERSION ""_s);
        // Only the rows the picture shows: 28 rows of 16 pixels reach into its 434.
        QByteArray many;
        for (int i = 0; i < 40; ++i)
            many += QByteArray(20, static_cast<char>('a' + i % 26)) + "\r\n";
        w.setText(many);
        contextMenu(w.mainWindow, true);
        QStringList kept;
        for (int i = 0; i < 28; ++i)
            kept << QString(20, QChar(u'a' + i % 26));
        QCOMPARE(shown(w.mainWindow).size(), QSize(516, 434));
        QCOMPARE(QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(u"image/png"_s), "PNG")
                     .text(u"Description"_s),
                 kept.join(u'\n'));
    }

    void copyEmptyPicture()
    {
        Window w;
        w.setClientSize(100, 0);
        QVERIFY(w.mainWindow.picture().empty());
        QCOMPARE(contextMenu(w.mainWindow, false), QStringList{u"画像をコピー (disabled)"_s});
    }

    // Assistive technology names the picture and says what it shows.
    void accessibleName()
    {
        Window w;
        QAccessibleInterface* area = QAccessible::queryAccessibleInterface(w.mainWindow.drawingArea());
        QVERIFY(area);
        QCOMPARE(area->text(QAccessible::Name), u"画像"_s);
        QVERIFY(!area->text(QAccessible::Description).isEmpty());
    }

    void dropFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("onPane");
        const QByteArray initial =
            "Useable words lists\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n&\xD2=\xC4\xBB\xB5\xBC\r\n";
        QTest::newRow("new text, on the pane") << QByteArray("AB\nCD\n") << true << true;
        QTest::newRow("new text, on the drawing area") << QByteArray("AB\nCD\n") << true << false;
        QTest::newRow("new text, live rebuild off") << QByteArray("AB\rCD") << false << true;
        QTest::newRow("the present text") << initial << true << false;
        QTest::newRow("with a zero byte") << QByteArray("AB\0CD", 5) << true << true;
        QTest::newRow("over the pane's limit") << QByteArray(kPaneCapacityBytes + 1, 'a') << true << true;
    }
    // The same text, builds, pictures and messages as the load command
    // given the same file.
    void dropFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, live);
        QFETCH(bool, onPane);
        const QString path = writeFixture(dir_, "dropped.txt", content);
        Window dropped, loaded;
        for (Window* w : {&dropped, &loaded})
            if (!live)
                w->mainWindow.action("N8")->trigger();
        const int droppedBefore = dropped.mainWindow.buildCount();
        const int loadedBefore = loaded.mainWindow.buildCount();

        const std::unique_ptr<QMimeData> data(files({path}));
        QVERIFY(drop(onPane ? dropped.mainWindow.textPane()->viewport()
                            : static_cast<QWidget*>(dropped.mainWindow.drawingArea()),
                     *data));
        loaded.dialogs.answers << confirmFile(path);
        loaded.mainWindow.action("N1")->trigger();

        QCOMPARE(dropped.text(), loaded.text());
        QCOMPARE(dropped.mainWindow.buildCount() - droppedBefore, loaded.mainWindow.buildCount() - loadedBefore);
        QCOMPARE(dropped.dialogs.boxes, loaded.dialogs.boxes);
        QCOMPARE(shown(dropped.mainWindow), shown(loaded.mainWindow));
        QVERIFY(dropped.dialogs.fileOpenings.isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("urls");  // empty: plain text
        QTest::addColumn<bool>("onPane");
        const QString a = writeFixture(dir_, "a.txt", "AAA\r\n");
        const QString b = writeFixture(dir_, "b.txt", "BBB\r\n");
        QTest::newRow("two files") << QStringList{a, b} << true;
        QTest::newRow("a remote file") << QStringList{u"https://example.org/a.txt"_s} << true;
        QTest::newRow("a folder") << QStringList{dir_.path()} << false;
        QTest::newRow("a missing file") << QStringList{dir_.filePath(u"none.txt"_s)} << true;
        QTest::newRow("text on the drawing area") << QStringList{} << false;
    }
    // Refused without a message: nothing changes and nothing builds.
    void refused()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, onPane);
        Window w;
        const QByteArray text = w.text();
        const int builds = w.mainWindow.buildCount();
        std::unique_ptr<QMimeData> data(urls.isEmpty() ? new QMimeData : files(urls));
        if (urls.isEmpty())
            data->setText(u"xyz"_s);
        QVERIFY(!drop(onPane ? w.mainWindow.textPane()->viewport() : static_cast<QWidget*>(w.mainWindow.drawingArea()),
                      *data));
        QCOMPARE(w.text(), text);
        QCOMPARE(w.mainWindow.buildCount(), builds);
        QVERIFY(w.dialogs.boxes.isEmpty());
    }

    // Text that is no file goes into the pane where it is dropped, as any
    // change of the text does.
    void textOnPane()
    {
        Window w;
        const int builds = w.mainWindow.buildCount();
        QMimeData data;
        data.setText(u"xyz"_s);
        QVERIFY(drop(w.mainWindow.textPane()->viewport(), data));
        QVERIFY(w.text().contains("xyz"));
        QCOMPARE(w.mainWindow.buildCount(), builds + 1);
    }
};

QTEST_MAIN(CopyDropTest)
#include "copy_drop_test.moc"
