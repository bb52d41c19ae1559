// SPDX-License-Identifier: MIT
// The page's PNG chunks around stored zlib blocks (see png.h).
#include "png.h"

#include <array>
#include <string>
#include <vector>

// One writer's state, made by png_create_write_struct and freed by png_destroy_write_struct. The
// info struct lives inside it, so png_create_info_struct only hands out its address. Calls must
// come in order: png_set_write_fn and png_set_IHDR (and any PLTE or tRNS) before png_write_info,
// then one png_write_row per row, then png_write_end.
struct PagePngWriter {
    png_voidp errorPtr = nullptr;
    png_error_ptr onError = nullptr;
    png_voidp io = nullptr;
    png_rw_ptr write = nullptr;
    std::jmp_buf jump{};
    PagePngInfo info;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 8, colourType = PNG_COLOR_TYPE_RGB;
    std::vector<png_byte> palette, alpha;
    std::vector<png_byte> pending;  // image data not yet in a stored block
    // Adler-32 of every image byte appended, held as zlib's two sums modulo 65521 from 1 and 0,
    // and written after the last stored block.
    std::uint32_t adlerA = 1, adlerB = 0;
    bool headerWritten = false;
};

namespace {

// CRC-32 with the reflected polynomial 0xEDB88320 and a table built on the first call; the caller
// starts from all ones and inverts the result, as chunk does.
std::uint32_t crc32(const png_byte* p, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void put32(std::vector<png_byte>& v, std::uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<png_byte>(x >> s));
}

void emit(png_structp png, std::vector<png_byte> bytes) { png->write(png, bytes.data(), bytes.size()); }

// A chunk is its data length, four type letters, the data and a CRC over type and data only, so
// the CRC skips the first 4 bytes; framing adds 12 bytes.
void chunk(png_structp png, const char* type, const std::vector<png_byte>& data)
{
    std::vector<png_byte> out;
    out.reserve(data.size() + 12);
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + 4, out.size() - 4) ^ 0xFFFFFFFFu);
    emit(png, std::move(out));
}

// The most a stored block can hold, since its length field is 16 bits.
constexpr std::size_t kStoredBlock = 65535;

// One stored block of the pending data in an IDAT chunk; the zlib header before the first.
void flushBlock(png_structp png, bool last)
{
    std::vector<png_byte> data;
    if (!png->headerWritten) {
        // The zlib header 0x78 0x01 names deflate with a 32 KiB window; 0x7801 is a multiple of
        // 31, as zlib's check requires.
        data = {0x78, 0x01};
        png->headerWritten = true;
    }
    // pending never passes 65535 bytes because append flushes at that size, so the 16-bit cast
    // keeps every length.
    const auto n = static_cast<std::uint16_t>(png->pending.size());
    // BFINAL then LEN and its complement NLEN, little-endian; 5 pending bytes give 00 05 00 FA FF,
    // or 01 05 00 FA FF for the last.
    data.push_back(last ? 1 : 0);
    data.push_back(static_cast<png_byte>(n));
    data.push_back(static_cast<png_byte>(n >> 8));
    data.push_back(static_cast<png_byte>(~n));
    data.push_back(static_cast<png_byte>(~n >> 8));
    data.insert(data.end(), png->pending.begin(), png->pending.end());
    png->pending.clear();
    if (last)
        put32(data, png->adlerB << 16 | png->adlerA);
    chunk(png, "IDAT", data);
}

void append(png_structp png, const png_byte* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        png->adlerA = (png->adlerA + p[i]) % 65521u;
        png->adlerB = (png->adlerB + png->adlerA) % 65521u;
        png->pending.push_back(p[i]);
        if (png->pending.size() == kStoredBlock)
            flushBlock(png, false);
    }
}

// Bits per row rounded up to whole bytes: RGB at 8 bits and width 10 gives 30 bytes, a 4-bit
// palette at width 10 gives (40 + 7) / 8 = 5. Any type but RGB and RGBA counts as one channel.
std::size_t rowBytes(const PagePngWriter& png)
{
    const int channels = png.colourType == PNG_COLOR_TYPE_RGBA ? 4 : png.colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    return (static_cast<std::size_t>(png.width) * static_cast<std::size_t>(channels * png.bitDepth) + 7) / 8;
}

}  // namespace

png_structp png_create_write_struct(const char*, png_voidp errorPtr, png_error_ptr onError, png_error_ptr)
{
    auto* png = new PagePngWriter;
    png->errorPtr = errorPtr;
    png->onError = onError;
    return png;
}

png_infop png_create_info_struct(png_structp png) { return &png->info; }

void png_destroy_write_struct(png_structp* png, png_infop* info)
{
    delete *png;
    *png = nullptr;
    if (info)
        *info = nullptr;
}

std::jmp_buf& png_jmpbuf_of(png_structp png) { return png->jump; }

void png_longjmp(png_structp png, int value) { std::longjmp(png->jump, value); }

// Needs a setjmp on png_jmpbuf(png) beforehand, since control returns there with value 1.
void png_error(png_structp png, png_const_charp message)
{
    png->onError(png, message);
    png_longjmp(png, 1);  // onError does not come back
}

png_voidp png_get_io_ptr(png_structp png) { return png->io; }
png_voidp png_get_error_ptr(png_structp png) { return png->errorPtr; }

void png_set_write_fn(png_structp png, png_voidp io, png_rw_ptr write, png_flush_ptr)
{
    png->io = io;
    png->write = write;
}

// Accepted and ignored, as are filter and compression settings below: rows always use filter 0 and
// data stays stored.
void png_set_user_limits(png_structp, png_uint_32, png_uint_32) {}

void png_set_IHDR(png_structp png, png_infop, png_uint_32 width, png_uint_32 height, int bitDepth, int colourType,
                  int, int, int)
{
    png->width = width;
    png->height = height;
    png->bitDepth = bitDepth;
    png->colourType = colourType;
}

void png_set_PLTE(png_structp png, png_infop, const png_color* colours, int count)
{
    for (int i = 0; i < count; ++i)
        png->palette.insert(png->palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
}

void png_set_tRNS(png_structp png, png_infop, png_const_bytep alpha, int count, const void*)
{
    png->alpha.assign(alpha, alpha + count);
}

void png_set_filter(png_structp, int, int) {}
void png_set_compression_level(png_structp, int) {}
void png_set_compression_buffer_size(png_structp, png_size_t) {}

// The signature, then IHDR with compression, filter and interlace written as 0 whatever was
// passed; PLTE and tRNS follow only when set, before any IDAT as PNG requires.
void png_write_info(png_structp png, png_infop)
{
    emit(png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    std::vector<png_byte> header;
    put32(header, png->width);
    put32(header, png->height);
    header.insert(header.end(), {static_cast<png_byte>(png->bitDepth), static_cast<png_byte>(png->colourType), 0, 0, 0});
    chunk(png, "IHDR", header);
    if (!png->palette.empty())
        chunk(png, "PLTE", png->palette);
    if (!png->alpha.empty())
        chunk(png, "tRNS", png->alpha);
}

void png_write_row(png_structp png, png_const_bytep row)
{
    // Every scanline starts with its filter type byte, here 0 for none.
    const png_byte filterNone = 0;
    append(png, &filterNone, 1);
    append(png, row, rowBytes(*png));
}

void png_write_end(png_structp png, png_infop)
{
    // The final block may hold 0 bytes when append has just flushed, written as 01 00 00 FF FF,
    // which is still valid.
    flushBlock(png, true);
    chunk(png, "IEND", {});
}
