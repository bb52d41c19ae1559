#include "ui/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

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
        const QString pattern = parts[i + 1];
        const QString suffix = u" ("_s + pattern + u')';
        out << (description.endsWith(suffix) ? description : description + suffix);
    }
    return out;
}

// The picture of the selected file and its size, beside the file list,
// starting with the file the dialog opens on.
void addPreview(QFileDialog& dialog, const QString& initial)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* pane = new QWidget(&dialog);
    auto* box = new QVBoxLayout(pane);
    auto* picture = new QLabel(pane);
    auto* size = new QLabel(pane);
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
        if (!QFileInfo(path).isFile())
            return;
        QImageReader reader(path);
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
    show(initial);
}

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
        const QStringList filters = nameFilters(d.Filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            dialog.selectNameFilter(filters.value(d.FilterIndex - 1, filters.first()));
        }
        if (d.preview)
            addPreview(dialog, d.FileName);
        if (!d.FileName.isEmpty())
            dialog.selectFile(d.FileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        d.FileName = dialog.selectedFiles().first();
        if (!filters.isEmpty())
            d.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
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
        dialog.setCurrentColor(QColor::fromRgb(toPixel(d.Color)));
        const bool confirmed = dialog.exec() == QDialog::Accepted;
        dialog.setParent(nullptr, dialog.windowFlags());
        if (!confirmed)
            return false;
        const QColor chosen = dialog.selectedColor();
        d.Color = toColor(chosen.rgb() & kColourBits);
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

    std::unique_ptr<QColorDialog> colorDialog_;
};

}  // namespace

std::unique_ptr<Dialogs> makeQtDialogs() { return std::make_unique<QtDialogs>(); }

}  // namespace mira
