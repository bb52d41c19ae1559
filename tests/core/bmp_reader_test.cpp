// SPDX-License-Identifier: MIT
// Decoding BMP files built byte by byte: every header form and depth, bit
// fields, run-length data, row order, short data, and each malformed case
// with the exact message the user sees.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "raster/bmp_reader.h"
#include "base/error.h"
#include "support/bmp_builder.h"

namespace {

using mira::Bitmap;
using mira::Pixel;
using mira::test::BmpLayout;
using mira::test::buildBmp;
using mira::test::Bytes;
using mira::test::colours;
using mira::test::masks;

// The pixels top row first, left to right.
std::vector<Pixel> pixelsOf(const Bitmap& b)
{
    std::vector<Pixel> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            out.push_back(b.pixel(x, y));
    return out;
}

// The picture as readBmpRows streams it, a piece at a time, each row given
// once and whole from its left edge (checked), in a Bitmap.
Bitmap streamed(const Bytes& file, const mira::BmpLimits& limits = {})
{
    struct Collect : mira::BmpRows {
        Bitmap b;
        int nextX = 0, lastY = -1, rows = 0;
        bool topDown = false;
        void begin(int w, int h, bool down) override
        {
            b.setSize(w, h);
            topDown = down;
        }
        void take(int y, int x, int n)
        {
            EXPECT_EQ(x, nextX) << "row " << y;
            if (x == 0) {
                EXPECT_EQ(y, topDown ? rows : b.height() - 1 - rows) << "rows in the file's order";
                lastY = y;
            }
            EXPECT_EQ(y, lastY);
            nextX = x + n;
            if (nextX == b.width()) {
                nextX = 0;
                ++rows;
            }
        }
        void pixels(int y, int x, const Pixel* p, int n) override
        {
            take(y, x, n);
            std::copy_n(p, n, b.row(y) + x);
        }
        void fill(int y, int x, int n, Pixel c) override
        {
            take(y, x, n);
            std::fill_n(b.row(y) + x, n, c);
        }
    } collect;
    std::size_t at = 0;
    mira::readBmpRows(
        [&](std::uint8_t* p, std::size_t n) {
            n = std::min<std::size_t>({n, file.size() - at, 7});  // small pieces, to cross every boundary
            std::copy_n(file.data() + at, n, p);
            at += n;
            return n;
        },
        file.size(), collect, limits);
    EXPECT_EQ(collect.rows, collect.b.height()) << "every row given";
    return collect.b;
}

std::string messageOf(const Bytes& file, const mira::BmpLimits& limits = {})
{
    try {
        mira::decodeBmp(file, limits);
    } catch (const mira::Error& e) {
        return e.what();
    }
    return "(decoded)";
}

// The user's message and, after " | ", the reason for developers.
std::string refusalOf(const Bytes& file, const mira::BmpLimits& limits = {})
{
    std::string refusal = "(decoded)", streaming = "(decoded)";
    try {
        mira::decodeBmp(file, limits);
    } catch (const mira::Error& e) {
        refusal = std::string(e.what()) + " | " + e.reason();
    }
    try {
        streamed(file, limits);
    } catch (const mira::Error& e) {
        streaming = std::string(e.what()) + " | " + e.reason();
    }
    EXPECT_EQ(streaming, refusal) << "read a row at a time";
    return refusal;
}

// Names each parameterised case after its name field.
template <typename Param>
std::string nameOf(const ::testing::TestParamInfo<Param>& param)
{
    return param.param.name;
}

constexpr Pixel R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000, Y = 0xFFFF00;
const Bytes kFourColours = colours({K, R, G, B});

TEST(BmpReader, EmptyInputIsAnEmptyPicture)
{
    const Bitmap b = mira::decodeBmp({});
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    EXPECT_TRUE(b.empty());
}

struct Case {
    const char* name;
    BmpLayout layout;
    int width;
    int height;
    std::vector<Pixel> pixels;  // top row first
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BmpDecodes : public ::testing::TestWithParam<Case> {};

TEST_P(BmpDecodes, ToTheExpectedPixels)
{
    const Case& c = GetParam();
    const Bitmap b = mira::decodeBmp(buildBmp(c.layout));
    ASSERT_EQ(b.width(), c.width);
    ASSERT_EQ(b.height(), c.height);
    EXPECT_EQ(pixelsOf(b), c.pixels);
    EXPECT_EQ(pixelsOf(streamed(buildBmp(c.layout))), c.pixels) << "read a row at a time";
}

// A 2 × 2 eight-bit picture, bottom row first in the data, each row padded
// to 4 bytes: indices 2 3 / 0 1 from the top.
const Bytes kPal8Rows = {0, 1, 0, 0, 2, 3, 0, 0};
const std::vector<Pixel> kPal8Pixels = {G, B, K, R};

BmpLayout pal8(std::uint32_t headerSize)
{
    BmpLayout s;
    s.headerSize = headerSize;
    s.bpp = 8;
    s.colorsUsed = headerSize == 12 ? 0 : 4;
    s.palette = headerSize == 12 ? Bytes(std::size_t{256} * 3, 0) : kFourColours;
    if (headerSize == 12)
        std::copy_n(colours({K, R, G, B}, 3).begin(), 12, s.palette.begin());
    s.data = kPal8Rows;
    return s;
}

INSTANTIATE_TEST_SUITE_P(BmpHeaderForms, BmpDecodes,
                         ::testing::Values(Case{"core12", pal8(12), 2, 2, kPal8Pixels},
                                           Case{"info40", pal8(40), 2, 2, kPal8Pixels},
                                           Case{"os2v2_64", pal8(64), 2, 2, kPal8Pixels},
                                           Case{"v4_108", pal8(108), 2, 2, kPal8Pixels},
                                           Case{"v5_124", pal8(124), 2, 2, kPal8Pixels}),
                         nameOf<Case>);

BmpLayout depth(std::uint16_t bpp, int w, int h, Bytes palette, Bytes data)
{
    BmpLayout s;
    s.bpp = bpp;
    s.width = w;
    s.height = h;
    s.colorsUsed = static_cast<std::uint32_t>(palette.size() / 4);
    s.palette = std::move(palette);
    s.data = std::move(data);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    BmpDepths, BmpDecodes,
    ::testing::Values(
        // 1 bit: 10 pixels a row, most significant bit first.
        Case{"bpp1", depth(1, 10, 2, colours({K, W}), {0xA5, 0x80, 0, 0, 0x0F, 0x40, 0, 0}), 10, 2, {K, K, K, K, W,
                                                                                                     W, W, W, K, W,
                                                                                                     W, K, W, K, K,
                                                                                                     W, K, W, W, K}},
        // 4 bits: 3 pixels a row, high nibble first.
        Case{"bpp4", depth(4, 3, 2, kFourColours, {0x01, 0x20, 0, 0, 0x32, 0x10, 0, 0}), 3, 2, {B, G, R, K, R, G}},
        // 8 bits with a table of 2 colours used: index 3 lies beyond it and is black.
        Case{"bpp8", depth(8, 3, 1, colours({W, R}), {0, 1, 3, 0}), 3, 1, {W, R, K}},
        // 16 bits without masks: 5-5-5, each channel scaled with rounding (3 -> 25).
        // The top bit of the second pixel is no colour.
        Case{"bpp16",
             depth(16, 3, 1, {}, {0x00, 0x7C, 0xFF, 0x83, 0x03, 0x0C, 0, 0}),
             3,
             1,
             {0xFF0000, 0x00FFFF, 0x190019}},
        // 24 bits: B, G, R; 3 pixels a row padded to 12 bytes.
        Case{"bpp24", depth(24, 3, 1, {}, {0xFF, 0, 0, 0, 0xFF, 0, 0x30, 0x20, 0x10, 0, 0, 0}), 3, 1, {B, G, 0x102030}},
        // 32 bits without masks: the fourth byte is ignored.
        Case{"bpp32", depth(32, 2, 1, {}, {0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}), 2, 1, {0x030201, W}},
        // A 24-bit file may carry a colour table; the pixels follow it.
        Case{"bpp24WithTable", depth(24, 1, 1, colours({R, G}), {0x10, 0x20, 0x30, 0}), 1, 1, {0x302010}}),
    nameOf<Case>);

BmpLayout fields(std::uint32_t headerSize, std::uint16_t bpp, Bytes m, Bytes data, int w = 2)
{
    BmpLayout s;
    s.headerSize = headerSize;
    s.bpp = bpp;
    s.width = w;
    s.height = 1;
    s.compression = 3;
    s.masks = std::move(m);
    s.data = std::move(data);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    BmpBitFields, BmpDecodes,
    ::testing::Values(
        // 5-6-5 after a 40-byte header: 0xF800 red, 0x07E0 green, green 1 of 63 -> 4.
        Case{"rgb565", fields(40, 16, masks(0xF800, 0x07E0, 0x001F), {0x00, 0xF8, 0x20, 0x00}), 2, 1, {R, 0x000400}},
        // 5-5-5 given as masks.
        Case{"rgb555", fields(40, 16, masks(0x7C00, 0x03E0, 0x001F), {0x1F, 0x00, 0x03, 0x00}), 2, 1, {B, 0x000019}},
        // 32 bits with the masks in a V5 header, in x-B-G-R order.
        Case{"xbgrInV5",
             fields(124, 32, masks(0x000000FF, 0x0000FF00, 0x00FF0000), {1, 2, 3, 4, 0xFF, 0, 0, 9}),
             2,
             1,
             {0x010203, R}},
        // A 52-byte header carries its masks too.
        Case{"masksInV2Header",
             fields(52, 32, masks(0xFF000000, 0x00FF0000, 0x0000FF00), {9, 3, 2, 1, 0, 0, 0, 0xFF}),
             2,
             1,
             {0x010203, R}},
        // Odd widths: 11-bit red down to 8 bits, 1-bit green up, no blue.
        Case{"wideAndNarrow",
             fields(40, 32, masks(0xFFE00000, 0x00100000, 0), {0, 0, 0xF0, 0xFF, 0, 0, 0xE0, 0}),
             2,
             1,
             {0xFFFF00, 0x010000}}),
    nameOf<Case>);

BmpLayout rowOrder(std::int32_t height)
{
    BmpLayout s = depth(8, 1, 3, kFourColours, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    s.height = height;
    return s;
}

INSTANTIATE_TEST_SUITE_P(BmpRowOrder, BmpDecodes,
                         ::testing::Values(Case{"bottomUp", rowOrder(3), 1, 3, {B, G, R}},
                                           Case{"topDown", rowOrder(-3), 1, 3, {R, G, B}}),
                         nameOf<Case>);

BmpLayout cut(std::uint16_t bpp, Bytes palette, Bytes data, std::int32_t height = 3)
{
    BmpLayout s = depth(bpp, 2, height, std::move(palette), std::move(data));
    s.imageSize = 9999;  // larger than the file: the file's end cuts the data
    return s;
}

// Missing pixels hold the value 0: colour 0 of the table, or black.
INSTANTIATE_TEST_SUITE_P(
    BmpShortData, BmpDecodes,
    ::testing::Values(
        // Bottom row complete, middle row cut after one index, top row missing.
        Case{"palette", cut(8, colours({Y, R, G}), {1, 2, 0, 0, 2}), 2, 3, {Y, Y, G, Y, R, G}},
        // A cut pixel keeps the bytes present: blue 0x40, the rest 0.
        Case{"direct",
             cut(24, {}, {0x10, 0x20, 0x30, 1, 2, 3, 0, 0, 0x40}),
             2,
             3,
             {K, K, 0x000040, K, 0x302010, 0x030201}},
        // Top-down: the bottom rows are the missing ones.
        Case{"topDown", cut(8, colours({Y, R, G}), {1, 2, 0, 0}, -3), 2, 3, {R, G, Y, Y, Y, Y}},
        // No pixel data at all.
        Case{"none", cut(8, colours({Y, R}), {}), 2, 3, {Y, Y, Y, Y, Y, Y}},
        // The header's image size ends the data, though the file goes on.
        Case{"imageSizeBound",
             [] {
                 BmpLayout s = depth(8, 2, 3, colours({Y, R, G}), {1, 2, 0, 0, 2, 1, 0, 0, 2, 2, 0, 0});
                 s.imageSize = 4;
                 return s;
             }(),
             2,
             3,
             {Y, Y, Y, Y, R, G}}),
    nameOf<Case>);

BmpLayout offset(std::uint32_t offBits, std::uint32_t colorsUsed)
{
    BmpLayout s = depth(8, 2, 1, colours({Y, R, G, B}), {});
    s.colorsUsed = colorsUsed;
    s.offBits = offBits;
    return s;
}

BmpLayout withData(BmpLayout s, Bytes data)
{
    s.data = std::move(data);
    return s;
}

INSTANTIATE_TEST_SUITE_P(BmpPixelOffset, BmpDecodes,
                         ::testing::Values(
                             // Pixels start at the header's offset, past a gap.
                             Case{"gap", withData(offset(54 + 16 + 6, 4), {1, 2, 0, 0}), 2, 1, {R, G}},
                             // An offset pointing into the headers means right after the table.
                             Case{"insideHeaders", withData(offset(20, 4), {3, 2, 0, 0}), 2, 1, {B, G}},
                             // An offset inside the table cuts it there (as in OS/2 files with a
                             // short table); the lost colours are black. The data then starts at
                             // the cut: the bytes of colours 2 and 3 are the pixels.
                             Case{"insideTable", offset(54 + 8, 4), 2, 1, {Y, K}}),
                         nameOf<Case>);

BmpLayout rle(std::uint32_t compression, std::int32_t w, std::int32_t h, Bytes data, std::uint32_t imageSize = 0)
{
    BmpLayout s = depth(compression == 1 ? 8 : 4, w, h, colours({Y, R, G, B}), std::move(data));
    s.compression = compression;
    s.imageSize = imageSize != 0 ? imageSize : static_cast<std::uint32_t>(s.data.size());
    return s;
}

// Pixels no run reaches hold colour 0 of the table (Y).
INSTANTIATE_TEST_SUITE_P(BmpRle8, BmpDecodes,
                         ::testing::Values(
                             // Encoded runs, end of line, end of bitmap.
                             Case{"runs", rle(1, 4, 2, {2, 1, 2, 2, 0, 0, 3, 3, 0, 1}), 4, 2, {B, B, B, Y, R, R, G, G}},
                             // An absolute run of 3 (padded with one byte), end of line, a delta
                             // (+2, +1), a run of 1.
                             Case{"absoluteAndDelta",
                                  rle(1, 4, 3, {0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 1, 2, 0, 1}),
                                  4,
                                  3,
                                  {Y, Y, G, Y, Y, Y, Y, Y, R, G, B, Y}},
                             // A run past the right edge is clipped; data ends without end of bitmap.
                             Case{"clippedAndCut", rle(1, 2, 2, {5, 1, 0, 0, 1, 2}), 2, 2, {G, Y, R, R}},
                             // Delta past the top row ends the picture.
                             Case{"deltaOut", rle(1, 2, 2, {1, 3, 0, 2, 0, 9, 1, 1}), 2, 2, {Y, Y, B, Y}},
                             // The header's image size bounds the data: the second row's run is outside.
                             Case{"imageSizeBound", rle(1, 2, 2, {2, 1, 0, 0, 2, 2, 0, 1}, 4), 2, 2, {Y, Y, R, R}}),
                         nameOf<Case>);

INSTANTIATE_TEST_SUITE_P(
    BmpRle4, BmpDecodes,
    ::testing::Values(
        // A run alternates the two nibbles; end of line; end of bitmap.
        Case{"runs", rle(2, 3, 2, {3, 0x12, 0, 0, 2, 0x33, 0, 1}), 3, 2, {B, B, Y, R, G, R}},
        // An absolute run of 3 nibbles fills 2 bytes, already a 16-bit
        // boundary; end of line, a delta (+2, +1), a run of 1.
        Case{"absoluteAndDelta",
             rle(2, 4, 3, {0, 3, 0x12, 0x30, 0, 0, 0, 2, 2, 1, 1, 0x20, 0, 1}),
             4,
             3,
             {Y, Y, G, Y, Y, Y, Y, Y, R, G, B, Y}},
        // An absolute run of 5 nibbles: 3 bytes and one byte of padding.
        Case{"oddAbsolute", rle(2, 6, 1, {0, 5, 0x12, 0x31, 0x20, 0, 1, 0x30, 0, 1}), 6, 1, {R, G, B, R, G, B}},
        Case{"clipped", rle(2, 2, 1, {7, 0x21, 0, 1}), 2, 1, {G, R}}),
    nameOf<Case>);

struct Malformed {
    const char* name;
    Bytes file;
    const char* message;
    const char* reason;  // which check refused it, so no case passes for the wrong reason
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class BmpRefuses : public ::testing::TestWithParam<Malformed> {};

TEST_P(BmpRefuses, WithTheExactMessageForTheRightReason)
{
    EXPECT_EQ(refusalOf(GetParam().file), std::string(GetParam().message) + " | " + GetParam().reason);
}

template <typename Change>
Bytes changed(BmpLayout s, Change change)
{
    change(s);
    return buildBmp(s);
}

Bytes truncated(Bytes file, std::size_t size)
{
    file.resize(size);
    return file;
}

Bytes replaced(Bytes file, std::size_t at, std::uint8_t value)
{
    file.at(at) = value;
    return file;
}

Bytes patched32(Bytes file, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    return file;
}

const BmpLayout kGood24 = depth(24, 2, 2, {}, Bytes(16, 0));
const BmpLayout kGood8 = depth(8, 2, 2, kFourColours, Bytes(8, 0));

using mira::msg::kInvalidBitmap;
using mira::msg::kStreamReadError;

INSTANTIATE_TEST_SUITE_P(
    BmpMalformed, BmpRefuses,
    ::testing::Values(
        Malformed{"notBM", replaced(buildBmp(kGood24), 1, 'A'), kInvalidBitmap, "no BM signature"},
        Malformed{"textFile", Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n', '!'},
                  kInvalidBitmap, "no BM signature"},
        Malformed{"planes0", changed(kGood24, [](BmpLayout& s) { s.planes = 0; }), kInvalidBitmap, "planes 0"},
        Malformed{"planes2", changed(kGood24, [](BmpLayout& s) { s.planes = 2; }), kInvalidBitmap, "planes 2"},
        Malformed{"bpp0", changed(kGood24, [](BmpLayout& s) { s.bpp = 0; }), kInvalidBitmap, "bit count 0"},
        Malformed{"bpp2", changed(kGood8, [](BmpLayout& s) { s.bpp = 2; }), kInvalidBitmap, "bit count 2"},
        Malformed{"bpp30000", changed(kGood24, [](BmpLayout& s) { s.bpp = 30000; }), kInvalidBitmap, "bit count 30000"},
        Malformed{"jpeg", changed(kGood24, [](BmpLayout& s) { s.compression = 4; }), kInvalidBitmap,
                  "compression 4 with bit count 24"},
        Malformed{"png", changed(kGood24, [](BmpLayout& s) { s.compression = 5; }), kInvalidBitmap,
                  "compression 5 with bit count 24"},
        Malformed{"alphaBitFields",
                  changed(kGood24,
                          [](BmpLayout& s) {
                              s.compression = 6;
                              s.bpp = 32;
                          }),
                  kInvalidBitmap, "compression 6 with bit count 32"},
        Malformed{"rle8With4Bits",
                  changed(kGood8,
                          [](BmpLayout& s) {
                              s.compression = 1;
                              s.bpp = 4;
                          }),
                  kInvalidBitmap, "compression 1 with bit count 4"},
        Malformed{"rle4With8Bits", changed(kGood8, [](BmpLayout& s) { s.compression = 2; }), kInvalidBitmap,
                  "compression 2 with bit count 8"},
        Malformed{"bitFieldsWith24Bits",
                  changed(kGood24,
                          [](BmpLayout& s) {
                              s.compression = 3;
                              s.masks = masks(1, 2, 4);
                          }),
                  kInvalidBitmap, "compression 3 with bit count 24"},
        Malformed{"width0", changed(kGood24, [](BmpLayout& s) { s.width = 0; }), kInvalidBitmap, "width 0"},
        Malformed{"widthNegative", changed(kGood24, [](BmpLayout& s) { s.width = -2; }), kInvalidBitmap, "width -2"},
        Malformed{"height0", changed(kGood24, [](BmpLayout& s) { s.height = 0; }), kInvalidBitmap, "height 0"},
        Malformed{"coreWidth0", changed(pal8(12), [](BmpLayout& s) { s.width = 0; }), kInvalidBitmap, "width 0"},
        Malformed{"rleTopDown",
                  changed(kGood8,
                          [](BmpLayout& s) {
                              s.compression = 1;
                              s.height = -2;
                          }),
                  kInvalidBitmap, "RLE top-down"},
        Malformed{"headerSize16", changed(kGood24, [](BmpLayout& s) { s.headerSize = 16; }), kInvalidBitmap,
                  "header size 16"},
        Malformed{"headerSize0", changed(kGood24, [](BmpLayout& s) { s.headerSize = 0; }), kInvalidBitmap,
                  "header size 0"},
        Malformed{"endsInFileHeader1", Bytes{'B'}, kStreamReadError, "file header past the end"},
        Malformed{"endsInFileHeader13", truncated(buildBmp(kGood24), 13), kStreamReadError, "file header past the end"},
        Malformed{"endsInFileHeaderNotBM", Bytes{'X', 'Y', 'Z'}, kStreamReadError, "file header past the end"},
        Malformed{"endsBeforeHeaderSize", truncated(buildBmp(kGood24), 16), kStreamReadError,
                  "header size past the end"},
        Malformed{"endsInInfoHeader", truncated(buildBmp(kGood24), 40), kStreamReadError,
                  "information header past the end"},
        Malformed{"endsInCoreHeader", truncated(buildBmp(pal8(12)), 20), kStreamReadError, "core header past the end"},
        Malformed{"endsInV5Header", truncated(buildBmp(fields(124, 32, masks(1, 2, 4), {})), 100), kStreamReadError,
                  "information header past the end"},
        Malformed{"headerSizeHuge", patched32(buildBmp(kGood24), 14, 0xFFFFFFFF), kStreamReadError,
                  "information header past the end"},
        Malformed{"endsInMasks", truncated(buildBmp(fields(40, 16, masks(1, 2, 4), {})), 60), kStreamReadError,
                  "bit masks past the data"},
        Malformed{"endsInColourTable", truncated(buildBmp(kGood8), 60), kStreamReadError, "palette past the data"},
        Malformed{"endsInCoreColourTable", truncated(buildBmp(pal8(12)), 26 + 100), kStreamReadError,
                  "palette past the data"},
        Malformed{"colourTableHuge",
                  changed(kGood8,
                          [](BmpLayout& s) {
                              s.colorsUsed = 0xFFFFFFFF;
                              s.offBits = 1;
                          }),
                  kStreamReadError, "palette past the data"}),
    nameOf<Malformed>);

Bytes claiming(std::int32_t w, std::int32_t h, std::uint16_t bpp = 24)
{
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.bpp = bpp;
    s.colorsUsed = bpp <= 8 ? 2 : 0;
    s.palette = bpp <= 8 ? colours({Y, R}) : Bytes{};
    s.data = {1, 2};
    return buildBmp(s);
}

TEST(BmpReader, RefusesAHugeClaimQuicklyWithoutAllocating)
{
    const Bytes file = claiming(100000, 100000);
    ASSERT_LT(file.size(), 64u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(messageOf(file), kInvalidBitmap);
    EXPECT_EQ(messageOf(claiming(0x7FFFFFFF, -0x7FFFFFFF - 1)), kInvalidBitmap);
    EXPECT_EQ(messageOf(claiming(0x7FFFFFFF, 0x7FFFFFFF, 32)), kInvalidBitmap);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(BmpReader, PixelCapIsInclusive)
{
    const mira::BmpLimits limits{std::int64_t{64} * 64};
    EXPECT_EQ(mira::decodeBmp(claiming(64, 64), limits).width(), 64);
    const std::string overTheCap = std::string(kInvalidBitmap) + " | more pixels than the cap";
    EXPECT_EQ(refusalOf(claiming(65, 64), limits), overTheCap);
    EXPECT_EQ(refusalOf(claiming(64, -65), limits), overTheCap);
}

TEST(BmpReader, LoadsTheLargestPictureAllowed)
{
    // 16384 × 16384 is exactly the default cap. A header-only file: every
    // pixel is missing and takes colour 0.
    const Bitmap b = mira::decodeBmp(claiming(16384, 16384, 1));
    ASSERT_EQ(b.width(), 16384);
    ASSERT_EQ(b.height(), 16384);
    EXPECT_EQ(b.pixel(0, 0), Y);
    EXPECT_EQ(b.pixel(16383, 16383), Y);
    EXPECT_EQ(messageOf(claiming(16384, 16385, 1)), kInvalidBitmap);
}

TEST(BmpReader, HostileRunLengthDataStaysInsideThePicture)
{
    // Every pair of bytes as one run-length step, for both compressions: runs,
    // deltas far out, absolute runs longer than the data.
    Bytes data;
    for (unsigned a = 0; a < 256; a += 3)
        for (unsigned b = 0; b < 256; b += 5) {
            data.push_back(static_cast<std::uint8_t>(a));
            data.push_back(static_cast<std::uint8_t>(b));
        }
    for (const std::uint32_t compression : {1u, 2u}) {
        const Bitmap b = mira::decodeBmp(buildBmp(rle(compression, 7, 5, data)));
        EXPECT_EQ(b.width(), 7);
        EXPECT_EQ(b.height(), 5);
        EXPECT_EQ(pixelsOf(streamed(buildBmp(rle(compression, 7, 5, data)))), pixelsOf(b));
    }
}

class BmpFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::path(::testing::TempDir()) / ("bmp_reader_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const Bytes& bytes)
    {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(BmpFile, LoadsAFile)
{
    const Bitmap b = mira::loadBmpFile(write("a.bmp", buildBmp(pal8(40))));
    EXPECT_EQ(pixelsOf(b), kPal8Pixels);
}

TEST_F(BmpFile, ZeroByteFileIsAnEmptyPicture) { EXPECT_TRUE(mira::loadBmpFile(write("empty.bmp", {})).empty()); }

TEST_F(BmpFile, CannotOpenNamesThePathAsGiven)
{
    const std::string missing = (dir_ / "missing.bmp").string();
    for (const std::string& path : {missing, dir_.string()}) {
        try {
            mira::loadBmpFile(path);
            ADD_FAILURE() << "loaded " << path;
        } catch (const mira::Error& e) {
            EXPECT_EQ(std::string(e.what()), "ファイル " + path + " は開けません");
        }
    }
}

TEST_F(BmpFile, LoadFromFileReplacesThePictureOnlyOnSuccess)
{
    Bitmap image;
    image.setSize(3, 1);
    const Bitmap before = image;

    EXPECT_THROW(mira::loadBmpInto(image, write("bad.bmp", {'B', 'M', 0})), mira::Error);
    EXPECT_EQ(image, before);
    EXPECT_THROW(mira::loadBmpInto(image, (dir_ / "missing.bmp").string()), mira::Error);
    EXPECT_EQ(image, before);

    mira::loadBmpInto(image, write("good.bmp", buildBmp(pal8(40))));
    EXPECT_EQ(pixelsOf(image), kPal8Pixels);

    mira::loadBmpInto(image, write("empty.bmp", {}));
    EXPECT_TRUE(image.empty());
}

}  // namespace
