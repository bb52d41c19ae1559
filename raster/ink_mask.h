// SPDX-License-Identifier: MIT
#pragma once
// Which pixels of a layout are ink, one bit each. The composition paints ink
// with the character fill and paper with the background fill; an output that
// leaves one of them transparent, or draws ink as outlines, needs to tell them
// apart after the fills have been composed into the same pixels.

#include <cstdint>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

class InkMask {
public:
    InkMask() = default;
    // Ink is every layout pixel that is not white paper. Throws Error
    // "システム リソースが足りません" when the mask cannot be made.
    static InkMask ofLayout(const Bitmap& layout);

    int width() const { return width_; }
    int height() const { return height_; }
    // False outside the picture, so outlines can look past its edges.
    bool ink(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return false;
        return (row(y)[static_cast<unsigned>(x) / 64] >> (static_cast<unsigned>(x) % 64)) & 1u;
    }
    // Row y as words: pixel x is bit x % 64 of word x / 64; bits past the width are 0.
    const std::uint64_t* row(int y) const { return bits_.data() + static_cast<std::size_t>(y) * wordsPerRow_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::size_t wordsPerRow_ = 0;
    std::vector<std::uint64_t> bits_;
};

}  // namespace mira
