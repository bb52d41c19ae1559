// SPDX-License-Identifier: MIT
// The PNG writer: palette at the smallest depth, RGB beyond 256 colours,
// transparency, enlargement on the fly, sizes up to the pixel cap, errors;
// a picture written a band at a time as the whole picture is.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output_file.h"
#include "writers/picture_writer.h"
#include "writers/png_writer.h"
#include "png_decode.h"
#include "raster/ink_mask.h"
#include "render/picture_text.h"
#include "support/images.h"

namespace mira {
namespace {

// Colour i of a picture; the byte above the colour bits is not part of it.
Pixel colourNumber(int i)
{
    // Each step adds 1, 2 and 3 to the three colour bytes, so colour 0 is 0x102030 and colour 1 is
    // 0x112233, before masking with kWhitePixel.
    return (0x102030u + static_cast<Pixel>(i) * 0x010203u) & kWhitePixel;
}  // odd step: all differ

// w × h pixels cycling through `colours` colours, some with stray high bits.
Bitmap pictureOf(int colours, int w = 23, int h = 17)
{
    return mira::test::imageOf(w, h, [&](int x, int y) {
        // Pixels in reading order cycle through the colours, so every colour up to w × h appears.
        // With 3 colours and w = 23, pixel (0, 1) is colour 23 % 3 = 2.
        const int i = (x + y * w) % colours;
        // Every third colour number gets 0xAB in its top byte. A given colour always carries the
        // same top byte, and the expectations mask it off, so the writer's output must not depend
        // on that byte.
        return colourNumber(i) | (i % 3 == 0 ? 0xAB000000u : 0u);
    });
}

// decodePng clears the pixels when libpng fails, so this EXPECT is where libpng's message shows up
// in the test output.
test::Rgba decoded(const std::vector<std::uint8_t>& png)
{
    test::Rgba out = test::decodePng(png);
    EXPECT_EQ(out.error, "");
    return out;
}

// colours is how many colours the picture holds; bitDepth and colourType are what the PNG header
// must say, as read back by decodePng.
struct DepthCase {
    int colours;
    int bitDepth;
    int colourType;
};

// Lets gtest name a failing case by its colour count instead of printing its bytes.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.colours << " colours"; }

class PngColours : public testing::TestWithParam<DepthCase> {};

// The file must have the smallest palette depth whose 2^depth entries hold every colour. Output
// pixel (x, y) must be source pixel (x / scale, y / scale) made opaque.
TEST_P(PngColours, SmallestDepthThatHoldsThemAndExactPixels)
{
    const DepthCase c = GetParam();
    const Bitmap pic = pictureOf(c.colours);
    // Scale 3 checks that enlarging changes neither the depth nor the colour type. For example, at
    // scale 3 output column 7 reads source column 2.
    for (int scale : {1, 3}) {
        const test::Rgba png = decoded(encodePng(pic, scale));
        EXPECT_EQ(png.bitDepth, c.bitDepth) << c.colours << " colours";
        EXPECT_EQ(png.colourType, c.colourType) << c.colours << " colours";
        ASSERT_EQ(png.width, pic.width() * scale);
        ASSERT_EQ(png.height, pic.height() * scale);
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x)
                ASSERT_EQ(png.at(x, y), 0xFF000000u | (pic.pixel(x / scale, y / scale) & kWhitePixel))
                    << "(" << x << ", " << y << ") at scale " << scale;
    }
}

// Both sides of each depth boundary are covered: 2 and 3 colours, 4 and 5, 16 and 17, 256 and 257.
// 257 no longer fits a palette and must give RGB.
INSTANTIATE_TEST_SUITE_P(
    Png, PngColours,
    testing::Values(DepthCase{1, 1, PNG_COLOR_TYPE_PALETTE}, DepthCase{2, 1, PNG_COLOR_TYPE_PALETTE},
                    DepthCase{3, 2, PNG_COLOR_TYPE_PALETTE}, DepthCase{4, 2, PNG_COLOR_TYPE_PALETTE},
                    DepthCase{5, 4, PNG_COLOR_TYPE_PALETTE}, DepthCase{16, 4, PNG_COLOR_TYPE_PALETTE},
                    DepthCase{17, 8, PNG_COLOR_TYPE_PALETTE}, DepthCase{256, 8, PNG_COLOR_TYPE_PALETTE},
                    DepthCase{257, 8, PNG_COLOR_TYPE_RGB}),
    [](const testing::TestParamInfo<DepthCase>& p) { return std::to_string(p.param.colours) + "colours"; });

// paper and ink say which side of the mask is written transparent; colourType is the PNG type the
// file must then have.
struct ClearCase {
    const char* name;
    bool paper, ink;
    int colours;
    int colourType;
};

// Lets gtest name a failing case by its name field.
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class PngTransparency : public testing::TestWithParam<ClearCase> {};

// Transparent pixels have alpha 0; every other pixel is opaque with its exact colour.
TEST_P(PngTransparency, OnlyTheChosenSideIsTransparent)
{
    const ClearCase c = GetParam();
    // 60 × 40 pixels with 2, 7 or 1000 colours, so every colour number appears at least once.
    const Bitmap pic = pictureOf(c.colours, 60, 40);
    // About two pixels in five are black (ink). (0, 0) gives 0 < 2, so it is ink; (1, 0) gives 7 %
    // 5 = 2, so it is paper.
    const Bitmap layout = mira::test::imageOf(
        pic.width(), pic.height(), [](int x, int y) { return (x * 7 + y * 3) % 5 < 2 ? kBlackPixel : kWhitePixel; });
    const InkMask mask = InkMask::ofLayout(layout);
    for (int scale : {1, 2}) {
        // The third argument is the mask, then whether paper is transparent, then whether ink is.
        const test::Rgba png = decoded(encodePng(pic, scale, {&mask, c.paper, c.ink}));
        EXPECT_EQ(png.colourType, c.colourType);
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                const bool ink = mask.ink(x / scale, y / scale);
                const std::uint32_t p = png.at(x, y);
                // Only the alpha of a transparent pixel is checked, since its colour bytes carry
                // nothing.
                if (ink ? c.ink : c.paper)
                    ASSERT_EQ(p >> 24, 0u) << "(" << x << ", " << y << ")";
                else
                    ASSERT_EQ(p, 0xFF000000u | (pic.pixel(x / scale, y / scale) & kWhitePixel))
                        << "(" << x << ", " << y << ")";
            }
    }
}

// Few colours keep a palette even with transparency, because decodePng expands the palette's
// transparency to alpha. 1000 colours cannot fit a palette, so transparency needs RGBA.
INSTANTIATE_TEST_SUITE_P(Png, PngTransparency,
                         testing::Values(ClearCase{"PaperPalette", true, false, 2, PNG_COLOR_TYPE_PALETTE},
                                         ClearCase{"InkPalette", false, true, 7, PNG_COLOR_TYPE_PALETTE},
                                         ClearCase{"BothPalette", true, true, 2, PNG_COLOR_TYPE_PALETTE},
                                         ClearCase{"PaperRgba", true, false, 1000, PNG_COLOR_TYPE_RGBA},
                                         ClearCase{"InkRgba", false, true, 1000, PNG_COLOR_TYPE_RGBA}),
                         [](const testing::TestParamInfo<ClearCase>& p) { return std::string(p.param.name); });

// A mask with neither side chosen must give the very same bytes as no mask at all, not just the
// same pixels.
TEST(Png, WithAMaskButNothingChosenAllIsOpaque)
{
    const Bitmap pic = pictureOf(2);
    const InkMask mask = InkMask::ofLayout(pic);
    EXPECT_EQ(encodePng(pic, 1, {&mask, false, false}), encodePng(pic));
}

// decodePng raises libpng's user size limits, so this reads back a width that libpng's default
// limit would refuse.
TEST(Png, WidthsPastLibpngsDefaultLimitUpToThePixelCap)
{
    Bitmap wide;
    wide.setSize(1000001, 1);
    // Black everywhere but the last pixel, so reading back the last two columns shows that the
    // row's end is written.
    test::fillRect(wide, 0, 0, 1000001, 1, clBlack);
    wide.setPixel(1000000, 0, kWhitePixel);
    const test::Rgba png = decoded(encodePng(wide));
    ASSERT_EQ(png.width, 1000001);
    EXPECT_EQ(png.at(999999, 0), 0xFF000000u);
    EXPECT_EQ(png.at(1000000, 0), 0xFFFFFFFFu);
}

// Rows wider than the piece the writer makes at a time, at each depth and
// kind, enlarged so that an enlarged pixel straddles the pieces' seams.
TEST(Png, WideRowsAreExactAcrossThePiecesTheyAreMadeIn)
{
    struct Case {
        int colours;
        bool clear;
    };
    // The cases cover palettes of 1, 2, 4 and 8 bits (2, 3, 5 and 17 colours), RGB (257), a
    // palette with transparent paper (2) and RGBA (300).
    for (const Case c : {Case{2, false}, Case{3, false}, Case{5, false}, Case{17, false}, Case{257, false},
                         Case{2, true}, Case{300, true}})
        for (const int scale : {1, 3}) {
            // The output width stays about 140001 at either scale: at scale 3, w = 46667 and 46667
            // × 3 = 140001.
            const int w = 140001 / scale;
            const Bitmap pic = pictureOf(c.colours, w, 2);
            const Bitmap layout = mira::test::imageOf(
                w, 2, [](int x, int y) { return (x / 7 + y) % 3 == 0 ? kBlackPixel : kWhitePixel; });
            const InkMask mask = InkMask::ofLayout(layout);
            // Only paper can be made transparent here; ink stays opaque.
            const test::Rgba png = decoded(encodePng(pic, scale, {&mask, c.clear, false}));
            ASSERT_EQ(png.width, w * scale);
            ASSERT_EQ(png.height, 2 * scale);
            for (int y = 0; y < png.height; ++y)
                for (int x = 0; x < png.width; ++x) {
                    // 0 stands for a transparent pixel; any other pixel must be the source colour
                    // made opaque.
                    const std::uint32_t want = c.clear && !mask.ink(x / scale, y / scale)
                                                   ? 0u
                                                   : 0xFF000000u | (pic.pixel(x / scale, y / scale) & kWhitePixel);
                    // A transparent pixel matches on alpha alone, as in the other transparency
                    // tests.
                    if ((png.at(x, y) >> 24 == 0 && want == 0) || png.at(x, y) == want)
                        continue;
                    // FAIL is fatal and leaves the whole test, so one bad pixel reports once and
                    // not once per pixel of a 140001-pixel row.
                    FAIL() << c.colours << " colours at scale " << scale << ": (" << x << ", " << y << ") is "
                           << std::hex << png.at(x, y) << ", not " << want;
                }
        }
}

// Image data of many pieces (compressed apart, each primed with the end of
// the one before, rows filtered where they are compressed): the pixels come
// back whole in each way the rows are coded, as they are (noise), filtered
// row by row (a smooth gradient) and every row Up (one bit, each row the row
// above with a few pixels changed), across pieces that end inside a row and
// on a row's end.
TEST(Png, ImageDataOfManyPiecesHoldsEveryPixel)
{
    // A linear congruential generator with a fixed seed; next returns the state without its low 8
    // bits, so every run makes the same pictures.
    std::uint32_t seed = 7;
    const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    // The colour pictures are 701 × 419 and the one-bit picture is 8003 × 701.
    const int w = 701, h = 419, bitsW = 8003, bitsH = 701;
    const auto gradient = [&](int x, int y) {
        // Red follows x, green follows y and blue follows x + y, each scaled to 0..255. (700, 0)
        // gives red 255, green 0 and blue 700 × 255 / 1120 = 159.
        return static_cast<Pixel>((x * 255 / (w - 1)) << 16 | (y * 255 / (h - 1)) << 8 | ((x + y) * 255 / (w + h)));
    };
    // The first row is random bits. Each later row copies the row above and flips a bit wherever
    // next() % 40 is 0, about one pixel in 40.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(bitsW) * bitsH);
    for (int y = 0; y < bitsH; ++y)
        for (int x = 0; x < bitsW; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * bitsW + static_cast<std::size_t>(x);
            bits[i] = static_cast<std::uint8_t>((y > 0 ? bits[i - static_cast<std::size_t>(bitsW)] : next() & 1) ^
                                                (next() % 40 == 0));
        }
    struct Case {
        const char* name;
        Bitmap picture;
    };
    // The noise lambda draws next() once per pixel, so noise takes whatever state the bits loop
    // left.
    const Case cases[] = {
        {"noise", mira::test::imageOf(w, h, [&](int, int) { return next(); })},
        {"gradient", mira::test::imageOf(w, h, gradient)},
        {"one bit",
         mira::test::imageOf(bitsW, bitsH,
                             [&](int x, int y) {
                                 return bits[static_cast<std::size_t>(y) * bitsW + static_cast<std::size_t>(x)]
                                            ? kBlackPixel
                                            : kWhitePixel;
                             })},
    };
    // Each picture must come back pixel for pixel, with alpha forced to opaque.
    for (const Case& c : cases) {
        const test::Rgba png = decoded(encodePng(c.picture));
        ASSERT_EQ(png.width, c.picture.width()) << c.name;
        ASSERT_EQ(png.height, c.picture.height()) << c.name;
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x)
                if (png.at(x, y) != (0xFF000000u | (c.picture.pixel(x, y) & kWhitePixel)))
                    FAIL() << c.name << ": (" << x << ", " << y << ") is " << std::hex << png.at(x, y);
    }
}

TEST(Png, APictureWithoutPixelsWritesNothing)
{
    // A zero width, a zero height, or both, at scale 2: no bytes at all, not even a header.
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}}) {
        Bitmap none;
        none.setSize(w, h);
        EXPECT_TRUE(encodePng(none, 2).empty()) << w << " × " << h;
    }
}

// Takes `room` bytes, then fails as a full disk does.
class FullSink : public ByteSink {
public:
    // room is how many bytes the sink still accepts; message is what it throws.
    FullSink(std::size_t room, std::string message) : room_(room), message_(std::move(message)) {}
    void write(std::span<const std::uint8_t> bytes) override
    {
        // A write that does not fit whole throws, even when part of it would fit. Only accepted
        // writes use up room.
        if (bytes.size() > room_)
            throw Error(message_);
        room_ -= bytes.size();
    }

private:
    std::size_t room_;
    std::string message_;
};

TEST(Png, AFailedWriteIsTheSinksOwnError)
{
    // A linear congruential generator with a fixed seed, so the file size is the same each run.
    std::uint32_t seed = 12345;  // noise: large enough a file to need several writes
    const Bitmap pic =
        mira::test::imageOf(300, 300, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 8; });
    const std::size_t size = encodePng(pic).size();
    // The PNG must pass 1 << 17 = 131072 bytes, so the rooms size / 2 and size - 1 fall after
    // earlier writes have been accepted.
    ASSERT_GT(size, std::size_t{1} << 17);
    // The sink fails on the first write, early, halfway, and one byte short of the whole file.
    for (std::size_t room : {std::size_t{0}, std::size_t{100}, size / 2, size - 1})
        for (const std::string& message :
             {std::string(msg::kStreamWriteError), std::string("ファイル x を作成できません")}) {
            FullSink sink(room, message);
            try {
                // No scale argument: the default is used.
                writePng(pic, sink);
                FAIL() << "no error after " << room << " bytes";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), message) << "after " << room << " bytes";
            }
        }
}

// A picture of every kind the writers take, built a band at a time and
// written as it comes, against the whole picture built and written at once.
struct BandCase {
    // name is the case's name; width and height are the picture in pixels; cell is the cell width;
    // scale is the enlargement.
    const char* name;
    int width, height, cell, scale;
    // charNone and backNone make ink or paper transparent.
    bool charNone, backNone;
    int charTile, backTile;  // 0: a colour; else a tile of that many colours
    bool plain = false;      // black on white rather than two colours
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

// Gives the same 32 × 24 tile on every run, seeded by the colour count.
Bitmap tileOf(int colours)
{
    // An empty bitmap, used only with fills whose tiled flag is false.
    if (colours == 0)
        return {};  // a fill without a tile
    std::uint32_t seed = static_cast<std::uint32_t>(colours);
    return mira::test::imageOf(32, 24, [&](int, int) {
        seed = seed * 1664525u + 1013904223u;
        // One colour is a plain 0x336699 tile. Otherwise each pixel draws a colour number below
        // colours, so a tile of 16 stays within a palette and a tile of 1000 needs true colour.
        return colours == 1 ? Pixel{0x336699}
                            : colourNumber(static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(colours)));
    });
}

class PngBandsTest : public testing::TestWithParam<BandCase> {};

// writePicture builds and writes the picture a band at a time. The same input is then built whole
// and written with writePng, and both must give identical bytes.
TEST_P(PngBandsTest, GiveTheFileOfTheWholePicture)
{
    const BandCase& c = GetParam();
    // There is an empty row, bytes above 0x7F, and a 40-character row longer than the narrow
    // pictures can show.
    const std::vector<std::string> lines = {
        "ABC abc 0123 &=", "  \x93\xFA\x96\x7B\x8C\xEA  x ", "", "ZZ\xB1\xB2 q", "Hello World", std::string(40, 'M')};
    const Bitmap charTile = tileOf(c.charTile), backTile = tileOf(c.backTile);
    BuildInput in;
    in.lines = lines;
    in.width = c.width;
    in.height = c.height;
    in.cellWidth = c.cell;
    // A Fill is a colour, whether the tile is used, and the tile.
    in.charFill = {c.plain ? clBlack : Color{0x0000C0}, c.charTile != 0, &charTile};
    in.backFill = {c.plain ? clWhite : Color{0xE0F0FF}, c.backTile != 0, &backTile};
    RenderContext context;
    PictureOptions o;
    o.format = PictureFormat::Png;
    o.scale = c.scale;
    o.charNone = c.charNone;
    o.backNone = c.backNone;
    // The software name must match the one given to pngTextChunks below, or the text chunks
    // differ.
    o.software = "test";
    MemorySink banded;
    writePicture(in, context, o, banded);

    Bitmap whole;
    MemorySink once;
    // The same text chunks that writePicture adds: the rows the picture shows.
    const auto chunks = pngTextChunks(pictureText(shownLines(in)), true, "test");
    // With a transparent side, the mask must be taken from the black-on-white layout before
    // composeFills paints the fills over it. Afterwards ink can no longer be told from paper.
    if (c.charNone || c.backNone) {
        layOut(whole, in, context);
        const InkMask ink = InkMask::ofLayout(whole);
        composeFills(whole, in.charFill, in.backFill);
        // The options are paper then ink, so backNone comes before charNone.
        writePng(whole, once, c.scale, {&ink, c.backNone, c.charNone}, chunks);
    } else {
        // Without a transparent side, build lays out and fills in one call, and no mask is passed.
        build(whole, in, context);
        writePng(whole, once, c.scale, {}, chunks);
    }
    EXPECT_EQ(banded.bytes(), once.bytes());
}

// Sizes that are not multiples of the cell (203 × 37) cut the last row and column of cells. 70000
// pixels makes rows wider than the writer handles at once.
const BandCase kBandCases[] = {
    {"BlackOnWhite", 200, 100, 16, 1, false, false, 0, 0, true},
    {"BlackOnWhiteEightPixelCellsEnlarged", 150, 90, 8, 3, false, false, 0, 0, true},
    {"TwoColoursRowAndCellCut", 203, 37, 16, 1, false, false, 0, 0},
    {"TransparentPaper", 200, 100, 16, 2, false, true, 0, 0},
    {"TransparentInk", 200, 100, 16, 1, true, false, 0, 0},
    {"SixteenColourTile", 300, 120, 16, 1, false, false, 0, 16},
    {"SixteenColourInkTileTransparentPaper", 300, 120, 8, 1, false, true, 16, 0},
    {"TrueColourTile", 640, 200, 16, 1, false, false, 0, 1000},
    {"TrueColourTileTransparentInk", 300, 70, 16, 2, true, false, 0, 1000},
    {"OnePixelTile", 200, 50, 16, 1, false, false, 0, 1},
    {"WiderThanASegment", 70000, 20, 16, 1, false, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Png, PngBandsTest, testing::ValuesIn(kBandCases),
                         [](const testing::TestParamInfo<BandCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mira
