// SPDX-License-Identifier: MIT
// The standard file dialogs as a user meets them: listing a folder never
// reads a file, the dialog fits its columns and keeps the size it is given,
// the preview follows the typed name, and the Japanese fallback reaches the
// locale and the type names.

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <functional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "writers/bmp_writer.h"
#include "scripted_dialogs.h"

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

// Runs check on the file dialog once it shows, then closes it as cancelled.
bool whileOpen(Dialogs& dialogs, FileDialog& d, const std::function<void(QFileDialog&)>& check)
{
    bool ran = false;
    QTimer::singleShot(100, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        check(*dialog);
        ran = true;
        dialog->reject();
    });
    dialogs.execute(d, nullptr);
    return ran;
}

QString typeOf(const char* mimeType)
{
    return QMimeDatabase().mimeTypeForName(QString::fromLatin1(mimeType)).comment();
}

// The names of the files in a folder that were opened since the watch began.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ < 0 || inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS) < 0)
            qFatal("cannot watch the folder");
    }
    ~OpenWatch() { ::close(fd_); }

    QStringList opened() const
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // The folder itself is opened to list it; that is no file.
                if (e->len > 0 && !(e->mask & IN_ISDIR))
                    names << QString::fromLocal8Bit(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        names.removeDuplicates();
        return names;
    }

private:
    int fd_;
};

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<Dialogs> dialogs_;

    QString picture(const char* name, int w, int h)
    {
        Bitmap b;
        b.setSize(w, h);
        QString path = dir_.filePath(QString::fromLatin1(name));
        saveBmpFile(b, path.toStdString());
        return path;
    }

private slots:
    void initTestCase()
    {
        initializeApplication();
        dialogs_ = makeQtDialogs();
        picture("checker.bmp", 8, 8);
        picture("wide.bmp", 40, 24);
        QImage png(3, 3, QImage::Format_RGB32);
        png.fill(Qt::red);
        png.save(dir_.filePath(u"image.png"_s));
        QFile::copy(dir_.filePath(u"image.png"_s), dir_.filePath(u"picture"_s));  // a PNG by its contents only
        writeFixture(dir_, "notes.txt", "some text\r\n");
        QDir(dir_.path()).mkdir(u"sub"_s);
        // A pipe without a writer: opening it for reading waits for ever.
        QVERIFY(::mkfifo(QFile::encodeName(dir_.filePath(u"pipe"_s)).constData(), 0600) == 0);
    }

    // The process runs in a C locale, where the interface falls back to
    // Japanese; the locale follows it.
    void japaneseFallbackLocale()
    {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"キャンセル"_s);
        QCOMPARE(QLocale().language(), QLocale::Japanese);
        QCOMPARE(QLocale().toString(QDate(2026, 12, 16), QLocale::ShortFormat), u"2026/12/16"_s);
    }

    // Every entry gets its type from its name or its kind alone, in
    // Japanese: no file of the folder is opened, the pipe included.
    void listingReadsNoFile()
    {
        OpenWatch watch(dir_.path());
        FileDialog open{FileDialog::Kind::Open, QString(), false, 1, dir_.filePath(u"notes.txt"_s)};
        QMap<QString, QString> types;
        QVERIFY(whileOpen(*dialogs_, open, [&](QFileDialog& dialog) {
            auto* model = dialog.findChild<QFileSystemModel*>();
            QVERIFY(model);
            const QModelIndex folder = model->index(dir_.path());
            const auto typeNamed = [&](const QString& name) {
                return model->index(dir_.filePath(name), 2).data().toString();
            };
            // The listing is gathered in the background; the pipe is no
            // entry of it (Qt lists no system files), but it lies in the folder.
            QVERIFY(QTest::qWaitFor([&] { return model->rowCount(folder) == 6 && !typeNamed(u"picture"_s).isEmpty(); },
                                    5000));
            for (int row = 0; row < model->rowCount(folder); ++row) {
                const QModelIndex entry = model->index(row, 0, folder);
                types[entry.data().toString()] = model->index(row, 2, folder).data().toString();
            }
        }));
        QCOMPARE(watch.opened(), QStringList());
        QCOMPARE(types.value(u"sub"_s), u"フォルダー"_s);
        QCOMPARE(types.value(u"image.png"_s), u"PNG 画像"_s);
        QCOMPARE(types.value(u"notes.txt"_s), u"平文テキストドキュメント"_s);
        QCOMPARE(types.value(u"checker.bmp"_s), typeOf("image/bmp"));
        QCOMPARE(types.value(u"picture"_s), typeOf("application/octet-stream"));
    }

    // The first opening shows every column beside the preview; the size the
    // user gives the dialog is the one it opens at next time.
    void sizedForContent()
    {
        FileDialog save{FileDialog::Kind::Save, u"ビットマップ (*.bmp)|*.bmp"_s, true, 1,
                        dir_.filePath(u"checker.bmp"_s)};
        QSize first;
        QVERIFY(whileOpen(*dialogs_, save, [&](QFileDialog& dialog) {
            auto* view = dialog.findChild<QTreeView*>(u"treeView"_s);
            QVERIFY(view);
            QCOMPARE(view->header()->count(), 4);
            QVERIFY2(view->header()->length() <= view->viewport()->width(),
                     qPrintable(u"columns %1, list %2"_s.arg(view->header()->length()).arg(view->viewport()->width())));
            first = dialog.size();
            dialog.resize(first + QSize(40, 30));
        }));
        QVERIFY(first.width() > 636);
        QVERIFY(
            whileOpen(*dialogs_, save, [&](QFileDialog& dialog) { QCOMPARE(dialog.size(), first + QSize(40, 30)); }));
    }

    // The preview shows the file named in the name field as it is typed;
    // a name that is no readable picture shows nothing, and a pipe is
    // never opened.
    void previewFollowsTypedName()
    {
        FileDialog pictures{FileDialog::Kind::Open, u"すべてのファイル (*.bmp)|*.bmp|ビットマップ (*.bmp)|*.bmp"_s,
                            true, 1, dir_.filePath(u"checker.bmp"_s)};
        const QList<std::pair<QString, QString>> typed = {
            {u"wide.bmp"_s, u"40 × 24"_s},  {u"notes.txt"_s, QString()}, {u"pipe"_s, QString()},
            {u"missing.bmp"_s, QString()},  {u"sub"_s, QString()},       {dir_.filePath(u"image.png"_s), u"3 × 3"_s},
            {u"checker.bmp"_s, u"8 × 8"_s}, {QString(), QString()},
        };
        QStringList shown, expected;
        QVERIFY(whileOpen(*dialogs_, pictures, [&](QFileDialog& dialog) {
            auto* size = dialog.findChild<QLabel*>(u"previewSize"_s);
            auto* picture = dialog.findChild<QLabel*>(u"previewPicture"_s);
            auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
            QVERIFY(size && picture && name);
            shown << size->text();
            expected << u"8 × 8"_s;
            for (const auto& [text, dimensions] : typed) {
                name->setText(text);
                shown << size->text() + (picture->pixmap().isNull() ? u" no picture"_s : u" picture"_s);
                expected << dimensions + (dimensions.isEmpty() ? u" no picture"_s : u" picture"_s);
            }
        }));
        QCOMPARE(shown, expected);
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
