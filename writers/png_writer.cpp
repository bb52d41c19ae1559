// SPDX-License-Identifier: MIT
// The PNG writer: rows, palette, filters and the zlib stream in pieces on
// threads.
#include "writers/png_writer.h"

#include <zlib.h>

#ifndef __EMSCRIPTEN__
#include <libdeflate.h>
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/error.h"
#include "base/output_file.h"
#include "raster/ink_mask.h"

namespace mira {
namespace {

// A pixel as the file sees it: 0xFFRRGGBB when opaque, 0 when transparent.
using Key = std::uint32_t;
constexpr Key kOpaque = 0xFF000000u;
constexpr Key kTransparent = 0;
constexpr Key kNoKey = 1;  // no pixel has it: opaque keys carry alpha 0xFF
constexpr int kMaxPaletteColours = 256;

// A row is made this many file pixels at a time (a multiple of 8, so each
// piece of a packed row starts on a byte), whatever the picture's width.
constexpr int kSegment = 1 << 16;
// The compressed data goes out in IDAT chunks of this size.
constexpr std::size_t kChunkData = 1 << 16;

enum ColourType : std::uint8_t { kRgb = 2, kPaletteType = 3, kRgba = 6 };

// Up to 256 keys with their palette indices, in the order they were added.
class Palette {
public:
    Palette()
    {
        slotKey_.fill(kNoKey);
        keys_.reserve(kMaxPaletteColours);
    }

    // The key's index, adding it when new; -1 when it would be colour 257.
    int indexOf(Key key)
    {
        std::size_t slot = (key * 0x9E3779B1u) >> (32 - kSlotBits);
        while (slotKey_[slot] != kNoKey) {
            if (slotKey_[slot] == key)
                return slotIndex_[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        if (keys_.size() == kMaxPaletteColours)
            return -1;
        slotKey_[slot] = key;
        slotIndex_[slot] = static_cast<std::uint8_t>(keys_.size());
        keys_.push_back(key);
        return static_cast<int>(keys_.size()) - 1;
    }
    bool contains(Key key) const
    {
        for (Key k : keys_)
            if (k == key)
                return true;
        return false;
    }
    const std::vector<Key>& keys() const { return keys_; }

private:
    static constexpr int kSlotBits = 10;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    std::array<Key, kSlots> slotKey_;
    std::array<std::uint8_t, kSlots> slotIndex_{};
    std::vector<Key> keys_;
};

// Makes the file's rows a segment at a time, from buffers of a segment's
// size allocated once, out of the band of picture rows given last.
class RowMaker {
public:
    RowMaker(int width, int scale)
        : scale_(scale), keys_(static_cast<std::size_t>(std::min(width, kSegment))),
          indices_(static_cast<std::size_t>(kSegment)), out_(1 + static_cast<std::size_t>(kSegment) * 4)
    {
    }

    // The rows to read from: the band, which is picture row `top` and on,
    // with its own transparency (a mask of the band's size).
    void useBand(const Bitmap& band, const Transparency& clear, int top)
    {
        band_ = &band;
        clear_ = clear;
        top_ = top;
    }

    // The keys of the n pixels from (x0, y) of the picture.
    const Key* keys(int y, int x0, int n)
    {
        const Pixel* src = band_->row(y - top_) + x0;
        Key* k = keys_.data();
        for (int i = 0; i < n; ++i)
            k[i] = (src[i] & kWhitePixel) | kOpaque;
        if (clear_.any()) {
            // Each pixel kept or cleared by its bit of the mask, without branches.
            const std::uint64_t* ink = clear_.mask->row(y - top_);
            const Key inkKeep = clear_.ink ? 0 : ~Key{0}, paperKeep = clear_.paper ? 0 : ~Key{0};
            for (int i = 0; i < n; ++i) {
                const auto x = static_cast<unsigned>(x0 + i);
                const bool isInk = (ink[x / 64] >> (x % 64)) & 1u;
                k[i] &= isInk ? inkKeep : paperKeep;
            }
        }
        return k;
    }

    // Adds the band's colours to `found` in the order they come; false at
    // the 257th (found then holds 256).
    bool gatherColours(Palette& found)
    {
        const int w = band_->width();
        for (int y = top_; y < top_ + band_->height(); ++y)
            for (int x0 = 0; x0 < w; x0 += kSegment) {
                const int n = std::min(kSegment, w - x0);
                const Key* k = keys(y, x0, n);
                if (found.keys().size() == 2 && onlyTwo(k, n, found.keys()[0], found.keys()[1]))
                    continue;  // the usual piece of two colour fills, checked without
                               // branches
                Key last = kNoKey;
                for (int x = 0; x < n; ++x)
                    if (k[x] != last) {
                        last = k[x];
                        if (found.indexOf(last) < 0)
                            return false;
                    }
            }
        return true;
    }

    void usePalette(Palette* palette, int bitDepth)
    {
        palette_ = palette;
        bitDepth_ = bitDepth;
    }
    void useTrueColour(bool alpha) { alpha_ = alpha; }

    // The bytes of n file pixels from file column fx of picture row y
    // (enlarged across), preceded by the row's filter byte when first.
    std::span<const std::uint8_t> segment(int y, int fx, int n, bool first)
    {
        const int x0 = fx / scale_;
        const int count = (fx + n - 1) / scale_ - x0 + 1;
        const Key* k = keys(y, x0, count);
        std::uint8_t* const begin = out_.data() + 1;
        std::uint8_t* p = begin;
        if (palette_) {
            pictureIndices(k, count);
            const std::uint8_t* idx = indices_.data();
            if (scale_ > 1)
                idx = enlarged(idx, fx % scale_, n);
            if (bitDepth_ == 8)
                p = std::copy_n(idx, n, p);
            else if (bitDepth_ == 1)
                p = packBits(idx, n, p);
            else
                p = pack(idx, n, p);
        } else {
            int rep = fx % scale_, i = 0;
            for (int x = 0; x < n; ++x) {
                const Key c = k[i];
                *p++ = static_cast<std::uint8_t>(c >> 16);
                *p++ = static_cast<std::uint8_t>(c >> 8);
                *p++ = static_cast<std::uint8_t>(c);
                if (alpha_)
                    *p++ = static_cast<std::uint8_t>(c >> 24);
                if (++rep == scale_) {
                    rep = 0;
                    ++i;
                }
            }
        }
        if (!first)
            return {begin, p};
        out_[0] = 0;  // filter type None
        return {out_.data(), p};
    }

private:
    static bool onlyTwo(const Key* k, int n, Key a, Key b)
    {
        std::uint32_t other = 0;
        for (int x = 0; x < n; ++x)
            other |= static_cast<std::uint32_t>(k[x] != a) & static_cast<std::uint32_t>(k[x] != b);
        return other == 0;
    }

    // The palette index of each of the n keys, into indices_.
    void pictureIndices(const Key* k, int n)
    {
        std::uint8_t* out = indices_.data();
        const auto& colours = palette_->keys();
        if (colours.size() <= 2) {
            const Key second = colours.size() == 2 ? colours[1] : kNoKey;
            for (int x = 0; x < n; ++x)
                out[x] = k[x] == second;
            return;
        }
        Key last = kNoKey;
        std::uint8_t index = 0;
        for (int x = 0; x < n; ++x) {
            if (k[x] != last) {
                last = k[x];
                index = static_cast<std::uint8_t>(palette_->indexOf(last));
            }
            out[x] = index;
        }
    }

    // The n file pixels' indices from picture indices, the first of which
    // has already been repeated `done` times; into the second half of out_.
    const std::uint8_t* enlarged(const std::uint8_t* idx, int done, int n)
    {
        std::uint8_t* const dst = out_.data() + 1 + 2 * static_cast<std::size_t>(kSegment);
        int rep = done, i = 0;
        for (int x = 0; x < n; ++x) {
            dst[x] = idx[i];
            if (++rep == scale_) {
                rep = 0;
                ++i;
            }
        }
        return dst;
    }

    // One bit a pixel, eight pixels a byte, the leftmost in the high bit.
    static std::uint8_t* packBits(const std::uint8_t* i, int n, std::uint8_t* p)
    {
        int x = 0;
        for (; x + 8 <= n; x += 8, i += 8)
            *p++ = static_cast<std::uint8_t>((i[0] << 7) | (i[1] << 6) | (i[2] << 5) | (i[3] << 4) | (i[4] << 3) |
                                             (i[5] << 2) | (i[6] << 1) | i[7]);
        if (x < n) {
            unsigned acc = 0;
            for (int j = 0; j < 8; ++j)
                acc = (acc << 1) | (x + j < n ? i[j] : 0u);
            *p++ = static_cast<std::uint8_t>(acc);
        }
        return p;
    }

    // Two or four bits a pixel, the leftmost in the high bits.
    std::uint8_t* pack(const std::uint8_t* idx, int n, std::uint8_t* p) const
    {
        unsigned acc = 0;
        int bits = 0;
        for (int x = 0; x < n; ++x) {
            acc = (acc << bitDepth_) | idx[x];
            bits += bitDepth_;
            if (bits == 8) {
                *p++ = static_cast<std::uint8_t>(acc);
                acc = 0;
                bits = 0;
            }
        }
        if (bits)
            *p++ = static_cast<std::uint8_t>(acc << (8 - bits));
        return p;
    }

    const Bitmap* band_ = nullptr;
    Transparency clear_;
    int top_ = 0;
    int scale_;
    Palette* palette_ = nullptr;
    int bitDepth_ = 8;
    bool alpha_ = false;
    std::vector<Key> keys_;
    std::vector<std::uint8_t> indices_;
    // The filter byte, then a segment's bytes (at most 4 a pixel); the
    // enlarged indices use its second half.
    std::vector<std::uint8_t> out_;
};

void put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Frames a chunk in place: its length, type, data and the CRC of type and
// data. buf holds 8 bytes of room, the data, and 4 bytes of room.
void frameChunk(const char* type, std::uint8_t* buf, std::size_t length)
{
    put32(buf, static_cast<std::uint32_t>(length));
    std::memcpy(buf + 4, type, 4);
    put32(buf + 8 + length, static_cast<std::uint32_t>(crc32(0, buf + 4, static_cast<uInt>(length + 4))));
}

// A chunk in one write.
void writeChunk(ByteSink& sink, const char* type, std::uint8_t* buf, std::size_t length)
{
    frameChunk(type, buf, length);
    sink.write({buf, length + 12});
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type, std::string_view data)
{
    const std::size_t at = out.size();
    out.resize(at + data.size() + 12);
    std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
    frameChunk(type, out.data() + at, data.size());
}

void writeChunk(ByteSink& sink, const char* type, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> buf(data.size() + 12);
    std::copy(data.begin(), data.end(), buf.begin() + 8);
    writeChunk(sink, type, buf.data(), data.size());
}

// Where the rows' bytes go: the compressed image data, sent as IDAT chunks.
class ImageDataSink {
public:
    virtual ~ImageDataSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    virtual void finish() = 0;
};

[[noreturn]] void zlibFailed(const z_stream& z, int rc)
{
    if (rc == Z_MEM_ERROR)
        throw Error(msg::kOutOfResources);
    throw Error(std::string("PNG: ") + (z.msg ? z.msg : "zlib error"));
}

// The image data: one zlib stream, compressed here as the rows come, sent as
// IDAT chunks as their data fills.
class ImageData : public ImageDataSink {
public:
    ImageData(ByteSink& sink, int level, int strategy = Z_DEFAULT_STRATEGY) : sink_(sink), buf_(8 + kChunkData + 4)
    {
        const int rc = deflateInit2(&z_, level, Z_DEFLATED, 15, 8, strategy);
        if (rc != Z_OK)
            zlibFailed(z_, rc);
        z_.next_out = buf_.data() + 8;
        z_.avail_out = static_cast<uInt>(kChunkData);
    }
    ~ImageData() override { deflateEnd(&z_); }
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    void write(std::span<const std::uint8_t> bytes) override { feed(bytes, Z_NO_FLUSH); }
    void finish() override
    {
        feed({}, Z_FINISH);
        if (z_.avail_out < kChunkData)
            send();
    }

private:
    void feed(std::span<const std::uint8_t> bytes, int flush)
    {
        z_.next_in = const_cast<Bytef*>(bytes.data());
        z_.avail_in = static_cast<uInt>(bytes.size());
        for (;;) {
            const int rc = deflate(&z_, flush);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                zlibFailed(z_, rc);
            if (z_.avail_out == 0)
                send();
            else if (flush != Z_FINISH || rc == Z_STREAM_END)
                return;  // all input taken (and, when finishing, all output made)
        }
    }
    void send()
    {
        writeChunk(sink_, "IDAT", buf_.data(), kChunkData - z_.avail_out);
        z_.next_out = buf_.data() + 8;
        z_.avail_out = static_cast<uInt>(kChunkData);
    }

    ByteSink& sink_;
    std::vector<std::uint8_t> buf_;
    z_stream z_{};
};

// Rows of one segment filtered: every row Up (each byte less the one above
// it, 0 above the first row), or each row by the filter whose bytes are
// smallest as signed numbers (None, Sub, Up, Average or Paeth, as libpng
// chooses), bpp bytes a pixel.
class RowFilter {
public:
    enum Kind { Up, Adaptive };
    RowFilter(Kind kind, std::size_t rowBytes, std::size_t bpp)
        : kind_(kind), bpp_(bpp), above_(rowBytes), out_((kind == Up ? 1 : 5) * (rowBytes + 1))
    {
    }
    // The row above the next one (a row as filter takes it).
    void prime(std::span<const std::uint8_t> row) { std::copy(row.begin() + 1, row.end(), above_.begin()); }
    // row: the filter byte, then the row's bytes, as RowMaker gives them.
    std::span<const std::uint8_t> filter(std::span<const std::uint8_t> row)
    {
        const std::uint8_t* r = row.data() + 1;
        const std::size_t n = row.size() - 1;
        const std::uint8_t* u = above_.data();
        std::span<const std::uint8_t> best;
        if (kind_ == Up) {
            out_[0] = 2;
            for (std::size_t i = 0; i < n; ++i)
                out_[1 + i] = static_cast<std::uint8_t>(r[i] - u[i]);
            best = {out_.data(), n + 1};
        } else {
            std::uint64_t bestCost = ~std::uint64_t{0};
            for (std::uint8_t type = 0; type < 5; ++type) {
                std::uint8_t* o = out_.data() + type * (n + 1);
                o[0] = type;
                filterAs(type, r, u, n, o + 1);
                std::uint64_t cost = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const auto d = static_cast<std::int8_t>(o[1 + i]);
                    cost += static_cast<std::uint64_t>(d < 0 ? -d : d);
                }
                if (cost < bestCost) {
                    bestCost = cost;
                    best = {o, n + 1};
                }
            }
        }
        std::copy_n(r, n, above_.data());
        return best;
    }

private:
    // The row r filtered by `type` against the row above u, into o: one loop
    // a type, the first pixel (with nothing on its left) apart.
    void filterAs(std::uint8_t type, const std::uint8_t* r, const std::uint8_t* u, std::size_t n, std::uint8_t* o) const
    {
        const std::size_t b = std::min(bpp_, n);
        const auto put = [&](std::size_t i, int predicted) { o[i] = static_cast<std::uint8_t>(r[i] - predicted); };
        switch (type) {
        case 0: std::copy_n(r, n, o); return;
        case 1:
            std::copy_n(r, b, o);
            for (std::size_t i = b; i < n; ++i)
                put(i, r[i - b]);
            return;
        case 2:
            for (std::size_t i = 0; i < n; ++i)
                put(i, u[i]);
            return;
        case 3:
            for (std::size_t i = 0; i < b; ++i)
                put(i, u[i] / 2);
            for (std::size_t i = b; i < n; ++i)
                put(i, (r[i - b] + u[i]) / 2);
            return;
        default:
            for (std::size_t i = 0; i < b; ++i)
                put(i, u[i]);  // Paeth with nothing left: the byte above
            for (std::size_t i = b; i < n; ++i) {
                const int left = r[i - b], upper = u[i], corner = u[i - b];
                const int pa = std::abs(upper - corner), pb = std::abs(left - corner);
                const int pc = std::abs(left + upper - 2 * corner);
                // Selects without branches, so the loop runs on vectors.
                const int upperOrCorner = pb <= pc ? upper : corner;
                put(i, ((pa <= pb) & (pa <= pc)) ? left : upperOrCorner);
            }
            return;
        }
    }

    Kind kind_;
    std::size_t bpp_;
    std::vector<std::uint8_t> above_, out_;
};

#ifndef __EMSCRIPTEN__
// A piece of the image data compressed: raw deflate ending on a sync flush
// (a byte boundary), or the end of the stream for the last piece, with the
// checksum of its bytes.
struct CompressedPiece {
    std::vector<std::uint8_t> bytes;
    uLong adler = 1;
    std::size_t inputSize = 0;
};

// The strategy that stands for libdeflate: a piece compressed on its own,
// unprimed, at the level given (zlib's strategies are 0 to 4).
constexpr int kLibdeflate = 100;

// Where a raw deflate stream's last block begins and where its bits end,
// found by walking its blocks (every code decoded, nothing written); none
// when it is not a whole stream.
struct StreamEnd {
    std::size_t lastBlock = 0, end = 0;  // bit positions
};

class DeflateWalker {
public:
    explicit DeflateWalker(std::span<const std::uint8_t> s) : s_(s) {}

    std::optional<StreamEnd> walk()
    {
        StreamEnd at;
        for (;;) {
            at.lastBlock = pos_;
            const unsigned final = bits(1), type = bits(2);
            if (type == 0) {
                pos_ = (pos_ + 7) & ~std::size_t{7};
                const unsigned length = bits(16), inverse = bits(16);
                if ((length ^ 0xFFFFu) != inverse)
                    return std::nullopt;
                pos_ += std::size_t{length} * 8;
            } else if (type == 1 || type == 2) {
                if (!(type == 1 ? fixedTables() : dynamicTables()) || !codes())
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
            if (pos_ > s_.size() * 8)
                return std::nullopt;
            if (final) {
                at.end = pos_;
                return at;
            }
        }
    }

private:
    static constexpr int kMaxBits = 15;
    using Table = std::vector<std::uint16_t>;  // by the next 15 bits: symbol << 4
                                               // | length; 0: no code

    unsigned peek(int n) const
    {
        std::uint32_t v = 0;
        const std::size_t byte = pos_ / 8;
        for (std::size_t i = 0; i < 4 && byte + i < s_.size(); ++i)
            v |= static_cast<std::uint32_t>(s_[byte + i]) << (8 * i);
        return (v >> (pos_ % 8)) & ((1u << n) - 1);
    }
    unsigned bits(int n)
    {
        const unsigned v = peek(n);
        pos_ += static_cast<std::size_t>(n);
        return v;
    }
    // A canonical code's table from its lengths; false when over-full.
    static bool build(const std::uint8_t* lengths, int count, Table& table)
    {
        int perLength[kMaxBits + 1] = {};
        for (int i = 0; i < count; ++i)
            ++perLength[lengths[i]];
        perLength[0] = 0;
        int next[kMaxBits + 2] = {};
        int code = 0, left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = 2 * left - perLength[len];
            if (left < 0)
                return false;
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
        }
        table.assign(std::size_t{1} << kMaxBits, 0);
        for (int sym = 0; sym < count; ++sym) {
            const int len = lengths[sym];
            if (!len)
                continue;
            const int c = next[len]++;
            int reversed = 0;
            for (int b = 0; b < len; ++b)
                reversed |= ((c >> b) & 1) << (len - 1 - b);
            for (int fill = reversed; fill < (1 << kMaxBits); fill += 1 << len)
                table[static_cast<std::size_t>(fill)] = static_cast<std::uint16_t>(sym << 4 | len);
        }
        return true;
    }
    int decode(const Table& table)
    {
        const std::uint16_t e = table[peek(kMaxBits)];
        if (!e)
            return -1;
        pos_ += e & 15u;
        return e >> 4;
    }
    bool fixedTables()
    {
        std::uint8_t lengths[288 + 30];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 318, 5);
        return build(lengths, 288, literals_) && build(lengths + 288, 30, distances_);
    }
    bool dynamicTables()
    {
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int literalCount = static_cast<int>(bits(5)) + 257, distanceCount = static_cast<int>(bits(5)) + 1;
        const int lengthCodes = static_cast<int>(bits(4)) + 4;
        std::uint8_t codeLengths[19] = {};
        for (int i = 0; i < lengthCodes; ++i)
            codeLengths[kOrder[i]] = static_cast<std::uint8_t>(bits(3));
        Table lengthTable;
        if (!build(codeLengths, 19, lengthTable))
            return false;
        std::uint8_t lengths[288 + 32] = {};
        for (int i = 0; i < literalCount + distanceCount;) {
            const int sym = decode(lengthTable);
            if (sym < 0)
                return false;
            if (sym < 16) {
                lengths[i++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t value = 0;
            int repeat = 0;
            if (sym == 16) {
                if (i == 0)
                    return false;
                value = lengths[i - 1];
                repeat = 3 + static_cast<int>(bits(2));
            } else {
                repeat = sym == 17 ? 3 + static_cast<int>(bits(3)) : 11 + static_cast<int>(bits(7));
            }
            if (i + repeat > literalCount + distanceCount)
                return false;
            std::fill_n(lengths + i, repeat, value);
            i += repeat;
        }
        return build(lengths, literalCount, literals_) && build(lengths + literalCount, distanceCount, distances_);
    }
    bool codes()
    {
        for (;;) {
            if (pos_ > s_.size() * 8)
                return false;
            const int sym = decode(literals_);
            if (sym < 0 || sym > 285)
                return false;
            if (sym < 256)
                continue;
            if (sym == 256)
                return true;
            const int n = sym - 257;
            pos_ += static_cast<std::size_t>(n < 8 || n == 28 ? 0 : (n - 4) / 4);
            const int d = decode(distances_);
            if (d < 0 || d > 29)
                return false;
            pos_ += static_cast<std::size_t>(d < 4 ? 0 : (d - 2) / 2);
        }
    }

    std::span<const std::uint8_t> s_;
    std::size_t pos_ = 0;
    Table literals_, distances_;
};

// A piece compressed by libdeflate, which makes whole streams: unless it is
// the last, its last block is marked not final and an empty stored block
// follows it (a sync flush's marker), so the next piece can follow on a byte.
std::vector<std::uint8_t> libdeflatePiece(std::span<const std::uint8_t> input, bool last, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c)
        throw Error(msg::kOutOfResources);
    std::vector<std::uint8_t> out;
    try {
        out.resize(libdeflate_deflate_compress_bound(c, input.size()) + 8);
    } catch (...) {
        libdeflate_free_compressor(c);
        throw;
    }
    const std::size_t n = libdeflate_deflate_compress(c, input.data(), input.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    if (n == 0)
        throw Error("PNG: libdeflate failed");
    out.resize(n);
    if (last)
        return out;
    const auto end = DeflateWalker(out).walk();
    if (!end)
        throw Error("PNG: libdeflate made a stream that cannot be read");
    out[end->lastBlock / 8] &= static_cast<std::uint8_t>(~(1u << (end->lastBlock % 8)));
    // Bits past the end are zero, and three zero bits begin a stored block.
    out.resize((end->end + 3 + 7) / 8, 0);
    if (end->end % 8)
        out[end->end / 8] &= static_cast<std::uint8_t>((1u << (end->end % 8)) - 1);
    out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
    return out;
}

// Compresses a piece primed with the bytes before it (at most 32 KiB).
CompressedPiece compressPiece(std::span<const std::uint8_t> input, std::span<const std::uint8_t> dictionary, bool last,
                              int level, int strategy)
{
    if (strategy == kLibdeflate) {
        CompressedPiece out;
        try {
            out.bytes = libdeflatePiece(input, last, level);
        } catch (const std::bad_alloc&) {
            throw Error(msg::kOutOfResources);
        }
        out.adler = adler32(1, input.data(), static_cast<uInt>(input.size()));
        out.inputSize = input.size();
        return out;
    }
    z_stream z{};
    int rc = deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    if (rc != Z_OK)
        zlibFailed(z, rc);
    CompressedPiece out;
    try {
        if (!dictionary.empty() &&
            (rc = deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()))) != Z_OK)
            zlibFailed(z, rc);
        // Room for all of it at once, and the flush's marker.
        out.bytes.resize(deflateBound(&z, input.size()) + 16);
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        z.next_out = out.bytes.data();
        z.avail_out = static_cast<uInt>(out.bytes.size());
        rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        // A flush that filled the room may hold output back: failed, never cut.
        if (rc != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0 || (!last && z.avail_out == 0))
            zlibFailed(z, rc == Z_OK ? Z_BUF_ERROR : rc);
        out.bytes.resize(out.bytes.size() - z.avail_out);
    } catch (const std::bad_alloc&) {
        deflateEnd(&z);
        throw Error(msg::kOutOfResources);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
    out.adler = adler32(1, input.data(), static_cast<uInt>(input.size()));
    out.inputSize = input.size();
    return out;
}

// The image data as one zlib stream compressed in pieces on other threads
// while the rows of the next piece are made (the page, single-threaded, takes
// ImageData). Each piece is raw deflate primed with the last 32 KiB of the
// one before as its dictionary, so it finds the matches the single stream
// would, and ends on a sync flush (a byte boundary); the last one ends the
// stream. The checksum is combined from the pieces'. At most inFlight_ pieces
// are held, one a processor the program may use (2 to 4), so the memory stays
// the same whatever the picture's size.
class PiecewiseImageData : public ImageDataSink {
public:
    // Rows filtered on the compressing threads: each piece is whole rows,
    // unfiltered, and its thread filters it after the rows before it that
    // its window needs, filtered again there (every filter depends on its
    // row and the row above alone).
    struct Filtering {
        RowFilter::Kind kind;
        std::size_t rowBytes, bpp;
    };

    // pieceBytes: how much each piece holds (the last may hold less).
    PiecewiseImageData(ByteSink& sink, int level, int strategy, std::size_t pieceBytes,
                       std::optional<Filtering> filtering = {})
        : sink_(sink), level_(level), strategy_(strategy), filtering_(filtering), piece_bytes_(pieceBytes),
          buf_(8 + kChunkData + 4)
    {
        // The zlib header: deflate with a 32 KiB window, the level's class in
        // the top bits of the second byte, whose check makes the pair a
        // multiple of 31.
        const int levelClass = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
        const unsigned header = 0x7800u | static_cast<unsigned>(levelClass) << 6;
        append({{static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header + 31 - header % 31)}});
        piece_.reserve(piece_bytes_ + std::size_t{kSegment} * 4 + 1);
    }
    ~PiecewiseImageData() override
    {
        for (auto& p : pending_)
            if (p.valid())
                p.wait();
    }
    PiecewiseImageData(const PiecewiseImageData&) = delete;
    PiecewiseImageData& operator=(const PiecewiseImageData&) = delete;

    // The stream's first piece, compressed already from these bytes (when
    // filtering, from these rows filtered); before any write.
    void begin(std::span<const std::uint8_t> input, CompressedPiece compressed)
    {
        std::promise<CompressedPiece> done;
        done.set_value(std::move(compressed));
        pending_.push_back(done.get_future());
        advance(input);
    }

    void write(std::span<const std::uint8_t> bytes) override
    {
        piece_.insert(piece_.end(), bytes.begin(), bytes.end());
        if (piece_.size() >= piece_bytes_)
            submit(false);
    }
    void finish() override
    {
        submit(true);
        while (!pending_.empty())
            takeFront();
        std::uint8_t trailer[4];
        put32(trailer, static_cast<std::uint32_t>(adler_));
        append(trailer);
        if (used_ > 0)
            send();
    }

private:
    static constexpr std::size_t kWindow = std::size_t{1} << 15;

    struct Job {
        std::vector<std::uint8_t> input,
            dictionary;  // (when filtering, the rows before the piece)
        bool fromStart, last;
    };

    void submit(bool last)
    {
        while (pending_.size() >= inFlight_)
            takeFront();
        auto job = std::make_shared<Job>(Job{std::move(piece_), window_, fromStart_, last});
        advance(job->input);
        const auto run = [job, level = level_, strategy = strategy_, filtering = filtering_] {
            if (!filtering)
                return compressPiece(job->input, job->dictionary, job->last, level, strategy);
            // The rows before the piece, filtered again for its window (the
            // first of them only the row above the next, unless they start
            // the picture), then its own rows.
            RowFilter filter(filtering->kind, filtering->rowBytes, filtering->bpp);
            const std::size_t rowLength = filtering->rowBytes + 1;
            std::span<const std::uint8_t> before = job->dictionary;
            if (!job->fromStart && !before.empty()) {
                filter.prime(before.first(rowLength));
                before = before.subspan(rowLength);
            }
            std::vector<std::uint8_t> window, rows;
            for (std::size_t at = 0; at < before.size(); at += rowLength) {
                const auto f = filter.filter(before.subspan(at, rowLength));
                window.insert(window.end(), f.begin(), f.end());
            }
            if (window.size() > kWindow)
                window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(kWindow));
            rows.reserve(job->input.size());
            for (std::size_t at = 0; at < job->input.size(); at += rowLength) {
                const auto f = filter.filter(std::span<const std::uint8_t>(job->input).subspan(at, rowLength));
                rows.insert(rows.end(), f.begin(), f.end());
            }
            return compressPiece(rows, window, job->last, level, strategy);
        };
        try {
            pending_.push_back(std::async(std::launch::async, run));
        } catch (const std::system_error&) {
            pending_.push_back(std::async(std::launch::deferred, run));  // no thread to be had: done when taken
        }
        piece_ = {};
        if (!last)
            piece_.reserve(piece_bytes_ + std::size_t{kSegment} * 4 + 1);
    }

    // After a piece of these bytes: the window the next one is primed with,
    // the last 32 KiB of the stream, or, when filtering, the unfiltered rows
    // that make it, with one more above them unless they reach back to the
    // picture's first row.
    void advance(std::span<const std::uint8_t> piece)
    {
        if (!filtering_) {
            window_ = windowAfter(window_, piece);
            return;
        }
        const std::size_t rowLength = filtering_->rowBytes + 1;
        const std::size_t keep = ((kWindow + rowLength - 1) / rowLength + 1) * rowLength;
        window_.insert(window_.end(), piece.begin(), piece.end());
        if (window_.size() > keep) {
            window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(keep));
            fromStart_ = false;
        }
    }

    // The last 32 KiB of the stream once the piece follows `before` (the
    // window before it).
    static std::vector<std::uint8_t> windowAfter(const std::vector<std::uint8_t>& before,
                                                 std::span<const std::uint8_t> piece)
    {
        const std::size_t tail = std::min(piece.size(), kWindow);
        const std::size_t more = std::min(before.size(), kWindow - tail);
        std::vector<std::uint8_t> window(before.end() - static_cast<std::ptrdiff_t>(more), before.end());
        window.insert(window.end(), piece.end() - static_cast<std::ptrdiff_t>(tail), piece.end());
        return window;
    }

    void takeFront()
    {
        CompressedPiece c = pending_.front().get();
        pending_.pop_front();
        adler_ = first_ ? c.adler : adler32_combine(adler_, c.adler, static_cast<z_off_t>(c.inputSize));
        first_ = false;
        append(c.bytes);
    }

    // Compressed bytes into IDAT chunks of kChunkData.
    void append(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), kChunkData - used_);
            std::memcpy(buf_.data() + 8 + used_, bytes.data(), n);
            used_ += n;
            bytes = bytes.subspan(n);
            if (used_ == kChunkData)
                send();
        }
    }
    void send()
    {
        writeChunk(sink_, "IDAT", buf_.data(), used_);
        used_ = 0;
    }

public:
    // One piece a processor the program may use, 2 to 4.
    static std::size_t processors()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
        return static_cast<std::size_t>(std::clamp(n, 2, 4));
    }

private:
    ByteSink& sink_;
    int level_, strategy_;
    std::optional<Filtering> filtering_;
    std::size_t piece_bytes_;
    bool fromStart_ = true;  // the window holds every row so far
    std::size_t inFlight_ = processors();
    std::vector<std::uint8_t> piece_, window_;
    std::deque<std::future<CompressedPiece>> pending_;
    uLong adler_ = 1;
    bool first_ = true;
    std::vector<std::uint8_t> buf_;
    std::size_t used_ = 0;
};
#endif

// How the rows are filtered and compressed.
struct Coding {
    std::optional<RowFilter::Kind> filter;  // none: rows unfiltered
    int level = 6;
    int strategy = Z_DEFAULT_STRATEGY;
};

// A trial tells two codings apart on the picture's first rows (of one segment).
constexpr int kTrialRows = 64;  // picture rows, four rows of text

// The trial's picture rows for rows of this length: 64, or fewer where they
// would pass 128 KiB, though at least a row of text, since the whole trial
// waits for its compression (the page's one thread compresses the trial
// twice, so it takes the 64 rows).
int trialRows(std::size_t rowLength, int height)
{
#ifndef __EMSCRIPTEN__
    return std::min(height,
                    static_cast<int>(std::clamp<std::size_t>((std::size_t{1} << 17) / rowLength, 16, kTrialRows)));
#else
    (void)rowLength;
    return std::min(height, kTrialRows);
#endif
}

// The trial's rows (as RowMaker gives them, each as often as it is
// enlarged) filtered, through a filter of their own.
std::vector<std::uint8_t> filteredRows(std::span<const std::uint8_t> rows, std::size_t rowLength, RowFilter& filter)
{
    std::vector<std::uint8_t> out;
    out.reserve(rows.size());
    for (std::size_t at = 0; at < rows.size(); at += rowLength) {
        const auto f = filter.filter(rows.subspan(at, rowLength));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

#ifndef __EMSCRIPTEN__
// The trial's outcome: the stream's first piece, compressed from the smaller
// coding of the trial's rows.
struct FirstPiece {
    CompressedPiece compressed;
    bool filtered = false;  // the filtered coding was the smaller
};

// The trial: the first rows both ways, each compressed as the first piece
// (the plain one on a thread of its own meanwhile).
FirstPiece smallerFirstPiece(std::span<const std::uint8_t> plainBytes, std::span<const std::uint8_t> filteredBytes,
                             const Coding& plain, const Coding& filtered)
{
    const auto compressPlain = [&] { return compressPiece(plainBytes, {}, false, plain.level, plain.strategy); };
    std::future<CompressedPiece> pending;
    try {
        pending = std::async(std::launch::async, compressPlain);
    } catch (const std::system_error&) {
        pending = std::async(std::launch::deferred, compressPlain);
    }
    CompressedPiece smaller = compressPiece(filteredBytes, {}, false, filtered.level, filtered.strategy);
    CompressedPiece unfiltered = pending.get();
    FirstPiece out;
    out.filtered = smaller.bytes.size() < unfiltered.bytes.size();
    out.compressed = std::move(out.filtered ? smaller : unfiltered);
    return out;
}
#else
// Counts the bytes written to it and keeps none.
class CountingSink : public ByteSink {
public:
    void write(std::span<const std::uint8_t> bytes) override { count += bytes.size(); }
    std::size_t count = 0;
};

// The size of the bytes compressed as one stream.
std::size_t compressedSize(std::span<const std::uint8_t> bytes, const Coding& coding)
{
    CountingSink size;
    {
        ImageData data(size, coding.level, coding.strategy);
        data.write(bytes);
        data.finish();
    }
    return size.count;
}
#endif

int smallestBitDepth(std::size_t colours)
{
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

// The coding of unfiltered rows, by kind of picture: the fastest that stays
// within 10 % of optipng -o2 on the pictures the command line makes (1920 ×
// 1072 text in both cell widths, Japanese text, enlarged, transparent, on a
// 16-colour, a noise and a gradient tile). libdeflate, a piece at a time
// unprimed, where that measured smaller and faster than zlib primed: one-bit
// text at level 6 (1.06 of optipng's size on Latin text, 1.05 on Japanese;
// zlib's level 5 gave 1.08 and 1.16 for about twice the time), 16 colours
// at level 5 (1.01; zlib 1.04), true colour at level 6 (1.05 on a noise
// tile, about twice as fast as zlib's 6 at 1.03). Enlarged one-bit text
// takes zlib's level 6, primed (libdeflate unprimed gave 1.11, zlib 1.0x:
// each row repeats the one above, across a piece's start too). A trial may find
// the rows smaller filtered (smallerFirstPiece): narrow one-bit cells Up with
// zlib's Huffman coding alone, true colour on smooth tiles row by row with zlib
// at level 6, primed (libdeflate at 6 gave 1.12 on the gradient, zlib 1.08).
// The page has zlib's interface alone (its stand-in stores the rows).
Coding plainCoding(ColourType type, int bitDepth, int scale)
{
#ifndef __EMSCRIPTEN__
    if (type != kPaletteType)
        return {std::nullopt, 6, kLibdeflate};
    if (bitDepth == 1 && scale > 1)
        return {std::nullopt, 6};
    return {std::nullopt, bitDepth == 1 ? 6 : 5, kLibdeflate};
#else
    return {std::nullopt, type != kPaletteType || (bitDepth == 1 && scale > 1) ? 6 : 5};
#endif
}

}  // namespace

// Everything a PNG in the making holds between its bands.
struct PngBands::State {
    State(int w, int h, int enlarged, bool clearing, ByteSink& sink, std::span<const std::uint8_t> extraChunks)
        : out(sink), pictureWidth(w), height(h), scale(enlarged), width(w * enlarged), clears(clearing),
          extra(extraChunks.begin(), extraChunks.end()), rows(w, enlarged)
    {
    }

    ByteSink& out;
    int pictureWidth, height, scale;
    int width;  // file pixels
    bool clears;
    std::vector<std::uint8_t> extra;
    RowMaker rows;
    Palette found;  // the colours gathered or told, in their order
    bool tooManyColours = false;
    bool coloursTold = false;  // told by mayShow: their order is taken from the first band
    Palette palette;           // the file's
    bool started = false;
    int nextRow = 0;
    int bitDepth = 8;
    ColourType colourType = kRgb;
    std::size_t rowLength = 0;  // a row's bytes with its filter byte
    Coding coding;
    std::optional<Coding> alternative;
    std::size_t bpp = 0;  // bytes a pixel; 0 for one bit
    int trialTarget = 0;  // picture rows gathered before the trial (0: none)
    std::vector<std::uint8_t> trial;
    std::unique_ptr<ImageDataSink> data;
    std::optional<RowFilter> filter;  // the page's, for filtered rows (elsewhere the threads filter)
#ifndef __EMSCRIPTEN__
    PiecewiseImageData* piecewise = nullptr;  // data, as pieces on threads
#endif

    // The file's palette and kind, the chunks before the image data, and
    // the coding when no trial is to choose it; at the first band.
    void start(const Bitmap& band, const Transparency& clear)
    {
        if (!tooManyColours && found.keys().empty())
            throw std::logic_error("a PNG's colours were neither gathered nor told");
        if (!tooManyColours) {
            Palette order;
            if (coloursTold) {
                // The told colours in the order the first band shows them, then the
                // rest.
                rows.useBand(band, clear, 0);
                if (!rows.gatherColours(order))
                    throw std::logic_error("more colours than told");
                for (Key k : found.keys())
                    order.indexOf(k);
            }
            const Palette& colours = coloursTold ? order : found;
            // The transparent one first, so the tRNS chunk is short.
            if (colours.contains(kTransparent))
                palette.indexOf(kTransparent);
            for (Key k : colours.keys())
                palette.indexOf(k);
            bitDepth = smallestBitDepth(palette.keys().size());
            colourType = kPaletteType;
            rows.usePalette(&palette, bitDepth);
        } else {
            colourType = clears ? kRgba : kRgb;
            rows.useTrueColour(clears);
        }
        // Which rows a trial may find smaller filtered: one-bit text in
        // narrow cells, every row Up and Huffman coding alone (some 10 %
        // smaller than unfiltered at level 5, and several times faster);
        // true colour on smooth tiles, filtered row by row (some 5 %).
        // Wider cells, enlarged rows and noise do not gain.
        coding = plainCoding(colourType, bitDepth, scale);
        if (colourType == kPaletteType && bitDepth == 1)
            alternative = Coding{RowFilter::Up, 1, Z_HUFFMAN_ONLY};
        else if (colourType != kPaletteType) {
            alternative = Coding{RowFilter::Adaptive, 6};
            bpp = colourType == kRgba ? 4 : 3;
        }
        const std::size_t rowBytes = (static_cast<std::size_t>(width) * (bpp == 0 ? 1 : 8 * bpp) + 7) / 8;
        rowLength = rowBytes + 1;
        if (alternative && width <= kSegment)
            trialTarget = trialRows(rowLength, height);
        else
            openData(coding);

        static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out.write(kSignature);
        std::uint8_t header[13];
        put32(header, static_cast<std::uint32_t>(width));
        put32(header + 4, static_cast<std::uint32_t>(height * scale));
        header[8] = static_cast<std::uint8_t>(bitDepth);
        header[9] = colourType;
        header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
        writeChunk(out, "IHDR", header);
        if (!extra.empty())
            out.write(extra);
        if (colourType == kPaletteType) {
            std::vector<std::uint8_t> colours;
            for (Key k : palette.keys())
                colours.insert(colours.end(), {static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
                                               static_cast<std::uint8_t>(k)});
            writeChunk(out, "PLTE", colours);
            if (palette.contains(kTransparent)) {
                const std::uint8_t alpha = 0;  // entry 0, the only transparent one
                writeChunk(out, "tRNS", {&alpha, 1});
            }
        }
        started = true;
    }

    // The image data's sink for the coding.
    void openData(const Coding& chosen)
    {
        coding = chosen;
#ifndef __EMSCRIPTEN__
        std::optional<PiecewiseImageData::Filtering> filtering;
        if (coding.filter)
            filtering = {*coding.filter, rowLength - 1, std::max<std::size_t>(bpp, 1)};
        // Pieces of 256 KiB, or fewer bytes where that would leave a
        // processor idle, though no fewer than 64 KiB.
        const std::size_t total = rowLength * static_cast<std::size_t>(height) * static_cast<std::size_t>(scale);
        const std::size_t pieceBytes =
            std::clamp(total / PiecewiseImageData::processors(), std::size_t{1} << 16, std::size_t{1} << 18);
        auto pieces = std::make_unique<PiecewiseImageData>(out, coding.level, coding.strategy, pieceBytes, filtering);
        piecewise = pieces.get();
        data = std::move(pieces);
#else
        if (coding.filter)
            filter.emplace(*coding.filter, rowLength - 1, std::max<std::size_t>(bpp, 1));
        data = std::make_unique<ImageData>(out, coding.level, coding.strategy);
#endif
    }

    // The trial on the rows gathered: the coding of the rest.
    void decide()
    {
        RowFilter trialFilter(*alternative->filter, rowLength - 1, std::max<std::size_t>(bpp, 1));
        const std::vector<std::uint8_t> filtered = filteredRows(trial, rowLength, trialFilter);
#ifndef __EMSCRIPTEN__
        FirstPiece first = smallerFirstPiece(trial, filtered, coding, *alternative);
        openData(first.filtered ? *alternative : coding);
        piecewise->begin(trial, std::move(first.compressed));
#else
        const bool smaller = compressedSize(filtered, *alternative) < compressedSize(trial, coding);
        openData(smaller ? *alternative : coding);
        for (std::size_t at = 0; at < trial.size(); at += rowLength)
            writeRow(std::span<const std::uint8_t>(trial).subspan(at, rowLength));
#endif
        trialTarget = 0;
        trial = {};
    }

    void writeRow(std::span<const std::uint8_t> bytes) { data->write(filter ? filter->filter(bytes) : bytes); }

    void write(const Bitmap& band, const Transparency& clear)
    {
        if (band.width() != pictureWidth || band.height() > height - nextRow || band.empty())
            throw std::invalid_argument("a band that is not the next of the picture");
        if (clear.any() && (clear.mask->width() != band.width() || clear.mask->height() != band.height()))
            throw std::invalid_argument("the ink mask is not of the band's size");
        if (!started)
            start(band, clear);
        rows.useBand(band, clear, nextRow);
        const int end = nextRow + band.height();
        for (int y = nextRow; y < end; ++y) {
            if (width <= kSegment) {
                // A row of one segment is made once for all its copies.
                const auto bytes = rows.segment(y, 0, width, true);
                for (int s = 0; s < scale; ++s) {
                    if (trialTarget)
                        trial.insert(trial.end(), bytes.begin(), bytes.end());
                    else
                        writeRow(bytes);
                }
                if (trialTarget && y + 1 == trialTarget)
                    decide();
                continue;
            }
            for (int s = 0; s < scale; ++s)
                for (int fx = 0; fx < width; fx += kSegment)
                    data->write(rows.segment(y, fx, std::min(kSegment, width - fx), fx == 0));
        }
        nextRow = end;
    }

    void finish()
    {
        if (nextRow != height)
            throw std::invalid_argument("the picture's bands are not all written");
        data->finish();
        writeChunk(out, "IEND", {});
    }
};

PngBands::PngBands(int width, int height, int scale, bool clears, ByteSink& out,
                   std::span<const std::uint8_t> extraChunks)
{
    if (width <= 0 || height <= 0)
        return;  // a picture without pixels writes nothing
    if (scale < 1 || std::int64_t{width} * height * scale * scale > Bitmap::kMaxPixels)
        throw Error(msg::kOutOfResources);
    try {
        state_ = std::make_unique<State>(width, height, scale, clears, out, extraChunks);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
}

PngBands::~PngBands() = default;

bool PngBands::gather(const Bitmap& band, const Transparency& clear, int top)
{
    if (!state_ || state_->tooManyColours)
        return false;
    state_->rows.useBand(band, clear, top);
    state_->tooManyColours = !state_->rows.gatherColours(state_->found);
    return !state_->tooManyColours;
}

void PngBands::mayShow(std::optional<Pixel> colour)
{
    if (!state_)
        return;
    state_->coloursTold = true;
    state_->found.indexOf(colour ? (*colour & kWhitePixel) | kOpaque : kTransparent);
}

void PngBands::write(const Bitmap& band, const Transparency& clear)
{
    if (!state_)
        return;
    try {
        state_->write(band, clear);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
}

void PngBands::finish()
{
    if (!state_)
        return;
    try {
        state_->finish();
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
}

void writePng(const Bitmap& picture, ByteSink& out, int scale, const Transparency& clear,
              std::span<const std::uint8_t> extraChunks)
{
    if (picture.empty())
        return;
    if (clear.any() && (clear.mask->width() != picture.width() || clear.mask->height() != picture.height()))
        throw std::invalid_argument("the ink mask is not of the picture's size");
    PngBands png(picture.width(), picture.height(), scale, clear.any(), out, extraChunks);
    png.gather(picture, clear, 0);
    png.write(picture, clear);
    png.finish();
}

std::vector<std::uint8_t> pngTextChunks(std::string_view text, bool includeText, std::string_view software)
{
    std::vector<std::uint8_t> out;
    if (includeText) {
        // Keyword, then compression flag and method 0, empty language tag and
        // translated keyword, then the text.
        std::string data("Description\0\0\0\0\0", 16);
        data += text;
        appendChunk(out, "iTXt", data);
    }
    std::string soft("Software\0", 9);
    soft += software;
    appendChunk(out, "tEXt", soft);
    return out;
}

std::vector<std::uint8_t> encodePng(const Bitmap& picture, int scale, const Transparency& clear)
{
    MemorySink sink;
    writePng(picture, sink, scale, clear);
    return sink.bytes();
}

}  // namespace mira
