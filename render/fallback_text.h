#pragma once
// Ordinary text for every byte that has no glyph: the window's font, the face
// "ＭＳ 明朝" (mapped to a Japanese Mincho face), 16-pixel em, 1-bit strokes in
// black on an opaque white box as wide as the character's advance and 16 high.

#include <cstdint>
#include <memory>
#include <string>

#include "raster/bitmap.h"
#include "render/fill_plan.h"

namespace mira {

inline constexpr const char* kWindowFontFace = "ＭＳ 明朝";
inline constexpr int kWindowFontPixels = 16;

class FallbackFont {
public:
    // The window's font; resolved once and shared.
    static FallbackFont& windowFont();

    // Opens the face that fontconfig gives for family at the given em size.
    FallbackFont(const std::string& family, int pixelSize);
    ~FallbackFont();
    FallbackFont(const FallbackFont&) = delete;
    FallbackFont& operator=(const FallbackFont&) = delete;

    // Draws byte b, as the single-byte code page 932 character it is, with the
    // top left of its box at (x, y). Each byte is rasterised once and cached.
    void TextOut(Bitmap& canvas, int x, int y, std::uint8_t b);
    // The same box with its strokes painted in the paint's ink and the rest in its paper.
    void TextOut(Bitmap& canvas, int x, int y, std::uint8_t b, const Paint& paint);
    int advance(std::uint8_t b);
    std::string facePath() const;
    std::string familyName() const;  // of the face in use; empty when none

private:
    void warnIfNoFace() const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mira
