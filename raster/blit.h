// SPDX-License-Identifier: MIT
#pragma once
// The raster operations the renderer moves pixels with. Every operation works
// bit by bit on the 24 colour bits of a pixel and is clipped to the destination
// (and, for safety, to the source: pixels outside a source are never read).

#include <cstdint>

#include "raster/bitmap.h"

namespace mira {

enum class RasterOp : std::uint32_t {
    SRCCOPY = 0x00CC0020,    // D := S
    SRCINVERT = 0x00660046,  // D := D xor S
    SRCAND = 0x008800C6,     // D := D and S
    WHITENESS = 0x00FF0062,  // D := white; source not read
};

void bitBlt(Bitmap& dst, int x, int y, int width, int height, const Bitmap* src, int sx, int sy, RasterOp op);

// Maps the source rectangle onto the destination rectangle. A narrower
// destination ANDs the source columns that fall on each destination column
// (black wins, as on a black-on-white stretch); a same-size copy is bitBlt.
void stretchBlt(Bitmap& dst, int x, int y, int width, int height, const Bitmap* src, int sx, int sy, int sw, int sh,
                RasterOp op);

}  // namespace mira
