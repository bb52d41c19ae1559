#pragma once
// Pictures for tests and benchmarks, filled pixel by pixel.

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

}  // namespace mira::test
