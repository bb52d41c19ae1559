// SPDX-License-Identifier: MIT
// Writing pictures as 32-bit BMP: the exact bytes, the empty picture, and a
// round trip through the reader.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "raster/bmp_reader.h"
#include "writers/bmp_writer.h"
#include "support/images.h"

namespace {

using mira::Bitmap;
using Bytes = std::vector<std::uint8_t>;

Bitmap picture(int w, int h, const std::vector<mira::Pixel>& topRowFirst)
{
    return mira::test::imageOf(w, h, topRowFirst);
}

TEST(BmpWriter, WritesTheExactBytesOfASmallPicture)
{
    const Bitmap image = picture(2, 2, {0x112233, 0x445566, 0xFF0000, 0x0000FF});
    const Bytes expected = {
        'B',  'M',  70,   0, 0,    0,              // file size 54 + 16
        0,    0,    0,    0,                       // reserved
        54,   0,    0,    0,                       // pixel offset
        40,   0,    0,    0,                       // information header size
        2,    0,    0,    0,                       // width
        2,    0,    0,    0,                       // height, positive: bottom-up
        1,    0,                                   // planes
        32,   0,                                   // bits per pixel
        0,    0,    0,    0,                       // uncompressed
        16,   0,    0,    0,                       // image size
        0,    0,    0,    0, 0,    0,    0,    0,  // resolutions
        0,    0,    0,    0,                       // colours used
        0,    0,    0,    0,                       // important colours
        0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0,  // bottom row: B, G, R, 0
        0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0,  // top row
    };
    EXPECT_EQ(mira::test::encodeBmp(image), expected);
}

TEST(BmpWriter, APictureWithoutPixelsGivesNoBytes)
{
    EXPECT_TRUE(mira::test::encodeBmp(Bitmap{}).empty());
    Bitmap noRows;
    noRows.setSize(5, 0);
    EXPECT_TRUE(mira::test::encodeBmp(noRows).empty());
}

TEST(BmpWriter, RoundTripsThroughTheReader)
{
    Bitmap image;
    image.setSize(7, 5);  // odd sizes; 32-bit rows need no padding
    std::uint32_t seed = 12345;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed & 0xFFFFFFu);
        }
    const Bytes file = mira::test::encodeBmp(image);
    EXPECT_EQ(file.size(), 54u + 4u * 7u * 5u);
    EXPECT_EQ(mira::decodeBmp(file), image);
}

// Rows wider than the piece written at a time, enlarged so that an enlarged
// pixel straddles a seam between pieces: every pixel lands where it should.
TEST(BmpWriter, WideEnlargedRowsAreExactAcrossThePiecesTheyAreWrittenIn)
{
    std::uint32_t seed = 7;
    for (const int scale : {1, 3}) {
        const int w = 140001 / scale;
        const Bitmap image =
            mira::test::imageOf(w, 2, [&](int, int) { return (seed = seed * 1103515245u + 12345u) & 0xFFFFFFu; });
        mira::MemorySink sink;
        mira::writeBmp(image, scale, sink);
        const Bitmap back = mira::decodeBmp(sink.bytes());
        ASSERT_EQ(back.width(), w * scale);
        ASSERT_EQ(back.height(), 2 * scale);
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                ASSERT_EQ(back.pixel(x, y), image.pixel(x / scale, y / scale))
                    << "(" << x << ", " << y << ") at scale " << scale;
    }
}

class BmpSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::path(::testing::TempDir()) / ("bmp_writer_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static Bytes contents(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};

TEST_F(BmpSave, WritesTheFileUnderTheNameGiven)
{
    const Bitmap image = picture(1, 2, {0x010203, 0x040506});
    const auto path = dir_ / "no_extension";
    mira::saveBmpFile(image, path.string());
    EXPECT_EQ(contents(path), mira::test::encodeBmp(image));
    EXPECT_EQ(mira::loadBmpFile(path.string()), image);
}

TEST_F(BmpSave, AnEmptyPictureReplacesAFileWithZeroBytes)
{
    const auto path = dir_ / "old.bmp";
    mira::saveBmpFile(picture(1, 1, {0xFFFFFF}), path.string());
    ASSERT_GT(std::filesystem::file_size(path), 0u);
    mira::saveBmpFile(Bitmap{}, path.string());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace
