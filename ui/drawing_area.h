#pragma once
// The drawing area left of the text pane. It keeps a copy of the picture it
// last showed and paints it again whenever the system repaints it, so a part
// that another window covered comes back with the picture.

#include <QImage>
#include <QWidget>

#include "raster/bitmap.h"

namespace mira {

class DrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit DrawingArea(QWidget* parent = nullptr);

    // Copies the picture, placed at the top left, and repaints.
    void showPicture(const Bitmap& picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace mira
