#pragma once
// PNG output of the command-line renderer: 8-bit RGB, no alpha.

#include <cstdint>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

// The picture as the bytes of a PNG file. Throws Error when encoding fails.
std::vector<std::uint8_t> encodePng(const Bitmap& image);

}  // namespace mira
