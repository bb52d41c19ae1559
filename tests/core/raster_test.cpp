// SPDX-License-Identifier: MIT
// The image and the raster operations.
#include <gtest/gtest.h>

#include "raster/blit.h"
#include "base/error.h"
#include "support/images.h"

namespace mira {
namespace {

// A w × h image with every pixel set to p.
Bitmap filled(int w, int h, Pixel p) { return test::imageOf(w, h, p); }

// setWidth and setHeight keep each old pixel at its coordinates and fill new pixels with white. An
// image with a zero side has no pixels.
TEST(Bitmap, SizingKeepsPixelsAndFillsWithWhite)
{
    Bitmap b;
    EXPECT_EQ(b.width(), 0);
    EXPECT_TRUE(b.empty());
    b.setWidth(3);
    EXPECT_TRUE(b.empty());  // height still 0: no pixels
    b.setHeight(2);
    EXPECT_EQ(b.pixel(2, 1), kWhitePixel);
    b.setPixel(0, 0, 0x123456);
    b.setWidth(5);
    EXPECT_EQ(b.pixel(0, 0), 0x123456u);    // old pixel kept at the top left
    EXPECT_EQ(b.pixel(4, 1), kWhitePixel);  // added pixels are white
    EXPECT_EQ(b.pixel(2, 1), kWhitePixel);
    b.setWidth(0);
    EXPECT_TRUE(b.empty());
    // setWidth(0) leaves the height at 2, as the last check shows.
    bitBlt(b, 0, 0, 10, 10, nullptr, 0, 0, RasterOp::WHITENESS);  // drawing on an image without pixels does nothing
    EXPECT_EQ(b.height(), 2);
}

// 2^20 × 2^20 pixels cannot be allocated. setHeight throws the out-of-resources message and leaves
// the height at 0, while the width set before stays.
TEST(Bitmap, RefusesImpossibleSizesWithTheSystemMessage)
{
    Bitmap b;
    b.setWidth(1 << 20);
    try {
        b.setHeight(1 << 20);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), msg::kOutOfResources);
    }
    EXPECT_EQ(b.width(), 1 << 20);
    EXPECT_EQ(b.height(), 0);
}

// The rectangle is given by corners (1, 1) and (3, 3), so only (1..2, 1..2) turns white.
TEST(Bitmap, FillRectExcludesRightAndBottomEdges)
{
    Bitmap b = filled(4, 4, kBlackPixel);
    test::fillRect(b, 1, 1, 3, 3, clWhite);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(b.pixel(x, y), (x >= 1 && x < 3 && y >= 1 && y < 3) ? kWhitePixel : kBlackPixel) << x << "," << y;
}

// dst and src fill the two images; expected is what the operation must leave in the destination.
struct OpCase {
    RasterOp op;
    Pixel dst, src, expected;
};

class RasterCodes : public ::testing::TestWithParam<OpCase> {};

// One pixel of a 2 × 2 blit is enough, since each image is a single colour.
TEST_P(RasterCodes, ActBitByBitOnTheColourBits)
{
    const OpCase c = GetParam();
    Bitmap d = filled(2, 2, c.dst);
    const Bitmap s = filled(2, 2, c.src);
    bitBlt(d, 0, 0, 2, 2, &s, 0, 0, c.op);
    EXPECT_EQ(d.pixel(1, 1), c.expected);
}

// SRCINVERT is an exclusive or: 0x123456 ^ 0xFFFFFF = 0xEDCBA9. SRCAND is an and: 0xF0F0F0 &
// 0x3C3C3C = 0x303030.
INSTANTIATE_TEST_SUITE_P(Codes, RasterCodes,
                         ::testing::Values(OpCase{RasterOp::SRCCOPY, 0x123456, 0xABCDEF, 0xABCDEF},
                                           OpCase{RasterOp::SRCINVERT, 0x123456, 0xFFFFFF, 0xEDCBA9},  // white inverts
                                           OpCase{RasterOp::SRCINVERT, 0x123456, 0x000000,
                                                  0x123456},  // black changes nothing
                                           OpCase{RasterOp::SRCAND, 0x123456, 0xFFFFFF, 0x123456},
                                           OpCase{RasterOp::SRCAND, 0x123456, 0x000000, 0x000000},
                                           OpCase{RasterOp::SRCAND, 0xF0F0F0, 0x3C3C3C, 0x303030},
                                           OpCase{RasterOp::WHITENESS, 0x123456, 0x000000, 0xFFFFFF}));

TEST(bitBlt, ClipsToTheDestinationOnEverySide)
{
    const Bitmap src = filled(8, 8, kBlackPixel);
    // An 8 × 8 black source placed partly off the left, off the top, over the bottom right corner,
    // wholly off the top left (ending at -2), and starting at (4, 4), just outside a 4 × 4
    // destination.
    for (const auto& [x, y] : {std::pair{-3, 1}, {2, -5}, {3, 2}, {-10, -10}, {4, 4}}) {
        Bitmap d = filled(4, 4, kWhitePixel);
        bitBlt(d, x, y, 8, 8, &src, 0, 0, RasterOp::SRCCOPY);
        for (int yy = 0; yy < 4; ++yy)
            for (int xx = 0; xx < 4; ++xx) {
                const bool inside = xx >= x && xx < x + 8 && yy >= y && yy < y + 8;
                EXPECT_EQ(d.pixel(xx, yy), inside ? kBlackPixel : kWhitePixel) << x << "," << y;
            }
    }
}

TEST(bitBlt, CopiesTheMatchingSourceOffset)
{
    Bitmap src;
    src.setSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.setPixel(x, y, static_cast<Pixel>(y * 16 + x));
    Bitmap d = filled(3, 3, kWhitePixel);
    // Destination (1, 1) takes source (2, 1) = 0x12, and destination (2, 2) takes source (3, 2) =
    // 0x23.
    bitBlt(d, 1, 1, 2, 2, &src, 2, 1, RasterOp::SRCCOPY);
    EXPECT_EQ(d.pixel(1, 1), 0x12u);
    EXPECT_EQ(d.pixel(2, 2), 0x23u);
    EXPECT_EQ(d.pixel(0, 0), kWhitePixel);
}

// Halving 16 columns to 8 puts source columns 2x and 2x + 1 into destination column x, combined by
// and. Black therefore wins, and source column 5 shows at destination column 2.
TEST(stretchBlt, SqueezeAndsColumnPairsSoNoStrokeIsLost)
{
    // One black column at every source position must survive the squeeze.
    for (int col = 0; col < 16; ++col) {
        Bitmap src = filled(16, 16, kWhitePixel);
        for (int y = 0; y < 16; ++y)
            src.setPixel(col, y, kBlackPixel);
        // The grey start shows any destination pixel the squeeze leaves unwritten.
        Bitmap d = filled(8, 16, 0x555555);
        stretchBlt(d, 0, 0, 8, 16, &src, 0, 0, 16, 16, RasterOp::SRCCOPY);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(d.pixel(x, 7), x == col / 2 ? kBlackPixel : kWhitePixel) << "source column " << col;
    }
}

TEST(stretchBlt, WhitenessNeedsNoSourceAndClips)
{
    Bitmap d = filled(4, 4, kBlackPixel);
    // A 10 × 10 destination at (2, 2) is clipped to the 2 × 2 corner of the 4 × 4 image. WHITENESS
    // reads no source, so nullptr is accepted.
    stretchBlt(d, 2, 2, 10, 10, nullptr, 0, 0, 4, 4, RasterOp::WHITENESS);
    EXPECT_EQ(d.pixel(1, 1), kBlackPixel);
    EXPECT_EQ(d.pixel(3, 3), kWhitePixel);
}

}  // namespace
}  // namespace mira
