// SPDX-License-Identifier: MIT
// Ordinary text: each byte's box from the built-in table of the Mincho face.
#include "render/fallback_text.h"

#include <algorithm>

namespace mira {
namespace {

constexpr int kLineHeight = 16;

// One byte's box: its width (at most 16) and its rows, the leftmost pixel in bit 15.
struct FallbackBox {
    int width;
    std::uint16_t rows[kLineHeight];
};

#include "render/fallback_table.inc"

}  // namespace

FallbackFont& FallbackFont::windowFont()
{
    static FallbackFont font;
    return font;
}

int FallbackFont::advance(std::uint8_t b) { return kFallbackBoxes[b].width; }

std::string FallbackFont::facePath() const { return kFallbackFaceFile; }

std::string FallbackFont::familyName() const { return kFallbackFamily; }

void FallbackFont::textOut(Bitmap& canvas, int x, int y, std::uint8_t b) { textOut(canvas, x, y, b, Paint{}); }

void FallbackFont::textOut(Bitmap& canvas, int x, int y, std::uint8_t b, const Paint& paint)
{
    if (canvas.empty())
        return;
    const FallbackBox& box = kFallbackBoxes[b];
    const int x0 = std::max(x, 0);
    const int x1 = std::min(x + box.width, canvas.width());
    const int y0 = std::max(y, 0);
    const int y1 = std::min(y + kLineHeight, canvas.height());
    if (x0 >= x1)
        return;
    for (int yy = y0; yy < y1; ++yy) {
        const unsigned bits = box.rows[yy - y];
        Pixel* dst = canvas.row(yy);
        for (int xx = x0; xx < x1; ++xx)
            dst[xx] = (bits << (xx - x)) & 0x8000u ? paint.ink : paint.paper;
    }
}

}  // namespace mira
