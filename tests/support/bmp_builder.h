#pragma once
// BMP files for tests, built field by field, so that each malformed case
// differs from a good file in exactly the field it is about.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "raster/bitmap.h"

namespace mira::test {

using Bytes = std::vector<std::uint8_t>;

// What goes into a test file. offBits 0 means "right after the colour table".
struct BmpLayout {
    std::uint32_t headerSize = 40;  // 12 writes a core header
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bpp = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    Bytes palette;  // already in entry form (3 or 4 bytes per colour)
    Bytes masks;    // after the header (40-byte header) or inside it (52+)
    std::uint32_t offBits = 0;
    Bytes data;
};

// The file's bytes. A gap before an offBits past the tables is filled with 0xEE.
Bytes buildBmp(const BmpLayout& layout);

// Colour table entries (4 bytes each, or 3 for a core header) of 0x00RRGGBB pixels.
Bytes colours(std::initializer_list<Pixel> pixels, int entryBytes = 4);
Bytes colours(const std::vector<Pixel>& pixels, int entryBytes = 4);

// Three bit-field masks, red, green, blue.
Bytes masks(std::uint32_t r, std::uint32_t g, std::uint32_t b);

// Little-endian fields appended to b.
void put16(Bytes& b, std::uint32_t v);
void put32(Bytes& b, std::uint32_t v);

}  // namespace mira::test
