// SPDX-License-Identifier: MIT
#include "raster/bmp_writer.h"

#include <algorithm>
#include <bit>
#include <new>
#include <span>

#include "base/error.h"
#include "base/output_file.h"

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

void writeBmp(const Bitmap& image, int scale, ByteSink& out)
{
    if (image.empty())
        return;
    scale = std::max(scale, 1);
    const std::int64_t w64 = std::int64_t{image.width()} * scale;
    const std::int64_t h64 = std::int64_t{image.height()} * scale;
    if (w64 * h64 > Bitmap::kMaxPixels)
        throw Error(msg::kOutOfResources);
    // At most 2^28 pixels, so every size below fits in 32 bits.
    const auto w = static_cast<std::uint32_t>(w64);
    const auto h = static_cast<std::uint32_t>(h64);
    const std::uint32_t imageSize = 4 * w * h;
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;

    std::uint8_t header[kFileHeaderSize + kInfoHeaderSize];
    std::uint8_t* p = header;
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
    out.write(header);

    // A file row a piece at a time, each pixel repeated scale times, so the
    // buffer stays the same whatever the width; 32-bit rows need no padding,
    // and the fourth byte of a pixel carries no colour.
    constexpr std::uint32_t kPiece = 1 << 16;  // file pixels
    const std::uint32_t piece = std::min(w, kPiece);
    std::vector<std::uint8_t> line;
    try {
        line.resize(std::size_t{4} * piece);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
    const auto make = [&](const Pixel* row, std::uint32_t fx, std::uint32_t n) {
        std::uint8_t* d = line.data();
        const auto s = static_cast<std::uint32_t>(scale);
        std::uint32_t x = fx / s, rep = fx % s;
        for (std::uint32_t i = 0; i < n; ++i) {
            const Pixel px = row[x];
            *d++ = static_cast<std::uint8_t>(px);
            *d++ = static_cast<std::uint8_t>(px >> 8);
            *d++ = static_cast<std::uint8_t>(px >> 16);
            *d++ = 0;
            if (++rep == s) {
                rep = 0;
                ++x;
            }
        }
        return std::span<const std::uint8_t>(line.data(), std::size_t{4} * n);
    };
    // Rows of one piece go out many at a time. A row of the picture is
    // already the file's row when it is not enlarged and no pixel has bits
    // above its colour (0x00RRGGBB little-endian is B, G, R, 0): it is
    // written from where it lies, uncopied. Any other row is made in `line`,
    // which the next one reuses, so the rows gathered so far go out first.
    constexpr std::size_t kBatchBytes = std::size_t{1} << 21;
    std::vector<std::span<const std::uint8_t>> batch;
    std::size_t batchBytes = 0;
    const auto send = [&] {
        out.writePieces(batch);
        batch.clear();
        batchBytes = 0;
    };
    for (int y = image.height() - 1; y >= 0; --y) {
        const Pixel* row = image.row(y);
        if (piece < w) {
            for (int i = 0; i < scale; ++i)
                for (std::uint32_t fx = 0; fx < w; fx += piece)
                    out.write(make(row, fx, std::min(piece, w - fx)));
            continue;
        }
        Pixel high = 0;
        if (scale == 1)
            for (std::uint32_t x = 0; x < w; ++x)
                high |= row[x];
        std::span<const std::uint8_t> bytes;
        if (std::endian::native == std::endian::little && scale == 1 && (high & ~kColourBits) == 0) {
            bytes = {reinterpret_cast<const std::uint8_t*>(row), std::size_t{4} * w};
        } else {
            if (!batch.empty())
                send();
            bytes = make(row, 0, w);  // made once for all its copies
        }
        for (int i = 0; i < scale; ++i)
            batch.push_back(bytes);
        batchBytes += bytes.size() * static_cast<std::size_t>(scale);
        if (batchBytes >= kBatchBytes || bytes.data() == line.data())
            send();
    }
    if (!batch.empty())
        send();
}

std::vector<std::uint8_t> encodeBmp(const Bitmap& image)
{
    MemorySink sink;
    writeBmp(image, 1, sink);
    return sink.bytes();
}

void saveBmpFile(const Bitmap& image, const std::string& path)
{
    // A window cannot wait: a named pipe without a reader fails at once.
    OutputOptions options;
    options.waitForReader = false;
    OutputFile out(path, options);
    writeBmp(image, 1, out);
    out.commit();
}

}  // namespace mira
