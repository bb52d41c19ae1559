// SPDX-License-Identifier: MIT
#pragma once
// Reads Windows BMP pictures: core (12-byte) and information (40+ byte)
// headers; 1, 4, 8, 16, 24 and 32 bits per pixel; bit fields; RLE8 and RLE4;
// bottom-up and top-down rows. Every failure throws Error with the message
// the user sees. No file can make us allocate beyond the pixel cap.

#include <cstdint>
#include <span>
#include <string>

#include "raster/bitmap.h"

namespace mira {

struct BmpLimits {
    // Pictures with more pixels are refused as invalid before any pixel is
    // allocated. 16384 × 16384 fits exactly.
    std::int64_t maxPixels = Bitmap::kMaxPixels;
};

// Decodes a whole file's bytes. An empty input is an empty (0 × 0) picture.
Bitmap decodeBmp(std::span<const std::uint8_t> file, const BmpLimits& limits = {});

// Reads the file at path and decodes it. "ファイル %s は開けません" when it
// cannot be opened.
Bitmap loadBmpFile(const std::string& path, const BmpLimits& limits = {});

// Loads a file into an existing image: the picture is replaced only when the
// whole load has succeeded; on failure the image is left as it was.
void loadBmpInto(Bitmap& image, const std::string& path);

}  // namespace mira
