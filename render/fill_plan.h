// SPDX-License-Identifier: MIT
#pragma once
// The two fills of a build and the one decision about them: which of the
// build's three paths makes the picture. Every place that treats black on
// white, plain colours or tiles differently asks the plan.

#include <optional>

#include "raster/bitmap.h"

namespace mira {

struct Fill {
    Color color = clBlack;
    bool useTile = false;          // the tile picture, not the colour
    const Bitmap* tile = nullptr;  // used when useTile
};

// The one colour a fill paints everywhere: its colour, or the pixel of a
// 1 × 1 tile; none for a tile of more pixels (or of none).
std::optional<Pixel> solidPixelOf(const Fill& f);

// Throws Error "ゼロによる除算" when a fill uses a tile picture without pixels
// (the character fill is checked first): such a picture cannot be tiled.
void checkFills(const Fill& charFill, const Fill& backFill);

// How ink and paper are painted while laying out.
struct Paint {
    Pixel ink = kBlackPixel;
    Pixel paper = kWhitePixel;

    // Black ink on white paper: the layout is the picture.
    bool plain() const { return ink == kBlackPixel && paper == kWhitePixel; }
    friend bool operator==(const Paint&, const Paint&) = default;
};

// The composition's one formula, bit by bit: where the layout is black (ink)
// the ink's bit, where it is white (paper) the paper's.
constexpr Pixel composedPixel(Pixel layout, Pixel ink, Pixel paper)
{
    return ((layout & paper) | (~layout & ink)) & kColourBits;
}

enum class FillPath {
    Plain,     // black on white: the layout is the finished picture
    Painted,   // two plain colours: the layout is drawn in them straight away
    Composed,  // a tile in use: the black-on-white layout is composed with the fills
};

struct FillPlan {
    FillPath path = FillPath::Plain;
    Paint paint;  // the colours of the Plain and Painted paths; black on white for Composed
};

// The path for these fills. A 1 × 1 tile counts as the colour of its pixel.
FillPlan planFills(const Fill& charFill, const Fill& backFill);

}  // namespace mira
