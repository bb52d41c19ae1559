// SPDX-License-Identifier: MIT
// miranekuto-render: renders a text into a picture in the script, without a
// window, for batches and scripts.

#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/png_writer.h"
#include "cli/svg_writer.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "base/error.h"
#include "base/file_io.h"
#include "base/output_file.h"
#include "base/process_start.h"
#include "raster/ink_mask.h"
#include "render/build.h"
#include "render/fallback_text.h"
#include "render/glyphs.h"
#include "text/cp932.h"
#include "text/encoding.h"
#include "text/text_file.h"

namespace {

constexpr const char* kUsage =
    "usage: miranekuto-render [options] [TEXTFILE]\n"
    "Renders TEXTFILE (UTF-8 or code page 932; standard input when absent or \"-\")\n"
    "in the ミラネクト script.\n"
    "\n"
    "  -o, --output FILE      the picture: BMP, PNG when FILE ends in .png, SVG when\n"
    "                         it ends in .svg; \"-\" writes the BMP to standard output\n"
    "                         (required)\n"
    "  --cell 16|8            cell width in pixels (default 16)\n"
    "  --size WxH             drawing-area size (default: fitted to the text)\n"
    "  --char-color RRGGBB    character colour (default 000000); none: transparent\n"
    "  --char-tile BMPFILE    tile the characters with a BMP picture\n"
    "  --back-color RRGGBB    background colour (default ffffff); none: transparent\n"
    "  --back-tile BMPFILE    tile the background with a BMP picture\n"
    "  --encoding auto|cp932|utf8\n"
    "                         how to read the text (default auto: UTF-8 when it starts\n"
    "                         with a byte-order mark, or is valid UTF-8 with a character\n"
    "                         of three or four bytes; code page 932 otherwise)\n"
    "  --utf8                 the same as --encoding utf8\n"
    "  --scale N              enlarge the picture N times (1 to 16, default 1)\n"
    "  --help                 show this text\n"
    "  --version              show the version\n";

struct UsageError {
    std::string what;
};

enum class Format { Bmp, Png, Svg };

struct Options {
    std::string output;
    std::string outputShown;  // the output's full path, for messages
    std::string inputShown;   // the same for the text file
    Format format = Format::Bmp;
    std::string input = "-";
    int cell = 16;
    std::optional<std::pair<int, int>> size;
    mira::Color charColor = mira::clBlack;
    mira::Color backColor = mira::clWhite;
    bool charNone = false;  // --char-color none: ink left transparent
    bool backNone = false;  // --back-color none: paper left transparent
    std::string charTile;
    std::string backTile;
    mira::TextEncoding encoding = mira::TextEncoding::Automatic;
    int scale = 1;
    bool help = false;
    bool version = false;
};

std::optional<int> parseInt(std::string_view s)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// "RRGGBB" or "#RRGGBB" to a colour value 0x00BBGGRR.
mira::Color parseColor(std::string_view s)
{
    if (!s.empty() && s.front() == '#')
        s.remove_prefix(1);
    unsigned rgb = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), rgb, 16);
    if (s.size() != 6 || ec != std::errc() || end != s.data() + s.size())
        throw UsageError{"bad colour: " + std::string(s)};
    return mira::toColor(rgb);
}

// "none", the word ImageMagick uses for a transparent fill.
bool isNone(std::string_view s)
{
    return s.size() == 4 && std::equal(s.begin(), s.end(), "none", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool endsWith(const std::string& name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The output's format by its name's ending, in any case.
Format formatOf(const std::string& name)
{
    if (endsWith(name, ".png"))
        return Format::Png;
    if (endsWith(name, ".svg"))
        return Format::Svg;
    return Format::Bmp;
}

Options parseArgs(int argc, char** argv)
{
    Options o;
    bool haveInput = false;
    bool optionsEnded = false;
    bool charColorGiven = false, backColorGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded) {
            if (haveInput)
                throw UsageError{"only one TEXTFILE"};
            o.input = a;
            haveInput = true;
            continue;
        }
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError{a + " needs a value"};
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "-o" || a == "--output") {
            o.output = value();
        } else if (a == "--cell") {
            const auto v = parseInt(value());
            if (!v || (*v != 16 && *v != 8))
                throw UsageError{"--cell must be 16 or 8"};
            o.cell = *v;
        } else if (a == "--size") {
            const std::string v = value();
            const auto x = v.find_first_of("xX");
            const auto w = x == std::string::npos ? std::nullopt : parseInt(std::string_view(v).substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : parseInt(std::string_view(v).substr(x + 1));
            if (!w || !h || *w < 0 || *h < 0)
                throw UsageError{"--size must be WxH"};
            o.size = {*w, *h};
        } else if (a == "--char-color") {
            const std::string v = value();
            o.charNone = isNone(v);
            o.charColor = o.charNone ? mira::clBlack : parseColor(v);
            charColorGiven = true;
        } else if (a == "--back-color") {
            const std::string v = value();
            o.backNone = isNone(v);
            o.backColor = o.backNone ? mira::clWhite : parseColor(v);
            backColorGiven = true;
        } else if (a == "--char-tile") {
            o.charTile = value();
        } else if (a == "--back-tile") {
            o.backTile = value();
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--encoding") {
            const std::string v = value();
            if (v == "auto")
                o.encoding = mira::TextEncoding::Automatic;
            else if (v == "cp932")
                o.encoding = mira::TextEncoding::Cp932;
            else if (v == "utf8")
                o.encoding = mira::TextEncoding::Utf8;
            else
                throw UsageError{"--encoding must be auto, cp932 or utf8"};
        } else if (a == "--utf8") {
            o.encoding = mira::TextEncoding::Utf8;
        } else if (a == "--scale") {
            const auto v = parseInt(value());
            if (!v || *v < 1 || *v > 16)
                throw UsageError{"--scale must be 1 to 16"};
            o.scale = *v;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError{"unknown option " + a};
        } else if (!haveInput) {
            o.input = a;
            haveInput = true;
        } else {
            throw UsageError{"only one TEXTFILE"};
        }
    }
    if (!o.help && !o.version && o.output.empty())
        throw UsageError{"-o FILE is required"};
    if ((charColorGiven && !o.charTile.empty()) || (backColorGiven && !o.backTile.empty()))
        throw UsageError{"a fill is a colour or a tile, not both"};
    o.format = o.output == "-" ? Format::Bmp : formatOf(o.output);
    if ((o.charNone || o.backNone) && o.format == Format::Bmp)
        throw UsageError{"a BMP has no transparency: \"none\" needs a PNG or SVG output (-o FILE.png, -o FILE.svg)"};
    return o;
}

// The text's first lines as the build draws them: at most 401, each cut at
// 4,096 bytes; nothing past them is kept.
std::vector<std::string> readLines(const Options& o)
{
    const auto bytes = o.input == "-" ? mira::readStandardInput(mira::kMaxTextBytes, mira::msg::kPaneLimit)
                                      : mira::readWholeFile(o.input, mira::kMaxTextBytes, mira::msg::kPaneLimit, true, o.inputShown);
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return mira::firstCp932Lines(raw, o.encoding, static_cast<std::size_t>(mira::kMaxBuildLines),
                                 static_cast<std::size_t>(mira::kMaxLineBytes));
}

// Builds the picture and writes it in the output's format, enlarged by the
// scale. Transparent fills and vectors need ink told from paper after the
// fills are composed: the layout is laid out first and its ink kept as one
// bit a pixel, then composed in place. The tiles are released as soon as no
// step needs them.
void writePicture(mira::Bitmap& workBitmap, const mira::BuildInput& in, mira::RenderContext& context, const Options& o,
                  mira::ByteSink& out, mira::Bitmap& charTile, mira::Bitmap& backTile)
{
    const auto releaseTiles = [&] {
        charTile = mira::Bitmap();
        backTile = mira::Bitmap();
    };
    if (o.format != Format::Svg && !o.charNone && !o.backNone) {
        mira::build(workBitmap, in, context);
        releaseTiles();
        if (o.format == Format::Png)
            mira::writePng(workBitmap, out, o.scale);
        else
            mira::writeBmp(workBitmap, o.scale, out);
        return;
    }
    mira::checkFills(in.charFill, in.backFill);
    mira::layOut(workBitmap, in, context);
    const mira::InkMask ink = mira::InkMask::ofLayout(workBitmap);
    if (o.format == Format::Svg) {
        workBitmap = mira::Bitmap();  // the outlines and the fills are all an SVG needs
        mira::writeSvg({&ink, in.charFill, in.backFill, o.charNone, o.backNone, o.scale}, out);
        return;
    }
    mira::composeFills(workBitmap, in.charFill, in.backFill);
    releaseTiles();
    mira::writePng(workBitmap, out, o.scale, {&ink, o.backNone, o.charNone});
}

int run(const Options& o)
{
    // The output is opened first, so that a name that cannot be written
    // fails before any work; until commit() it is only a temporary file.
    mira::OutputOptions opening;
    opening.shownName = o.outputShown;
    mira::OutputFile out(o.output, opening);
    std::vector<std::string> lines = readLines(o);
    std::size_t longest = 0;
    for (const auto& l : lines)
        longest = std::max(longest, l.size());
    const int width = o.size ? o.size->first : static_cast<int>(longest) * o.cell;
    const int height = o.size ? o.size->second : static_cast<int>(lines.size()) * mira::kRowHeight;
    // The picture's size is checked before any tile is read.
    const std::int64_t pixels = std::int64_t{width} * height;  // each side below 2^31
    if (pixels > mira::Bitmap::kMaxPixels || pixels * o.scale * o.scale > mira::Bitmap::kMaxPixels)
        throw mira::Error(mira::msg::kOutOfResources);

    mira::Bitmap charTile, backTile;
    if (!o.charTile.empty())
        mira::loadBmpInto(charTile, o.charTile);
    if (!o.backTile.empty())
        mira::loadBmpInto(backTile, o.backTile);

    const mira::VectorLines display(std::move(lines));
    mira::BuildInput in;
    in.lines = &display;
    in.clientWidth = width;
    in.clientHeight = height;
    in.paneWidth = 0;
    in.cellWidth = o.cell;
    in.charFill = {o.charColor, !o.charTile.empty(), &charTile};
    in.backFill = {o.backColor, !o.backTile.empty(), &backTile};
    mira::Bitmap workBitmap;
    mira::RenderContext context;
    writePicture(workBitmap, in, context, o, out, charTile, backTile);
    out.commit();
    return 0;
}

// Paths in messages are full paths, as the window shows them.
std::string fullPath(const std::string& path)
{
    if (path.empty() || path == "-")
        return path;
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    // ".." is left to the system: after a symbolic link it leads elsewhere
    // than the name's text says.
    for (const auto& part : full)
        if (part == "..")
            return full.string();
    return full.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv)
{
    mira::openMissingStandardDescriptors();
    // A closed output pipe or a file-size limit is a write error to report,
    // not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    Options options;
    try {
        options = parseArgs(argc, argv);
        // Files are opened by the names given (a full path may be too long
        // to open by); messages show full paths.
        options.outputShown = fullPath(options.output);
        options.inputShown = fullPath(options.input);
        for (std::string* p : {&options.charTile, &options.backTile})
            *p = fullPath(*p);
    } catch (const UsageError& e) {
        std::cerr << "miranekuto-render: " << e.what << "\n" << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "miranekuto-render " MIRA_VERSION "\n";
        return 0;
    }
    try {
        return run(options);
    } catch (const mira::Error& e) {
        std::cerr << mira::errorBoxText(e.what()) << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << mira::errorBoxText(mira::msg::kOutOfResources) << "\n";
    } catch (const std::exception& e) {
        // Not the input's fault: a fault of ours, reported as one.
        std::cerr << "miranekuto-render: internal error: " << e.what() << "\n";
    }
    return 1;
}
