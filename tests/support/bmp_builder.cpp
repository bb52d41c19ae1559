// SPDX-License-Identifier: MIT
// BMP files for tests, field by field.
#include "support/bmp_builder.h"

#include <algorithm>

namespace mira::test {
namespace {

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace

// Writes the low byte first, then the next byte, so 0x1234 becomes 34 12; any bits above the low
// 16 are dropped by the casts.
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& b, std::uint32_t v)
{
    // Two little-endian halves, low half first, so 0x11223344 becomes 44 33 22 11.
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}

Bytes buildBmp(const BmpLayout& s)
{
    Bytes header;
    put32(header, s.headerSize);
    // A 12-byte core header stores width and height as 16-bit fields and has no compression, size
    // or colour-count fields.
    if (s.headerSize == 12) {
        put16(header, static_cast<std::uint32_t>(s.width));
        put16(header, static_cast<std::uint32_t>(s.height));
        put16(header, s.planes);
        put16(header, s.bpp);
    } else {
        put32(header, static_cast<std::uint32_t>(s.width));
        put32(header, static_cast<std::uint32_t>(s.height));
        put16(header, s.planes);
        put16(header, s.bpp);
        put32(header, s.compression);
        put32(header, s.imageSize);
        // Both pixels-per-metre fields are fixed at 2835; the important-colours field after
        // colorsUsed is 0.
        put32(header, 2835);
        put32(header, 2835);
        put32(header, s.colorsUsed);
        put32(header, 0);
        // From 52 bytes up, the masks sit inside the header; the resize then pads with zeros, or
        // cuts, to exactly headerSize.
        if (s.headerSize >= 52)
            append(header, s.masks);
        header.resize(s.headerSize, 0);
    }
    // With a smaller header, the masks follow it and come before the palette.
    Bytes afterHeader = s.headerSize < 52 ? s.masks : Bytes{};
    append(afterHeader, s.palette);
    // 14 is the file header; with a 40-byte header and no tables, pixels start at 54.
    const auto dataAt = static_cast<std::uint32_t>(14 + header.size() + afterHeader.size());
    const std::uint32_t offBits = s.offBits != 0 ? s.offBits : dataAt;
    // An offBits past the tables grows the file by the gap; a smaller one leaves the size at
    // dataAt plus data.
    const auto fileSize = static_cast<std::uint32_t>(std::max(dataAt, offBits) + s.data.size());
    Bytes file = {'B', 'M'};
    put32(file, fileSize);
    put32(file, 0);
    put32(file, offBits);
    append(file, header);
    append(file, afterHeader);
    // An offBits below dataAt adds no gap, so the data still follows the tables.
    if (s.offBits > dataAt)
        file.resize(s.offBits, 0xEE);  // a gap the reader must skip
    append(file, s.data);
    return file;
}

// Each entry is blue, green, red from the pixel's low three bytes; only entryBytes 4 adds the zero
// fourth byte, and any other value gives 3 bytes.
Bytes colours(const std::vector<Pixel>& pixels, int entryBytes)
{
    Bytes b;
    for (const Pixel p : pixels) {
        b.push_back(static_cast<std::uint8_t>(p));
        b.push_back(static_cast<std::uint8_t>(p >> 8));
        b.push_back(static_cast<std::uint8_t>(p >> 16));
        if (entryBytes == 4)
            b.push_back(0);
    }
    return b;
}

Bytes colours(std::initializer_list<Pixel> pixels, int entryBytes)
{
    return colours(std::vector<Pixel>(pixels), entryBytes);
}

Bytes masks(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    Bytes out;
    put32(out, r);
    put32(out, g);
    put32(out, b);
    return out;
}

}  // namespace mira::test
