// SPDX-License-Identifier: MIT
// The raster operations: bitBlt and stretchBlt with their raster codes.
#include "raster/blit.h"

#include <algorithm>

namespace mira {
namespace {

// The part of a w × h rectangle at (x, y), paired with a source at (sx, sy),
// that lies inside the destination and (when given) inside the source.
struct Clip {
    int x, y, sx, sy, w, h;
};

bool clip(const Bitmap& dst, const Bitmap* src, int x, int y, int w, int h, int sx, int sy, Clip& out)
{
    // Moves pos up to 0 when it is negative, shortening len and advancing the paired spos by the
    // same amount, then caps len at limit. For example, pos -3, spos 5, len 10 and limit 100
    // become pos 0, spos 8, len 7.
    auto cut = [](int& pos, int& spos, int& len, int limit) {
        if (pos < 0) {
            len += pos;
            spos -= pos;
            pos = 0;
        }
        len = std::min(len, limit - pos);
    };
    if (dst.empty() || w <= 0 || h <= 0)
        return false;
    cut(x, sx, w, dst.width());
    cut(y, sy, h, dst.height());
    if (src) {
        if (src->empty())
            return false;
        // The source pass swaps the roles, so a cut at the source's edge shifts the destination
        // position in step.
        cut(sx, x, w, src->width());
        cut(sy, y, h, src->height());
    }
    out = {x, y, sx, sy, w, h};
    // Clipping can leave w or h at zero or below, meaning nothing overlaps.
    return w > 0 && h > 0;
}

}  // namespace

void bitBlt(Bitmap& dst, int x, int y, int width, int height, const Bitmap* src, int sx, int sy, RasterOp op)
{
    // Only WHITENESS leaves the source unread, so only it may run with a null src.
    const bool readsSource = op != RasterOp::WHITENESS;
    if (readsSource && !src)
        return;
    Clip c{};
    if (!clip(dst, readsSource ? src : nullptr, x, y, width, height, sx, sy, c))
        return;
    for (int row = 0; row < c.h; ++row) {
        Pixel* d = dst.row(c.y + row) + c.x;
        if (!readsSource) {
            std::fill_n(d, c.w, kWhitePixel);
            continue;
        }
        const Pixel* s = src->row(c.sy + row) + c.sx;
        switch (op) {
        case RasterOp::SRCCOPY:
            for (int i = 0; i < c.w; ++i)
                d[i] = s[i] & kColourBits;
            break;
        case RasterOp::SRCINVERT:
            for (int i = 0; i < c.w; ++i)
                d[i] = (d[i] ^ s[i]) & kColourBits;
            break;
        case RasterOp::SRCAND:
            for (int i = 0; i < c.w; ++i)
                d[i] = d[i] & s[i] & kColourBits;
            break;
        case RasterOp::WHITENESS: break;
        }
    }
}

void stretchBlt(Bitmap& dst, int x, int y, int width, int height, const Bitmap* src, int sx, int sy, int sw, int sh,
                RasterOp op)
{
    // With equal sizes the mapping is one to one, so bitBlt's clipped row loop does the work.
    if (op == RasterOp::WHITENESS || (width == sw && height == sh)) {
        bitBlt(dst, x, y, width, height, src, sx, sy, op);
        return;
    }
    if (!src || src->empty() || dst.empty() || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return;
    // General case: every destination pixel combines the source pixels that map
    // onto it (at least one), ANDed together, then applies the operation.
    for (int dy = std::max(0, -y); dy < height && y + dy < dst.height(); ++dy) {
        // The 64-bit product keeps dy*sh from overflowing. With height 2 and sh 5, row 0 reads
        // rows 0 to 1 and row 1 reads rows 2 to 4. When enlarging, the max keeps the span at least
        // one row.
        const int sy0 = sy + static_cast<int>(std::int64_t{dy} * sh / height);
        const int sy1 = std::max(sy0 + 1, sy + static_cast<int>(std::int64_t{dy + 1} * sh / height));
        Pixel* d = dst.row(y + dy);
        for (int dx = std::max(0, -x); dx < width && x + dx < dst.width(); ++dx) {
            const int sx0 = sx + static_cast<int>(std::int64_t{dx} * sw / width);
            const int sx1 = std::max(sx0 + 1, sx + static_cast<int>(std::int64_t{dx + 1} * sw / width));
            // Starting with all colour bits set makes it the identity for the AND.
            Pixel s = kColourBits;
            bool any = false;
            for (int yy = std::max(sy0, 0); yy < std::min(sy1, src->height()); ++yy)
                for (int xx = std::max(sx0, 0); xx < std::min(sx1, src->width()); ++xx) {
                    s &= src->pixel(xx, yy);
                    any = true;
                }
            // A span lying wholly outside the source leaves this destination pixel unchanged.
            if (!any)
                continue;
            // d points at the row's start, so the column is x + dx.
            Pixel& p = d[x + dx];
            switch (op) {
            case RasterOp::SRCCOPY: p = s & kColourBits; break;
            case RasterOp::SRCINVERT: p = (p ^ s) & kColourBits; break;
            case RasterOp::SRCAND: p = p & s & kColourBits; break;
            case RasterOp::WHITENESS: break;
            }
        }
    }
}

}  // namespace mira
