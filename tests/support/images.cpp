// SPDX-License-Identifier: MIT
// Pictures for tests and benchmarks, filled pixel by pixel.
#include "support/images.h"

namespace mira::test {

Bitmap imageOf(int w, int h, const std::function<Pixel(int x, int y)>& pixelAt)
{
    Bitmap b;
    b.setSize(w, h);
    for (int y = 0; y < b.height() && !b.empty(); ++y)
        for (int x = 0; x < b.width(); ++x)
            b.setPixel(x, y, pixelAt(x, y));
    return b;
}

Bitmap imageOf(int w, int h, Pixel everywhere)
{
    return imageOf(w, h, [everywhere](int, int) { return everywhere; });
}

Bitmap imageOf(int w, int h, const std::vector<Pixel>& topRowFirst)
{
    return imageOf(w, h, [&](int x, int y) { return topRowFirst.at(static_cast<std::size_t>(y) * w + x); });
}

}  // namespace mira::test
