// SPDX-License-Identifier: MIT
// The drawing area: the picture's copy, its painting and its copy menu.
#include "ui/drawing_area.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>

#include "render/picture_text.h"
#include "writers/png_writer.h"

namespace mira {

DrawingArea::DrawingArea(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("画像"));
    setAccessibleDescription(QStringLiteral("ペインのテキストをミラネクト文字で描いた画像"));
    copyPicture_ = new QAction(QStringLiteral("画像をコピー"), this);
    copyPicture_->setObjectName(QStringLiteral("copyPicture"));
    copyPicture_->setEnabled(false);
    connect(copyPicture_, &QAction::triggered, this, &DrawingArea::copyPicture);
}

void DrawingArea::showPicture(const Bitmap& picture, std::vector<std::string> lines)
{
    lines_ = std::move(lines);
    const int w = picture.width();
    const int h = picture.height();
    if (picture.empty()) {
        picture_ = QImage();
    } else {
        if (picture_.size() != QSize(w, h) || picture_.format() != QImage::Format_RGB32)
            picture_ = QImage(w, h, QImage::Format_RGB32);
        // Qt wants the unused top byte of RGB32 set. A picture Qt could not
        // make (no memory) leaves nothing to show.
        for (int y = 0; y < h && !picture_.isNull(); ++y) {
            const Pixel* src = picture.row(y);
            auto* dst = reinterpret_cast<QRgb*>(picture_.scanLine(y));
            for (int x = 0; x < w; ++x)
                dst[x] = src[x] | 0xFF000000u;
        }
    }
    copyPicture_->setEnabled(!picture_.isNull());
    update();
}

void DrawingArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRegion rest = QRegion(event->rect()) - QRegion(picture_.rect());
    for (const QRect& r : rest)
        painter.fillRect(r, palette().color(QPalette::Button));
    if (const QRect shown = event->rect() & picture_.rect(); !shown.isEmpty())
        painter.drawImage(shown.topLeft(), picture_, shown);
}

void DrawingArea::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(copyPicture_);
    menu.exec(event->globalPos());
}

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes : QByteArray();
}

}  // namespace

void DrawingArea::copyPicture() const
{
    if (picture_.isNull())
        return;
    // An image for programs that take Qt's or the platform's own image form,
    // and the two common files for those that ask for a type by name.
    auto* forms = new QMimeData;
    forms->setImageData(picture_);
    // The PNG keeps the text as a file written by miranekuto-render does,
    // in chunks right after the header (signature 8 bytes, header 25).
    QByteArray png = encoded(picture_, "PNG");
    if (png.size() > 33) {
        const auto chunks = pngTextChunks(pictureText(lines_), !lines_.empty(), "miranekuto " MIRA_VERSION);
        png.insert(33, reinterpret_cast<const char*>(chunks.data()), static_cast<qsizetype>(chunks.size()));
    }
    forms->setData(QStringLiteral("image/png"), png);
    forms->setData(QStringLiteral("image/bmp"), encoded(picture_, "BMP"));
    QGuiApplication::clipboard()->setMimeData(forms);
}

}  // namespace mira
