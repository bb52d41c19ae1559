// SPDX-License-Identifier: MIT
#pragma once
// Reads Windows BMP pictures: core (12-byte) and information (40+ byte)
// headers; 1, 4, 8, 16, 24 and 32 bits per pixel; bit fields; RLE8 and RLE4;
// bottom-up and top-down rows. Every failure throws Error with the message
// the user sees. No file can make us allocate beyond the pixel cap.

#include <cstdint>
#include <functional>
#include <optional>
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

// A file's bytes in order: puts up to n bytes at p and says how many, 0 only
// at the end of the file; throws Error when the file cannot be read.
using ReadBytes = std::function<std::size_t(std::uint8_t* p, std::size_t n)>;

// Where a BMP read a row at a time goes: its size first, then every row once
// in the file's order (bottom-up unless topDown), each in pieces from its
// left edge to its right one.
class BmpRows {
public:
    virtual ~BmpRows() = default;
    virtual void begin(int width, int height, bool topDown) = 0;
    // n pixels of row y from x on.
    virtual void pixels(int y, int x, const Pixel* p, int n) = 0;
    // n pixels of one colour.
    virtual void fill(int y, int x, int n, Pixel colour) = 0;
    // True once no more rows are wanted: the rest of the file is not read.
    virtual bool enough() const { return false; }
};

// Reads a BMP from a stream as decodeBmp decodes it, giving its pixels to
// rows a piece at a time, so memory does not grow with the picture. With
// wholeData, pixel data shorter than the rows need is refused (at once when
// fileSize, the file's length, is known). A file of 0 bytes is 0 × 0.
void readBmpRows(const ReadBytes& read, std::optional<std::uint64_t> fileSize, BmpRows& rows,
                 const BmpLimits& limits = {}, bool wholeData = false);

// Reads the file at path and decodes it. "ファイル %s は開けません" when it
// cannot be opened.
Bitmap loadBmpFile(const std::string& path, const BmpLimits& limits = {});

// Loads a file into an existing image: the picture is replaced only when the
// whole load has succeeded; on failure the image is left as it was.
void loadBmpInto(Bitmap& image, const std::string& path);

}  // namespace mira
