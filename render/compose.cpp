#include "render/compose.h"

#include <algorithm>
#include <cstring>

namespace mira {

// A 1 × 1 tile is the same picture as a colour fill of its one pixel, and is
// treated as one.
Composer::FillRows::FillRows(const Fill& f, int width) : width_(std::max(width, 0))
{
    if (const auto solid = solidPixelOf(f)) {
        solid_ = true;
        buffer_.assign(static_cast<std::size_t>(std::max(width_, 1)), *solid);
    } else {
        tile_ = f.tile;
        buffer_.resize(static_cast<std::size_t>(width_));
    }
}

// The fill's pixels for image row y, repeated from the left edge.
const Pixel* Composer::FillRows::row(int y)
{
    if (solid_)
        return buffer_.data();
    const int ty = y % tile_->Height();
    if (ty == cachedRow_)
        return buffer_.data();
    const int first = std::min(tile_->Width(), width_);
    if (tile_->rowIsZero(ty)) {
        // A row no byte of the tile's file reached: zeros, without touching it.
        std::fill_n(buffer_.data(), first, Pixel{0});
    } else {
        const Pixel* src = tile_->row(ty);
        for (int x = 0; x < first; ++x)
            buffer_[static_cast<std::size_t>(x)] = src[x] & kColourBits;
    }
    // Repeat the tile row by doubling what is already in place.
    for (int done = first; done < width_;) {
        const int n = std::min(done, width_ - done);
        std::memcpy(buffer_.data() + done, buffer_.data(), static_cast<std::size_t>(n) * sizeof(Pixel));
        done += n;
    }
    cachedRow_ = ty;
    return buffer_.data();
}

Composer::Composer(const Fill& charFill, const Fill& backFill, int width)
    : plan_((checkFills(charFill, backFill), planFills(charFill, backFill))),
      char_(charFill, width),
      back_(backFill, width)
{
}

void Composer::composeRows(Bitmap& layout, int y0, int y1)
{
    y0 = std::max(y0, 0);
    y1 = std::min(y1, layout.Height());
    if (layout.empty() || y0 >= y1)
        return;
    const int w = layout.Width();
    if (plan_.path == FillPath::Plain)
        return;  // the picture is the layout
    if (plan_.path == FillPath::Painted) {
        const Pixel c = plan_.paint.ink;
        const Pixel b = plan_.paint.paper;
        Pixel* p = layout.row(y0);
        const std::size_t n = static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(w);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = (p[i] & b) | (~p[i] & c);
        return;
    }
    for (int y = y0; y < y1; ++y) {
        Pixel* p = layout.row(y);
        const Pixel* c = char_.row(y);
        const Pixel* b = back_.row(y);
        for (int x = 0; x < w; ++x)
            p[x] = (p[x] & b[x]) | (~p[x] & c[x]);
    }
}

void composeFills(Bitmap& layout, const Fill& charFill, const Fill& backFill)
{
    Composer composer(charFill, backFill, layout.Width());
    composer.composeRows(layout, 0, layout.Height());
}

}  // namespace mira
