// SPDX-License-Identifier: MIT
// The glyph atlases, the class of every byte, and the copy of a glyph into its cell.
#include "render/glyphs.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "raster/blit.h"
#include "raster/bmp_reader.h"
#include "render/embedded.h"
#include "render/fill_plan.h"

namespace mira {
namespace {

constexpr int kSqueezedWidth = kGlyphSize / 2;

constexpr std::array<GlyphCell, 256> makeClassTable()
{
    std::array<GlyphCell, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const int u = (b >= 0x61 && b <= 0x7A) ? b - 0x20 : b;
        GlyphCell& cell = table[static_cast<std::size_t>(b)];
        for (std::size_t i = 0; i < kLetters.size(); ++i)
            if (kLetters[i] == u)
                cell = {GlyphClass::Letter, static_cast<int>(i)};
        for (std::size_t i = 0; i < kDigits.size(); ++i)
            if (kDigits[i] == u)
                cell = {GlyphClass::Digit, static_cast<int>(i)};
        for (std::size_t i = 0; i < kSymbols.size(); ++i)
            if (kSymbols[i] == u)
                cell = {GlyphClass::Symbol, static_cast<int>(i)};
    }
    return table;
}

constexpr std::array<GlyphCell, 256> kClasses = makeClassTable();

Bitmap checkedAtlas(Bitmap atlas, std::size_t cells, const char* name)
{
    if (atlas.width() != static_cast<int>(cells) * kGlyphSize || atlas.height() != kGlyphSize)
        throw std::invalid_argument(std::string("glyph atlas ") + name + " must be " +
                                    std::to_string(cells * kGlyphSize) + " x 16 pixels");
    // A copy then moves exactly the 24 colour bits that SRCCOPY would.
    std::for_each(atlas.data(), atlas.data() + atlas.pixelCount(), [](Pixel& p) { p &= kColourBits; });
    return atlas;
}

// Every cell squeezed to 8 columns by the same stretch the glyph copy uses,
// so that drawing a squeezed glyph is a plain copy.
Bitmap squeeze(const Bitmap& atlas)
{
    const int cells = atlas.width() / kGlyphSize;
    Bitmap out;
    out.setSize(cells * kSqueezedWidth, kGlyphSize);
    for (int i = 0; i < cells; ++i)
        stretchBlt(out, i * kSqueezedWidth, 0, kSqueezedWidth, kGlyphSize, &atlas, i * kGlyphSize, 0, kGlyphSize,
                   kGlyphSize, RasterOp::SRCCOPY);
    return out;
}

Bitmap embeddedAtlas(const char* name)
{
    const std::span<const unsigned char> bytes = embeddedFile(name);
    if (bytes.empty())
        throw std::logic_error(std::string("glyph atlas ") + name + " is not built into the program");
    return decodeBmp(bytes);
}

int slot(GlyphClass cls)
{
    switch (cls) {
    case GlyphClass::Letter: return 0;
    case GlyphClass::Digit: return 1;
    case GlyphClass::Symbol: return 2;
    case GlyphClass::Other: break;
    }
    return -1;
}

}  // namespace

GlyphCell classifyByte(std::uint8_t b) { return kClasses[b]; }

GlyphAtlases::GlyphAtlases(Bitmap letters, Bitmap digits, Bitmap symbols)
    : letters_(checkedAtlas(std::move(letters), kLetters.size(), "word_")),
      digits_(checkedAtlas(std::move(digits), kDigits.size(), "suuji")),
      symbols_(checkedAtlas(std::move(symbols), kSymbols.size(), "kigou")), squeezed_{squeeze(letters_),
                                                                                      squeeze(digits_),
                                                                                      squeeze(symbols_)}
{
}

const GlyphAtlases& GlyphAtlases::builtIn()
{
    static const GlyphAtlases atlases(embeddedAtlas("word_.bmp"), embeddedAtlas("suuji.bmp"),
                                      embeddedAtlas("kigou.bmp"));
    return atlases;
}

const Bitmap& GlyphAtlases::atlasOf(GlyphClass cls) const
{
    static const Bitmap none;
    switch (cls) {
    case GlyphClass::Letter: return letters_;
    case GlyphClass::Digit: return digits_;
    case GlyphClass::Symbol: return symbols_;
    case GlyphClass::Other: break;
    }
    return none;
}

const Bitmap& GlyphAtlases::cellsOf(GlyphClass cls, int cellWidth) const
{
    const int i = slot(cls);
    if (cellWidth == kSqueezedWidth && i >= 0)
        return squeezed_[i];
    return atlasOf(cls);
}

bool drawGlyph(Bitmap& workBitmap, int cellWidth, int col, int row, std::uint8_t s, const GlyphAtlases& atlases)
{
    const GlyphCell cell = kClasses[s];
    if (cell.cls == GlyphClass::Other)
        return false;
    const std::int64_t x = std::int64_t{col} * cellWidth;
    const std::int64_t y = std::int64_t{row} * kGlyphSize;

    if (cellWidth != kGlyphSize && cellWidth != kSqueezedWidth) {
        // Not a width the program sets: stretch the 16-pixel glyph as the
        // raster operation would, when the cell is addressable at all.
        if (x >= workBitmap.width() || y >= workBitmap.height() || x + cellWidth <= 0 || y + kGlyphSize <= 0)
            return true;
        stretchBlt(workBitmap, static_cast<int>(x), static_cast<int>(y), cellWidth, kGlyphSize,
                   &atlases.atlasOf(cell.cls), cell.index * kGlyphSize, 0, kGlyphSize, kGlyphSize, RasterOp::SRCCOPY);
        return true;
    }

    // The hot path: a copy of 16 rows of cellWidth pixels, cut at the right
    // and bottom edges. Cells start at multiples of their size, so a cell
    // that starts left of or above the picture lies wholly outside it.
    if (x < 0 || y < 0 || x >= workBitmap.width() || y >= workBitmap.height())
        return true;
    const Bitmap& cells = atlases.cellsOf(cell.cls, cellWidth);
    const Pixel* src = cells.row(0) + std::ptrdiff_t{cell.index} * cellWidth;
    const auto width = static_cast<std::size_t>(std::min<std::int64_t>(cellWidth, workBitmap.width() - x));
    const int rows = static_cast<int>(std::min<std::int64_t>(kGlyphSize, workBitmap.height() - y));
    Pixel* dst = workBitmap.row(static_cast<int>(y)) + x;
    // Whole rows of a known width copy as a few vector moves, not a call.
    const auto copyRows = [&](auto fixedWidth) {
        for (int r = 0; r < rows; ++r, src += cells.width(), dst += workBitmap.width())
            std::memcpy(dst, src, decltype(fixedWidth)::value * sizeof(Pixel));
    };
    if (width == std::size_t{kGlyphSize})
        copyRows(std::integral_constant<std::size_t, kGlyphSize>{});
    else if (width == std::size_t{kSqueezedWidth})
        copyRows(std::integral_constant<std::size_t, kSqueezedWidth>{});
    else
        for (int r = 0; r < rows; ++r, src += cells.width(), dst += workBitmap.width())
            std::copy_n(src, width, dst);
    return true;
}

GlyphAtlases GlyphAtlases::painted(Pixel ink, Pixel paper) const
{
    const auto paint = [&](const Bitmap& from, Bitmap& to) {
        to = from;
        Pixel* p = to.data();
        for (std::size_t i = 0; i < to.pixelCount(); ++i)
            p[i] = composedPixel(p[i], ink, paper);
    };
    GlyphAtlases out;
    paint(letters_, out.letters_);
    paint(digits_, out.digits_);
    paint(symbols_, out.symbols_);
    for (int i = 0; i < 3; ++i)
        paint(squeezed_[i], out.squeezed_[i]);
    return out;
}

}  // namespace mira
