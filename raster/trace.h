// SPDX-License-Identifier: MIT
#pragma once
// The ink of a picture as closed outlines along pixel edges: what an SVG
// draws as vectors and the font keeps as glyph outlines.

#include <cstdint>
#include <functional>
#include <span>

#include "raster/ink_mask.h"

namespace mira {

struct Corner {
    int x = 0;  // picture pixels; pixel (x, y) covers [x, x + 1) × [y, y + 1)
    int y = 0;
    friend bool operator==(const Corner&, const Corner&) = default;
};

// A rectangle of pixels: [x0, x1) × [y0, y1).
struct PixelArea {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Calls loop once for every closed outline of the ink inside the area, as if
// all around it were paper (outlines are closed along the area's edges, in
// picture coordinates), in the order in which their top left corners come
// row by row. Each outline is the list of its corners, starting at its top
// left one; consecutive corners (and the last with the first) differ in x or
// in y alone. Ink lies on the right of the way round, with y pointing down:
// outer outlines run clockwise on the screen, holes anticlockwise, so both
// fill rules paint exactly the ink. Where two pieces of ink touch only at a
// corner they are kept apart, so no outline crosses another or itself.
// Stops as soon as loop returns false, or before giving an outline of more
// than maxCorners corners; returns whether every outline was given.
bool traceInkIn(const InkMask& mask, PixelArea area, const std::function<bool(std::span<const Corner>)>& loop,
                std::size_t maxCorners = SIZE_MAX);

}  // namespace mira
