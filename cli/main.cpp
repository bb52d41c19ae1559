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
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "base/error.h"
#include "base/file_io.h"
#include "base/output_file.h"
#include "render/build.h"
#include "text/cp932.h"
#include "text/text_file.h"

namespace {

constexpr const char* kUsage =
    "usage: miranekuto-render [options] [TEXTFILE]\n"
    "Renders TEXTFILE (code page 932; standard input when absent or \"-\") in the\n"
    "ミラネクト script.\n"
    "\n"
    "  -o, --output FILE      the picture: BMP, or PNG when FILE ends in .png;\n"
    "                         \"-\" writes the BMP to standard output (required)\n"
    "  --cell 16|8            cell width in pixels (default 16)\n"
    "  --size WxH             drawing-area size (default: fitted to the text)\n"
    "  --char-color RRGGBB    character colour (default 000000)\n"
    "  --char-tile BMPFILE    tile the characters with a BMP picture\n"
    "  --back-color RRGGBB    background colour (default ffffff)\n"
    "  --back-tile BMPFILE    tile the background with a BMP picture\n"
    "  --utf8                 read the text as UTF-8 (a leading byte-order mark is dropped)\n"
    "  --scale N              enlarge the picture N times (1 to 16, default 1)\n"
    "  --help                 show this text\n";

struct UsageError {
    std::string what;
};

struct Options {
    std::string output;
    std::string input = "-";
    int cell = 16;
    std::optional<std::pair<int, int>> size;
    mira::Color charColor = mira::clBlack;
    mira::Color backColor = mira::clWhite;
    std::string charTile;
    std::string backTile;
    bool utf8 = false;
    int scale = 1;
    bool help = false;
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
            o.charColor = parseColor(value());
            charColorGiven = true;
        } else if (a == "--back-color") {
            o.backColor = parseColor(value());
            backColorGiven = true;
        } else if (a == "--char-tile") {
            o.charTile = value();
        } else if (a == "--back-tile") {
            o.backTile = value();
        } else if (a == "--utf8") {
            o.utf8 = true;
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
    if (!o.help && o.output.empty())
        throw UsageError{"-o FILE is required"};
    if ((charColorGiven && !o.charTile.empty()) || (backColorGiven && !o.backTile.empty()))
        throw UsageError{"a fill is a colour or a tile, not both"};
    return o;
}

// The text's first lines as the build draws them: at most 401, each cut at
// 4,096 bytes; nothing past them is kept.
std::vector<std::string> readLines(const Options& o)
{
    const auto bytes = o.input == "-" ? mira::readStandardInput(mira::kMaxTextBytes, mira::msg::kMemoLimit)
                                      : mira::readWholeFile(o.input, mira::kMaxTextBytes, mira::msg::kMemoLimit, true);
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto maxLines = static_cast<std::size_t>(mira::kMaxBuildLines);
    const auto maxBytes = static_cast<std::size_t>(mira::kMaxLineBytes);
    if (o.utf8) {
        if (raw.starts_with("\xEF\xBB\xBF"))
            raw.remove_prefix(3);
        return mira::firstHardLines(mira::utf8ToCp932(raw), maxLines, maxBytes);
    }
    return mira::firstHardLines(raw, maxLines, maxBytes);
}

// Each pixel becomes a scale × scale square.
mira::Bitmap enlarge(const mira::Bitmap& src, int scale)
{
    if (scale == 1 || src.empty())
        return src;
    mira::Bitmap out;
    out.setSize(src.Width() * scale, src.Height() * scale);
    for (int y = 0; y < out.Height(); ++y) {
        const mira::Pixel* s = src.row(y / scale);
        mira::Pixel* d = out.row(y);
        for (int x = 0; x < out.Width(); ++x)
            d[x] = s[x / scale];
    }
    return out;
}

bool endsWithPng(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".png";
}

// Writes the built picture in the output's format, enlarged by the scale.
void writePicture(const mira::Bitmap& picture, const Options& o, mira::ByteSink& out)
{
    if (o.output != "-" && endsWithPng(o.output)) {
        if (picture.empty())
            throw mira::Error("画像が空です (" + std::to_string(picture.Width()) + " × " +
                              std::to_string(picture.Height()) + ")");
        const auto png = mira::encodePng(enlarge(picture, o.scale));
        out.write(png);
    } else {
        mira::writeBmp(picture, o.scale, out);
    }
}

int run(const Options& o)
{
    // The output is opened first, so that a name that cannot be written
    // fails before any work; until commit() it is only a temporary file.
    mira::OutputFile out(o.output);
    std::vector<std::string> lines = readLines(o);
    std::size_t longest = 0;
    for (const auto& l : lines)
        longest = std::max(longest, l.size());
    const int width = o.size ? o.size->first : static_cast<int>(longest) * o.cell;
    const int height = o.size ? o.size->second : static_cast<int>(lines.size()) * mira::kRowHeight;
    // The picture's size is checked before any tile is read.
    if (std::int64_t{width} * height * o.scale * o.scale > mira::Bitmap::kMaxPixels)
        throw mira::Error(mira::msg::kOutOfResources);

    mira::Bitmap charTile, backTile;
    if (!o.charTile.empty())
        mira::LoadFromFile(charTile, o.charTile);
    if (!o.backTile.empty())
        mira::LoadFromFile(backTile, o.backTile);

    const mira::VectorLines display(std::move(lines));
    mira::BuildInput in;
    in.lines = &display;
    in.ClientWidth = width;
    in.ClientHeight = height;
    in.MemoWidth = 0;
    in.CellWidth = o.cell;
    in.charFill = {o.charColor, !o.charTile.empty(), &charTile};
    in.backFill = {o.backColor, !o.backTile.empty(), &backTile};
    mira::Bitmap WorkBitmap;
    mira::RenderContext context;
    mira::build(WorkBitmap, in, context);
    // The tiles are no longer needed while the picture is written.
    charTile = mira::Bitmap();
    backTile = mira::Bitmap();
    writePicture(WorkBitmap, o, out);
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
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv)
{
    // A closed output pipe or a file-size limit is a write error to report,
    // not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    Options options;
    try {
        options = parseArgs(argc, argv);
        for (std::string* p : {&options.input, &options.output, &options.charTile, &options.backTile})
            *p = fullPath(*p);
    } catch (const UsageError& e) {
        std::cerr << "miranekuto-render: " << e.what << "\n" << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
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
