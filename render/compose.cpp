// SPDX-License-Identifier: MIT
// The composition of the two fills through the layout, a piece of a row at a time.
#include "render/compose.h"

#include <algorithm>
#include <cstring>

namespace mira {

namespace {

// A fill row is held this many pixels past the tile's own width at most.
constexpr int kPiece = 1 << 14;

}  // namespace

// A 1 × 1 tile is the same picture as a colour fill of its one pixel, and is
// treated as one.
Composer::FillRows::FillRows(const Fill& f, int width) : width_(std::max(width, 0))
{
    if (const auto solid = solidPixelOf(f)) {
        solid_ = true;
        buffer_.assign(static_cast<std::size_t>(std::clamp(width_, 1, kPiece)), *solid);
        return;
    }
    tile_ = f.tile;
    inPlace_ = tile_->width() > kPiece;
    // A narrow tile's row repeated over a piece and one tile more, so that a
    // piece can start at any column of the tile.
    const std::int64_t held = inPlace_ ? kPiece : std::min<std::int64_t>(width_, std::int64_t{tile_->width()} + kPiece);
    buffer_.resize(static_cast<std::size_t>(std::max<std::int64_t>(held, 1)));
}

const Pixel* Composer::FillRows::at(int x, int y, int& run)
{
    const int held = static_cast<int>(buffer_.size());
    if (solid_) {
        run = held;
        return buffer_.data();
    }
    const int ty = y % tile_->height();
    if (inPlace_) {
        if (tile_->rowIsZero(ty)) {
            // A row no byte of the tile's file reached: zeros, without touching it.
            if (cachedRow_ != -2)
                std::fill(buffer_.begin(), buffer_.end(), Pixel{0});
            cachedRow_ = -2;
            run = held;
            return buffer_.data();
        }
        const int tx = x % tile_->width();
        run = tile_->width() - tx;
        return tile_->row(ty) + tx;
    }
    if (ty != cachedRow_) {
        const int first = std::min(tile_->width(), held);
        if (tile_->rowIsZero(ty)) {
            std::fill_n(buffer_.data(), first, Pixel{0});
        } else {
            const Pixel* src = tile_->row(ty);
            for (int i = 0; i < first; ++i)
                buffer_[static_cast<std::size_t>(i)] = src[i] & kColourBits;
        }
        // Repeat the tile row by doubling what is already in place.
        for (int done = first; done < held;) {
            const int n = std::min(done, held - done);
            std::memcpy(buffer_.data() + done, buffer_.data(), static_cast<std::size_t>(n) * sizeof(Pixel));
            done += n;
        }
        cachedRow_ = ty;
    }
    // The whole row when it fits, else from the column's place in the tile.
    const int from = held == width_ ? x : x % tile_->width();
    run = held - from;
    return buffer_.data() + from;
}

Composer::Composer(const Fill& charFill, const Fill& backFill, int width)
    : plan_((checkFills(charFill, backFill), planFills(charFill, backFill))), char_(charFill, width),
      back_(backFill, width)
{
}

void Composer::composeRows(Bitmap& layout, int y0, int y1, int top)
{
    y0 = std::max(y0, 0);
    y1 = std::min(y1, layout.height());
    if (layout.empty() || y0 >= y1)
        return;
    const int w = layout.width();
    if (plan_.path == FillPath::Plain)
        return;  // the picture is the layout
    if (plan_.path == FillPath::Painted) {
        const Pixel c = plan_.paint.ink;
        const Pixel b = plan_.paint.paper;
        Pixel* p = layout.row(y0);
        const std::size_t n = static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(w);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = composedPixel(p[i], c, b);
        return;
    }
    for (int y = y0; y < y1; ++y) {
        Pixel* row = layout.row(y);
        for (int x = 0; x < w;) {
            int charRun = 0, backRun = 0;
            const Pixel* c = char_.at(x, top + y, charRun);
            const Pixel* b = back_.at(x, top + y, backRun);
            const int n = std::min({w - x, charRun, backRun});
            Pixel* p = row + x;
            for (int i = 0; i < n; ++i)
                p[i] = composedPixel(p[i], c[i], b[i]);
            x += n;
        }
    }
}

void composeFills(Bitmap& layout, const Fill& charFill, const Fill& backFill)
{
    Composer composer(charFill, backFill, layout.width());
    composer.composeRows(layout, 0, layout.height());
}

}  // namespace mira
