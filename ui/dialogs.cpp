// SPDX-License-Identifier: MIT
// The window's dialogs and message boxes behind one interface.
#include "ui/dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mira {
namespace {

using namespace Qt::StringLiterals;

// "description|pattern|..." as Qt's name filters, "description (pattern)".
QStringList nameFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        const QString suffix = u" ("_s + pattern + u')';
        out << (description.endsWith(suffix) ? description : description + suffix);
    }
    return out;
}

// Names each file's type and chooses its icon from the name alone. Qt's own
// provider reads a file's first bytes when the name does not settle its type,
// and such a read can wait for ever (/proc/kmsg as root, a stalled mount):
// the dialog, and with it the whole program, would freeze.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        if (info.isDir())
            return icon(Folder);
        const QMimeType type = typeOf(info);
        return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), icon(File)));
    }

    // The type's description in the language of the default locale.
    QString type(const QFileInfo& info) const override
    {
        const QMimeType type = typeOf(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    // By the name, or for a folder, a device or a pipe by what the file
    // system says of it; never by the contents.
    static QMimeType typeOf(const QFileInfo& info)
    {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

// The list's sizes and dates in the default locale (Qt writes them in the
// system's, which stays English under a C locale while the dialogs speak
// Japanese).
class LocaleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
        if (!model || option->text.isEmpty())
            return;
        if (index.column() == 1)
            option->text = QLocale().formattedDataSize(model->size(index));
        else if (const QDateTime modified = model->lastModified(index); modified.isValid())
            option->text = QLocale().toString(modified, QLocale::ShortFormat);
    }
};

// The file at path, opened for reading when it is a regular file with
// contents: a pipe, a device or a file of /proc (which tells no size), whose
// read can wait for ever, is not opened or not read. (A regular file on a
// stalled network mount can still make the read wait, as any load would.)
std::unique_ptr<QFile> openPictureFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return nullptr;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // The file may have been replaced between the two looks.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// The picture named in the dialog and its size, beside the file list: the
// file the dialog opens on, then each file chosen in the list or typed in
// the name field. A name that is no readable picture shows nothing.
void addPreview(QFileDialog& dialog, const QString& initial)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* pane = new QWidget(&dialog);
    pane->setObjectName(u"preview"_s);
    auto* box = new QVBoxLayout(pane);
    auto* picture = new QLabel(pane);
    auto* size = new QLabel(pane);
    picture->setObjectName(u"previewPicture"_s);
    size->setObjectName(u"previewSize"_s);
    picture->setFixedSize(160, 160);
    picture->setAlignment(Qt::AlignCenter);
    picture->setFrameShape(QFrame::StyledPanel);
    size->setAlignment(Qt::AlignCenter);
    box->addWidget(picture);
    box->addWidget(size);
    box->addStretch();
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);

    const auto show = [picture, size](const QString& path) {
        picture->clear();
        size->clear();
        const std::unique_ptr<QFile> file = openPictureFile(path);
        if (!file)
            return;
        QImageReader reader(file.get());
        const QSize s = reader.size();
        if (!s.isValid())
            return;
        size->setText(QString::number(s.width()) + u" × "_s + QString::number(s.height()));
        // A huge picture is only measured, not decoded.
        if (qint64{s.width()} * s.height() > (qint64{1} << 24))
            return;
        const QSize fit = s.scaled(picture->size() - QSize(4, 4), Qt::KeepAspectRatio).boundedTo(s);
        reader.setScaledSize(fit);
        const QImage image = reader.read();
        if (!image.isNull())
            picture->setPixmap(QPixmap::fromImage(image));
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, pane, show);
    if (auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s)) {
        QObject::connect(name, &QLineEdit::textChanged, pane, [&dialog, show](const QString& typed) {
            show(typed.isEmpty() ? QString() : QDir(dialog.directory()).absoluteFilePath(typed));
        });
    }
    show(initial);
}

// Widens the list's columns to their usual contents: the longest common
// type names and a date in the default locale.
void fitColumns(QTreeView& view)
{
    QHeaderView* header = view.header();
    const QFontMetrics fm = view.fontMetrics();
    const int pad = fm.horizontalAdvance(u"MM"_s);
    const QLocale locale;
    int type = 0;
    for (const char* name : {"inode/directory", "image/bmp", "image/png", "text/plain", "application/octet-stream"})
        type =
            std::max(type, fm.horizontalAdvance(QMimeDatabase().mimeTypeForName(QString::fromLatin1(name)).comment()));
    // A date and time with every field at its widest.
    const QDateTime late(QDate(2026, 12, 28), QTime(23, 58, 58));
    const int date = std::max(fm.horizontalAdvance(locale.toString(late, QLocale::ShortFormat)),
                              fm.horizontalAdvance(QLocale::system().toString(late, QLocale::ShortFormat)));
    const int bytes = fm.horizontalAdvance(locale.formattedDataSize(qint64{1023} << 20));
    header->resizeSection(1, std::max(header->sectionSize(1), bytes + pad));
    header->resizeSection(2, std::max(header->sectionSize(2), type + pad));
    header->resizeSection(3, std::max(header->sectionSize(3), date + pad));
}

// Widens the dialog as it first shows, once its parts are laid out, until
// the list shows every column without scrolling sideways beside the preview,
// as far as the screen allows. The dialog then centres itself at that size.
class FitToColumns : public QObject {
public:
    FitToColumns(QFileDialog& dialog, QTreeView& view) : QObject(&dialog), dialog_(dialog), view_(view)
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &dialog_ && event->type() == QEvent::Show) {
            dialog_.removeEventFilter(this);
            const int wanted =
                view_.header()->length() + view_.verticalScrollBar()->sizeHint().width() + 2 * view_.frameWidth() + 2;
            QSize size(dialog_.width() + std::max(0, wanted - view_.width()), std::max(dialog_.height(), 480));
            if (const QScreen* screen = dialog_.screen())
                size = size.boundedTo(screen->availableSize() * 9 / 10);
            dialog_.resize(size.expandedTo(dialog_.size()));
        }
        return false;
    }

private:
    QFileDialog& dialog_;
    QTreeView& view_;
};

class QtDialogs : public Dialogs {
public:
    bool execute(FileDialog& d, QWidget* parent) override
    {
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (d.kind == FileDialog::Kind::Save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
        const QStringList filters = nameFilters(d.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            dialog.selectNameFilter(filters.value(d.filterIndex - 1, filters.first()));
        }
        dialog.setIconProvider(&iconProvider_);
        // The size and the column widths each dialog last closed with, kept
        // for the run; the first opening fits them to the contents.
        Layout& layout = layouts_[&d];
        auto* view = dialog.findChild<QTreeView*>(u"treeView"_s);
        if (view) {
            auto* delegate = new LocaleDelegate(view);
            view->setItemDelegateForColumn(1, delegate);
            view->setItemDelegateForColumn(3, delegate);
            if (layout.columns.isEmpty() || !view->header()->restoreState(layout.columns))
                fitColumns(*view);
        }
        if (d.preview)
            addPreview(dialog, d.fileName);
        if (!d.fileName.isEmpty())
            dialog.selectFile(d.fileName);
        if (layout.size.isValid())
            dialog.resize(layout.size);
        else if (view)
            new FitToColumns(dialog, *view);
        const bool confirmed = dialog.exec() == QDialog::Accepted;
        layout.size = dialog.size();
        if (view)
            layout.columns = view->header()->saveState();
        if (!confirmed || dialog.selectedFiles().isEmpty())
            return false;
        d.fileName = dialog.selectedFiles().first();
        if (!filters.isEmpty())
            d.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        return true;
    }

    bool execute(ColorDialog& d, QWidget* parent) override
    {
        // One dialog for the whole run; Qt keeps the custom colours meanwhile.
        if (!colorDialog_)
            colorDialog_ = std::make_unique<QColorDialog>();
        QColorDialog& dialog = *colorDialog_;
        dialog.setParent(parent, dialog.windowFlags());
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        // A pixel 0x00RRGGBB is Qt's QRgb without alpha.
        dialog.setCurrentColor(QColor::fromRgb(toPixel(d.color)));
        const bool confirmed = dialog.exec() == QDialog::Accepted;
        dialog.setParent(nullptr, dialog.windowFlags());
        if (!confirmed)
            return false;
        const QColor chosen = dialog.selectedColor();
        d.color = toColor(chosen.rgb() & kColourBits);
        return true;
    }

    void showMessage(const QString& caption, const QString& text, QWidget*) override
    {
        box(QMessageBox::NoIcon, caption, text);
    }

    void showError(const QString& caption, const QString& text, QWidget*) override
    {
        box(QMessageBox::Critical, caption, text);
    }

private:
    // Centred on the screen and modal for the whole application.
    static void box(QMessageBox::Icon icon, const QString& caption, const QString& text)
    {
        QMessageBox box(icon, caption, text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    struct Layout {
        QSize size;
        QByteArray columns;
    };
    std::map<const FileDialog*, Layout> layouts_;
    std::unique_ptr<QColorDialog> colorDialog_;
    NameOnlyIconProvider iconProvider_;
};

}  // namespace

std::unique_ptr<Dialogs> makeQtDialogs() { return std::make_unique<QtDialogs>(); }

}  // namespace mira
