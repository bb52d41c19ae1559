// SPDX-License-Identifier: MIT
// Tests of the glyph atlases and of each byte's cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/embedded.h"
#include "render/glyphs.h"
#include "support/images.h"

namespace mira {
namespace {

// One glyph as 16 rows, MSB = leftmost pixel, 1 = ink.
using Rows = std::array<std::uint16_t, 16>;

// Shifts row y right by 15 - x and tests the low bit, so x = 0 reads 0x8000; a squeezed row from
// cellRows sits in the low 8 bits, so its column x is read as ink(g, x + 8, y).
bool ink(const Rows& g, int x, int y) { return ((g[static_cast<std::size_t>(y)] >> (15 - x)) & 1) != 0; }

// assets/glyphs.txt read independently of the generator: atlas name -> cells.
const std::map<std::string, std::vector<Rows>>& art()
{
    // The file is parsed once, on the first call; any EXPECT failure while parsing is reported in
    // whichever test calls art() first.
    static const std::map<std::string, std::vector<Rows>> cells = [] {
        std::map<std::string, std::vector<Rows>> out;
        std::ifstream in(MIRA_SOURCE_DIR "/assets/glyphs.txt");
        EXPECT_TRUE(in) << "assets/glyphs.txt cannot be read";
        std::string line;
        while (std::getline(in, line)) {
            // Blank lines and lines starting with ';' are skipped; every other line is a header
            // naming an atlas and a cell number, followed by the cell's 16 rows.
            if (line.empty() || line[0] == ';')
                continue;
            std::istringstream header(line);
            std::string atlas;
            std::size_t cell = 0;
            // Each header starts a new cell in its atlas, and the number must equal the count of
            // cells read so far, so cells come in order from 0 with no gap or repeat.
            header >> atlas >> cell;
            std::vector<Rows>& glyphs = out[atlas];
            EXPECT_EQ(cell, glyphs.size()) << "cells of " << atlas << " out of order at: " << line;
            Rows g{};
            for (std::uint16_t& row : g) {
                std::getline(in, line);
                EXPECT_EQ(line.size(), 16u) << line;
                // Checking x < line.size() keeps a short row from being read past its end; a row
                // of the wrong length already fails the size check above.
                for (std::size_t x = 0; x < 16 && x < line.size(); ++x) {
                    EXPECT_TRUE(line[x] == '#' || line[x] == '.') << line;
                    // '#' in column x sets bit 0x8000 >> x, so column 6 gives 0x0200 and columns 6
                    // to 9 together give 0x03C0.
                    if (line[x] == '#')
                        row = static_cast<std::uint16_t>(row | (0x8000u >> x));
                }
            }
            glyphs.push_back(g);
        }
        return out;
    }();
    return cells;
}

// A cell of a decoded atlas (16 or squeezed 8 columns wide) as rows, MSB
// leftmost, 1 = black; fails on any pixel that is neither black nor white.
Rows cellRows(const Bitmap& atlas, int index, int width)
{
    // At width 16 column x lands in bit 15 - x, the same layout as art(); at width 8 it lands in
    // bit 7 - x, so a squeezed cell fills only the low byte of each row.
    Rows g{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < width; ++x) {
            // Cells sit side by side, so cell `index` starts at column index × width: cell 3 at
            // width 8 covers columns 24 to 31.
            const Pixel p = atlas.pixel(index * width + x, y);
            EXPECT_TRUE(p == kBlackPixel || p == kWhitePixel) << "pixel " << x << "," << y << " is " << std::hex << p;
            if (p == kBlackPixel)
                g[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << (width - 1 - x));
        }
    return g;
}

// Reads a cell from the built-in atlas of its class, in the full or squeezed layout chosen by
// width.
Rows glyphOf(GlyphClass cls, int index, int width = 16)
{
    return cellRows(GlyphAtlases::builtIn().cellsOf(cls, width), index, width);
}

// What each embedded atlas BMP must hold: the stride is the bytes per stored row, rounded up to a
// multiple of 4, and fileSize is 62 header and palette bytes plus imageSize.
struct AtlasForm {
    const char* name;
    GlyphClass cls;
    std::size_t cells;
    std::uint32_t fileSize;
    std::int32_t width;
    std::uint32_t imageSize;
    std::size_t stride;
};

// For kigou, 7 cells × 16 = 112 pixels make 14 bytes a row, padded to a stride of 16; 16 × 16 =
// 256 bytes of image and 62 + 256 = 318 bytes of file.
constexpr AtlasForm kForms[] = {
    {"word_", GlyphClass::Letter, 26, 894, 416, 832, 52},
    {"suuji", GlyphClass::Digit, 10, 382, 160, 320, 20},
    {"kigou", GlyphClass::Symbol, 7, 318, 112, 256, 16},
};

// Reads an atlas from the embedded files by its name plus ".bmp"; the fields are little-endian, as
// BMP stores them.
class AtlasFile : public testing::TestWithParam<AtlasForm> {
protected:
    std::span<const unsigned char> bytes() const
    {
        return embeddedFile((std::string(GetParam().name) + ".bmp").c_str());
    }
    // The low half comes first: bytes 2 to 5 of the file hold the size as two little-endian 16-bit
    // halves.
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::uint32_t u16(std::size_t at) const
    {
        return static_cast<std::uint32_t>(bytes()[at]) | static_cast<std::uint32_t>(bytes()[at + 1]) << 8;
    }
};

TEST_P(AtlasFile, HasTheStoredHeader)
{
    const AtlasForm& f = GetParam();
    const auto b = bytes();
    ASSERT_EQ(b.size(), f.fileSize);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(2), f.fileSize) << "file size";
    EXPECT_EQ(u16(6), 0u) << "reserved";
    EXPECT_EQ(u16(8), 0u) << "reserved";
    EXPECT_EQ(u32(10), 62u) << "pixel offset";
    EXPECT_EQ(u32(14), 40u) << "info header size";
    EXPECT_EQ(u32(18), static_cast<std::uint32_t>(f.width)) << "width";
    EXPECT_EQ(u32(22), 16u) << "height (positive: bottom-up)";
    EXPECT_EQ(u16(26), 1u) << "planes";
    EXPECT_EQ(u16(28), 1u) << "bits per pixel";
    EXPECT_EQ(u32(30), 0u) << "compression";
    EXPECT_EQ(u32(34), f.imageSize) << "image size";
    EXPECT_EQ(u32(38), 2834u) << "horizontal resolution";
    EXPECT_EQ(u32(42), 2834u) << "vertical resolution";
    EXPECT_EQ(u32(46), 2u) << "colours used";
    EXPECT_EQ(u32(50), 0u) << "colours important";
    const std::array<unsigned char, 8> palette = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    // With index 0 black and index 1 white, a stored 0 bit is ink, which PixelsAreTheDrawings
    // checks bit by bit.
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), b.begin() + 54)) << "index 0 black, index 1 white";
    // Holds the table to itself: 16 rows of `stride` bytes must make the image size.
    EXPECT_EQ(f.stride * 16, f.imageSize);
}

TEST_P(AtlasFile, PixelsAreTheDrawings)
{
    const AtlasForm& f = GetParam();
    const std::vector<Rows>& glyphs = art().at(f.name);
    ASSERT_EQ(glyphs.size(), f.cells);
    const auto b = bytes();
    ASSERT_EQ(b.size(), f.fileSize);
    const Bitmap& decoded = GlyphAtlases::builtIn().atlasOf(f.cls);
    ASSERT_EQ(decoded.width(), f.width);
    ASSERT_EQ(decoded.height(), 16);
    for (int y = 0; y < 16; ++y) {
        // A positive height stores the bottom row first, so picture row y is file row 15 - y,
        // counted from byte 62.
        const unsigned char* row = b.data() + 62 + static_cast<std::size_t>(15 - y) * f.stride;  // bottom-up
        for (int x = 0; x < f.width; ++x) {
            // Atlas column x is column x % 16 of cell x / 16: column 35 is column 3 of cell 2.
            const bool isInk = ink(glyphs[static_cast<std::size_t>(x / 16)], x % 16, y);
            const bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(bit, !isInk) << f.name << " stored bit at " << x << "," << y;
            ASSERT_EQ(decoded.pixel(x, y), isInk ? kBlackPixel : kWhitePixel) << f.name << " pixel " << x << "," << y;
        }
        // Bytes past the pixel data up to the stride must be zero: bytes 14 and 15 of each kigou
        // row, none for word_ or suuji, whose rows fill their stride.
        for (std::size_t pad = static_cast<std::size_t>(f.width) / 8; pad < f.stride; ++pad)
            EXPECT_EQ(row[pad], 0) << f.name << " padding of row " << y;
    }
}

TEST_P(AtlasFile, BuiltInBytesAreTheCommittedFile)
{
    std::ifstream in(std::string(MIRA_SOURCE_DIR "/assets/") + GetParam().name + ".bmp", std::ios::binary);
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    const auto b = bytes();
    // The four-iterator std::equal also fails when the two lengths differ.
    EXPECT_TRUE(std::equal(b.begin(), b.end(), file.begin(), file.end()));
}

INSTANTIATE_TEST_SUITE_P(Glyphs, AtlasFile, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<AtlasForm>& i) { return std::string(i.param.name); });

struct NamedCell {
    std::string name;
    GlyphClass cls;
    int index;
};

// Letters, then digits, then symbols, in atlas order; the names are what sameByDesign and the F
// check match against.
std::vector<NamedCell> allCells()
{
    std::vector<NamedCell> cells;
    for (int i = 0; i < 26; ++i)
        cells.push_back({std::string("letter ") + static_cast<char>('A' + i), GlyphClass::Letter, i});
    for (int i = 0; i < 10; ++i)
        cells.push_back({std::string("digit ") + static_cast<char>('0' + i), GlyphClass::Digit, i});
    for (int i = 0; i < 7; ++i)
        cells.push_back({"symbol " + std::to_string(i), GlyphClass::Symbol, i});
    return cells;
}

TEST(GlyphArt, LetterAIsTheReferenceCell)
{
    // Row 1, 0x03C0, is ink in columns 6 to 9; rows 0 and 15 are paper.
    const Rows a = {0x0000, 0x03C0, 0x03C0, 0x0660, 0x0660, 0x0C30, 0x0C30, 0x1818,
                    0x1818, 0x300C, 0x300C, 0x700E, 0x6006, 0x7FFE, 0x7FFE, 0x0000};
    EXPECT_EQ(glyphOf(GlyphClass::Letter, 0), a);
}

TEST(GlyphArt, IIsOneAsABarAndOIsZero)
{
    Rows bar{};
    // Rows 0, 14 and 15 stay empty; the bar runs from row 1 to row 13.
    for (int y = 1; y <= 13; ++y)
        bar[static_cast<std::size_t>(y)] = 0x0180;  // columns 7 and 8
    EXPECT_EQ(glyphOf(GlyphClass::Letter, 'I' - 'A'), bar);
    EXPECT_EQ(glyphOf(GlyphClass::Digit, 1), bar);
    EXPECT_EQ(glyphOf(GlyphClass::Letter, 'O' - 'A'), glyphOf(GlyphClass::Digit, 0));
}

// Every cell is its own glyph, also squeezed to 8 pixels, but for I = 1 and O = 0.
TEST(GlyphArt, AllOtherCellsDiffer)
{
    const std::vector<NamedCell> cells = allCells();
    auto sameByDesign = [](const NamedCell& a, const NamedCell& b) {
        return (a.name == "letter I" && b.name == "digit 1") || (a.name == "letter O" && b.name == "digit 0");
    };
    // 43 cells give 43 × 42 / 2 = 903 pairs at each width; a pair must match exactly when
    // sameByDesign says so.
    for (int width : {16, 8}) {
        std::vector<Rows> glyphs;
        for (const NamedCell& c : cells)
            glyphs.push_back(glyphOf(c.cls, c.index, width));
        for (std::size_t i = 0; i < cells.size(); ++i)
            for (std::size_t j = i + 1; j < cells.size(); ++j) {
                const bool same = glyphs[i] == glyphs[j];
                EXPECT_EQ(same, sameByDesign(cells[i], cells[j]))
                    << cells[i].name << " and " << cells[j].name << " at width " << width;
            }
    }
}

// Ink stays off the outer ring of the cell so that 16-pixel glyphs never
// touch; F alone sits one row higher.
TEST(GlyphArt, InkKeepsAPaperBorder)
{
    for (const NamedCell& c : allCells()) {
        const Rows g = glyphOf(c.cls, c.index);
        const bool isF = c.name == "letter F";
        // Ink must stay within rows 1 to 14 and columns 1 to 14; F's rows are 0 to 13 instead, and
        // it must reach row 0.
        const int top = isF ? 0 : 1, bottom = isF ? 13 : 14;
        // The starting values lie outside any cell, so a cell with no ink leaves them there and
        // passes every bound.
        int firstRow = 16, lastRow = -1, firstCol = 16, lastCol = -1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (ink(g, x, y)) {
                    firstRow = std::min(firstRow, y);
                    lastRow = std::max(lastRow, y);
                    firstCol = std::min(firstCol, x);
                    lastCol = std::max(lastCol, x);
                }
        EXPECT_GE(firstRow, top) << c.name;
        EXPECT_LE(lastRow, bottom) << c.name;
        EXPECT_GE(firstCol, 1) << c.name;
        EXPECT_LE(lastCol, 14) << c.name;
        if (isF) {
            EXPECT_EQ(firstRow, 0) << "F reaches the top row";
        }
    }
}

TEST(GlyphClasses, EveryByteValue)
{
    struct Range {
        int first, last;
        GlyphClass cls;
        int index;  // cell of the first byte
    };
    const Range glyphBytes[] = {
        {0x41, 0x5A, GlyphClass::Letter, 0}, {0x61, 0x7A, GlyphClass::Letter, 0}, {0x30, 0x39, GlyphClass::Digit, 0},
        {0x26, 0x26, GlyphClass::Symbol, 0}, {0xD2, 0xD2, GlyphClass::Symbol, 1}, {0x3D, 0x3D, GlyphClass::Symbol, 2},
        {0xC4, 0xC4, GlyphClass::Symbol, 3}, {0xBB, 0xBB, GlyphClass::Symbol, 4}, {0xB5, 0xB5, GlyphClass::Symbol, 5},
        {0xBC, 0xBC, GlyphClass::Symbol, 6},
    };
    // Each byte is checked against the table; a byte in no range expects a default GlyphCell.
    for (int b = 0; b < 256; ++b) {
        GlyphCell expected;
        for (const Range& r : glyphBytes)
            if (b >= r.first && b <= r.last)
                expected = {r.cls, r.index + b - r.first};
        EXPECT_EQ(classifyByte(static_cast<std::uint8_t>(b)), expected) << "byte 0x" << std::hex << b;
    }

    // Neighbours of the glyph ranges and bytes of two-byte characters.
    const std::uint8_t other[] = {
        0x00, 0x20, 0x25, 0x27, 0x2F, 0x3A, 0x3C, 0x3E, 0x40,
        0x5B, 0x60, 0x7B, 0x7F, 0x81, 0x82, 0x9F, 0xE0, 0xFC,  // lead bytes
        0xA0, 0xA1, 0xB1, 0xDF, 0xFF,                          // 0xB1 is ｱ
        0x95,                                                  // ＆ is 0x81 0x95, ＝ is 0x81 0x81, Ａ is 0x82 0x60
    };
    for (std::uint8_t b : other)
        EXPECT_EQ(classifyByte(b).cls, GlyphClass::Other) << "byte 0x" << std::hex << int{b};
}

// An image whose every pixel differs from white, black and its neighbours,
// so that any stray write shows.
Bitmap patterned(int w, int h)
{
    // The modulus applies before the OR, so every value lies in 0x400000 to 0x7FFFFE; a step right
    // adds 7 and a step down adds 4099.
    return test::imageOf(w, h,
                         [](int x, int y) { return 0x400000u | static_cast<Pixel>(y * 4099 + x * 7) % 0x3FFFFF; });
}

// What drawGlyph must leave: the picture with the cell's pixels copied in
// where they fall inside it.
Bitmap expectedAfter(const Bitmap& before, const Bitmap& cells, int index, int cellWidth, int col, int row)
{
    Bitmap after = before;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < cellWidth; ++c) {
            // 64-bit coordinates keep col × cellWidth from overflowing when a case passes INT_MAX;
            // pixels outside the picture are simply left out.
            const std::int64_t x = std::int64_t{col} * cellWidth + c, y = std::int64_t{row} * 16 + r;
            if (x >= 0 && y >= 0 && x < after.width() && y < after.height())
                after.setPixel(static_cast<int>(x), static_cast<int>(y), cells.pixel(index * cellWidth + c, r));
        }
    return after;
}

// Atlases whose every pixel names its class, cell, column and row, so a copy
// from the wrong place cannot pass for the right one (unlike I and 1). The
// byte above the colour bits is set: a copy moves only the 24 colour bits.
GlyphAtlases labelledAtlases()
{
    // A pixel at atlas column x and row y is 0xAB000000 | cls << 13 | (x / 16) << 8 | y << 4 | x %
    // 16: class 1, x = 35, y = 5 gives 0xAB002253.
    auto atlas = [](int cls, int cells) {
        return test::imageOf(cells * 16, 16, [cls](int x, int y) {
            return 0xAB000000u | static_cast<Pixel>(cls << 13 | (x / 16) << 8 | y << 4 | x % 16);
        });
    };
    // The numbers 1, 2 and 3 are what label() builds from each class's enum value plus one, in the
    // order the constructor takes the atlases.
    return GlyphAtlases(atlas(1, 26), atlas(2, 10), atlas(3, 7));
}

Pixel label(GlyphClass cls, int index, int x, int y)
{
    // The same layout without the top byte, so it equals a copied pixel only when drawGlyph has
    // carried over just the 24 colour bits.
    return static_cast<Pixel>((static_cast<int>(cls) + 1) << 13 | index << 8 | y << 4 | x);
}

TEST(GlyphDrawing, EveryByteCopiesItsOwnCellOrNothing)
{
    const GlyphAtlases atlases = labelledAtlases();
    const Bitmap before = patterned(100, 60);
    for (int cellWidth : {16, 8})
        for (int b = 0; b < 256; ++b) {
            const auto s = static_cast<std::uint8_t>(b);
            const GlyphCell cell = classifyByte(s);
            Bitmap pic = before;
            // The cell's top-left is (32, 16) at width 16 and (16, 16) at width 8, clear of the
            // picture's edges.
            const int col = 2, row = 1, x0 = col * cellWidth, y0 = row * 16;
            // drawGlyph returns true exactly for the bytes classifyByte puts in a glyph class, and
            // false for Other, when nothing may change.
            ASSERT_EQ(drawGlyph(pic, cellWidth, col, row, s, atlases), cell.cls != GlyphClass::Other)
                << "byte 0x" << std::hex << b;
            for (int y = 0; y < pic.height(); ++y)
                for (int x = 0; x < pic.width(); ++x) {
                    const bool inCell =
                        cell.cls != GlyphClass::Other && x >= x0 && x < x0 + cellWidth && y >= y0 && y < y0 + 16;
                    // Squeezed: column c is the AND of source columns 2c and 2c + 1.
                    const Pixel want = !inCell           ? before.pixel(x, y)
                                       : cellWidth == 16 ? label(cell.cls, cell.index, x - x0, y - y0)
                                                         : label(cell.cls, cell.index, 2 * (x - x0), y - y0) &
                                                               label(cell.cls, cell.index, 2 * (x - x0) + 1, y - y0);
                    ASSERT_EQ(pic.pixel(x, y), want)
                        << "byte 0x" << std::hex << b << std::dec << " width " << cellWidth << " at " << x << "," << y;
                }
        }
}

TEST(GlyphDrawing, FullWidthIsAPixelCopyOfTheAtlasCell)
{
    const GlyphAtlases& atlases = GlyphAtlases::builtIn();
    const std::uint8_t bytes[] = {'A', 'a', 'Z', 'z', 'I', '1', 'O', '0', '9', '&', '=', 0xD2, 0xC4, 0xBB, 0xB5, 0xBC};
    for (std::uint8_t s : bytes) {
        const GlyphCell cell = classifyByte(s);
        Bitmap pic = patterned(64, 48);
        // Column 1, row 2 covers x 16 to 31 and y 32 to 47, wholly inside the 64 × 48 picture.
        const Bitmap want = expectedAfter(pic, atlases.atlasOf(cell.cls), cell.index, 16, 1, 2);
        EXPECT_TRUE(drawGlyph(pic, 16, 1, 2, s));
        EXPECT_EQ(pic, want) << "byte 0x" << std::hex << int{s};
    }
}

TEST(GlyphDrawing, SqueezeKeepsEveryStroke)
{
    // Ink of either source column makes the squeezed column ink.
    for (const NamedCell& c : allCells()) {
        // The squeezed cell sits in the low 8 bits, hence ink(half, x + 8, y) for its column x.
        const Rows full = glyphOf(c.cls, c.index, 16), half = glyphOf(c.cls, c.index, 8);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(ink(half, x + 8, y), ink(full, 2 * x, y) || ink(full, 2 * x + 1, y))
                    << c.name << " squeezed column " << x << " row " << y;
    }

    struct Row {
        GlyphClass cls;
        int index, y;
        std::uint16_t squeezed;  // 8 pixels, MSB leftmost
    };
    // A's row 3, 0x0660, has ink in columns 5, 6, 9 and 10; the pairs (4,5), (6,7), (8,9) and
    // (10,11) become columns 2 to 5, which is 0x3C.
    const Row rows[] = {
        {GlyphClass::Letter, 0, 1, 0x18},  // A: 03C0
        {GlyphClass::Letter, 0, 3, 0x3C},  // A: 0660
        {GlyphClass::Letter, 8, 1, 0x18},  // I: the bar in columns 3 and 4
        {GlyphClass::Letter, 8, 13, 0x18}, {GlyphClass::Letter, 8, 14, 0x00}, {GlyphClass::Digit, 1, 7, 0x18},
    };
    for (const Row& r : rows)
        EXPECT_EQ(glyphOf(r.cls, r.index, 8)[static_cast<std::size_t>(r.y)], r.squeezed)
            << "cell " << r.index << " row " << r.y;

    // Drawn at width 8, cell col starts at x = 8 · col.
    Bitmap pic = patterned(40, 32);
    // Lower-case 'a' draws Letter cell 0; at width 8, column 3, row 1 it fills x 24 to 31 and y 16
    // to 31.
    const Bitmap want = expectedAfter(pic, GlyphAtlases::builtIn().cellsOf(GlyphClass::Letter, 8), 0, 8, 3, 1);
    EXPECT_TRUE(drawGlyph(pic, 8, 3, 1, 'a'));
    EXPECT_EQ(pic, want);
}

TEST(GlyphDrawing, ClipsToThePictureAndStillSucceeds)
{
    struct Case {
        const char* what;
        int w, h, cellWidth, col, row;
    };
    // In the first case the cell starts at x = 32 of a 37-pixel picture, so only 5 of its columns
    // land; with col -1 or INT_MAX nothing lands, yet drawGlyph must still return true.
    const Case cases[] = {
        {"past the right edge", 37, 40, 16, 2, 0},
        {"past the bottom edge", 40, 23, 16, 0, 1},
        {"past the corner", 37, 23, 16, 2, 1},
        {"squeezed, past the right edge", 21, 40, 8, 2, 1},
        {"squeezed, past the corner", 21, 20, 8, 2, 1},
        {"wholly right of the picture", 40, 40, 16, 3, 0},
        {"wholly below the picture", 40, 40, 8, 0, 3},
        {"far right, no overflow", 40, 40, 16, INT_MAX, 0},
        {"far below, no overflow", 40, 40, 8, 0, INT_MAX},
        {"left of the picture", 40, 40, 16, -1, 0},
        {"one-pixel picture", 1, 1, 16, 0, 0},
    };
    const GlyphAtlases& atlases = GlyphAtlases::builtIn();
    for (const Case& c : cases) {
        Bitmap pic = patterned(c.w, c.h);
        const Bitmap want =
            expectedAfter(pic, atlases.cellsOf(GlyphClass::Letter, c.cellWidth), 0, c.cellWidth, c.col, c.row);
        EXPECT_TRUE(drawGlyph(pic, c.cellWidth, c.col, c.row, 'A')) << c.what;
        EXPECT_EQ(pic, want) << c.what;
    }

    // A picture with no pixels takes the glyph without error and stays empty.
    Bitmap empty;
    EXPECT_TRUE(drawGlyph(empty, 16, 0, 0, 'A'));
    EXPECT_TRUE(empty.empty());
}

TEST(GlyphDrawing, OtherCellWidthsStayInsideTheirCell)
{
    // Widths other than 16 and 8 are only checked for staying inside their cell, x cellWidth to 2
    // × cellWidth - 1 and y 16 to 31, and for drawing some black pixel there.
    for (int cellWidth : {4, 24}) {
        const Bitmap before = patterned(80, 40);
        Bitmap pic = before;
        EXPECT_TRUE(drawGlyph(pic, cellWidth, 1, 1, 'A'));
        bool drewInk = false;
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) {
                const bool inCell = x >= cellWidth && x < 2 * cellWidth && y >= 16 && y < 32;
                if (!inCell)
                    ASSERT_EQ(pic.pixel(x, y), before.pixel(x, y)) << "width " << cellWidth << " at " << x << "," << y;
                else
                    drewInk = drewInk || pic.pixel(x, y) == kBlackPixel;
            }
        EXPECT_TRUE(drewInk) << "width " << cellWidth;
    }
}

TEST(GlyphAtlases, RefusePicturesOfTheWrongSize)
{
    auto sized = [](int w, int h) {
        Bitmap b;
        b.setSize(w, h);
        return b;
    };
    // Widths 416, 160 and 112 at height 16 hold 26, 10 and 7 cells; a wrong width, a wrong height
    // or an empty picture must throw std::invalid_argument.
    EXPECT_NO_THROW(GlyphAtlases(sized(416, 16), sized(160, 16), sized(112, 16)));
    EXPECT_THROW(GlyphAtlases(sized(400, 16), sized(160, 16), sized(112, 16)), std::invalid_argument);
    EXPECT_THROW(GlyphAtlases(sized(416, 16), sized(160, 15), sized(112, 16)), std::invalid_argument);
    EXPECT_THROW(GlyphAtlases(sized(416, 16), sized(160, 16), Bitmap{}), std::invalid_argument);
}

}  // namespace
}  // namespace mira
