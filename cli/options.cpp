// SPDX-License-Identifier: MIT
// The command line's option table, its parsing and its --help text.
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace mira::cli {
namespace {

// Each option once: its long name, its short letter (the id, when below 256),
// its value's name (none for a switch) and its lines of --help.
enum Id : int {
    kOutput = 'o',
    kHelp = 'h',
    kCell = 256,
    kSize,
    kCharColor,
    kCharTile,
    kBackColor,
    kBackTile,
    kEncoding,
    kUtf8,
    kScale,
    kNoText,
    kRead,
    kVersion,
};

struct Entry {
    const char* name;
    int id;
    const char* value;  // nullptr: takes no value
    const char* help;   // lines after the first are indented under it
};

constexpr Entry kTable[] = {
    {"output", kOutput, "FILE",
     "the picture: BMP, PNG when FILE ends in .png, SVG when\n"
     "it ends in .svg; \"-\" writes the BMP to standard output\n"
     "(required)"},
    {"cell", kCell, "16|8", "cell width in pixels (default 16)"},
    {"size", kSize, "WxH", "drawing-area size (default: fitted to the text)"},
    {"char-color", kCharColor, "RRGGBB", "character colour (default 000000); none: transparent"},
    {"char-tile", kCharTile, "BMPFILE", "tile the characters with a BMP picture"},
    {"back-color", kBackColor, "RRGGBB", "background colour (default ffffff); none: transparent"},
    {"back-tile", kBackTile, "BMPFILE", "tile the background with a BMP picture"},
    {"encoding", kEncoding, "auto|cp932|utf8",
     "how to read the text (default auto: UTF-8 when it starts\n"
     "with a byte-order mark, or is valid UTF-8 with a character\n"
     "of three or four bytes; code page 932 otherwise)"},
    {"utf8", kUtf8, nullptr, "the same as --encoding utf8"},
    {"scale", kScale, "N", "enlarge the picture N times (1 to 16, default 1)"},
    {"no-text", kNoText, nullptr,
     "keep no text in the picture (a PNG or SVG keeps it unless\n"
     "told: a text chunk, a title, a description, a text layer);\n"
     "with --read, read the cells even when a text is kept"},
    {"read", kRead, "PICTURE",
     "print the text of a BMP or PNG this program made: its\n"
     "text chunk, or else each cell read from the pixels"},
    {"help", kHelp, nullptr, "show this text"},
    {"version", kVersion, nullptr, "show the version"},
};

constexpr bool hasShortForm(const Entry& e) { return e.id < 256; }

// getopt reports its refusals under argv[0]; under this name they read the
// same whatever path the program was started by.
char kProgramName[] = "miranekuto-render";

std::optional<int> parseInt(std::string_view s)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// "RRGGBB" or "#RRGGBB" to a colour value 0x00BBGGRR.
Color parseColor(std::string_view s)
{
    if (!s.empty() && s.front() == '#')
        s.remove_prefix(1);
    unsigned rgb = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), rgb, 16);
    if (s.size() != 6 || ec != std::errc() || end != s.data() + s.size())
        throw UsageError{"bad colour: " + std::string(s)};
    return toColor(rgb);
}

// "none", the word ImageMagick uses for a transparent fill.
bool isNone(std::string_view s)
{
    return s.size() == 4 && std::equal(s.begin(), s.end(), "none",
                                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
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

}  // namespace

std::string usageText()
{
    constexpr std::size_t kColumn = 25;
    std::string text = "usage: miranekuto-render [options] [TEXTFILE]\n"
                       "       miranekuto-render --read PICTURE [--no-text] [--cell 16|8]\n"
                       "Renders TEXTFILE (UTF-8 or code page 932; standard input when absent or \"-\")\n"
                       "in the ミラネクト script.\n"
                       "\n";
    for (const Entry& e : kTable) {
        std::string left = "  ";
        if (hasShortForm(e))
            left += std::string("-") + static_cast<char>(e.id) + ", ";
        left += std::string("--") + e.name;
        if (e.value)
            left += std::string(" ") + e.value;
        left += left.size() < kColumn - 1 ? std::string(kColumn - left.size(), ' ') : "\n" + std::string(kColumn, ' ');
        text += left;
        for (const char* c = e.help; *c; ++c) {
            text += *c;
            if (*c == '\n')
                text += std::string(kColumn, ' ');
        }
        text += '\n';
    }
    return text;
}

Options parseOptions(int argc, char** argv)
{
    std::vector<option> longOptions;
    std::string shortOptions;
    for (const Entry& e : kTable) {
        longOptions.push_back({e.name, e.value ? required_argument : no_argument, nullptr, e.id});
        if (hasShortForm(e))
            shortOptions += std::string(1, static_cast<char>(e.id)) + (e.value ? ":" : "");
    }
    longOptions.push_back({});
    // getopt reorders the arguments it is given: a copy, named as above.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    args[0] = kProgramName;

    Options o;
    bool outputGiven = false;
    bool charColorGiven = false, backColorGiven = false;
    optind = 0;  // a fresh scan, as at start-up
    opterr = 1;
    for (;;) {
        const int id = getopt_long(argc, args.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (id == -1)
            break;
        const std::string value = optarg ? optarg : "";
        switch (id) {
        case kHelp: o.help = true; break;
        case kVersion: o.version = true; break;
        case kOutput:
            o.output = value;
            outputGiven = true;
            break;
        case kCell: {
            const auto v = parseInt(value);
            if (!v || (*v != 16 && *v != 8))
                throw UsageError{"--cell must be 16 or 8"};
            o.cell = *v;
            o.cellGiven = true;
            break;
        }
        case kSize: {
            const auto x = value.find_first_of("xX");
            const auto w = x == std::string::npos ? std::nullopt : parseInt(std::string_view(value).substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : parseInt(std::string_view(value).substr(x + 1));
            if (!w || !h || *w < 0 || *h < 0)
                throw UsageError{"--size must be WxH"};
            o.size = {*w, *h};
            break;
        }
        case kCharColor:
            o.charNone = isNone(value);
            o.charColor = o.charNone ? clBlack : parseColor(value);
            charColorGiven = true;
            break;
        case kBackColor:
            o.backNone = isNone(value);
            o.backColor = o.backNone ? clWhite : parseColor(value);
            backColorGiven = true;
            break;
        case kCharTile: o.charTile = value; break;
        case kBackTile: o.backTile = value; break;
        case kEncoding:
            if (value == "auto")
                o.encoding = TextEncoding::Automatic;
            else if (value == "cp932")
                o.encoding = TextEncoding::Cp932;
            else if (value == "utf8")
                o.encoding = TextEncoding::Utf8;
            else
                throw UsageError{"--encoding must be auto, cp932 or utf8"};
            break;
        case kUtf8: o.encoding = TextEncoding::Utf8; break;
        case kScale: {
            const auto v = parseInt(value);
            if (!v || *v < 1 || *v > 16)
                throw UsageError{"--scale must be 1 to 16"};
            o.scale = *v;
            break;
        }
        case kNoText: o.noText = true; break;
        case kRead:
            if (value.empty())
                throw UsageError{"the picture's name is empty"};
            o.read = value;
            break;
        default:  // '?': getopt has said what it refused
            throw UsageError{};
        }
    }
    for (int i = optind; i < argc; ++i) {
        if (i > optind)
            throw UsageError{"only one TEXTFILE"};
        o.input = args[static_cast<std::size_t>(i)];
    }
    if (o.help || o.version)
        return o;
    if (!o.read.empty()) {
        if (outputGiven || o.input != "-")
            throw UsageError{"--read prints the text: no -o FILE and no TEXTFILE"};
        return o;
    }
    if (!outputGiven)
        throw UsageError{"-o FILE is required"};
    if (o.output.empty())
        throw UsageError{"the output's name is empty"};
    if ((charColorGiven && !o.charTile.empty()) || (backColorGiven && !o.backTile.empty()))
        throw UsageError{"a fill is a colour or a tile, not both"};
    o.format = o.output == "-" ? Format::Bmp : formatOf(o.output);
    if ((o.charNone || o.backNone) && o.format == Format::Bmp)
        throw UsageError{"a BMP has no transparency: \"none\" needs a PNG or SVG output (-o FILE.png, -o FILE.svg)"};
    return o;
}

}  // namespace mira::cli
