// SPDX-License-Identifier: MIT
#pragma once
// The composition of the character fill and the background fill through the
// layout: every bit of the picture is (L and B) or ((not L) and C), with L the
// layout, C the character fill and B the background fill, each fill a colour
// or a tile picture repeated from the top left at its own size.

#include <vector>

#include "raster/bitmap.h"
#include "render/fill_plan.h"

namespace mira {

// Composes the rows of an image in place, band by band, so the build can
// compose each band while it is still in the cache.
class Composer {
public:
    // Checks the fills (checkFills) for an image of the given width.
    Composer(const Fill& charFill, const Fill& backFill, int width);
    // Rows y0 to y1 of layout, which is row `top` of the picture and on:
    // the fills' tiles are placed by the picture's rows.
    void composeRows(Bitmap& layout, int y0, int y1, int top = 0);

private:
    // A fill's pixels a piece of a row at a time, so no buffer grows with
    // the picture's width.
    class FillRows {
    public:
        FillRows(const Fill& f, int width);
        // The fill's pixels from (x, y) on and how many of them follow in
        // the row (at least one); their bits above the colour are not part
        // of them.
        const Pixel* at(int x, int y, int& run);

    private:
        const Bitmap* tile_ = nullptr;
        int width_;
        bool solid_ = false;
        bool inPlace_ = false;  // a wide tile: its rows are read where they are
        int cachedRow_ = -1;
        std::vector<Pixel> buffer_;  // the colour, or a tile row repeated
    };
    FillPlan plan_;
    FillRows char_, back_;
};

// Composes the whole image in place; checks the fills before changing anything.
void composeFills(Bitmap& layout, const Fill& charFill, const Fill& backFill);

}  // namespace mira
