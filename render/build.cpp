#include "render/build.h"

#include <algorithm>
#include <optional>

#include "raster/blit.h"
#include "render/fallback_text.h"
#include "render/glyphs.h"

namespace mira {
namespace {

// Steps 1 and 2 leave every pixel of the resized image white. The whitening
// itself is done band by band in drawRows, right before each band is drawn,
// so the picture passes through the cache once.
void sizeImage(Bitmap& WorkBitmap, const BuildInput& in)
{
    WorkBitmap.touchCanvas();
    WorkBitmap.setWidth(in.ClientWidth - in.MemoWidth);
    WorkBitmap.setHeight(in.ClientHeight);
}

void drawLine(Bitmap& WorkBitmap, const BuildInput& in, int row, const std::string& line, FallbackFont& font,
              const GlyphAtlases& atlases)
{
    const int length = std::min(static_cast<int>(line.size()), kMaxLineBytes);
    for (int col = 0; col < length; ++col) {
        const int x = col * in.CellWidth;
        if (x >= WorkBitmap.Width())
            break;  // this cell and every later one lie right of the picture
        const auto s = static_cast<std::uint8_t>(line[static_cast<std::size_t>(col)]);
        if (!DrawGlyph(WorkBitmap, in.CellWidth, col, row, s, atlases))
            font.TextOut(WorkBitmap, x, row * kRowHeight, s);
    }
}

// Whitens, lays out and (when given a composer) composes the image one band
// of 16 rows at a time. Nothing drawn for a row reaches outside its band.
void drawRows(Bitmap& WorkBitmap, const BuildInput& in, FallbackFont& font, const GlyphAtlases& atlases,
              Composer* composer)
{
    const int count = in.lines ? in.lines->Count() : 0;
    const int last = std::min(count - 1, kMaxBuildLines - 1);
    const int w = WorkBitmap.Width();
    for (int row = 0; row * kRowHeight < WorkBitmap.Height(); ++row) {
        const int y0 = row * kRowHeight;
        const int y1 = std::min(y0 + kRowHeight, WorkBitmap.Height());
        BitBlt(WorkBitmap, 0, y0, w, y1 - y0, nullptr, 0, 0, RasterOp::WHITENESS);
        if (row <= last)
            drawLine(WorkBitmap, in, row, in.lines->line(row), font, atlases);
        if (composer)
            composer->composeRows(WorkBitmap, y0, y1);
    }
}

}  // namespace

void layOut(Bitmap& WorkBitmap, const BuildInput& in, FallbackFont& font, const GlyphAtlases& atlases)
{
    sizeImage(WorkBitmap, in);
    drawRows(WorkBitmap, in, font, atlases, nullptr);
}

void build(Bitmap& WorkBitmap, const BuildInput& in, FallbackFont& font, const GlyphAtlases& atlases)
{
    sizeImage(WorkBitmap, in);
    std::optional<Composer> composer;
    try {
        composer.emplace(in.charFill, in.backFill, WorkBitmap.Width());
    } catch (...) {
        // A fill that cannot be made: the image keeps the layout.
        drawRows(WorkBitmap, in, font, atlases, nullptr);
        throw;
    }
    drawRows(WorkBitmap, in, font, atlases, &*composer);
}

void build(Bitmap& WorkBitmap, const BuildInput& in)
{
    build(WorkBitmap, in, FallbackFont::windowFont(), GlyphAtlases::builtIn());
}

}  // namespace mira
