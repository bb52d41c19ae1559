#include "render/build.h"

#include <algorithm>
#include <optional>

#include "render/fallback_text.h"
#include "render/glyphs.h"

namespace mira {
namespace {

// Whitening and sizing leave every pixel of the resized image white; the
// whitening itself is done band by band in drawLine, right before each band
// is drawn, so the picture passes through the cache once.
// A size the image cannot take (over the pixel cap) fails after the
// whitening, so the image is left white at whatever size it reached.
void sizeImage(Bitmap& WorkBitmap, const BuildInput& in)
{
    WorkBitmap.touchCanvas();
    try {
        WorkBitmap.setWidth(in.ClientWidth - in.MemoWidth);
        WorkBitmap.setHeight(in.ClientHeight);
    } catch (...) {
        std::fill_n(WorkBitmap.data(), WorkBitmap.pixelCount(), kWhitePixel);
        throw;
    }
}

// Draws one line into its band and paints the rest of the band paper. Every
// pixel is paper before anything is drawn on it, as if the whole band had
// been whitened first, but pixels that a glyph or a text box covers anyway
// are not painted twice: drawing runs left to right, and paper lies ahead of
// it up to whiteTo.
void drawLine(Bitmap& WorkBitmap, const BuildInput& in, int row, std::string_view line, FallbackFont& font,
              const GlyphAtlases& atlases, const Paint& paint)
{
    const int y0 = row * kRowHeight;
    const int bandHeight = std::min(kRowHeight, WorkBitmap.Height() - y0);
    const int w = WorkBitmap.Width();
    auto whiten = [&](int from, int to) {
        to = std::min(to, w);
        for (int y = y0; from < to && y < y0 + bandHeight; ++y)
            std::fill(WorkBitmap.row(y) + from, WorkBitmap.row(y) + to, paint.paper);
    };
    int whiteTo = 0;
    const int length = std::min(static_cast<int>(line.size()), kMaxLineBytes);
    for (int col = 0; col < length; ++col) {
        const int x = col * in.CellWidth;
        if (x >= w)
            break;  // this cell and every later one lie right of the picture
        const auto s = static_cast<std::uint8_t>(line[static_cast<std::size_t>(col)]);
        if (DrawGlyph(WorkBitmap, in.CellWidth, col, row, s, atlases)) {
            whiteTo = std::max(whiteTo, x + in.CellWidth);  // the glyph replaced its whole cell
            continue;
        }
        const int box = font.advance(s);
        whiten(std::max(whiteTo, x + box), x + in.CellWidth);  // the part of the cell the box leaves
        font.TextOut(WorkBitmap, x, y0, s, paint);
        whiteTo = std::max({whiteTo, x + box, x + in.CellWidth});
    }
    whiten(whiteTo, w);
}

// Lays out (and, when given a composer, composes) the image one band of 16
// rows at a time, so each band is composed while it is still in the cache.
// Ink and paper are drawn in the paint's colours, with atlases painted in
// them. Nothing drawn for a row reaches outside its band.
void drawRows(Bitmap& WorkBitmap, const BuildInput& in, RenderContext& context, Composer* composer,
              const Paint& paint = {})
{
    if (WorkBitmap.empty())
        return;  // nothing to draw on (its other side may still be huge)
    FallbackFont& font = context.font();
    const GlyphAtlases& atlases = context.atlasesIn(paint);
    const int count = in.lines ? in.lines->Count() : 0;
    const int last = std::min(count - 1, kMaxBuildLines - 1);
    for (int row = 0; row * kRowHeight < WorkBitmap.Height(); ++row) {
        drawLine(WorkBitmap, in, row, row <= last ? in.lines->line(row) : std::string(), font, atlases, paint);
        if (composer)
            composer->composeRows(WorkBitmap, row * kRowHeight, (row + 1) * kRowHeight);
    }
}

}  // namespace

void layOut(Bitmap& WorkBitmap, const BuildInput& in, RenderContext& context)
{
    sizeImage(WorkBitmap, in);
    drawRows(WorkBitmap, in, context, nullptr);
}

void build(Bitmap& WorkBitmap, const BuildInput& in, RenderContext& context)
{
    sizeImage(WorkBitmap, in);
    const FillPlan plan = planFills(in.charFill, in.backFill);
    if (plan.path != FillPath::Composed) {
        // Plain colours are drawn straight in; the composition has nothing left to do.
        drawRows(WorkBitmap, in, context, nullptr, plan.paint);
        return;
    }
    std::optional<Composer> composer;
    try {
        checkFills(in.charFill, in.backFill);
        if (WorkBitmap.empty())
            return;
        composer.emplace(in.charFill, in.backFill, WorkBitmap.Width());
    } catch (...) {
        // A fill that cannot be made: the image keeps the layout.
        drawRows(WorkBitmap, in, context, nullptr);
        throw;
    }
    drawRows(WorkBitmap, in, context, &*composer);
}

}  // namespace mira
