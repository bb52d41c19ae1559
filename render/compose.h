#pragma once
// The composition of the character fill and the background fill through the
// layout: every bit of the picture is (L and B) or ((not L) and C), with L the
// layout, C the character fill and B the background fill, each fill a colour
// or a tile picture repeated from the top left at its own size.

#include "raster/bitmap.h"

namespace mira {

struct Fill {
    Color color = clBlack;
    bool useTile = false;         // the tile picture, not the colour
    const Bitmap* tile = nullptr; // used when useTile
};

// Composes in place. Throws Error "ゼロによる除算" before changing anything
// when a fill uses a tile picture without pixels (character fill checked first).
void composeFills(Bitmap& layout, const Fill& charFill, const Fill& backFill);

}  // namespace mira
