#include "ui/drawing_area.h"

#include <QPainter>
#include <QPaintEvent>

namespace mira {

DrawingArea::DrawingArea(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DrawingArea::showPicture(const Bitmap& picture)
{
    const int w = picture.Width();
    const int h = picture.Height();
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

}  // namespace mira
