// SPDX-License-Identifier: MIT
#pragma once
// The alphabet of the script: three glyph atlases (letters, digits, special
// symbols), the tables that select their cells, and drawGlyph, which copies
// one byte's glyph into the working image.

#include <array>
#include <cstdint>

#include "raster/bitmap.h"

namespace mira {

inline constexpr int kGlyphSize = 16;

inline constexpr std::array<std::uint8_t, 26> kLetters = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
                                                          'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R',
                                                          'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};
inline constexpr std::array<std::uint8_t, 10> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
// & ﾒ = ﾄ ｻ ｵ ｼ in code page 932.
inline constexpr std::array<std::uint8_t, 7> kSymbols = {0x26, 0xD2, 0x3D, 0xC4, 0xBB, 0xB5, 0xBC};

enum class GlyphClass { Letter, Digit, Symbol, Other };

struct GlyphCell {
    GlyphClass cls = GlyphClass::Other;
    int index = -1;  // cell in the class's atlas; -1 for Other

    friend bool operator==(const GlyphCell&, const GlyphCell&) = default;
};

// Classifies one byte after ASCII upper-casing (only 0x61-0x7A change).
GlyphCell classifyByte(std::uint8_t b);

// The three atlases (word_, suuji, kigou) with their 8-pixel squeezed forms.
class GlyphAtlases {
public:
    // The atlases built into the program, read once through our BMP reader.
    static const GlyphAtlases& builtIn();

    // Atlases from pictures of 416 × 16, 160 × 16 and 112 × 16 pixels; throws
    // std::invalid_argument for any other size.
    GlyphAtlases(Bitmap letters, Bitmap digits, Bitmap symbols);

    const Bitmap& letters() const { return letters_; }
    const Bitmap& digits() const { return digits_; }
    const Bitmap& symbols() const { return symbols_; }
    // The 16-pixel atlas of a class; an empty picture for Other.
    const Bitmap& atlasOf(GlyphClass cls) const;
    // The atlas of a class with every cell squeezed to cellWidth columns:
    // cell i covers columns cellWidth·i onwards. Width 8 gives the squeezed
    // form; any other width gives the 16-pixel atlas.
    const Bitmap& cellsOf(GlyphClass cls, int cellWidth) const;

    // The same atlases with ink painted as `ink` and paper as `paper`, bit by
    // bit as the composition of two colour fills would paint them; the
    // squeezed forms are painted from the squeezed ink, not squeezed again.
    GlyphAtlases painted(Pixel ink, Pixel paper) const;

private:
    GlyphAtlases() = default;

    Bitmap letters_, digits_, symbols_;
    Bitmap squeezed_[3];  // 8-pixel forms of the three atlases
};

// Copies the glyph of byte s into the cell (col, row) of workBitmap, at
// x = col · cellWidth, y = row · 16, and returns true when s is a letter, a
// digit or a special symbol; returns false and draws nothing otherwise. The
// cell is clipped to the image; nothing outside it changes.
bool drawGlyph(Bitmap& workBitmap, int cellWidth, int col, int row, std::uint8_t s,
               const GlyphAtlases& atlases = GlyphAtlases::builtIn());

}  // namespace mira
