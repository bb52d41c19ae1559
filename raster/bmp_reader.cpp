// SPDX-License-Identifier: MIT
// BMP decoding into a Bitmap, every field checked before it is used.
#include "raster/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raster/byte_reader.h"
#include "base/error.h"
#include "base/file_io.h"

namespace mira {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// From this size on an information header carries the red, green and blue
// masks itself (at offset 40); smaller ones are followed by them.
constexpr std::uint32_t kHeaderWithMasksSize = 52;

// A file may hold more than its picture needs (a colour table, a gap before
// the pixels, trailing bytes), but not this much more.
constexpr std::int64_t kFileSlackBytes = std::int64_t{64} << 20;

// Each refusal carries the message the user sees and a short reason for
// developers; with MIRA_BMP_REASONS set in the environment the reason is
// also shown on standard error.
[[noreturn]] void refuse(const char* message, const std::string& reason)
{
    static const bool show = std::getenv("MIRA_BMP_REASONS") != nullptr;
    if (show)
        std::fprintf(stderr, "miranekuto: BMP refused: %s\n", reason.c_str());
    throw Error(message, reason);
}
[[noreturn]] void invalid(const std::string& reason) { refuse(msg::kInvalidBitmap, reason); }
[[noreturn]] void readError(const std::string& reason) { refuse(msg::kStreamReadError, reason); }

struct Header {
    bool core = false;
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows run top-down
    std::uint16_t planes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    bool masksInHeader = false;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue
};

Header readHeader(ByteReader& in)
{
    Header h;
    if (!in.u32(h.size))
        readError("header size past the end");
    if (h.size == kCoreHeaderSize) {
        h.core = true;
        std::uint16_t w = 0;
        std::uint16_t ht = 0;
        if (!in.u16(w) || !in.u16(ht) || !in.u16(h.planes) || !in.u16(h.bitsPerPixel))
            readError("core header past the end");
        h.width = w;
        h.height = ht;
        return h;
    }
    if (h.size < kInfoHeaderSize)
        invalid("header size " + std::to_string(h.size));
    std::span<const std::uint8_t> rest;
    if (!in.take(std::uint64_t{h.size} - 4, rest))
        readError("information header past the end");
    ByteReader fields(rest);
    std::int32_t w = 0;
    std::int32_t ht = 0;
    std::uint32_t unused = 0;
    // Width, height, planes, bit count, compression, image size, two
    // resolutions, colours used: all within the 36 bytes taken above.
    const bool ok = fields.i32(w) && fields.i32(ht) && fields.u16(h.planes) && fields.u16(h.bitsPerPixel) &&
                    fields.u32(h.compression) && fields.u32(h.imageSize) && fields.u32(unused) && fields.u32(unused) &&
                    fields.u32(h.colorsUsed) && fields.u32(unused);
    if (!ok)
        readError("information header past the end");
    h.width = w;
    h.height = ht;
    if (h.size >= kHeaderWithMasksSize) {
        h.masksInHeader = true;
        if (!fields.u32(h.masks[0]) || !fields.u32(h.masks[1]) || !fields.u32(h.masks[2]))
            readError("information header past the end");
    }
    return h;
}

void validate(const Header& h, const BmpLimits& limits)
{
    if (h.planes != 1)
        invalid("planes " + std::to_string(h.planes));
    switch (h.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: invalid("bit count " + std::to_string(h.bitsPerPixel));
    }
    const bool compressionFits = h.compression == kBiRgb || (h.compression == kBiRle8 && h.bitsPerPixel == 8) ||
                                 (h.compression == kBiRle4 && h.bitsPerPixel == 4) ||
                                 (h.compression == kBiBitfields && (h.bitsPerPixel == 16 || h.bitsPerPixel == 32));
    if (!compressionFits)
        invalid("compression " + std::to_string(h.compression) + " with bit count " + std::to_string(h.bitsPerPixel));
    if (h.width <= 0)
        invalid("width " + std::to_string(h.width));
    if (h.height == 0)
        invalid("height 0");
    // Run-length data always runs bottom-up.
    if (h.height < 0 && h.compression != kBiRgb && h.compression != kBiBitfields)
        invalid("RLE top-down");
    // Width and height come from 32-bit fields, so the product fits in 64 bits.
    const std::int64_t cap = std::min(limits.maxPixels, Bitmap::kMaxPixels);
    if (h.width * (h.height < 0 ? -h.height : h.height) > cap)
        invalid("more pixels than the cap");
}

// One colour channel of a bit-field pixel, scaled to 8 bits with rounding.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_)
    {
        if (max_ != 0 && max_ <= 0xFFFF) {
            lut_.resize(max_ + 1);
            for (std::uint32_t v = 0; v <= max_; ++v)
                lut_[v] = scale(v);
        }
    }

    std::uint32_t operator()(std::uint32_t px) const
    {
        const std::uint32_t v = (px & mask_) >> shift_;
        return lut_.empty() ? scale(v) : lut_[v];
    }

private:
    std::uint8_t scale(std::uint32_t v) const
    {
        if (max_ == 0)
            return 0;
        const std::uint64_t m = max_;
        return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + m / 2) / m);
    }

    std::uint32_t mask_;
    int shift_;
    std::uint32_t max_;
    std::vector<std::uint8_t> lut_;
};

struct BitFields {
    Channel red;
    Channel green;
    Channel blue;
    Pixel operator()(std::uint32_t px) const { return (red(px) << 16) | (green(px) << 8) | blue(px); }
};

using Palette = std::array<Pixel, 256>;

// The channel masks: the file's for bit fields (in a big enough header or
// right after it), otherwise 5-5-5 for 16 bits and 8-8-8 for 32.
BitFields readBitFields(ByteReader& in, const Header& h)
{
    std::array<std::uint32_t, 3> masks = h.masks;
    if (h.compression != kBiBitfields)
        masks = h.bitsPerPixel == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                     : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    else if (!h.masksInHeader && (!in.u32(masks[0]) || !in.u32(masks[1]) || !in.u32(masks[2])))
        readError("bit masks past the data");
    return BitFields{Channel(masks[0]), Channel(masks[1]), Channel(masks[2])};
}

// The number of colour table entries the file holds: as many as the header
// says, cut where the pixel offset points into the table (as in OS/2 files
// with short tables).
std::uint64_t paletteEntries(const Header& h, std::uint32_t offBits, std::uint64_t tableStart)
{
    const std::uint64_t entryBytes = h.core ? 3 : 4;
    std::uint64_t entries = h.colorsUsed;
    if (h.core || entries == 0)
        entries = h.bitsPerPixel <= 8 ? (std::uint64_t{1} << h.bitsPerPixel) : 0;
    if (offBits > tableStart && offBits < tableStart + entries * entryBytes)
        entries = (offBits - tableStart) / entryBytes;
    return entries;
}

// The colour table, read whole. Indices beyond it are black.
Palette readPalette(ByteReader& in, const Header& h, std::uint32_t offBits)
{
    const std::uint64_t entryBytes = h.core ? 3 : 4;
    const std::uint64_t entries = paletteEntries(h, offBits, in.position());
    std::span<const std::uint8_t> table;
    if (!in.take(entries * entryBytes, table))
        readError("palette past the data");
    Palette palette{};
    for (std::size_t i = 0; i < palette.size() && i < entries; ++i) {
        const std::uint8_t* e = table.data() + i * entryBytes;
        palette[i] = (Pixel{e[2]} << 16) | (Pixel{e[1]} << 8) | e[0];
    }
    return palette;
}

// Decodes uncompressed rows (palette, direct or bit-field pixels) with
// decode(source, destination, count). Where the data ends early, the bytes
// present are used and the missing ones read as 0.
template <typename PixelDecoder>
void decodeRows(Bitmap& out, std::span<const std::uint8_t> data, std::int64_t stride, unsigned bitsPerPixel,
                bool topDown, PixelDecoder decode)
{
    const int h = out.height();
    const auto w = static_cast<std::size_t>(out.width());
    const auto rowBytes = static_cast<std::size_t>(stride);
    auto dstRow = [&](int r) { return out.rowToFill(topDown ? r : h - 1 - r); };
    const auto fullRows = static_cast<int>(std::min<std::size_t>(data.size() / rowBytes, static_cast<std::size_t>(h)));
    for (int r = 0; r < fullRows; ++r)
        decode(data.data() + static_cast<std::size_t>(r) * rowBytes, dstRow(r), w);
    if (fullRows == h)
        return;

    const std::uint8_t zeros[4] = {};
    Pixel zero = 0;
    decode(zeros, &zero, 1);

    // The cut row: whole pixels from the data, then the one pixel the cut
    // passes through (its present bytes, the rest 0), then zero pixels.
    Pixel* cutRow = dstRow(fullRows);
    const std::size_t cutAt = static_cast<std::size_t>(fullRows) * rowBytes;
    const std::size_t present = data.size() - cutAt;
    const std::size_t whole = std::min(present * 8 / bitsPerPixel, w);
    if (whole > 0)
        decode(data.data() + cutAt, cutRow, whole);
    if (whole < w) {
        std::uint8_t partial[4] = {};
        const std::size_t used = whole * bitsPerPixel / 8;
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(cutAt + used), data.end(), partial);
        decode(partial, cutRow + whole, 1);
        // The picture starts as zeros: a zero pixel needs no writing, and
        // writing it would cost memory for a row the file never held.
        if (zero != 0)
            std::fill(cutRow + whole + 1, cutRow + w, zero);
    }
    for (int r = fullRows + 1; zero != 0 && r < h; ++r)
        std::fill_n(dstRow(r), w, zero);
}

// Calls use(decode) with the decoder of the header's uncompressed pixels:
// decode(source, destination, count) turns count pixels from source (at a
// whole byte, as every piece of 8 pixels starts) into pixels.
template <typename Use>
void withPixelDecoder(const Header& h, const Palette& palette, const BitFields& fields, bool defaultMasks, Use use)
{
    switch (h.bitsPerPixel) {
    case 1:
        use([&](const std::uint8_t* s, Pixel* d, std::size_t n) {
            std::size_t x = 0;
            for (; x + 8 <= n; x += 8, ++s)
                for (unsigned bit = 0; bit < 8; ++bit)
                    d[x + bit] = palette[(*s >> (7 - bit)) & 1u];
            for (unsigned bit = 0; x < n; ++x, ++bit)
                d[x] = palette[(*s >> (7 - bit)) & 1u];
        });
        break;
    case 4:
        use([&](const std::uint8_t* s, Pixel* d, std::size_t n) {
            for (std::size_t x = 0; x < n; ++x) {
                const unsigned byte = s[x >> 1];
                d[x] = palette[(x & 1) ? (byte & 0xFu) : (byte >> 4)];
            }
        });
        break;
    case 8:
        use([&](const std::uint8_t* s, Pixel* d, std::size_t n) {
            for (std::size_t x = 0; x < n; ++x)
                d[x] = palette[s[x]];
        });
        break;
    case 16:
        use([&](const std::uint8_t* s, Pixel* d, std::size_t n) {
            for (std::size_t x = 0; x < n; ++x, s += 2)
                d[x] = fields(static_cast<std::uint32_t>(s[0] | (s[1] << 8)));
        });
        break;
    case 24:
        use([&](const std::uint8_t* s, Pixel* d, std::size_t n) {
            for (std::size_t x = 0; x < n; ++x, s += 3)
                d[x] = (Pixel{s[2]} << 16) | (Pixel{s[1]} << 8) | s[0];
        });
        break;
    case 32:
        if (defaultMasks) {
            use([&](const std::uint8_t* s, Pixel* d, std::size_t n) {
                for (std::size_t x = 0; x < n; ++x, s += 4)
                    d[x] = (Pixel{s[2]} << 16) | (Pixel{s[1]} << 8) | s[0];
            });
        } else {
            use([&](const std::uint8_t* s, Pixel* d, std::size_t n) {
                for (std::size_t x = 0; x < n; ++x, s += 4)
                    d[x] = fields(ByteReader::load32(s));
            });
        }
        break;
    default: invalid("bit count " + std::to_string(h.bitsPerPixel));
    }
}

void decodeUncompressed(Bitmap& out, const Header& h, const Palette& palette, const BitFields& fields,
                        bool defaultMasks, std::span<const std::uint8_t> data, std::int64_t stride)
{
    withPixelDecoder(h, palette, fields, defaultMasks,
                     [&](auto decode) { decodeRows(out, data, stride, h.bitsPerPixel, h.height < 0, decode); });
}

// Run-length data (RLE8 or RLE4), bottom-up. Pixels no run reaches keep
// what the image was filled with; runs past the right edge are clipped and a
// run past the top row ends the picture. Every step consumes input, so bad
// data cannot loop forever.
void decodeRunLength(Bitmap& out, bool fourBit, const Palette& palette, std::span<const std::uint8_t> data)
{
    const std::int64_t w = out.width();
    const std::int64_t h = out.height();
    std::int64_t x = 0;
    std::int64_t y = 0;  // counted from the bottom row
    auto put = [&](unsigned index) {
        if (x < w)
            out.rowToFill(static_cast<int>(h - 1 - y))[x] = palette[index];
        ++x;
    };
    ByteReader in(data);
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    while (y < h && in.u8(first) && in.u8(second)) {
        if (first > 0) {
            const std::int64_t n = first;
            if (x >= w) {
                x += n;
            } else if (fourBit) {
                for (std::int64_t i = 0; i < n; ++i)
                    put((i & 1) ? (second & 0xFu) : (second >> 4u));
            } else {
                const std::int64_t visible = std::min(n, w - x);
                std::fill_n(out.rowToFill(static_cast<int>(h - 1 - y)) + x, visible, palette[second]);
                x += n;
            }
            continue;
        }
        switch (second) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return;
        case 2: {  // delta
            std::uint8_t dx = 0;
            std::uint8_t dy = 0;
            if (!in.u8(dx) || !in.u8(dy))
                return;
            x += dx;
            y += dy;
            break;
        }
        default: {  // absolute run, padded to a 16-bit boundary
            const std::size_t n = second;
            const std::size_t bytes = fourBit ? (n + 1) / 2 : n;
            std::span<const std::uint8_t> run;
            if (!in.take(bytes, run))
                return;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t b = run[fourBit ? i / 2 : i];
                put(fourBit ? ((i & 1) ? (b & 0xFu) : (b >> 4u)) : b);
            }
            if ((bytes & 1) && !in.skip(1))
                return;
            break;
        }
        }
    }
}

}  // namespace

Bitmap decodeBmp(std::span<const std::uint8_t> file, const BmpLimits& limits)
{
    if (file.empty())
        return Bitmap{};
    ByteReader in(file);
    std::uint8_t b = 0;
    std::uint8_t m = 0;
    std::uint32_t unused = 0;
    std::uint32_t offBits = 0;
    if (!in.u8(b) || !in.u8(m) || !in.u32(unused) || !in.u32(unused) || !in.u32(offBits))
        readError("file header past the end");
    if (b != 'B' || m != 'M')
        invalid("no BM signature");

    const Header h = readHeader(in);
    validate(h, limits);

    const bool bitfields = h.compression == kBiBitfields;
    const BitFields fields = readBitFields(in, h);
    const Palette palette = readPalette(in, h, offBits);

    // The pixels start at the file header's offset, or right after the
    // colour table when the offset points into the headers.
    const std::size_t dataStart =
        offBits >= in.position() ? std::min<std::size_t>(offBits, file.size()) : in.position();
    const std::int64_t stride = (h.width * h.bitsPerPixel + 31) / 32 * 4;
    const std::int64_t rows = h.height < 0 ? -h.height : h.height;
    std::span<const std::uint8_t> data = file.subspan(dataStart);
    const bool compressed = h.compression == kBiRle8 || h.compression == kBiRle4;
    // The data is as long as the header's image size says; when that is 0,
    // as long as the rows need. Pixels beyond the data hold the value 0.
    const std::uint64_t dataBytes =
        h.imageSize != 0 ? std::uint64_t{h.imageSize} : static_cast<std::uint64_t>(stride * rows);
    data = data.first(static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes, data.size())));

    // The image starts as zeros that cost no memory until written, so pixels
    // that no byte of the file reaches (short data, skipped runs) are free.
    Bitmap out;
    out.setSizeZeroed(static_cast<int>(h.width), static_cast<int>(rows));
    if (compressed) {
        // Pixels no run reaches hold the value 0: colour 0 of the table.
        if (palette[0] != 0)
            std::fill_n(out.data(), out.pixelCount(), palette[0]);
        decodeRunLength(out, h.compression == kBiRle4, palette, data);
    } else {
        decodeUncompressed(out, h, palette, fields, !bitfields, data, stride);
    }
    return out;
}

namespace {

// Headers, masks and colour table of a streamed file are read up to this.
constexpr std::uint64_t kMaxStreamedHeaderBytes = std::uint64_t{16} << 20;

// A file's bytes read in order through a buffer, counted so that no read
// passes `limit` bytes of the data.
class ByteStream {
public:
    explicit ByteStream(const ReadBytes& read) : read_(read), buffer_(std::size_t{1} << 16) {}

    // Up to n bytes into p; fewer only at the end of the file.
    std::size_t get(std::uint8_t* p, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n) {
            if (at_ == end_) {
                if (n - got >= buffer_.size()) {  // large: straight into place
                    const std::size_t k = read_(p + got, n - got);
                    if (k == 0)
                        break;
                    got += k;
                    continue;
                }
                at_ = 0;
                end_ = read_(buffer_.data(), buffer_.size());
                if (end_ == 0)
                    break;
            }
            const std::size_t k = std::min(n - got, end_ - at_);
            std::memcpy(p + got, buffer_.data() + at_, k);
            at_ += k;
            got += k;
        }
        return got;
    }
    bool byte(std::uint8_t& b) { return get(&b, 1) == 1; }
    void skip(std::uint64_t n)
    {
        std::uint8_t scratch[4096];
        while (n > 0) {
            const std::size_t k = get(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof scratch)));
            if (k == 0)
                return;
            n -= k;
        }
    }

private:
    const ReadBytes& read_;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0, end_ = 0;
};

// The pixel data of a streamed file, no more than its length.
class DataStream {
public:
    DataStream(ByteStream& in, std::uint64_t length) : in_(in), left_(length) {}
    std::size_t get(std::uint8_t* p, std::size_t n)
    {
        const std::size_t k = in_.get(p, static_cast<std::size_t>(std::min<std::uint64_t>(n, left_)));
        left_ -= k;
        return k;
    }
    bool byte(std::uint8_t& b) { return get(&b, 1) == 1; }

private:
    ByteStream& in_;
    std::uint64_t left_;
};

// Run-length rows as they come, bottom-up, into rows: the pixels no run
// reaches hold colour 0 of the table, as decodeRunLength leaves them.
void streamRunLength(DataStream& in, int w, int h, bool fourBit, const Palette& palette, BmpRows& rows)
{
    int r = 0;              // rows finished, from the bottom
    std::int64_t x = 0;     // the next pixel's place in the row
    std::int64_t done = 0;  // pixels of the row given to rows
    std::vector<Pixel> piece;
    const auto y = [&] { return h - 1 - r; };
    // Pixels up to `to` that no run reached.
    const auto fillTo = [&](std::int64_t to) {
        to = std::min<std::int64_t>(to, w);
        if (to > done) {
            rows.fill(y(), static_cast<int>(done), static_cast<int>(to - done), palette[0]);
            done = to;
        }
    };
    const auto nextRow = [&] {
        fillTo(w);
        ++r;
        x = done = 0;
    };
    const auto put = [&](const Pixel* p, std::int64_t n) {
        fillTo(x);
        const std::int64_t visible = std::clamp<std::int64_t>(w - x, 0, n);
        if (visible > 0)
            rows.pixels(y(), static_cast<int>(x), p, static_cast<int>(visible));
        x += n;
        done = std::max(done, std::min<std::int64_t>(x, w));
    };
    std::uint8_t first = 0, second = 0;
    while (r < h && !rows.enough() && in.byte(first) && in.byte(second)) {
        if (first > 0) {
            piece.resize(first);
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = palette[fourBit ? ((i & 1) ? (second & 0xFu) : (second >> 4u)) : second];
            put(piece.data(), first);
            continue;
        }
        if (second == 0) {
            nextRow();
        } else if (second == 1) {
            break;
        } else if (second == 2) {
            std::uint8_t dx = 0, dy = 0;
            if (!in.byte(dx) || !in.byte(dy))
                break;
            const std::int64_t keep = x + dx;
            for (int i = 0; i < dy && r < h; ++i)
                nextRow();
            x = keep;
        } else {
            const std::size_t n = second;
            const std::size_t bytes = fourBit ? (n + 1) / 2 : n;
            std::uint8_t run[256];
            if (in.get(run, bytes) != bytes)
                break;
            piece.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t b = run[fourBit ? i / 2 : i];
                piece[i] = palette[fourBit ? ((i & 1) ? (b & 0xFu) : (b >> 4u)) : b];
            }
            put(piece.data(), static_cast<std::int64_t>(n));
            std::uint8_t pad = 0;
            if ((bytes & 1) && !in.byte(pad))
                break;
        }
    }
    while (r < h && !rows.enough())
        nextRow();
}

}  // namespace

void readBmpRows(const ReadBytes& read, std::optional<std::uint64_t> fileSize, BmpRows& rows, const BmpLimits& limits,
                 bool wholeData)
{
    ByteStream in(read);
    // The headers, masks and colour table, read as far as they are needed
    // and parsed as decodeBmp parses them.
    std::vector<std::uint8_t> prefix;
    const auto ensure = [&](std::uint64_t n) {
        n = std::min(n, kMaxStreamedHeaderBytes);  // past it, the parse finds the headers cut short
        if (n > prefix.size()) {
            const std::size_t had = prefix.size();
            prefix.resize(static_cast<std::size_t>(n));
            prefix.resize(had + in.get(prefix.data() + had, prefix.size() - had));
        }
    };
    ensure(18);
    if (prefix.empty()) {
        rows.begin(0, 0, true);
        return;
    }
    ByteReader head(prefix);
    std::uint8_t b = 0, m = 0;
    std::uint32_t unused = 0, offBits = 0, headerSize = 0;
    if (!head.u8(b) || !head.u8(m) || !head.u32(unused) || !head.u32(unused) || !head.u32(offBits))
        readError("file header past the end");
    if (b != 'B' || m != 'M')
        invalid("no BM signature");
    if (head.u32(headerSize))
        ensure(14 + std::uint64_t{headerSize});
    ByteReader fields(prefix);
    (void)fields.skip(14);
    const Header h = readHeader(fields);
    validate(h, limits);
    if (h.compression == kBiBitfields && !h.masksInHeader) {
        const std::size_t at = fields.position();
        ensure(at + 12);
        fields = ByteReader(prefix);  // the prefix may have moved
        (void)fields.skip(at);
    }
    const BitFields bitFields = readBitFields(fields, h);
    const std::uint64_t tableStart = fields.position();
    ensure(tableStart + paletteEntries(h, offBits, tableStart) * (h.core ? 3 : 4));
    fields = ByteReader(prefix);
    (void)fields.skip(tableStart);
    const Palette palette = readPalette(fields, h, offBits);

    const std::uint64_t position = fields.position();
    const int w = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height < 0 ? -h.height : h.height);
    const bool topDown = h.height < 0;
    const std::int64_t stride = (h.width * h.bitsPerPixel + 31) / 32 * 4;
    std::uint64_t dataStart = offBits >= position ? offBits : position;
    if (fileSize)
        dataStart = std::min(dataStart, *fileSize);
    std::uint64_t dataBytes = h.imageSize != 0
                                  ? std::uint64_t{h.imageSize}
                                  : static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    const bool compressed = h.compression == kBiRle8 || h.compression == kBiRle4;
    if (fileSize)
        dataBytes = std::min(dataBytes, *fileSize - dataStart);
    const std::uint64_t needed = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    if (wholeData && !compressed && fileSize && dataBytes < needed)
        readError("the pixel data holds " + std::to_string(dataBytes) + " of the " + std::to_string(needed) +
                  " bytes its " + std::to_string(w) + " x " + std::to_string(height) + " pixels need");
    // The bytes read past the table, up to the pixels, belong to no one.
    in.skip(dataStart - std::min<std::uint64_t>(dataStart, prefix.size()));
    rows.begin(w, height, topDown);
    DataStream data(in, dataBytes);
    if (compressed) {
        streamRunLength(data, w, height, h.compression == kBiRle4, palette, rows);
        return;
    }
    withPixelDecoder(h, palette, bitFields, h.compression != kBiBitfields, [&](auto decode) {
        // Rows in pieces of 8,192 pixels, each starting at a whole byte.
        constexpr int kPiece = 8192;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kPiece) * h.bitsPerPixel / 8);
        std::vector<Pixel> pixels(kPiece);
        const std::uint8_t zeros[4] = {};
        Pixel zero = 0;
        decode(zeros, &zero, 1);
        bool ended = false;
        for (int r = 0; r < height && !rows.enough(); ++r) {
            const int y = topDown ? r : height - 1 - r;
            std::uint64_t rowRead = 0;
            for (int x = 0; x < w;) {
                const int n = std::min(kPiece, w - x);
                const std::size_t want = (static_cast<std::size_t>(n) * h.bitsPerPixel + 7) / 8;
                const std::size_t got = ended ? 0 : data.get(bytes.data(), want);
                rowRead += got;
                if (got == want) {
                    decode(bytes.data(), pixels.data(), static_cast<std::size_t>(n));
                    rows.pixels(y, x, pixels.data(), n);
                    x += n;
                    continue;
                }
                if (wholeData)
                    readError("pixel data past the end");
                // The data ends here: the whole pixels present, the one the cut
                // passes through (its bytes present, the rest 0), then zeros.
                ended = true;
                const auto whole =
                    static_cast<int>(std::min<std::size_t>(got * 8 / h.bitsPerPixel, static_cast<std::size_t>(n)));
                if (whole > 0) {
                    decode(bytes.data(), pixels.data(), static_cast<std::size_t>(whole));
                    rows.pixels(y, x, pixels.data(), whole);
                }
                if (whole < n) {
                    std::uint8_t partial[4] = {};
                    const std::size_t used = static_cast<std::size_t>(whole) * h.bitsPerPixel / 8;
                    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(used),
                              bytes.begin() + static_cast<std::ptrdiff_t>(got), partial);
                    decode(partial, pixels.data(), 1);
                    rows.pixels(y, x + whole, pixels.data(), 1);
                    if (x + whole + 1 < w)
                        rows.fill(y, x + whole + 1, w - x - whole - 1, zero);
                }
                break;
            }
            if (!ended) {
                std::uint8_t pad[4];
                const std::size_t padding = static_cast<std::size_t>(stride) - rowRead;
                if (data.get(pad, padding) != padding)
                    ended = true;
            }
        }
    });
}

Bitmap loadBmpFile(const std::string& path, const BmpLimits& limits)
{
    const std::int64_t cap = std::clamp<std::int64_t>(limits.maxPixels, 0, Bitmap::kMaxPixels);
    const std::vector<std::uint8_t> bytes = readWholeFile(path, cap * 4 + kFileSlackBytes, msg::kInvalidBitmap);
    return decodeBmp(bytes, limits);
}

void loadBmpInto(Bitmap& image, const std::string& path)
{
    Bitmap loaded = loadBmpFile(path);
    image.swapPicture(loaded);
}

}  // namespace mira
