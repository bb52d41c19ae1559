// SPDX-License-Identifier: MIT
#pragma once
// Pictures for tests and benchmarks, filled pixel by pixel.

#include <cstdint>
#include <functional>
#include <vector>

#include "raster/bitmap.h"

namespace mira::test {

// A w × h picture whose pixel (x, y) is pixelAt(x, y), set row by row from
// the top, left to right.
Bitmap imageOf(int w, int h, const std::function<Pixel(int x, int y)>& pixelAt);

// A w × h picture of one colour.
Bitmap imageOf(int w, int h, Pixel everywhere);

// A w × h picture from its pixels, top row first.
Bitmap imageOf(int w, int h, const std::vector<Pixel>& topRowFirst);

// Paints the rectangle [x0, x1) × [y0, y1) of image, clipped, in colour.
void fillRect(Bitmap& image, int x0, int y0, int x1, int y1, Color colour);

// The whole BMP file of image in memory, as saveBmpFile writes it.
std::vector<std::uint8_t> encodeBmp(const Bitmap& image);

}  // namespace mira::test
