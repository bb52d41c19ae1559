#include "raster/bmp_writer.h"

#include <new>

#include "base/error.h"
#include "base/file_io.h"

namespace mira {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

void put16(std::uint8_t*& p, std::uint32_t v)
{
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t*& p, std::uint32_t v)
{
    put16(p, v & 0xFFFFu);
    put16(p, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Bitmap& image)
{
    if (image.empty())
        return {};
    const auto w = static_cast<std::uint32_t>(image.Width());
    const auto h = static_cast<std::uint32_t>(image.Height());
    // At most 2^28 pixels, so every size below fits in 32 bits.
    const std::uint32_t imageSize = 4 * w * h;
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;

    std::vector<std::uint8_t> out;
    try {
        out.resize(std::size_t{offset} + imageSize);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
    std::uint8_t* p = out.data();
    *p++ = 'B';
    *p++ = 'M';
    put32(p, offset + imageSize);
    put32(p, 0);  // two reserved words
    put32(p, offset);
    put32(p, kInfoHeaderSize);
    put32(p, w);
    put32(p, h);  // positive: rows run bottom-up
    put16(p, 1);  // planes
    put16(p, 32);
    put32(p, 0);  // uncompressed
    put32(p, imageSize);
    put32(p, 0);  // horizontal resolution
    put32(p, 0);  // vertical resolution
    put32(p, 0);  // colours used
    put32(p, 0);  // important colours

    // 32-bit rows need no padding. The fourth byte of a pixel carries no colour.
    for (int y = image.Height() - 1; y >= 0; --y) {
        const Pixel* row = image.row(y);
        for (std::uint32_t x = 0; x < w; ++x) {
            const Pixel px = row[x];
            *p++ = static_cast<std::uint8_t>(px);
            *p++ = static_cast<std::uint8_t>(px >> 8);
            *p++ = static_cast<std::uint8_t>(px >> 16);
            *p++ = 0;
        }
    }
    return out;
}

void SaveToFile(const Bitmap& image, const std::string& path) { writeFileReplacing(path, encodeBmp(image)); }

}  // namespace mira
