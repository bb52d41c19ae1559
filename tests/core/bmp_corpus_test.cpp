// SPDX-License-Identifier: MIT
// The BMP conformance corpus (../shared/bmpsuite): good files must equal
// their reference renderings, questionable ones decode (and match) or are
// refused as the table below says, bad ones are refused or decoded safely.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "raster/bmp_reader.h"
#include "base/error.h"
#include "base/file_io.h"

namespace {

namespace fs = std::filesystem;
using mira::Bitmap;

const fs::path kSuite = MIRA_BMPSUITE_DIR;

// The questionable files we refuse, each for a reason of its own; every
// other file of q/ must decode.
const std::set<std::string> kRefusedQuestionable = {
    "pal2.bmp",          // 2 bits per pixel is not a Windows depth
    "pal8os2v2-16.bmp",  // 16-byte OS/2 header: neither 12 nor 40+ bytes
    "rgb24jpeg.bmp",     // JPEG compression
    "rgb24png.bmp",      // PNG compression
    "rgba32abf.bmp",     // alpha bit fields (compression 6)
};

// Questionable files whose reference can only be matched within a tolerance
// per channel: the 11- and 10-bit channels of rgb32-111110 hold 357 for 45
// and 1690 for 210, which no scaling to 8 bits gives both exactly.
const std::map<std::string, int> kChannelTolerance = {{"rgb32-111110.bmp", 1}};

// Marks a reference pixel that is fully transparent: its colour is not
// kept by PNG, and we ignore alpha, so any colour matches it.
constexpr mira::Pixel kAnyColour = 0xFF000000;

// A reference PNG as 0x00RRGGBB pixels, transparent ones as kAnyColour.
std::optional<Bitmap> readPng(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    Bitmap out;
    out.setSize(static_cast<int>(image.width), static_cast<int>(image.height));
    const png_byte* p = rgba.data();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x, p += 4)
            out.setPixel(x, y, p[3] == 0 ? kAnyColour : (mira::Pixel{p[0]} << 16) | (mira::Pixel{p[1]} << 8) | p[2]);
    return out;
}

// "g/pal8.bmp" -> the reference PNG names listed for it.
std::map<std::string, std::vector<std::string>> readReferenceMap()
{
    std::map<std::string, std::vector<std::string>> map;
    std::ifstream in(kSuite / "reference-map.tsv");
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::istringstream refs(line.substr(tab + 1));
        std::vector<std::string>& names = map[line.substr(0, tab)];
        for (std::string name; refs >> name;)
            names.push_back(name);
    }
    return map;
}

std::vector<fs::path> bmpFiles(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kSuite / folder))
        if (entry.path().extension() == ".bmp")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct Outcome {
    std::optional<Bitmap> picture;
    std::string refusal;
};

Outcome decodeFile(const fs::path& path)
{
    Outcome outcome;
    try {
        outcome.picture = mira::decodeBmp(mira::readWholeFile(path.string()));
    } catch (const mira::Error& e) {
        outcome.refusal = e.what();
    }
    return outcome;
}

bool isOurRefusal(const std::string& message)
{
    return message == mira::msg::kInvalidBitmap || message == mira::msg::kStreamReadError;
}

bool sameColour(mira::Pixel got, mira::Pixel want, int tolerance)
{
    if (want == kAnyColour)
        return true;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((got >> shift) & 0xFFu);
        const int b = static_cast<int>((want >> shift) & 0xFFu);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

// Empty when the picture equals one of the listed references of its size;
// otherwise says where each differs first.
std::string compareWithReferences(const Bitmap& picture, const std::vector<std::string>& names, int tolerance = 0)
{
    std::string why;
    for (const std::string& name : names) {
        const auto reference = readPng(kSuite / "reference" / name);
        if (!reference) {
            why += name + ": unreadable or absent; ";
            continue;
        }
        if (reference->width() != picture.width() || reference->height() != picture.height()) {
            why += name + ": other size; ";
            continue;
        }
        std::string difference;
        for (int y = 0; y < picture.height() && difference.empty(); ++y)
            for (int x = 0; x < picture.width() && difference.empty(); ++x)
                if (!sameColour(picture.pixel(x, y), reference->pixel(x, y), tolerance)) {
                    char first[96];
                    std::snprintf(first, sizeof first, "(%d,%d) is %06X, not %06X", x, y, picture.pixel(x, y),
                                  reference->pixel(x, y));
                    difference = name + ": pixel " + first + "; ";
                }
        if (difference.empty())
            return {};
        why += difference;
    }
    return why.empty() ? "no reference listed" : why;
}

class BmpCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(kSuite))
            GTEST_SKIP() << "BMP corpus not found at " << kSuite << " (it lies beside the project, in ../shared)";
        references_ = readReferenceMap();
    }
    std::map<std::string, std::vector<std::string>> references_;
};

TEST_F(BmpCorpus, GoodFilesMatchTheirReferences)
{
    for (const fs::path& file : bmpFiles("g")) {
        SCOPED_TRACE(file.filename().string());
        const Outcome outcome = decodeFile(file);
        ASSERT_TRUE(outcome.picture) << "refused: " << outcome.refusal;
        EXPECT_EQ(compareWithReferences(*outcome.picture, references_["g/" + file.filename().string()]), "");
    }
}

TEST_F(BmpCorpus, QuestionableFilesDecodeAndMatchOrAreRefused)
{
    std::string decoded;
    std::string refused;
    for (const fs::path& file : bmpFiles("q")) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const Outcome outcome = decodeFile(file);
        if (kRefusedQuestionable.count(name) != 0) {
            EXPECT_FALSE(outcome.picture) << "expected a refusal";
            EXPECT_TRUE(outcome.picture || isOurRefusal(outcome.refusal)) << outcome.refusal;
            refused += " " + name;
            continue;
        }
        ASSERT_TRUE(outcome.picture) << "refused: " << outcome.refusal;
        decoded += " " + name;
        const auto listed = references_.find("q/" + name);
        const auto tolerance = kChannelTolerance.find(name);
        if (listed != references_.end() && !listed->second.empty()) {
            EXPECT_EQ(compareWithReferences(*outcome.picture, listed->second,
                                            tolerance == kChannelTolerance.end() ? 0 : tolerance->second),
                      "");
        }
    }
    std::cout << "decoded:" << decoded << "\nrefused:" << refused << "\n";
}

TEST_F(BmpCorpus, BadFilesAreRefusedOrDecodedSafely)
{
    for (const fs::path& file : bmpFiles("b")) {
        SCOPED_TRACE(file.filename().string());
        const Outcome outcome = decodeFile(file);
        if (outcome.picture) {
            EXPECT_FALSE(outcome.picture->empty());
            std::cout << file.filename().string() << ": decoded " << outcome.picture->width() << "x"
                      << outcome.picture->height() << "\n";
        } else {
            EXPECT_TRUE(isOurRefusal(outcome.refusal)) << outcome.refusal;
            std::cout << file.filename().string() << ": refused, " << outcome.refusal << "\n";
        }
    }
}

}  // namespace
