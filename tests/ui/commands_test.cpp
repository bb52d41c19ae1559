// SPDX-License-Identifier: MIT
// The settings, file and About commands, with their dialogs answered through
// the interface; and the standard dialogs themselves, answered by a timer.

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "writers/bmp_writer.h"
#include "support/images.h"
#include "scripted_dialogs.h"
#include "ui/drawing_area.h"

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

constexpr Color kRed = 0x0000FF;
constexpr Color kGreen = 0x00FF00;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

QImage shown(MainWindow& mainWindow)
{
    return mainWindow.drawingArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString tile_;  // a 2 × 1 picture: red, green

    QString file(const char* name, const QByteArray& content) { return writeFixture(dir_, name, content); }

private slots:
    void initTestCase()
    {
        initializeApplication();
        Bitmap tile;
        tile.setSize(2, 1);
        tile.setPixel(0, 0, toPixel(kRed));
        tile.setPixel(1, 0, toPixel(kGreen));
        tile_ = dir_.filePath(u"tile.bmp"_s);
        saveBmpFile(tile, tile_.toStdString());
    }

    void cellWidth_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<int>("cell");
        QTest::newRow("w_8") << u"w_8"_s << false << 8;
        QTest::newRow("w_8 when marked") << u"w_8"_s << true << 8;
        QTest::newRow("w_16 when marked") << u"w_16"_s << false << 16;
    }
    // The marks, cellWidth, the width rule and its build, then the command's
    // own build, even when the item already carries the mark.
    void cellWidth()
    {
        QFETCH(QString, item);
        QFETCH(bool, twice);
        QFETCH(int, cell);
        Window w;
        QAction* action = w.mainWindow.findChild<QAction*>(item);
        if (twice)
            action->trigger();
        const int builds = w.mainWindow.buildCount();
        action->trigger();
        QCOMPARE(w.mainWindow.cellWidth(), cell);
        QCOMPARE(w.mainWindow.action("w_8")->isChecked(), cell == 8);
        QCOMPARE(w.mainWindow.action("w_16")->isChecked(), cell == 16);
        QCOMPARE(w.mainWindow.textPane()->width(), 688 / cell * 4);
        QCOMPARE(w.mainWindow.picture().width(), 688 - 688 / cell * 4);
        QCOMPARE(w.mainWindow.buildCount(), builds + 2);
    }

    void colour_data()
    {
        QTest::addColumn<bool>("character");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("c_color") << true << true;
        QTest::newRow("c_color cancelled") << true << false;
        QTest::newRow("b_color") << false << true;
        QTest::newRow("b_color cancelled") << false << false;
    }
    // Confirming sets the colour and switches the fill back from a picture;
    // cancelling changes nothing; both build.
    void colour()
    {
        QFETCH(bool, character);
        QFETCH(bool, confirm);
        Window w;
        MainWindow& f = w.mainWindow;
        QAction* colorItem = character ? f.action("c_color") : f.action("b_color");
        QAction* pictureItem = character ? f.action("c_bmp") : f.action("b_bmp");
        w.dialogs.answers << confirmFile(tile_) << (confirm ? confirmColor(kRed) : cancel());
        (character ? f.action("c_bmp") : f.action("b_bmp"))->trigger();
        QVERIFY(pictureItem->isChecked());
        const int builds = f.buildCount();
        colorItem->trigger();
        QCOMPARE(colorItem->isChecked(), confirm);
        QCOMPARE(pictureItem->isChecked(), !confirm);
        QCOMPARE(character ? f.charColor() : f.backColor(), confirm ? kRed : (character ? clBlack : clWhite));
        QCOMPARE(f.buildCount(), builds + 1);
        QCOMPARE(character ? f.charTile().width() : f.backTile().width(), 2);  // the tile stays loaded
        if (confirm && !character)
            QCOMPARE(f.picture().pixel(500, 400), toPixel(kRed));  // paper
    }

    // One colour dialog for both commands: it opens on the colour last
    // confirmed in either, black at first.
    void colourDialogMemory()
    {
        Window w;
        w.dialogs.answers << confirmColor(kRed) << cancel() << confirmColor(kGreen) << cancel();
        w.mainWindow.action("c_color")->trigger();
        w.mainWindow.action("b_color")->trigger();
        w.mainWindow.action("b_color")->trigger();
        w.mainWindow.action("c_color")->trigger();
        QList<Color> opened;
        for (const ColorDialog& d : w.dialogs.colorOpenings)
            opened << d.color;
        QCOMPARE(opened, (QList<Color>{clBlack, kRed, kRed, kGreen}));
        QCOMPARE(w.mainWindow.charColor(), kRed);
        QCOMPARE(w.mainWindow.backColor(), kGreen);
    }

    void picture_data()
    {
        QTest::addColumn<bool>("character");
        QTest::newRow("c_bmp") << true;
        QTest::newRow("b_bmp") << false;
    }
    // The picture loads, the marks switch, the fill tiles it; one dialog for
    // both commands remembers the path and the filter entry.
    void picture()
    {
        QFETCH(bool, character);
        Window w;
        MainWindow& f = w.mainWindow;
        w.dialogs.answers << confirmFile(tile_, 2) << cancel();
        const int builds = f.buildCount();
        (character ? f.action("c_bmp") : f.action("b_bmp"))->trigger();
        QCOMPARE((character ? f.action("c_bmp") : f.action("b_bmp"))->isChecked(), true);
        QCOMPARE((character ? f.action("c_color") : f.action("b_color"))->isChecked(), false);
        QCOMPARE((character ? f.action("b_bmp") : f.action("c_bmp"))->isChecked(), false);
        QCOMPARE(f.buildCount(), builds + 1);
        const Bitmap& tile = character ? f.charTile() : f.backTile();
        QCOMPARE(QSize(tile.width(), tile.height()), QSize(2, 1));
        if (!character) {
            QCOMPARE(f.picture().pixel(500, 400), toPixel(kRed));
            QCOMPARE(f.picture().pixel(501, 400), toPixel(kGreen));
        }
        (character ? f.action("b_bmp") : f.action("c_bmp"))->trigger();  // cancelled: no change, a build
        QCOMPARE(f.buildCount(), builds + 2);
        QCOMPARE((character ? f.action("b_bmp") : f.action("c_bmp"))->isChecked(), false);

        const FileDialog& first = w.dialogs.fileOpenings[0];
        QCOMPARE(first.filter, u"すべてのファイル (*.bmp)|*.bmp|ビットマップ (*.bmp)|*.bmp"_s);
        QCOMPARE(first.filterIndex, 1);
        QCOMPARE(first.fileName, QString());
        QVERIFY(first.preview);
        QCOMPARE(w.dialogs.fileOpenings[1].fileName, tile_);
        QCOMPARE(w.dialogs.fileOpenings[1].filterIndex, 2);
    }

    void pictureFails_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no such file
        QTest::addColumn<QString>("message");
        QTest::newRow("not a BMP") << QByteArray("plain text, long enough to hold the headers of a picture\r\n")
                                   << u"ビットマップイメージが不正です"_s;
        QTest::newRow("missing") << QByteArray() << u"ファイル %s は開けません"_s;
        QTest::newRow("cut in the file header") << QByteArray("BM\x10\0", 4) << u"*"_s;
    }
    // The failure shows its message and no build runs; the marks stay as they
    // were before the command, and so does the tile picture.
    void pictureFails()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = content.isEmpty() ? dir_.filePath(u"missing.bmp"_s) : file("bad.bmp", content);
        Window w;
        MainWindow& f = w.mainWindow;
        const QImage before = shown(f);
        const int builds = f.buildCount();
        w.dialogs.answers << confirmFile(path);
        f.action("c_bmp")->trigger();
        QCOMPARE(w.dialogs.boxes.size(), 1);
        if (message != u"*")
            QCOMPARE(w.dialogs.boxes[0], ScriptedDialogs::errorBox(QString(message).replace(u"%s"_s, path)));
        QCOMPARE(f.buildCount(), builds);
        QVERIFY(f.action("c_color")->isChecked());
        QVERIFY(!f.action("c_bmp")->isChecked());
        QVERIFY(f.charTile().empty());
        QCOMPARE(shown(f), before);
    }

    // A 0-byte file is an empty picture: it loads without a message, and
    // every build then stops with the division message, keeping the last
    // picture on screen and the layout in workBitmap (which a save writes),
    // until a colour is chosen.
    void emptyPicture()
    {
        Window w;
        MainWindow& f = w.mainWindow;
        w.dialogs.answers << confirmColor(kRed) << confirmFile(file("empty.bmp", {}))
                          << confirmFile(dir_.filePath(u"layout.bmp"_s)) << confirmColor(kRed);
        f.action("b_color")->trigger();
        const QImage redPicture = shown(f);
        f.action("c_bmp")->trigger();
        const QString divide = ScriptedDialogs::errorBox(u"ゼロによる除算"_s);
        QCOMPARE(w.dialogs.boxes, QStringList{divide});
        QVERIFY(f.action("c_bmp")->isChecked());
        QCOMPARE(shown(f), redPicture);
        QCOMPARE(f.picture().pixel(500, 400), kWhitePixel);  // the layout: paper is white
        f.action("N2")->trigger();                           // the save writes the layout, then the build fails again
        const std::vector<std::uint8_t> layout = test::encodeBmp(f.picture());
        QCOMPARE(readAll(dir_.filePath(u"layout.bmp"_s)),
                 QByteArray(reinterpret_cast<const char*>(layout.data()), static_cast<qsizetype>(layout.size())));
        QCOMPARE(w.dialogs.boxes, (QStringList{divide, divide}));
        f.action("c_color")->trigger();
        QCOMPARE(w.dialogs.boxes.size(), 2);
        QCOMPARE(f.picture().pixel(500, 400), toPixel(kRed));
    }

    void liveRebuildSwitch()
    {
        Window w;
        for (const bool on : {false, true}) {
            const int builds = w.mainWindow.buildCount();
            w.mainWindow.action("N8")->trigger();
            QCOMPARE(w.mainWindow.action("N8")->isChecked(), on);
            QCOMPARE(w.mainWindow.buildCount(), builds + 1);
        }
    }

    // The picture as the last build left it, under exactly the name given,
    // replacing any file of that name; then the build.
    void save()
    {
        Window w;
        w.setClientSize(20, 3);  // a 16 × 3 picture
        const QString path = file("picture", "old contents");
        w.dialogs.answers << confirmFile(path) << cancel();
        const int builds = w.mainWindow.buildCount();
        w.mainWindow.action("N2")->trigger();
        const QByteArray saved = readAll(path);
        QCOMPARE(saved.size(), 54 + 4 * 16 * 3);
        QCOMPARE(saved.left(2), QByteArray("BM"));
        QCOMPARE(saved.mid(18, 8), QByteArray("\x10\0\0\0\x03\0\0\0", 8));  // 16 wide, 3 high, bottom-up
        QCOMPARE(saved.mid(28, 2), QByteArray("\x20\0", 2));                // 32 bits per pixel
        QCOMPARE(saved.mid(54, 3), QByteArray("\xFF\xFF\xFF"));             // bottom left: white paper
        QVERIFY(!QFile::exists(path + u".bmp"_s));
        QCOMPARE(w.mainWindow.buildCount(), builds + 1);

        w.mainWindow.action("N2")->trigger();  // cancelled: the dialog remembers, the build runs
        QCOMPARE(w.mainWindow.buildCount(), builds + 2);
        const FileDialog& second = w.dialogs.fileOpenings[1];
        QCOMPARE(second.kind, FileDialog::Kind::Save);
        QCOMPARE(second.filter, u"ビットマップ (*.bmp)|*.bmp"_s);
        QCOMPARE(second.fileName, path);
    }

    void saveFails()
    {
        Window w;
        const QString path = dir_.filePath(u"no such folder/picture.bmp"_s);
        w.dialogs.answers << confirmFile(path);
        const int builds = w.mainWindow.buildCount();
        w.mainWindow.action("N2")->trigger();
        QCOMPARE(w.dialogs.boxes,
                 QStringList{ScriptedDialogs::errorBox(u"ファイル "_s + path + u" を作成できません"_s)});
        QCOMPARE(w.mainWindow.buildCount(), builds);
    }

    void saveEmptyPicture()
    {
        Window w;
        w.setClientSize(100, 0);
        QVERIFY(w.mainWindow.picture().empty());
        const QString path = file("empty.bmp", "old");
        w.dialogs.answers << confirmFile(path);
        w.mainWindow.action("N2")->trigger();
        QCOMPARE(readAll(path), QByteArray());
    }

    void about()
    {
        Window w;
        const int builds = w.mainWindow.buildCount();
        w.mainWindow.action("About1")->trigger();
        QCOMPARE(w.dialogs.boxes.size(), 1);
        QVERIFY(w.dialogs.boxes[0].startsWith(applicationTitle() + u"|ミラネクト文字変換ツール　Ver 2.0　"_s));
        QVERIFY(!w.dialogs.boxes[0].contains(u'\n'));
        QCOMPARE(w.mainWindow.buildCount(), builds);
    }

    // The standard dialogs: Japanese, the picture dialog opening on the
    // remembered path and filter entry with a preview; the save dialog takes
    // a name without extension as typed and does not ask before replacing;
    // the open dialog accepts the name of a missing file.
    void standardDialogs()
    {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"キャンセル"_s);
        const auto dialogs = makeQtDialogs();
        FileDialog open{FileDialog::Kind::Open, u"すべてのファイル (*.bmp)|*.bmp|ビットマップ (*.bmp)|*.bmp"_s, true, 2,
                        tile_};
        QString filter, preview;
        QTimer::singleShot(200, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            filter = d->selectedNameFilter();
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text().contains(u'×'))
                    preview = l->text();
            static_cast<QDialog*>(d)->accept();  // as the Open or Save button does
        });
        QVERIFY(dialogs->execute(open, nullptr));
        QCOMPARE(filter, u"ビットマップ (*.bmp)"_s);
        QCOMPARE(preview, u"2 × 1"_s);
        QCOMPARE(open.fileName, tile_);
        QCOMPARE(open.filterIndex, 2);

        const QString existing = file("plain", "old");
        FileDialog save{FileDialog::Kind::Save, u"ビットマップ (*.bmp)|*.bmp"_s, true, 1, QString()};
        QTimer::singleShot(200, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            d->setDirectory(dir_.path());
            d->findChild<QLineEdit*>()->setText(u"plain"_s);
            static_cast<QDialog*>(d)->accept();  // as the Open or Save button does
        });
        QVERIFY(dialogs->execute(save, nullptr));
        QCOMPARE(save.fileName, existing);

        FileDialog text{FileDialog::Kind::Open, QString(), false, 1, QString()};
        QTimer::singleShot(200, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            d->setDirectory(dir_.path());
            d->findChild<QLineEdit*>()->setText(u"not there.txt"_s);
            static_cast<QDialog*>(d)->accept();
        });
        QVERIFY(dialogs->execute(text, nullptr));
        QCOMPARE(text.fileName, dir_.filePath(u"not there.txt"_s));
    }
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
