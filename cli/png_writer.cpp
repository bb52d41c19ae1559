// SPDX-License-Identifier: MIT
#include "cli/png_writer.h"

#include <png.h>

#include <array>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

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

// Everything the rows are made from, allocated before libpng runs.
class RowMaker {
public:
    RowMaker(const Bitmap& picture, const Transparency& clear, int scale)
        : picture_(picture), clear_(clear), scale_(scale), keys_(static_cast<std::size_t>(picture.width()))
    {
    }

    // The keys of picture row y.
    const Key* keys(int y)
    {
        const Pixel* src = picture_.row(y);
        const int w = picture_.width();
        for (int x = 0; x < w; ++x)
            keys_[static_cast<std::size_t>(x)] = (src[x] & kWhitePixel) | kOpaque;
        if (clear_.any()) {
            const std::uint64_t* ink = clear_.mask->row(y);
            for (int x = 0; x < w; ++x) {
                const bool isInk = (ink[static_cast<unsigned>(x) / 64] >> (static_cast<unsigned>(x) % 64)) & 1u;
                if (isInk ? clear_.ink : clear_.paper)
                    keys_[static_cast<std::size_t>(x)] = kTransparent;
            }
        }
        return keys_.data();
    }

    // The picture's colours when there are at most 256 (one pass, stopping
    // at the 257th), the transparent one first so the tRNS chunk is short.
    bool findPalette(Palette& palette)
    {
        Palette found;
        for (int y = 0; y < picture_.height(); ++y) {
            const Key* k = keys(y);
            if (found.keys().size() == 2 && onlyTwo(k, found.keys()[0], found.keys()[1]))
                continue;  // the usual row of two colour fills, checked without branches
            Key last = kNoKey;
            for (int x = 0; x < picture_.width(); ++x)
                if (k[x] != last) {
                    last = k[x];
                    if (found.indexOf(last) < 0)
                        return false;
                }
        }
        if (found.contains(kTransparent))
            palette.indexOf(kTransparent);
        for (Key k : found.keys())
            palette.indexOf(k);
        return true;
    }

    void usePalette(Palette* palette, int bitDepth)
    {
        palette_ = palette;
        bitDepth_ = bitDepth;
        indices_.resize(keys_.size());
        out_.resize((static_cast<std::size_t>(picture_.width()) * static_cast<std::size_t>(scale_) *
                         static_cast<std::size_t>(bitDepth) + 7) / 8);
    }
    void useTrueColour(bool alpha)
    {
        alpha_ = alpha;
        out_.resize(static_cast<std::size_t>(picture_.width()) * static_cast<std::size_t>(scale_) * (alpha ? 4 : 3));
    }

    bool onlyTwo(const Key* k, Key a, Key b) const
    {
        std::uint32_t other = 0;
        for (std::size_t x = 0; x < keys_.size(); ++x)
            other |= static_cast<std::uint32_t>(k[x] != a) & static_cast<std::uint32_t>(k[x] != b);
        return other == 0;
    }

    // The file's row for picture row y, enlarged across.
    const png_byte* row(int y)
    {
        const Key* k = keys(y);
        const int w = picture_.width();
        png_byte* p = out_.data();
        if (palette_) {
            const auto& colours = palette_->keys();
            if (colours.size() <= 2) {
                const Key second = colours.size() == 2 ? colours[1] : kNoKey;
                for (int x = 0; x < w; ++x)
                    indices_[static_cast<std::size_t>(x)] = k[x] == second;
                if (scale_ == 1)
                    return packBits(p);
            } else {
                Key last = kNoKey;
                std::uint8_t index = 0;
                for (int x = 0; x < w; ++x) {
                    if (k[x] != last) {
                        last = k[x];
                        index = static_cast<std::uint8_t>(palette_->indexOf(last));
                    }
                    indices_[static_cast<std::size_t>(x)] = index;
                }
            }
            if (bitDepth_ == 8 && scale_ == 1)
                return indices_.data();
            unsigned acc = 0;
            int bits = 0;
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < scale_; ++s) {
                    acc = (acc << bitDepth_) | indices_[static_cast<std::size_t>(x)];
                    bits += bitDepth_;
                    if (bits == 8) {
                        *p++ = static_cast<png_byte>(acc);
                        acc = 0;
                        bits = 0;
                    }
                }
            if (bits)
                *p = static_cast<png_byte>(acc << (8 - bits));
            return out_.data();
        }
        for (int x = 0; x < w; ++x) {
            const Key c = k[x];
            for (int s = 0; s < scale_; ++s) {
                *p++ = static_cast<png_byte>(c >> 16);
                *p++ = static_cast<png_byte>(c >> 8);
                *p++ = static_cast<png_byte>(c);
                if (alpha_)
                    *p++ = static_cast<png_byte>(c >> 24);
            }
        }
        return out_.data();
    }

private:
    // One bit a pixel, eight pixels a byte, the leftmost in the high bit.
    const png_byte* packBits(png_byte* p)
    {
        const std::size_t w = indices_.size();
        std::size_t x = 0;
        for (; x + 8 <= w; x += 8) {
            const std::uint8_t* i = indices_.data() + x;
            *p++ = static_cast<png_byte>((i[0] << 7) | (i[1] << 6) | (i[2] << 5) | (i[3] << 4) | (i[4] << 3) |
                                         (i[5] << 2) | (i[6] << 1) | i[7]);
        }
        if (x < w) {
            unsigned acc = 0;
            for (std::size_t j = 0; j < 8; ++j)
                acc = (acc << 1) | (x + j < w ? indices_[x + j] : 0u);
            *p = static_cast<png_byte>(acc);
        }
        return out_.data();
    }

    const Bitmap& picture_;
    Transparency clear_;
    int scale_;
    std::vector<Key> keys_;
    Palette* palette_ = nullptr;
    int bitDepth_ = 8;
    bool alpha_ = false;
    std::vector<std::uint8_t> indices_;
    std::vector<png_byte> out_;
};

// What the libpng callbacks report back.
struct Outcome {
    ByteSink* sink = nullptr;
    std::exception_ptr sinkError;
    std::string libpngError;
};

void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto* outcome = static_cast<Outcome*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        outcome->sink->write({data, length});
    } catch (...) {
        outcome->sinkError = std::current_exception();
        failed = true;
    }
    if (failed)
        png_error(png, "write failed");  // leaves through onError, outside the handler above
}

void flushData(png_structp) {}

void onError(png_structp png, png_const_charp message)
{
    auto* outcome = static_cast<Outcome*>(png_get_error_ptr(png));
    try {
        if (outcome->libpngError.empty())
            outcome->libpngError = message;
    } catch (...) {
    }
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width, height;
    int bitDepth, colourType;
    int scale;
    int pictureRows;  // each written scale times
    const Palette* palette;
};

// Runs libpng over every row. Returns false after a libpng error (the
// outcome says which). libpng leaves by longjmp, so no local here has a
// destructor.
bool encodeRows(png_structp png, png_infop info, Outcome& outcome, const Header& h, RowMaker& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &outcome, writeData, flushData);
    // Pictures are capped by their pixel count, not by libpng's default of a million pixels a side.
    png_set_user_limits(png, static_cast<png_uint_32>(Bitmap::kMaxPixels), static_cast<png_uint_32>(Bitmap::kMaxPixels));
    png_set_IHDR(png, info, h.width, h.height, h.bitDepth, h.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (h.palette) {
        std::array<png_color, kMaxPaletteColours> colours{};
        int count = 0;
        bool transparent = false;
        for (Key k : h.palette->keys()) {
            colours[static_cast<std::size_t>(count++)] = {static_cast<png_byte>(k >> 16), static_cast<png_byte>(k >> 8),
                                                          static_cast<png_byte>(k)};
            transparent = transparent || k == kTransparent;
        }
        png_set_PLTE(png, info, colours.data(), count);
        if (transparent) {
            png_byte alpha = 0;  // entry 0, the only transparent one
            png_set_tRNS(png, info, &alpha, 1, nullptr);
        }
    }
    // Rows unfiltered: a tiled fill repeats along the row, which the
    // compressor finds as it is. One-bit rows of text and RGB rows both need
    // level 5's search to stay within 10 % of optipng -o2 (1920 × 1080
    // measured; level 1 is some 20 % and 45 % larger); one-bit rows are so
    // short that it costs little. Deeper palettes keep the fastest level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, h.palette && h.bitDepth > 1 ? 1 : 5);
    png_set_compression_buffer_size(png, 1 << 16);
    png_write_info(png, info);
    for (int y = 0; y < h.pictureRows; ++y) {
        const png_byte* row = rows.row(y);
        for (int s = 0; s < h.scale; ++s)
            png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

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

}  // namespace

void writePng(const Bitmap& picture, ByteSink& out, int scale, const Transparency& clear)
{
    if (picture.empty())
        throw Error("画像が空です (" + std::to_string(picture.width()) + " × " + std::to_string(picture.height()) + ")");
    if (scale < 1 ||
        std::int64_t{picture.width()} * picture.height() * scale * scale > Bitmap::kMaxPixels)
        throw Error(msg::kOutOfResources);
    if (clear.any() && (clear.mask->width() != picture.width() || clear.mask->height() != picture.height()))
        throw std::invalid_argument("the ink mask is not of the picture's size");
    Header h{};
    h.width = static_cast<png_uint_32>(picture.width() * scale);
    h.height = static_cast<png_uint_32>(picture.height() * scale);
    h.scale = scale;
    h.pictureRows = picture.height();

    Palette palette;
    std::optional<RowMaker> rows;
    try {
        rows.emplace(picture, clear, scale);
        if (rows->findPalette(palette)) {
            h.bitDepth = smallestBitDepth(palette.keys().size());
            h.colourType = PNG_COLOR_TYPE_PALETTE;
            h.palette = &palette;
            rows->usePalette(&palette, h.bitDepth);
        } else {
            h.bitDepth = 8;
            h.colourType = clear.any() ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
            rows->useTrueColour(clear.any());
        }
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }

    Outcome outcome;
    outcome.sink = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &outcome, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        throw Error(msg::kOutOfResources);
    }
    const bool done = encodeRows(png, info, outcome, h, *rows);
    png_destroy_write_struct(&png, &info);
    if (outcome.sinkError)
        std::rethrow_exception(outcome.sinkError);
    if (!done)
        throw Error("PNG: " + outcome.libpngError);
}

std::vector<std::uint8_t> encodePng(const Bitmap& picture, int scale, const Transparency& clear)
{
    MemorySink sink;
    writePng(picture, sink, scale, clear);
    return sink.bytes();
}

}  // namespace mira
