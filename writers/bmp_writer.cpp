// SPDX-License-Identifier: MIT
// BMP writing: a whole picture, or a band of rows at a time, each row
// enlarged as asked and gathered into writev calls.
#include "writers/bmp_writer.h"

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

// The file's size for a picture enlarged by scale, checked against the cap.
std::pair<std::uint32_t, std::uint32_t> fileSize(int width, int height, int scale)
{
    const std::int64_t w64 = std::int64_t{width} * scale;
    const std::int64_t h64 = std::int64_t{height} * scale;
    if (w64 * h64 > Bitmap::kMaxPixels)
        throw Error(msg::kOutOfResources);
    // At most 2^28 pixels, so every size below fits in 32 bits.
    return {static_cast<std::uint32_t>(w64), static_cast<std::uint32_t>(h64)};
}

void writeHeader(std::uint32_t w, std::uint32_t h, ByteSink& out)
{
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
}

// True when a picture row is the file's row as it lies in memory: not
// enlarged, and no pixel has bits above its colour (0x00RRGGBB
// little-endian is B, G, R, 0).
bool isFileRow(const Pixel* row, std::uint32_t w, int scale)
{
    if (std::endian::native != std::endian::little || scale != 1)
        return false;
    Pixel high = 0;
    for (std::uint32_t x = 0; x < w; ++x)
        high |= row[x];
    return (high & ~kColourBits) == 0;
}

// Makes n file pixels from file column fx of a picture row, each picture
// pixel repeated scale times, into d; the fourth byte carries no colour.
void makeRow(const Pixel* row, std::uint32_t fx, std::uint32_t n, int scale, std::uint8_t* d)
{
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
}

constexpr std::uint32_t kPiece = 1 << 16;  // file pixels made at a time

}  // namespace

void writeBmp(const Bitmap& image, int scale, ByteSink& out)
{
    if (image.empty())
        return;
    scale = std::max(scale, 1);
    const auto [w, h] = fileSize(image.width(), image.height(), scale);
    writeHeader(w, h, out);

    // A file row a piece at a time, each pixel repeated scale times, so the
    // buffer stays the same whatever the width; 32-bit rows need no padding.
    const std::uint32_t piece = std::min(w, kPiece);
    std::vector<std::uint8_t> line;
    try {
        line.resize(std::size_t{4} * piece);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
    const auto make = [&](const Pixel* row, std::uint32_t fx, std::uint32_t n) {
        makeRow(row, fx, n, scale, line.data());
        return std::span<const std::uint8_t>(line.data(), std::size_t{4} * n);
    };
    // Rows of one piece go out many at a time. A row that is already the
    // file's row is written from where it lies, uncopied. Any other row is
    // made in `line`, which the next one reuses, so the rows gathered so far
    // go out first.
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
        std::span<const std::uint8_t> bytes;
        if (isFileRow(row, w, scale)) {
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

bool BmpBands::canStream(int width, int scale) { return std::int64_t{width} * std::max(scale, 1) <= kPiece; }

BmpBands::BmpBands(int width, int height, int scale, ByteSink& out) : out_(out), scale_(std::max(scale, 1))
{
    if (width <= 0 || height <= 0)
        return;  // a file of 0 bytes
    const auto [w, h] = fileSize(width, height, scale_);
    fileWidth_ = w;
    writeHeader(w, h, out);
}

void BmpBands::write(const Bitmap& band)
{
    if (fileWidth_ == 0 || band.empty())
        return;
    const std::size_t rowBytes = std::size_t{4} * fileWidth_;
    const auto rows = static_cast<std::size_t>(band.height());
    // The band's rows, bottom row first, as one write.
    pieces_.clear();
    try {
        if (made_.size() < rows * rowBytes)
            made_.resize(rows * rowBytes);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
    for (int y = band.height() - 1; y >= 0; --y) {
        const Pixel* row = band.row(y);
        std::span<const std::uint8_t> bytes;
        if (isFileRow(row, fileWidth_, scale_)) {
            bytes = {reinterpret_cast<const std::uint8_t*>(row), rowBytes};
        } else {
            std::uint8_t* d = made_.data() + static_cast<std::size_t>(y) * rowBytes;
            makeRow(row, 0, fileWidth_, scale_, d);
            bytes = {d, rowBytes};
        }
        for (int i = 0; i < scale_; ++i)
            pieces_.push_back(bytes);
    }
    out_.writePieces(pieces_);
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
