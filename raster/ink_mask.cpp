// SPDX-License-Identifier: MIT
// The ink mask made from a layout: a bit for each pixel that is not white.
#include "raster/ink_mask.h"

#include <new>

#include "base/error.h"

namespace mira {

InkMask InkMask::ofLayout(const Bitmap& layout)
{
    InkMask mask;
    if (layout.empty())
        return mask;
    mask.width_ = layout.width();
    mask.height_ = layout.height();
    mask.wordsPerRow_ = (static_cast<std::size_t>(mask.width_) + 63) / 64;
    try {
        mask.bits_.assign(mask.wordsPerRow_ * static_cast<std::size_t>(mask.height_), 0);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
    for (int y = 0; y < mask.height_; ++y) {
        const Pixel* src = layout.row(y);
        std::uint64_t* dst = mask.bits_.data() + static_cast<std::size_t>(y) * mask.wordsPerRow_;
        for (int x = 0; x < mask.width_; ++x)
            if ((src[x] & kWhitePixel) != kWhitePixel)
                dst[static_cast<unsigned>(x) / 64] |= std::uint64_t{1} << (static_cast<unsigned>(x) % 64);
    }
    return mask;
}

}  // namespace mira
