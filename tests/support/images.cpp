// SPDX-License-Identifier: MIT
// Pictures for tests, filled pixel by pixel, and their BMP bytes.
#include "support/images.h"

#include <algorithm>

#include "base/output_file.h"
#include "writers/bmp_writer.h"

namespace mira::test {

// The empty() test stops the loops when setSize leaves no pixels, so pixelAt is never called then.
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
    return imageOf(w, h, [&](int x, int y) {
        // Row-major index y·w + x; at() throws if the vector holds fewer than w·h pixels.
        return topRowFirst.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
    });
}

void fillRect(Bitmap& image, int x0, int y0, int x1, int y1, Color colour)
{
    // Clipped to the image first: on a 5-wide image, x0 = -3 and x1 = 2 paint columns 0 and 1.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width());
    y1 = std::min(y1, image.height());
    if (image.empty() || x0 >= x1 || y0 >= y1)
        return;
    for (int y = y0; y < y1; ++y)
        std::fill(image.row(y) + x0, image.row(y) + x1, toPixel(colour));
}

std::vector<std::uint8_t> encodeBmp(const Bitmap& image)
{
    MemorySink sink;
    // Writes through a MemorySink instead of a file, so the bytes can be compared directly.
    writeBmp(image, 1, sink);
    return sink.bytes();
}

}  // namespace mira::test
