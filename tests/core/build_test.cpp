// SPDX-License-Identifier: MIT
// The build: sizes, lines, fallback text, the three fill paths against the
// raster operations they replace, and the build by bands.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <random>
#include <set>

#include "base/output_file.h"
#include "raster/blit.h"
#include "writers/bmp_writer.h"
#include "base/error.h"
#include "render/build.h"
#include "render/fallback_text.h"
#include "render/glyphs.h"
#include "support/images.h"

namespace mira {
namespace {

// The caller's `lines` fill `BuildInput::lines`, so the vector behind that span must stay alive
// for every build that uses the result. Only the lines, the size and the cell width are set here;
// the fills and the other fields keep the defaults `BuildInput` gives them.
BuildInput input(std::span<const std::string> lines, int w, int h, int cell = 16)
{
    BuildInput in;
    in.lines = lines;
    in.width = w;
    in.height = h;
    in.cellWidth = cell;
    return in;
}

// True when the cell at (x, y) of the picture equals glyph i of the atlas,
// squeezed to the given width.
bool cellShowsGlyph(const Bitmap& pic, int x, int y, GlyphClass cls, int i, int width)
{
    // The atlas for a class and width is one strip of glyphs 16 rows high, glyph i starting at
    // column i × width. For example, Letter 25 at width 8 takes columns 200 to 207. The first
    // pixel that differs ends the check.
    const Bitmap& cells = GlyphAtlases::builtIn().cellsOf(cls, width);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < width; ++c)
            if (pic.pixel(x + c, y + r) != cells.pixel(i * width + c, r))
                return false;
    return true;
}

// The region is half-open, x0 ≤ x < x1 and y0 ≤ y < y1, so an empty region counts as white.
bool regionIsWhite(const Bitmap& pic, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (pic.pixel(x, y) != kWhitePixel)
                return false;
    return true;
}

// Each pixel is black with chance 1/4, white with 1/4, or any colour with 1/2. This gives the
// composition both the pure layout values and arbitrary bit patterns to work on.
Bitmap randomImage(std::mt19937& rng, int w, int h)
{
    std::uniform_int_distribution<Pixel> any(0, 0xFFFFFF);
    std::uniform_int_distribution<int> kind(0, 3);
    return test::imageOf(w, h, [&](int, int) {
        const int k = kind(rng);
        return k == 0 ? kBlackPixel : k == 1 ? kWhitePixel : any(rng);
    });
}

TEST(Build, LaysOutOneCellPerByteAtBothCellWidths)
{
    RenderContext context;
    // ア is 83 41: a text cell and the glyph of A; そ is 82 BB: text and the THE symbol.
    const std::vector<std::string> lines({"aZ", "\x83\x41 9\x82\xBB"});
    // Each byte takes one cell, even inside a double-byte character. On the second line, 0x83 is a
    // text cell and 0x41 shows the A glyph in column 1. Then come a space in column 2, '9' in
    // column 3 and 0x82 in column 4. Finally 0xBB shows symbol 4 in column 5.
    for (int cell : {16, 8}) {
        Bitmap pic;
        build(pic, input(lines, 200, 40, cell), context);
        ASSERT_EQ(pic.width(), 200);
        ASSERT_EQ(pic.height(), 40);
        EXPECT_TRUE(cellShowsGlyph(pic, 0, 0, GlyphClass::Letter, 0, cell));
        // Letters are matched without case: Z is glyph 25, and 'a' and 'A' are both glyph 0.
        EXPECT_TRUE(cellShowsGlyph(pic, cell, 0, GlyphClass::Letter, 25, cell));
        EXPECT_TRUE(cellShowsGlyph(pic, cell, 16, GlyphClass::Letter, 0, cell));
        EXPECT_TRUE(cellShowsGlyph(pic, 3 * cell, 16, GlyphClass::Digit, 9, cell));
        EXPECT_TRUE(cellShowsGlyph(pic, 5 * cell, 16, GlyphClass::Symbol, 4, cell));
        EXPECT_TRUE(regionIsWhite(pic, 2 * cell, 16, 3 * cell, 32)) << "a space is a white text cell";
        EXPECT_TRUE(regionIsWhite(pic, 0, 32, 200, 40)) << "no third line";
        EXPECT_TRUE(regionIsWhite(pic, 2 * cell, 0, 200, 16)) << "nothing past the first line";
    }
}

TEST(Build, SizesToTheDrawingAreaAndStartsWhite)
{
    RenderContext context;
    const std::vector<std::string> many({std::string(100, 'W'), std::string(100, 'W'), std::string(100, 'W')});
    const std::vector<std::string> none;
    Bitmap pic;
    build(pic, input(many, 600, 300), context);
    BuildInput smaller = input(none, 300, 200);
    // The width becomes 200, so the picture shrinks from 600 × 300 to 200 × 200 and must not keep
    // anything drawn by the earlier build.
    smaller.width -= 100;
    build(pic, smaller, context);
    EXPECT_EQ(pic.width(), 200);
    EXPECT_EQ(pic.height(), 200);
    EXPECT_TRUE(regionIsWhite(pic, 0, 0, 200, 200)) << "nothing of the previous picture remains";

    // No pixels: nothing is drawn or allocated, however large the other side.
    std::mt19937 rng(3);
    const Bitmap tile = randomImage(rng, 3, 3);
    // The third value is taken from the width. {10, 50, 10} gives width 0, and {5, 5, 20} gives
    // width -15, which also counts as no pixels. The two cases with an extreme size check that the
    // other side's size alone leads to no allocation or overflow, with or without a valid tile.
    for (const auto& [w, h, memo] :
         {std::tuple{0, 100, 0}, {100, 0, 0}, {10, 50, 10}, {5, 5, 20}, {0, 2147483647, 0}, {2000000000, 0, 0}}) {
        for (const bool tiled : {false, true}) {
            BuildInput in = input(many, w, h);
            in.width -= memo;
            in.backFill = Fill{clWhite, tiled, &tile};
            Bitmap fresh;
            EXPECT_NO_THROW(build(fresh, in, context)) << w << "x" << h;
            EXPECT_TRUE(fresh.empty());
        }
    }
}

TEST(Build, DrawsAtMost401LinesAndReadsNoMore)
{
    RenderContext context;
    const std::vector<std::string> lines(450, "I");
    Bitmap pic;
    // 450 lines of 16 rows each need a picture 7200 rows tall, so any line past the cap would have
    // room to appear.
    build(pic, input(lines, 16, 16 * 450), context);
    // The lines past the 401st change nothing: the picture is that of the first 401.
    Bitmap first;
    build(first, input(std::span(lines).first(401), 16, 16 * 450), context);
    EXPECT_EQ(pic, first);
    // The 401st line starts at row 6400 and still shows I (letter 8). Every row from 6416 down is
    // white.
    EXPECT_TRUE(cellShowsGlyph(pic, 0, 16 * 400, GlyphClass::Letter, 8, 16));
    EXPECT_TRUE(regionIsWhite(pic, 0, 16 * 401, 16, 16 * 450));

    // At height 40 only three lines fit: two whole lines and eight rows of the third. So giving
    // just the first three lines must yield the same picture.
    build(pic, input(lines, 16, 40), context);
    build(first, input(std::span(lines).first(3), 16, 40), context);
    EXPECT_EQ(pic, first) << "rows below the picture are not read";
}

TEST(Build, LongLinesAreCutAt4096Bytes)
{
    RenderContext context;
    const std::vector<std::string> lines({std::string(5000, 'A')});
    Bitmap pic;
    // The picture is 4100 cells of 8 pixels wide, so the cells past 4096 would show ink if the
    // line were not cut.
    build(pic, input(lines, 8 * 4100, 16, 8), context);
    EXPECT_TRUE(cellShowsGlyph(pic, 8 * 4095, 0, GlyphClass::Letter, 0, 8));
    EXPECT_TRUE(regionIsWhite(pic, 8 * 4096, 0, 8 * 4100, 16));
}

TEST(FallbackText, DrawsOpaqueBoxesAtTheCellOrigin)
{
    FallbackFont& font = FallbackFont::windowFont();
    EXPECT_EQ(font.familyName(), "IPAMincho") << font.facePath();
    // The bytes are two with a character ('!' and half-width 0xB1), then a lone lead byte, a tab,
    // and the two bytes 0x80 and 0xFF.
    for (const std::uint8_t b : {std::uint8_t{'!'}, std::uint8_t{0xB1}, std::uint8_t{0x82}, std::uint8_t{0x09},
                                 std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        Bitmap canvas;
        canvas.setSize(40, 20);
        // The canvas starts black so that the opaque white box stands out and any pixel touched
        // outside it shows.
        test::fillRect(canvas, 0, 0, 40, 20, clBlack);
        font.textOut(canvas, 3, 2, b);
        const int w = font.advance(b);
        EXPECT_EQ(w, 8) << int(b);
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                // The box is the 8-pixel advance wide and 16 rows high, placed at the origin (3,
                // 2).
                const bool inBox = x >= 3 && x < 3 + w && y >= 2 && y < 18;
                if (!inBox)
                    EXPECT_EQ(canvas.pixel(x, y), kBlackPixel) << int(b) << " outside the box at " << x << "," << y;
                else if (canvas.pixel(x, y) == kBlackPixel)
                    ++ink;
                else
                    EXPECT_EQ(canvas.pixel(x, y), kWhitePixel) << "1-bit text has no grey";
            }
        // Only the two bytes with a character of their own put ink in the box. Every other byte
        // leaves an empty white box.
        const bool hasCharacter = b == '!' || b == 0xB1;
        EXPECT_EQ(ink > 0, hasCharacter) << int(b);
    }
}

// Every printable single-byte character keeps all of its ink inside the
// 16-pixel box: FreeType's own 1-bit rendering of the character holds exactly
// as many ink pixels as the box does ("_" sits on the box's last row).
TEST(FallbackText, EveryCharacterKeepsAllItsInkInsideTheBox)
{
    FallbackFont& font = FallbackFont::windowFont();
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, font.facePath().c_str(), 0, &face), 0) << font.facePath();
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 16), 0);
    std::vector<std::uint8_t> bytes;
    for (unsigned b = 0x21; b <= 0x7E; ++b)
        bytes.push_back(static_cast<std::uint8_t>(b));
    for (unsigned b = 0xA1; b <= 0xDF; ++b)
        bytes.push_back(static_cast<std::uint8_t>(b));
    for (const std::uint8_t b : bytes) {
        // Bytes 0xA1 to 0xDF map in order onto the half-width forms from U+FF61. For example, 0xB1
        // becomes U+FF71.
        const char32_t ch = b < 0x80 ? char32_t{b} : char32_t{0xFF61u + (b - 0xA1u)};
        ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        int expected = 0;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c)
                expected += (bm.buffer[r * static_cast<unsigned>(bm.pitch) + c / 8] >> (7 - c % 8)) & 1;

        Bitmap canvas;
        canvas.setSize(16, 16);
        font.textOut(canvas, 0, 0, b);
        int ink = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ink += canvas.pixel(x, y) == kBlackPixel;
        // Equal counts mean that none of FreeType's ink was cut off by the 16 × 16 canvas.
        EXPECT_EQ(ink, expected) << "byte 0x" << std::hex << int(b);
        EXPECT_GT(ink, 0) << "byte 0x" << std::hex << int(b);
    }
    // The face is released before the library that owns it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// A size over the pixel cap fails after the whitening: whatever size the image
// reached, none of the previous picture is left in it.
TEST(Build, ASizeOverTheCapLeavesTheImageWhite)
{
    RenderContext context;
    const std::vector<std::string> text({"ABC"});
    // The reached sizes show that the width is applied before the height, and that a step over the
    // cap is not applied. With 20000000 × 16 the width fails at once, so 48 × 16 stays. With 20000
    // × 20000 the width step to 20000 × 16 succeeds and the height step fails.
    for (const auto& [w, h, reachedW, reachedH] : {std::tuple{20000000, 16, 48, 16}, {20000, 20000, 20000, 16}}) {
        Bitmap pic;
        build(pic, input(text, 48, 16), context);
        // The first picture must show ink, or the white check after the failure would prove
        // nothing.
        ASSERT_FALSE(regionIsWhite(pic, 0, 0, 48, 16));
        try {
            build(pic, input(text, w, h), context);
            ADD_FAILURE() << "no failure for " << w << "x" << h;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), msg::kOutOfResources);
        }
        EXPECT_EQ(pic.width(), reachedW);
        EXPECT_EQ(pic.height(), reachedH);
        EXPECT_TRUE(regionIsWhite(pic, 0, 0, pic.width(), pic.height())) << w << "x" << h;
    }
}

// The composition as five whole-image raster operations, the reference that
// the direct per-pixel composition must match bit for bit.
Bitmap fillImage(const Fill& f, int w, int h)
{
    Bitmap img;
    img.setWidth(w);
    img.setHeight(h);
    if (f.useTile) {
        const int tw = f.tile->width(), th = f.tile->height();
        // Counting to w / tw inclusive also covers the partial tile at the edge. For example, w =
        // 10 and tw = 3 place tiles at 0, 3, 6 and 9.
        for (int gx = 0; gx <= w / tw; ++gx)
            for (int gy = 0; gy <= h / th; ++gy)
                bitBlt(img, gx * tw, gy * th, tw, th, f.tile, 0, 0, RasterOp::SRCCOPY);
    } else {
        test::fillRect(img, 0, 0, w, h, f.color);
    }
    return img;
}

Bitmap composeByRasterOps(const Bitmap& layout, const Fill& charFill, const Fill& backFill)
{
    const int w = layout.width(), h = layout.height();
    Bitmap m;
    m.setWidth(w);
    m.setHeight(h);
    Bitmap c = fillImage(charFill, w, h);
    Bitmap b = fillImage(backFill, w, h);
    Bitmap out = layout;
    // The steps build m, the inverted layout masked by the char fill, and b, the back fill masked
    // by the layout. Their XOR is then their union, because the two share no bits. So each bit
    // comes from the back fill where the layout bit is 1 and from the char fill where it is 0.
    bitBlt(m, 0, 0, w, h, &out, 0, 0, RasterOp::SRCINVERT);
    bitBlt(m, 0, 0, w, h, &c, 0, 0, RasterOp::SRCAND);
    bitBlt(b, 0, 0, w, h, &out, 0, 0, RasterOp::SRCAND);
    bitBlt(b, 0, 0, w, h, &m, 0, 0, RasterOp::SRCINVERT);
    bitBlt(out, 0, 0, w, h, &b, 0, 0, RasterOp::SRCCOPY);
    return out;
}

TEST(Compose, MatchesTheFiveRasterOperationsBitForBit)
{
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> size(1, 70);
    std::uniform_int_distribution<Color> colour(0, 0xFFFFFF);
    for (int round = 0; round < 60; ++round) {
        const int w = size(rng), h = size(rng);
        const Bitmap layout = randomImage(rng, w, h);
        // The char tiles are at most 18 pixels on a side. The back tiles can reach 71 pixels wide,
        // wider than the picture.
        const Bitmap charTile = randomImage(rng, size(rng) / 4 + 1, size(rng) / 4 + 1);
        const Bitmap backTile = randomImage(rng, size(rng) + 1, size(rng) / 8 + 1);
        // Choosing by round % 2 and round % 3 mixes tiles and colours on both sides. Round 0 uses
        // two tiles, round 1 none, round 2 a char tile only and round 3 a back tile only.
        const Fill charFill{colour(rng), round % 2 == 0, &charTile};
        const Fill backFill{colour(rng), round % 3 == 0, &backTile};
        Bitmap fast = layout;
        composeFills(fast, charFill, backFill);
        ASSERT_TRUE(fast == composeByRasterOps(layout, charFill, backFill)) << "round " << round;
    }
}

TEST(Compose, FillIdentities)
{
    std::mt19937 rng(7);
    const Bitmap layout = randomImage(rng, 33, 17);
    const Fill black{clBlack}, white{clWhite}, red{0x0000FF};

    Bitmap pic = layout;
    composeFills(pic, black, white);
    EXPECT_TRUE(pic == layout) << "the start values give the layout";

    pic = layout;
    composeFills(pic, white, black);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x)
            ASSERT_EQ(pic.pixel(x, y), ~layout.pixel(x, y) & 0xFFFFFFu) << "white on black inverts every bit";

    pic = layout;
    // With both fills equal, (L & R) | (~L & R) is R whatever the layout. The Color 0x0000FF is
    // the pixel 0xFF0000, because the two types order their bytes the other way round.
    composeFills(pic, red, red);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x)
            ASSERT_EQ(pic.pixel(x, y), 0xFF0000u) << "equal fills make the text disappear";

    Bitmap grey;
    grey.setSize(1, 1);
    grey.setPixel(0, 0, 0x808080);
    composeFills(grey, red, white);
    // Worked through: 0x808080 & 0xFFFFFF keeps 0x808080, and ~0x808080 & 0xFF0000 adds 0x7F0000,
    // giving 0xFF8080.
    EXPECT_EQ(grey.pixel(0, 0), 0xFF8080u) << "grey under red on white: bits of 1 from the background";
}

TEST(Compose, TilesRepeatFromTheTopLeftAtTheirOwnSize)
{
    std::mt19937 rng(11);
    const Bitmap layout = randomImage(rng, 50, 30);
    const Bitmap tile = randomImage(rng, 7, 4);
    const Bitmap wide = randomImage(rng, 80, 45);
    Bitmap one;
    one.setSize(1, 1);
    one.setPixel(0, 0, 0x3366CC);

    Bitmap pic = layout;
    // With a black char fill, layout pixels that are black become 0. That is why only the white
    // layout pixels are compared with the tile.
    composeFills(pic, Fill{clBlack}, Fill{0, true, &tile});
    Bitmap tiledWide = layout;
    composeFills(tiledWide, Fill{clBlack}, Fill{0, true, &wide});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            if (layout.pixel(x, y) == kWhitePixel) {
                ASSERT_EQ(pic.pixel(x, y), tile.pixel(x % 7, y % 4));
                // The 80 × 45 tile is larger than the 50 × 30 picture, so no repeat happens and
                // each pixel comes from the same place in the tile.
                ASSERT_EQ(tiledWide.pixel(x, y), wide.pixel(x, y)) << "a tile larger than the picture is cut";
            }

    Bitmap byTile = layout, byColour = layout;
    composeFills(byTile, Fill{0, true, &one}, Fill{clWhite});
    composeFills(byColour, Fill{toColor(0x3366CC)}, Fill{clWhite});
    EXPECT_TRUE(byTile == byColour) << "a 1 × 1 tile equals the colour fill of its pixel";
}

// Rows wider than a fill holds at once: a narrow tile repeated, tiles wider
// than that read in place (one of them wider than the picture, one with
// rows its file never reached), stray bits above the colour left out.
TEST(Compose, RowsWiderThanWhatAFillHoldsAtOnce)
{
    std::mt19937 rng(23);
    const int w = 70001, h = 3;
    const Bitmap layout = randomImage(rng, w, h);
    const auto tileOf = [&](int tw, int th) {
        return test::imageOf(tw, th, [&](int, int) { return static_cast<Pixel>(rng()); });
    };
    Bitmap zeroed;
    // Only row 1 is filled in, so row 0 stays zeroed. This is the tile with rows that were never
    // written.
    zeroed.setSizeZeroed(20000, 2);
    for (int x = 0; x < 20000; ++x)
        zeroed.rowToFill(1)[x] = static_cast<Pixel>(rng());
    // The 16385-wide tile and the w + 1 wide tile are the ones wider than a fill holds at once.
    // They are read in place rather than repeated.
    const Bitmap narrow = tileOf(5, 2), wide = tileOf(16385, 2), wider = tileOf(w + 1, 1);
    const struct {
        const char* name;
        Fill charFill, backFill;
    } cases[] = {
        {"narrow on wide", Fill{0, true, &narrow}, Fill{0, true, &wide}},
        {"wider than the picture on a colour", Fill{0, true, &wider}, Fill{toColor(0x123456)}},
        {"a colour on a tile with untouched rows", Fill{clBlack}, Fill{0, true, &zeroed}},
    };
    const auto fillAt = [](const Fill& f, int x, int y) {
        // Tile pixels come from full 32-bit random numbers, so their bits above the colour are
        // masked off here, just as the composition must leave them out.
        return f.useTile ? f.tile->pixel(x % f.tile->width(), y % f.tile->height()) & kColourBits : toPixel(f.color);
    };
    for (const auto& c : cases) {
        Bitmap pic = layout;
        composeFills(pic, c.charFill, c.backFill);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel l = layout.pixel(x, y);
                const Pixel want = ((l & fillAt(c.backFill, x, y)) | (~l & fillAt(c.charFill, x, y))) & kColourBits;
                ASSERT_EQ(pic.pixel(x, y), want) << c.name << " (" << x << ", " << y << ")";
            }
    }
}

TEST(Build, EqualsTheLayoutComposedWithItsFills)
{
    RenderContext context;
    // Colour fills are painted straight into the picture; tiles are composed
    // band by band. Either way the picture must be the layout composed whole,
    // and so must the bands built one at a time.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<Color> colour(0, 0xFFFFFF);
    const Bitmap tile = randomImage(rng, 13, 5);
    Bitmap one;
    one.setSize(1, 1);
    one.setPixel(0, 0, 0x445566);
    for (int round = 0; round < 24; ++round) {
        std::vector<std::string> text(9);
        for (auto& line : text)
            for (int i = 0; i < 30; ++i)
                line += static_cast<char>(byte(rng));
        const std::vector<std::string> lines(text);
        // The size grows with the round, so the last band is sometimes shorter, and the cell width
        // alternates between 8 on odd rounds and 16 on even ones.
        BuildInput in = input(lines, 150 + round, 100 + 3 * round, round % 2 ? 8 : 16);
        const Fill fills[] = {Fill{colour(rng)}, Fill{0, true, &one}, Fill{0, true, &tile}, Fill{clBlack},
                              Fill{clWhite}};
        in.charFill = fills[round % 5];
        // The two indices give varied pairs. Round 0 has both fills as colour 0, round 5 a colour
        // on a 1 × 1 tile, and round 7 the 13 × 5 tile on black.
        in.backFill = fills[(round / 5 + round) % 5];
        Bitmap expected;
        layOut(expected, in, context);
        composeFills(expected, in.charFill, in.backFill);
        Bitmap pic;
        build(pic, in, context);
        ASSERT_TRUE(pic == expected) << "round " << round;

        // Built and written a band at a time (tiles placed by the picture's
        // rows, a last band of fewer rows), it is the same BMP, enlarged too.
        const int scale = 1 + round % 3;
        MemorySink whole, bands;
        writeBmp(pic, scale, whole);
        // `BmpBands` knows the final size and scale at the start, so the header can be written
        // before the first band arrives. The bands from `buildBands` must then add up to the bytes
        // of a single `writeBmp` call.
        BmpBands bmp(in.width, in.height, scale, bands);
        buildBands(in, context, [&](const Bitmap& band, int) { bmp.write(band); });
        ASSERT_TRUE(bands.bytes() == whole.bytes()) << "round " << round;
    }
}

// Painted atlases belong to the context that painted them: another context
// with other atlases, in the same colours, paints its own.
TEST(Build, EachContextPaintsItsOwnAtlases)
{
    // Each solid atlas has the given number of 16-pixel cells that are ink from edge to edge. The
    // three atlases hold 26 letters, 10 digits and 7 symbols.
    auto solid = [](int cells, Pixel p) { return test::imageOf(cells * 16, 16, p); };
    const GlyphAtlases allInk(solid(26, kBlackPixel), solid(10, kBlackPixel), solid(7, kBlackPixel));
    RenderContext builtIn;
    RenderContext inked(FallbackFont::windowFont(), allInk);
    const std::vector<std::string> lines({"A"});
    BuildInput in = input(lines, 16, 16);
    in.charFill = Fill{toColor(0xCC0000)};
    in.backFill = Fill{toColor(0x00CC00)};

    Bitmap first, inkedPic, again;
    build(first, in, builtIn);
    build(inkedPic, in, inked);
    // Building once more with the first context after the inked one shows that painting atlases
    // for one context does not change another's.
    build(again, in, builtIn);
    EXPECT_TRUE(inkedPic == test::imageOf(16, 16, Pixel{0xCC0000})) << "every pixel of the all-ink glyph is ink";
    EXPECT_FALSE(first == inkedPic);
    EXPECT_TRUE(again == first) << "the other context's painting left this one's alone";
}

TEST(Compose, AnEmptyTileInUseStopsTheBuildAndKeepsTheLayout)
{
    RenderContext context;
    const std::vector<std::string> lines({"Ab!"});
    const Bitmap empty;
    Bitmap layout;
    // The layout is computed separately so that it can be compared with what a failed build leaves
    // behind.
    layOut(layout, input(lines, 100, 20), context);
    for (const bool charSide : {true, false}) {
        BuildInput in = input(lines, 100, 20);
        (charSide ? in.charFill : in.backFill) = Fill{clBlack, true, &empty};
        (charSide ? in.backFill : in.charFill) = Fill{0x00FF00};
        Bitmap pic;
        try {
            build(pic, in, context);
            FAIL() << "no failure";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), msg::kDivisionByZero);
        }
        // The failure comes after the layout is drawn and before any composition, so the picture
        // is left as the bare layout.
        EXPECT_TRUE(pic == layout);
    }
    // An empty tile that is loaded but not in use is no failure.
    BuildInput in = input(lines, 100, 20);
    // With useTile false the empty tile is never repeated, so it causes no failure.
    in.charFill = Fill{clBlack, false, &empty};
    Bitmap pic;
    EXPECT_NO_THROW(build(pic, in, context));

    // A tile in use is checked before the no-pixel shortcut, unlike the valid tiles of
    // SizesToTheDrawingAreaAndStartsWhite.
    Bitmap none;  // no pixels at all: still the division failure, as every build with it
    in.charFill.useTile = true;
    in.width = 0;
    EXPECT_THROW(build(none, in, context), Error);
}

}  // namespace
}  // namespace mira
