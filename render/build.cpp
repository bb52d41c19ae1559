// SPDX-License-Identifier: MIT
// The build: the picture sized, each line laid out band by band, the fills
// composed along the plan's path.
#include "render/build.h"

#include <algorithm>
#include <optional>

#include "render/fallback_text.h"
#include "render/glyphs.h"

namespace mira {
namespace {

// The line of a row: empty past the lines given and past kMaxBuildLines.
std::string_view lineOf(const BuildInput& in, int row)
{
    const auto i = static_cast<std::size_t>(row);
    return row < kMaxBuildLines && i < in.lines.size() ? std::string_view(in.lines[i]) : std::string_view();
}

// Sizes the image for a build, which paints every pixel band by band right
// before each band is drawn (drawLine), so the picture passes through the
// cache once and is never filled first. A size the image cannot take (over
// the pixel cap) fails with the image white at whatever size it reached.
void sizeImage(Bitmap& workBitmap, const BuildInput& in)
{
    try {
        workBitmap.setSizeToRepaint(in.width, in.height);
    } catch (...) {
        std::fill_n(workBitmap.data(), workBitmap.pixelCount(), kWhitePixel);
        throw;
    }
}

// Draws one line into its band and paints the rest of the band paper. Every
// pixel is paper before anything is drawn on it, as if the whole band had
// been whitened first, but pixels that a glyph or a text box covers anyway
// are not painted twice: drawing runs left to right, and paper lies ahead of
// it up to whiteTo.
void drawLine(Bitmap& workBitmap, const BuildInput& in, int row, std::string_view line, FallbackFont& font,
              const GlyphAtlases& atlases, const Paint& paint)
{
    const int y0 = row * kRowHeight;
    const int bandHeight = std::min(kRowHeight, workBitmap.height() - y0);
    const int w = workBitmap.width();
    auto whiten = [&](int from, int to) {
        to = std::min(to, w);
        for (int y = y0; from < to && y < y0 + bandHeight; ++y)
            std::fill(workBitmap.row(y) + from, workBitmap.row(y) + to, paint.paper);
    };
    int whiteTo = 0;
    const int length = std::min(static_cast<int>(line.size()), kMaxLineBytes);
    for (int col = 0; col < length; ++col) {
        const int x = col * in.cellWidth;
        if (x >= w)
            break;  // this cell and every later one lie right of the picture
        const auto s = static_cast<std::uint8_t>(line[static_cast<std::size_t>(col)]);
        if (drawGlyph(workBitmap, in.cellWidth, col, row, s, atlases)) {
            whiteTo = std::max(whiteTo, x + in.cellWidth);  // the glyph replaced its whole cell
            continue;
        }
        const int box = font.advance(s);
        whiten(std::max(whiteTo, x + box), x + in.cellWidth);  // the part of the cell the box leaves
        font.textOut(workBitmap, x, y0, s, paint);
        whiteTo = std::max({whiteTo, x + box, x + in.cellWidth});
    }
    whiten(whiteTo, w);
}

// Lays out (and, when given a composer, composes) the image one band of 16
// rows at a time, so each band is composed while it is still in the cache.
// Ink and paper are drawn in the paint's colours, with atlases painted in
// them. Nothing drawn for a row reaches outside its band.
void drawRows(Bitmap& workBitmap, const BuildInput& in, RenderContext& context, Composer* composer,
              const Paint& paint = {})
{
    if (workBitmap.empty())
        return;  // nothing to draw on (its other side may still be huge)
    FallbackFont& font = context.font();
    const GlyphAtlases& atlases = context.atlasesIn(paint);
    for (int row = 0; row * kRowHeight < workBitmap.height(); ++row) {
        drawLine(workBitmap, in, row, lineOf(in, row), font, atlases, paint);
        if (composer)
            composer->composeRows(workBitmap, row * kRowHeight, (row + 1) * kRowHeight);
    }
}

}  // namespace

void layOut(Bitmap& workBitmap, const BuildInput& in, RenderContext& context)
{
    sizeImage(workBitmap, in);
    drawRows(workBitmap, in, context, nullptr);
}

void build(Bitmap& workBitmap, const BuildInput& in, RenderContext& context)
{
    sizeImage(workBitmap, in);
    const FillPlan plan = planFills(in.charFill, in.backFill);
    if (plan.path != FillPath::Composed) {
        // Plain colours are drawn straight in; the composition has nothing left to do.
        drawRows(workBitmap, in, context, nullptr, plan.paint);
        return;
    }
    std::optional<Composer> composer;
    try {
        checkFills(in.charFill, in.backFill);
        if (workBitmap.empty())
            return;
        composer.emplace(in.charFill, in.backFill, workBitmap.width());
    } catch (...) {
        // A fill that cannot be made: the image keeps the layout.
        drawRows(workBitmap, in, context, nullptr);
        throw;
    }
    drawRows(workBitmap, in, context, &*composer);
}

void buildBands(const BuildInput& in, RenderContext& context, const std::function<void(Bitmap& band, int top)>& take,
                BandOrder order)
{
    const int width = in.width;
    const int height = in.height;
    const FillPlan plan = planFills(in.charFill, in.backFill);
    std::optional<Composer> composer;
    if (plan.path == FillPath::Composed)
        composer.emplace(in.charFill, in.backFill, std::max(width, 0));
    if (width <= 0 || height <= 0)
        return;
    // Plain colours are drawn straight in; tiles are composed over the layout.
    const Paint paint = composer ? Paint{} : plan.paint;
    FallbackFont& font = context.font();
    const GlyphAtlases& atlases = context.atlasesIn(paint);
    Bitmap band;
    const int last = (height - 1) / kRowHeight;
    for (int i = 0; i <= last; ++i) {
        const int row = order == BandOrder::BottomUp ? last - i : i;
        const int top = row * kRowHeight;
        const int rows = std::min(kRowHeight, height - top);
        if (band.height() != rows)
            band.setSizeToRepaint(width, rows);
        drawLine(band, in, 0, lineOf(in, row), font, atlases, paint);
        if (composer)
            composer->composeRows(band, 0, rows, top);
        take(band, top);
    }
}

}  // namespace mira
