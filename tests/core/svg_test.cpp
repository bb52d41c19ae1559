// SPDX-License-Identifier: MIT
// The ink tracer and the SVG output: outlines that paint exactly the ink, and
// SVG and PNG pictures (with and without transparent fills) that librsvg and
// libpng give back as the BMP's pixels.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "writers/picture_writer.h"
#include "writers/png_writer.h"
#include "writers/svg_writer.h"
#include "png_decode.h"
#include "render/picture_text.h"
#include "raster/bmp_reader.h"
#include "writers/bmp_writer.h"
#include "raster/ink_mask.h"
#include "raster/trace.h"
#include "support/images.h"
#include "support/temp_folder.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

// A mask from rows of '#' (ink) and '.' (paper).
InkMask maskOf(const std::vector<std::string>& rows)
{
    // The width is taken from the first row; every row must be at least that long.
    const Bitmap layout =
        mira::test::imageOf(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), [&](int x, int y) {
            return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? kBlackPixel : kWhitePixel;
        });
    return InkMask::ofLayout(layout);
}

using Loops = std::vector<std::vector<Corner>>;

// Collects every outline of the whole mask. The callback returns true so that tracing goes on.
Loops loopsOf(const InkMask& mask)
{
    Loops loops;
    traceInkIn(mask, {0, 0, mask.width(), mask.height()}, [&](std::span<const Corner> loop) {
        loops.emplace_back(loop.begin(), loop.end());
        return true;
    });
    return loops;
}

TEST(Trace, OutlinesRunClockwiseAndHolesTheOtherWay)
{
    // One pixel gives corners (0, 0), (1, 0), (1, 1), (0, 1): clockwise with y growing downward.
    EXPECT_EQ(loopsOf(maskOf({"#"})), (Loops{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
    EXPECT_EQ(loopsOf(maskOf({"...", ".##", ".#."})), (Loops{{{1, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 3}, {1, 3}}}));
    // A ring gives its outside clockwise from (0, 0) and its hole from (1, 1) going down first,
    // the other way round.
    EXPECT_EQ(loopsOf(maskOf({"###", "#.#", "###"})),
              (Loops{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}));
    // Pieces that touch only at a corner stay apart.
    EXPECT_EQ(loopsOf(maskOf({"#.", ".#"})),
              (Loops{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}));
    // A mask with no ink gives no outline at all.
    EXPECT_TRUE(loopsOf(maskOf({"..", ".."})).empty());
}

// The outlines paint exactly `ink` of a w × h picture under both fill rules,
// use every boundary edge once, and are made of alternating horizontal and
// vertical runs from their top left corner.
void expectPaintsExactly(const Loops& loops, int w, int h, const std::function<bool(int, int)>& ink)
{
    // For each pixel, winding sums the signed vertical runs crossed by a ray to its right (the
    // nonzero rule), and crossings keeps their parity (the even-odd rule). Both must be 1 on ink
    // and 0 on paper.
    std::vector<int> winding(static_cast<std::size_t>(w * h), 0), crossings(winding.size(), 0);
    // Each unit edge, keyed by its lower corner and whether it is horizontal; the fourth element
    // is always 0.
    std::set<std::tuple<int, int, int, int>> edges;
    for (const auto& loop : loops) {
        // Runs alternate, so an outline needs an even number of corners and at least four.
        ASSERT_GE(loop.size(), 4u);
        ASSERT_EQ(loop.size() % 2, 0u);
        // The first corner must come first in (y, x) order among its loop's corners.
        for (const Corner& c : loop)
            ASSERT_TRUE(c.y > loop[0].y || (c.y == loop[0].y && c.x >= loop[0].x)) << "starts at its top left";
        // From the examples, (1, 1)→(3, 1) starts the L outline across, and (1, 1)→(1, 2) starts
        // the ring's hole down.
        const bool firstAcross = loop[0].y == loop[1].y;  // outer outlines; holes start down
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const Corner a = loop[i], b = loop[(i + 1) % loop.size()];
            ASSERT_NE(a.x == b.x, a.y == b.y) << "one coordinate changes";
            // Edge i must be horizontal exactly when i's parity matches the first run's kind.
            ASSERT_EQ(a.y == b.y, (i % 2 == 0) == firstAcross) << "runs alternate";
            // Unit edges, each used once over all outlines.
            const int dx = (b.x > a.x) - (b.x < a.x), dy = (b.y > a.y) - (b.y < a.y);
            for (Corner p = a; p != b; p = {p.x + dx, p.y + dy})
                ASSERT_TRUE(edges.insert({std::min(p.x, p.x + dx), std::min(p.y, p.y + dy), dx != 0, 0}).second);
            // Horizontal runs cross no rightward ray, so only vertical runs are counted.
            if (a.x != b.x)
                continue;
            // A ray from each pixel centre to the right crosses this vertical run.
            for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y)
                for (int x = 0; x < a.x && x < w; ++x) {
                    const std::size_t pixel =
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
                    winding[pixel] += b.y > a.y ? 1 : -1;
                    crossings[pixel] ^= 1;
                }
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int want = ink(x, y) ? 1 : 0;
            ASSERT_EQ(winding[static_cast<std::size_t>(y * w + x)], want) << "(" << x << ", " << y << ")";
            ASSERT_EQ(crossings[static_cast<std::size_t>(y * w + x)], want) << "(" << x << ", " << y << ")";
        }
}

// Seeded random masks, whole and through random areas (some empty, some
// the whole picture): the outlines paint exactly the ink inside.
TEST(Trace, RandomMasksArePaintedExactly)
{
    // A fixed seed, so every run checks the same 200 masks.
    std::mt19937 rng(2026);
    for (int round = 0; round < 200; ++round) {
        // Pictures of 1..19 × 1..13 pixels, where density / 10 of the pixels are ink, from 10% to
        // 90%.
        const int w = 1 + static_cast<int>(rng() % 19), h = 1 + static_cast<int>(rng() % 13);
        const auto density = 1 + rng() % 9;
        std::vector<std::string> rows(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
        for (auto& r : rows)
            for (auto& c : r)
                c = rng() % 10 < density ? '#' : '.';
        const InkMask mask = maskOf(rows);
        SCOPED_TRACE("round " + std::to_string(round));
        expectPaintsExactly(loopsOf(mask), w, h, [&](int x, int y) { return mask.ink(x, y); });
        // An ASSERT inside expectPaintsExactly only leaves the helper, so the test stops here
        // instead of running further rounds after a failure.
        if (testing::Test::HasFatalFailure())
            return;
        // Two random bounds in 0..n, put in order. Equal bounds give an empty area.
        const auto cut = [&](int n) {
            const int a = static_cast<int>(rng() % static_cast<unsigned>(n + 1)),
                      b = static_cast<int>(rng() % static_cast<unsigned>(n + 1));
            return std::pair{std::min(a, b), std::max(a, b)};
        };
        const auto [x0, x1] = cut(w);
        const auto [y0, y1] = cut(h);
        // Every tenth round the area reaches 5 pixels past each side and must trace as the whole
        // picture.
        const PixelArea area = round % 10 == 0 ? PixelArea{-5, -5, w + 5, h + 5} : PixelArea{x0, y0, x1, y1};
        Loops loops;
        // With a callback that never asks to stop, traceInkIn reports true.
        EXPECT_TRUE(traceInkIn(mask, area, [&](std::span<const Corner> loop) {
            loops.emplace_back(loop.begin(), loop.end());
            return true;
        }));
        SCOPED_TRACE("area " + std::to_string(area.x0) + " " + std::to_string(area.y0) + " " + std::to_string(area.x1) +
                     " " + std::to_string(area.y1));
        expectPaintsExactly(loops, w, h, [&](int x, int y) {
            return mask.ink(x, y) && x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1;
        });
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Areas start past the first word of a row: outlines in picture coordinates.
TEST(Trace, AnAreaKeepsThePicturesCoordinatesAndStopsWhenAsked)
{
    // Ink lies at columns 70..72 on both rows, and at 74 and 76 on the top row only.
    const InkMask mask = maskOf({std::string(70, '.') + "###.#.#", std::string(70, '.') + "###...."});
    std::vector<Corner> last;
    int calls = 0;
    // Returning false on the second call stops tracing, and traceInkIn then returns false.
    EXPECT_FALSE(traceInkIn(mask, {71, 0, 77, 2}, [&](std::span<const Corner> loop) {
        last.assign(loop.begin(), loop.end());
        return ++calls < 2;
    }));
    EXPECT_EQ(calls, 2) << "stopped at the second outline";
    // The second outline of the area is the single pixel at column 74.
    EXPECT_EQ(last, (std::vector<Corner>{{74, 0}, {75, 0}, {75, 1}, {74, 1}}));
    // The block is cut at x = 71: 2 × 2 of its 3 × 2 pixels.
    const Loops all = [&] {
        Loops l;
        traceInkIn(mask, {71, 0, 77, 2}, [&](std::span<const Corner> loop) {
            l.emplace_back(loop.begin(), loop.end());
            return true;
        });
        return l;
    }();
    // The block at columns 70..72 is cut at 71, so it spans corners 71..73. The two single pixels
    // follow in reading order.
    EXPECT_EQ(all, (Loops{{{71, 0}, {73, 0}, {73, 2}, {71, 2}},
                          {{74, 0}, {75, 0}, {75, 1}, {74, 1}},
                          {{76, 0}, {77, 0}, {77, 1}, {76, 1}}}));
    // An outline of more corners than allowed is not given at all.
    int given = 0;
    // The last argument limits an outline's corners. Every outline here has 4 corners, so a limit
    // of 3 gives none, and the call returns false without calling back.
    EXPECT_FALSE(traceInkIn(
        mask, {0, 0, 77, 2}, [&](std::span<const Corner>) { return ++given > 0; }, 3));
    EXPECT_EQ(given, 0);
    // A limit of 4 lets every outline of the whole area through.
    EXPECT_TRUE(traceInkIn(
        mask, {0, 0, 77, 2}, [&](std::span<const Corner>) { return true; }, 4));
}

// An SVG's paths painted back into a w × h picture: the winding number of
// each pixel, and the longest d attribute.
struct PaintedBack {
    // The winding of each pixel, row by row.
    std::vector<int> winding;
    // The length of the longest d attribute, in bytes.
    std::size_t longestPathData = 0;
    // How many d attributes there are.
    int paths = 0;
};

// Reads only the commands the writer uses: an absolute M x y, a relative h or v, and z. It counts
// each vertical run into the column it lies on, then sums from the right, like
// expectPaintsExactly.
PaintedBack paintBack(const std::string& svg, int w, int h)
{
    // Vertical runs add their direction at their column; a pixel's winding is
    // the sum over the columns to its right.
    std::vector<int> at(static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(h), 0);
    const auto run = [&](int x, int ya, int yb) {
        for (int y = std::min(ya, yb); y < std::max(ya, yb); ++y)
            at[static_cast<std::size_t>(y) * static_cast<std::size_t>(w + 1) + static_cast<std::size_t>(x)] +=
                yb > ya ? 1 : -1;
    };
    PaintedBack out;
    // Each " d=\"" starts a path's data; pos then moves past the quote, and later to the closing
    // quote.
    for (std::size_t pos = svg.find(" d=\""); pos != std::string::npos; pos = svg.find(" d=\"", pos)) {
        pos += 4;
        const std::size_t end = svg.find('"', pos);
        out.longestPathData = std::max(out.longestPathData, end - pos);
        ++out.paths;
        const char* p = svg.data() + pos;
        const char* const stop = svg.data() + end;
        int x = 0, y = 0, x0 = 0, y0 = 0;
        const auto number = [&] {
            int v = 0;
            p = std::from_chars(p, stop, v).ptr;
            return v;
        };
        while (p < stop) {
            const char c = *p++;
            if (c == 'M') {
                x0 = x = number();
                // Skips the single character between an M's two numbers.
                ++p;  // the space
                y0 = y = number();
            } else if (c == 'h') {
                x += number();
            } else if (c == 'v') {
                const int n = number();
                run(x, y, y + n);
                y += n;
            } else if (c == 'z') {
                // Closing draws a vertical run back to the start only when the path ends in the
                // start's column. A closing horizontal run adds nothing.
                if (x == x0)
                    run(x, y, y0);
                x = x0;
                y = y0;
            }
        }
        pos = end;
    }
    out.winding.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    // Pixel x's centre lies left of column x + 1, so its winding sums the columns from x + 1 to w.
    // For example, a run down column 1 gives pixel (0, y) a winding of 1.
    for (int y = 0; y < h; ++y) {
        int sum = 0;
        for (int x = w - 1; x >= 0; --x) {
            sum += at[static_cast<std::size_t>(y) * static_cast<std::size_t>(w + 1) + static_cast<std::size_t>(x) + 1];
            out.winding[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = sum;
        }
    }
    return out;
}

// name is the case's name, w × h is the picture, and ink says which pixels are ink.
struct HostileInk {
    const char* name;
    int w, h;
    std::function<bool(int, int)> ink;
};

void PrintTo(const HostileInk& c, std::ostream* os) { *os << c.name; }

class SvgPaths : public testing::TestWithParam<HostileInk> {};

// However much ink a band holds, no d attribute passes 1 MB, and the pieces
// still paint exactly the ink (drawn in its fill) or the paper around it
// (the ink cut out, even-odd).
TEST_P(SvgPaths, NoAttributePassesAMegabyteAndThePiecesPaintTheInk)
{
    // The mask is built from a black-on-white layout drawn from c.ink.
    const HostileInk c = GetParam();
    const InkMask mask = InkMask::ofLayout(
        mira::test::imageOf(c.w, c.h, [&](int x, int y) { return c.ink(x, y) ? kBlackPixel : kWhitePixel; }));
    // Without stencil the paper is transparent and the paths are the ink. With stencil the ink is
    // transparent and the paper is painted, with the ink cut out.
    for (const bool stencil : {false, true}) {
        SvgPicture picture;
        picture.ink = &mask;
        picture.charNone = stencil;
        picture.backNone = !stencil;
        MemorySink sink;
        writeSvg(picture, sink);
        const std::string svg(sink.bytes().begin(), sink.bytes().end());
        const PaintedBack back = paintBack(svg, c.w, c.h);
        // 1 << 20 bytes is the megabyte in the test's name.
        EXPECT_LE(back.longestPathData, std::size_t{1} << 20) << (stencil ? "stencil" : "ink");
        // A band is 16 rows, so (h + 15) / 16 is how many bands there are. For a single row that
        // is 1, so even one long row must be split.
        EXPECT_GT(back.paths, (c.h + 15) / 16) << "split into more paths than bands";
        // The even-odd rule appears only in the stencil.
        EXPECT_EQ(svg.find("evenodd") != std::string::npos, stencil);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int wind = back.winding[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.w) +
                                              static_cast<std::size_t>(x)];
                const bool ink = c.ink(x, y);
                if (stencil)
                    ASSERT_EQ(wind, ink ? 2 : 1) << "(" << x << ", " << y << ")";  // even-odd: the paper alone
                else
                    ASSERT_EQ(wind, ink ? 1 : 0) << "(" << x << ", " << y << ")";
            }
    }
}

// 2^20 pixels of one row give 2^19 single-pixel outlines. A checkerboard gives pieces that touch
// only at corners.
INSTANTIATE_TEST_SUITE_P(
    Svg, SvgPaths,
    testing::Values(HostileInk{"AlternatePixelsInOneLongRow", 1 << 20, 1, [](int x, int) { return x % 2 == 0; }},
                    HostileInk{"ACheckerboardBand", 1 << 15, 20, [](int x, int y) { return (x + y) % 2 == 0; }},
                    // One outline of a million corners: its band cannot be traced whole.
                    HostileInk{"AComb", 1 << 19, 3, [](int x, int y) { return y == 0 || x % 2 == 0; }}),
    [](const testing::TestParamInfo<HostileInk>& p) { return std::string(p.param.name); });

// status is the exit code, or -1 when the command did not exit normally; err is what it wrote to
// stderr.
struct RunResult {
    int status;
    std::string err;
};

// Runs commands through the shell in a temporary folder, and reads back files written there.
class Outputs : public ::testing::Test, protected test::TempFolder {
protected:
    Outputs() : TempFolder("mira-svg") {}
    RunResult run(const std::string& command) const
    {
        // stderr goes to a file in the temporary folder and is read back into err.
        const int rc = std::system((command + " 2>" + path("stderr")).c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read(path("stderr"))};
    }
    // MIRA_RENDER_EXE must be defined when the test is compiled.
    RunResult render(const std::string& args) const { return run(std::string(MIRA_RENDER_EXE) + " " + args); }
    // True when the shell finds rsvg-convert.
    static bool haveRsvg() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }
    test::Rgba readPng(const std::string& p) const
    {
        const std::string bytes = read(p);
        return test::decodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    // Writes a w × h noise BMP named name and returns what write returns, used as a path in
    // command lines. A given seed always gives the same tile.
    std::string tile(const std::string& name, int w, int h, std::uint32_t seed) const
    {
        const Bitmap t =
            mira::test::imageOf(w, h, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 8; });
        const auto bytes = test::encodeBmp(t);
        return write(name, std::string(bytes.begin(), bytes.end()));
    }
};

// Letters, digits, symbols and text bytes (punctuation, "_", a two-byte character).
const std::string kText = "Hello, World! 0123456789\n&=\xD2\xC4\xBB\xB5\xBC _|;, \x82\xA0\x83\x41\n\nAO \xB1 Zz\n";

// inkClear and paperClear say which side must come back transparent; cell is the cell width passed
// with --cell.
struct FillCase {
    const char* name;
    std::string args;  // {C} and {B} are a character and a background tile
    bool inkClear, paperClear;
    std::string cell = "16";
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class OutputsMatchTheBmp : public Outputs, public testing::WithParamInterface<FillCase> {};

// The PNG and the SVG (rasterised by librsvg at 1 ×) have the BMP's pixels;
// only what "none" names is transparent, and exactly that.
TEST_P(OutputsMatchTheBmp, PixelForPixel)
{
    const FillCase c = GetParam();
    std::string args = c.args;
    // Each placeholder becomes the path of a freshly written noise tile.
    args = std::regex_replace(args, std::regex("\\{C\\}"), tile("c.bmp", 5, 3, 7));
    args = std::regex_replace(args, std::regex("\\{B\\}"), tile("b.bmp", 7, 4, 9));
    // The text file's path and the cell width begin every command line.
    const std::string text = write("t.txt", kText) + " --cell " + c.cell + " ";
    // The BMP with a colour where "none" is, and the layout, which tells ink from paper.
    const std::string opaque = std::regex_replace(args, std::regex("none", std::regex::icase), "808080");
    ASSERT_EQ(render(text + opaque + " -o " + path("ref.bmp")).status, 0);
    ASSERT_EQ(render(text + " -o " + path("layout.bmp")).status, 0);
    const Bitmap ref = loadBmpFile(path("ref.bmp")), layout = loadBmpFile(path("layout.bmp"));

    const auto expectSame = [&](const test::Rgba& got, const std::string& what) {
        ASSERT_EQ(got.error, "") << what;
        ASSERT_EQ(got.width, ref.width()) << what;
        ASSERT_EQ(got.height, ref.height()) << what;
        for (int y = 0; y < ref.height(); ++y)
            for (int x = 0; x < ref.width(); ++x) {
                const bool ink = layout.pixel(x, y) == kBlackPixel;
                // A transparent pixel is checked by alpha only; any other pixel must equal the
                // reference BMP's pixel made opaque.
                if (ink ? c.inkClear : c.paperClear)
                    ASSERT_EQ(got.at(x, y) >> 24, 0u) << what << " (" << x << ", " << y << ") is transparent";
                else
                    ASSERT_EQ(got.at(x, y), 0xFF000000u | (ref.pixel(x, y) & kWhitePixel))
                        << what << " (" << x << ", " << y << ")";
            }
    };
    ASSERT_EQ(render(text + args + " -o " + path("out.png")).status, 0);
    expectSame(readPng(path("out.png")), "PNG");

    ASSERT_EQ(render(text + args + " -o " + path("out.svg")).status, 0);
    const std::string svg = read(path("out.svg"));
    // The SVG must ask for unsmoothed edges, and its viewBox must be the BMP's size in pixels.
    EXPECT_NE(svg.find("shape-rendering=\"crispEdges\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(ref.width()) + " " + std::to_string(ref.height()) + "\""),
              std::string::npos);
    std::smatch d;
    // There may be no path only when both sides are transparent.
    ASSERT_TRUE(std::regex_search(svg, d, std::regex("<path[^>]* d=\"([^\"]*)\"")) || (c.inkClear && c.paperClear));
    if (!d.empty()) {
        // Only M, h, v, z, digits, minus signs, spaces and newlines are allowed, so every
        // coordinate is an integer.
        EXPECT_TRUE(std::regex_match(d[1].str(), std::regex("[Mhvz0-9 \\n-]*"))) << "integer coordinates only";
    }
    // The PNG has been checked by this point; only the SVG's rasterising is skipped.
    if (!haveRsvg())
        GTEST_SKIP() << "rsvg-convert is not installed (Debian: librsvg2-bin): the SVG is not rasterised";
    ASSERT_EQ(run("rsvg-convert " + path("out.svg") + " -o " + path("svg.png")).status, 0);
    expectSame(readPng(path("svg.png")), "SVG through librsvg");
}

// "NONE" in upper case checks that "none" is matched without regard to case. Eight-pixel cells
// change the layout that tiles are drawn against.
INSTANTIATE_TEST_SUITE_P(
    Svg, OutputsMatchTheBmp,
    testing::Values(FillCase{"Defaults", "", false, false},
                    FillCase{"Colours", "--char-color c01020 --back-color 10e0f0", false, false},
                    FillCase{"Tiles", "--char-tile {C} --back-tile {B}", false, false},
                    FillCase{"TilesNarrowCells", "--char-tile {C} --back-color ffee00", false, false, "8"},
                    FillCase{"PaperNone", "--back-color none --char-color 00a000", false, true},
                    FillCase{"PaperNoneInkTile", "--back-color none --char-tile {C}", false, true},
                    FillCase{"InkNoneStencil", "--char-color none --back-tile {B}", true, false},
                    FillCase{"InkNoneColour", "--char-color NONE --back-color 123456", true, false},
                    FillCase{"BothNone", "--char-color none --back-color none", true, true}),
    [](const testing::TestParamInfo<FillCase>& p) { return std::string(p.param.name); });

// The SVG made a band at a time is the one made from the whole layout's ink.
TEST(Svg, BandsGiveTheFileOfTheWholePicture)
{
    // An empty row, bytes above 0x7F, and a row longer than the narrower pictures show.
    const std::vector<std::string> lines = {"ABC abc 0123 &=", "", "  \x93\xFA\x96\x7B  x ", std::string(30, 'M')};
    // Each pixel is 0x102030 times 1 + x + y. At (4, 2) that is 0x102030 × 7 = 0x70E150.
    const Bitmap tile =
        mira::test::imageOf(5, 3, [](int x, int y) { return Pixel{0x102030u} * static_cast<Pixel>(1 + x + y); });
    // The cases cover each combination of transparent ink and paper, tiled and plain paper, and
    // sizes that cut cells.
    struct Case {
        int width, height, cell;
        bool charNone, backNone, tiled;
    } cases[] = {{300, 70, 16, false, false, false},
                 {203, 37, 8, false, true, true},
                 {250, 64, 16, true, false, true},
                 {100, 20, 16, true, true, false}};
    for (const Case& c : cases) {
        BuildInput in;
        in.lines = lines;
        in.width = c.width;
        in.height = c.height;
        in.cellWidth = c.cell;
        in.charFill = {0x0000C0, false, nullptr};
        in.backFill = {0xE0F0FF, c.tiled, &tile};
        RenderContext context;
        PictureOptions o;
        o.format = PictureFormat::Svg;
        o.scale = 2;
        o.charNone = c.charNone;
        o.backNone = c.backNone;
        MemorySink banded, once;
        // writePicture makes the SVG band by band, while once is written from the whole layout's
        // mask with the same fills, scale, lines and cell width.
        writePicture(in, context, o, banded);
        Bitmap layout;
        layOut(layout, in, context);
        const InkMask ink = InkMask::ofLayout(layout);
        SvgPicture whole;
        whole.ink = &ink;
        whole.charFill = in.charFill;
        whole.backFill = in.backFill;
        whole.charNone = c.charNone;
        whole.backNone = c.backNone;
        whole.scale = 2;
        whole.lines = &lines;
        whole.cellWidth = c.cell;
        writeSvg(whole, once);
        EXPECT_EQ(std::string(banded.bytes().begin(), banded.bytes().end()),
                  std::string(once.bytes().begin(), once.bytes().end()))
            << c.width << " × " << c.height;
    }
}

// What a PNG's text chunk and an SVG's description, title and text layer
// keep: the rows the picture shows, each up to its last character whose
// first cell is shown (a double-byte character whole). A picture that shows
// no row keeps no text, so a kept "" is one empty row.
TEST(PictureText, OnlyTheTextShownIsKept)
{
    // An empty row, a row starting with spaces, and a row of double-byte characters.
    const std::vector<std::string> text = {"abcdef", "\x93\xFA\x96\x7B\x8C\xEA", "", "   x", "z"};
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int width, height, cell;
        // nullopt means the PNG has no Description chunk and the SVG has no desc element.
        std::optional<std::string> kept;  // none: no text kept
        std::string title;
    } cases[] = {
        {"whole", text, 96, 80, 16, "abcdef\n日本語\n\n   x\nz", "abcdef"},
        {"rows below cut", text, 96, 33, 16, "abcdef\n日本語\n", "abcdef"},
        {"a row half shown", text, 96, 17, 16, "abcdef\n日本語", "abcdef"},
        {"cells cut", text, 40, 80, 16, "abc\n日本\n\n   \nz", "abc"},
        {"a double-byte character's first cell", text, 33, 80, 16, "abc\n日本\n\n   \nz", "abc"},
        {"eight-pixel cells", text, 40, 80, 8, "abcde\n日本語\n\n   x\nz", "abcde"},
        {"one cell", text, 1, 80, 8, "a\n日\n\n \nz", "a"},
        {"the first rows without text", {"", "  ", "second"}, 96, 48, 16, "\n  \nsecond", "second"},
        {"one empty row", {""}, 64, 32, 16, "", ""},
        {"no rows", {}, 64, 32, 16, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        BuildInput in;
        in.lines = c.lines;
        in.width = c.width;
        in.height = c.height;
        in.cellWidth = c.cell;
        RenderContext context;
        PictureOptions o;
        o.format = PictureFormat::Png;
        MemorySink png;
        writePicture(in, context, o, png);
        const std::string bytes(png.bytes().begin(), png.bytes().end());
        // An iTXt chunk's type and keyword, then five zero bytes: the keyword's end, the
        // compression flag and method, and the empty language tag and translated keyword. That is
        // 4 + 11 + 5 = 20 bytes.
        const std::string key("iTXtDescription\0\0\0\0\0", 20);
        const std::size_t at = bytes.find(key);
        if (!c.kept) {
            EXPECT_EQ(at, std::string::npos) << c.what;
        } else {
            ASSERT_NE(at, std::string::npos) << c.what;
            std::uint32_t length = 0;
            // The four bytes before the chunk type are its data length, big-endian.
            for (std::size_t i = at - 4; i < at; ++i)
                length = length << 8 | static_cast<unsigned char>(bytes[i]);
            // The data is 11 keyword bytes, the 5 zero bytes and then the text, so the text is
            // length - 16 bytes long.
            EXPECT_EQ(bytes.substr(at + key.size(), length - 16), *c.kept) << c.what;
        }

        o.format = PictureFormat::Svg;
        MemorySink svg;
        writePicture(in, context, o, svg);
        const std::string doc(svg.bytes().begin(), svg.bytes().end());
        if (c.kept)
            EXPECT_NE(doc.find("<desc>" + *c.kept + "</desc"), std::string::npos) << c.what;
        else
            EXPECT_EQ(doc.find("<desc"), std::string::npos) << c.what;
        if (c.title.empty())
            EXPECT_EQ(doc.find("<title"), std::string::npos) << c.what;
        else
            EXPECT_NE(doc.find("<title>" + c.title + "</title"), std::string::npos) << c.what;
        // A text a row, the empty ones too.
        std::vector<std::string> layer;
        // Each shown row becomes one text element, the empty ones too. Joined with newlines, they
        // must equal the kept text.
        const std::regex textElement("<text[^>]*>([^<]*)</text>");
        for (auto m = std::sregex_iterator(doc.begin(), doc.end(), textElement); m != std::sregex_iterator(); ++m)
            layer.push_back((*m)[1].str());
        std::string joined;
        for (std::size_t i = 0; i < layer.size(); ++i)
            joined += (i ? "\n" : "") + layer[i];
        // A picture that keeps no text has no text elements either.
        EXPECT_EQ(layer.size(), c.kept ? shownLines(in).size() : 0u) << c.what;
        EXPECT_EQ(joined, c.kept.value_or("")) << c.what;
    }
}

// The largest pictures a text makes, and a large noise tile, as every reader
// takes them: libxml2 without its "huge" option, and librsvg, which gives
// back the BMP's pixels.
TEST_F(Outputs, TheLargestPicturesPassXmllintAndRsvg)
{
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0 || !haveRsvg())
        GTEST_SKIP() << "xmllint or rsvg-convert is not installed (Debian: libxml2-utils, librsvg2-bin)";
    // A fixed seed, so the page is the same each run.
    std::mt19937 rng(17);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string page;
    // 512 × 16 = 8192 pixels wide and 401 × 16 = 6416 high, as the first case expects.
    for (int line = 0; line < 401; ++line) {
        for (int i = 0; i < 512; ++i)
            page += letters[rng() % letters.size()];
        page += '\n';
    }
    const std::string text = write("page.txt", page);
    struct Case {
        const char* name;
        std::string args;
        int width, height;
    } cases[] = {
        {"a page of 401 lines of 512 letters", "", 8192, 6416},
        {"a noise tile 16384 pixels wide",
         "--size 16384x400 --char-color c01020 --back-tile " + tile("noise.bmp", 16384, 300, 5), 16384, 400},
        {"a tile larger than the picture, cropped to it",
         "--size 700x300 --back-color none --char-tile " + tile("large.bmp", 1000, 500, 6), 700, 300},
    };
    for (const Case& c : cases) {
        // The BMP with a colour where "none" is.
        const std::string opaque = std::regex_replace(c.args, std::regex("none"), "808080");
        ASSERT_EQ(render(text + " " + opaque + " -o " + path("big.bmp")).status, 0) << c.name;
        ASSERT_EQ(render(text + " " + c.args + " -o " + path("big.svg")).status, 0) << c.name;
        // The first 500 bytes of xmllint's messages are enough to show why it refused the file.
        const RunResult lint = run("xmllint --noout " + path("big.svg"));
        EXPECT_EQ(lint.status, 0) << c.name << ": " << lint.err.substr(0, 500);
        ASSERT_EQ(run("rsvg-convert " + path("big.svg") + " -o " + path("big.png")).status, 0) << c.name;
        const Bitmap bmp = loadBmpFile(path("big.bmp"));
        const test::Rgba png = readPng(path("big.png"));
        ASSERT_EQ(png.error, "") << c.name;
        ASSERT_EQ(bmp.width(), c.width) << c.name;
        ASSERT_EQ(bmp.height(), c.height) << c.name;
        ASSERT_EQ(png.width, bmp.width()) << c.name;
        ASSERT_EQ(png.height, bmp.height()) << c.name;
        // Only the last case has a transparent side, the paper.
        const bool paperClear = c.args.find("none") != std::string::npos;
        // The layout is rendered only when paper is transparent, at that case's 700 × 300 size, to
        // tell ink from paper.
        const Bitmap layout =
            paperClear ? (render(text + " --size 700x300 -o " + path("layout.bmp")), loadBmpFile(path("layout.bmp")))
                       : Bitmap();
        for (int y = 0; y < bmp.height(); ++y)
            for (int x = 0; x < bmp.width(); ++x) {
                if (paperClear && layout.pixel(x, y) != kBlackPixel)
                    ASSERT_EQ(png.at(x, y) >> 24, 0u) << c.name << " (" << x << ", " << y << ")";
                else
                    ASSERT_EQ(png.at(x, y), 0xFF000000u | bmp.pixel(x, y)) << c.name << " (" << x << ", " << y << ")";
            }
    }
}

// A tile's pattern keeps the tile's size but holds only what the picture
// shows, in pieces of at most 256 × 256 pixels.
TEST(Svg, ATilePatternEmbedsThePartThePictureShowsInPieces)
{
    struct Case {
        int tileW, tileH, pictureW, pictureH;
        // Each piece is written as "x,y wxh"; a missing x or y attribute counts as 0.
        std::vector<std::string> images;  // "x,y wxh" of each piece
    } cases[] = {
        {7, 4, 50, 20, {"0,0 7x4"}},
        {256, 256, 300, 300, {"0,0 256x256"}},
        {600, 300, 500, 100, {"0,0 256x100", "256,0 244x100"}},
        {300, 600, 100, 500, {"0,0 100x256", "0,256 100x244"}},
        {1000, 1000, 257, 257, {"0,0 256x256", "256,0 1x256", "0,256 256x1", "256,256 1x1"}},
    };
    for (const Case& c : cases) {
        std::uint32_t seed = 3;
        const Bitmap tile = mira::test::imageOf(c.tileW, c.tileH,
                                                [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 8; });
        // An all-white layout has no ink, so only the paper's tile is drawn.
        const InkMask ink = InkMask::ofLayout(mira::test::imageOf(c.pictureW, c.pictureH, kWhitePixel));
        SvgPicture picture;
        picture.ink = &ink;
        picture.backFill = Fill{clWhite, true, &tile};
        MemorySink sink;
        writeSvg(picture, sink);
        const std::string svg(sink.bytes().begin(), sink.bytes().end());
        const std::string what = std::to_string(c.tileW) + " × " + std::to_string(c.tileH) + " in " +
                                 std::to_string(c.pictureW) + " × " + std::to_string(c.pictureH);
        EXPECT_NE(svg.find("<pattern id=\"back-fill\" patternUnits=\"userSpaceOnUse\" width=\"" +
                           std::to_string(c.tileW) + "\" height=\"" + std::to_string(c.tileH) + "\"\n>"),
                  std::string::npos)
            << what;
        std::vector<std::string> images;
        const std::regex image("<image( x=\"(\\d+)\")?( y=\"(\\d+)\")? width=\"(\\d+)\" height=\"(\\d+)\".*");
        for (std::size_t at = svg.find("<image"); at != std::string::npos; at = svg.find("<image", at + 1)) {
            // The head stops before xlink:href, so the regex never scans the embedded image data.
            const std::string head = svg.substr(at, svg.find("xlink:href", at) - at);  // without the data
            std::smatch m;
            ASSERT_TRUE(std::regex_match(head, m, image)) << head;
            images.push_back((m[2].matched ? m[2].str() : "0") + "," + (m[4].matched ? m[4].str() : "0") + " " +
                             m[5].str() + "x" + m[6].str());
        }
        EXPECT_EQ(images, c.images) << what;
    }
}

TEST_F(Outputs, ScaleSetsTheSizeAndTheViewBoxStaysInPicturePixels)
{
    const std::string text = write("t.txt", "AB\n");
    ASSERT_EQ(render(text + " --scale 3 --char-color ff0000 -o " + path("big.svg")).status, 0);
    const std::string svg = read(path("big.svg"));
    // "AB" is 2 cells of 16 by one 16-pixel row, so 32 × 16. Scale 3 makes the size 96 × 48, while
    // the viewBox stays 32 × 16.
    EXPECT_NE(svg.find("width=\"96\" height=\"48\" viewBox=\"0 0 32 16\""), std::string::npos) << svg.substr(0, 300);
    if (!haveRsvg())
        GTEST_SKIP() << "rsvg-convert is not installed (Debian: librsvg2-bin)";
    // Vectors stay exact when enlarged.
    ASSERT_EQ(render(text + " --scale 3 --char-color ff0000 -o " + path("big.bmp")).status, 0);
    ASSERT_EQ(run("rsvg-convert " + path("big.svg") + " -o " + path("big.png")).status, 0);
    const Bitmap bmp = loadBmpFile(path("big.bmp"));
    const test::Rgba png = readPng(path("big.png"));
    ASSERT_EQ(png.width, bmp.width());
    for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x)
            ASSERT_EQ(png.at(x, y), 0xFF000000u | bmp.pixel(x, y)) << "(" << x << ", " << y << ")";
}

TEST_F(Outputs, PngFromTheCommandLineUpToThePixelCap)
{
    const std::string text = write("t.txt", "AB\n");
    // A one-row picture one pixel wider than 1000000, made through the command line.
    const RunResult wide = render(text + " --size 1000001x1 -o " + path("wide.png"));
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(readPng(path("wide.png")).width, 1000001);
}

TEST_F(Outputs, NoneOnABmpIsAUsageErrorNamingPngAndSvg)
{
    const std::string text = write("t.txt", "AB\n");
    // Also when writing to "-", whose output goes to /dev/null.
    for (const std::string& args : {"--back-color none -o " + path("x.bmp"), std::string("--char-color none -o -")}) {
        const RunResult r = render(text + " " + args + " >/dev/null");
        // Exit status 2 marks a usage error, and the message must name both formats that take
        // "none".
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("PNG"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("SVG"), std::string::npos) << r.err;
    }
    // A refused command must not leave the BMP behind.
    EXPECT_FALSE(fs::exists(path("x.bmp")));
}

}  // namespace
}  // namespace mira
