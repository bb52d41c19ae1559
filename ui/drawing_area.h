// SPDX-License-Identifier: MIT
#pragma once
// The drawing area left of the text pane. It keeps a copy of the picture it
// last showed and paints it again whenever the system repaints it, so a part
// that another window covered comes back with the picture. Its context menu
// copies that picture to the clipboard.

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "raster/bitmap.h"

class QAction;

namespace mira {

class DrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit DrawingArea(QWidget* parent = nullptr);

    // Copies the picture, placed at the top left, and repaints. lines are the
    // text it was drawn from (code page 932), kept in the clipboard's PNG.
    void showPicture(const Bitmap& picture, std::vector<std::string> lines = {});
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void copyPicture() const;

    QImage picture_;
    std::vector<std::string> lines_;
    // The context menu's one item, "画像をコピー": puts the picture shown on
    // the clipboard as an image (PNG and BMP too). Disabled while the
    // picture is empty.
    QAction* copyPicture_ = nullptr;
};

}  // namespace mira
