// SPDX-License-Identifier: MIT
// The choice among the plain, painted and composed paths for two fills.
#include "render/fill_plan.h"

#include "base/error.h"

namespace mira {
namespace {

// A colour fill is always usable; a tile fill needs a non-null tile with pixels.
bool tileIsUsable(const Fill& f) { return !f.useTile || (f.tile && !f.tile->empty()); }

}  // namespace

std::optional<Pixel> solidPixelOf(const Fill& f)
{
    if (!f.useTile)
        return toPixel(f.color);
    // A 1 × 1 tile paints its one pixel everywhere, cut to its colour bits; a null tile or a
    // larger one gives none.
    if (f.tile && f.tile->width() == 1 && f.tile->height() == 1)
        return f.tile->pixel(0, 0) & kColourBits;
    return std::nullopt;
}

void checkFills(const Fill& charFill, const Fill& backFill)
{
    if (!tileIsUsable(charFill) || !tileIsUsable(backFill))
        throw Error(msg::kDivisionByZero);
}

FillPlan planFills(const Fill& charFill, const Fill& backFill)
{
    const auto ink = solidPixelOf(charFill);
    const auto paper = solidPixelOf(backFill);
    // If either fill lacks one colour, the build takes the composed path and the paint stays black
    // on white.
    if (!ink || !paper)
        return {FillPath::Composed, Paint{}};
    const Paint paint{*ink, *paper};
    // Black ink on white paper gives Plain; any other pair of colours gives Painted.
    return {paint.plain() ? FillPath::Plain : FillPath::Painted, paint};
}

}  // namespace mira
