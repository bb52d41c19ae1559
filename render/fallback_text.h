// SPDX-License-Identifier: MIT
#pragma once
// Ordinary text for every byte that has no glyph: the window's font, the face
// "ＭＳ 明朝" (the IPA Mincho face), 16-pixel em, 1-bit strokes in black on an
// opaque white box as wide as the character's advance and 16 high. The boxes
// come from a table made once from the face through FreeType
// (render/fallback_table.inc, by tools/make_fallback_table.cpp), so every
// machine draws the same pixels and none needs the font at run time.

#include <cstdint>
#include <string>

#include "raster/bitmap.h"
#include "render/fill_plan.h"

namespace mira {

inline constexpr const char* kWindowFontFace = "ＭＳ 明朝";
inline constexpr int kWindowFontPixels = 16;

class FallbackFont {
public:
    // The window's font.
    static FallbackFont& windowFont();

    FallbackFont(const FallbackFont&) = delete;
    FallbackFont& operator=(const FallbackFont&) = delete;

    // Draws byte b, as the single-byte code page 932 character it is, with the
    // top left of its box at (x, y).
    void textOut(Bitmap& canvas, int x, int y, std::uint8_t b);
    // The same box with its strokes painted in the paint's ink and the rest in its paper.
    void textOut(Bitmap& canvas, int x, int y, std::uint8_t b, const Paint& paint);
    int advance(std::uint8_t b);
    // The face file the table was made from, on the machine that made it.
    std::string facePath() const;
    std::string familyName() const;

private:
    FallbackFont() = default;
};

}  // namespace mira
