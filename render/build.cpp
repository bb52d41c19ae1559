#include "render/build.h"

#include <algorithm>

#include "raster/blit.h"
#include "render/fallback_text.h"
#include "render/glyphs.h"

namespace mira {

void layOut(Bitmap& WorkBitmap, const BuildInput& in, FallbackFont& font, const GlyphAtlases& atlases)
{
    // Whiten what the previous build left, then size the image to the drawing
    // area; every pixel kept or added is white afterwards.
    StretchBlt(WorkBitmap, 0, 0, in.ClientWidth, in.ClientHeight, &atlases.kigou(), 0, 0, 4, 4, RasterOp::WHITENESS);
    WorkBitmap.setWidth(in.ClientWidth - in.MemoWidth);
    WorkBitmap.setHeight(in.ClientHeight);

    const int count = in.lines ? in.lines->Count() : 0;
    const int last = std::min(count - 1, kMaxBuildLines - 1);
    for (int row = 0; row <= last; ++row) {
        // Rows below the picture would be lost: they need not even be read.
        if (row * kRowHeight >= WorkBitmap.Height())
            break;
        const std::string line = in.lines->line(row);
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
}

void build(Bitmap& WorkBitmap, const BuildInput& in, FallbackFont& font, const GlyphAtlases& atlases)
{
    layOut(WorkBitmap, in, font, atlases);
    composeFills(WorkBitmap, in.charFill, in.backFill);
}

void build(Bitmap& WorkBitmap, const BuildInput& in)
{
    build(WorkBitmap, in, FallbackFont::windowFont(), GlyphAtlases::builtIn());
}

}  // namespace mira
