// SPDX-License-Identifier: MIT
// The command line's option table, its parsing and its --help text.
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

#include "cli/terminal_text.h"

namespace mira::cli {
namespace {

constexpr int kMaxScale = 16;

// Each option once: its long name, its short letter (the id, when below 256),
// its value's name (none for a switch) and its lines of --help.
enum Id : int {
    kOutput = 'o',
    kHelp = 'h',
    // Ids of options with no letter start at 256, above any byte, so getopt_long's result never
    // confuses one with a short option and hasShortForm can tell them apart by value alone.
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

// The table's order is the order of the --help lines and of the possibilities listed for an
// ambiguous long option; each row also becomes one entry of getopt_long's option array.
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

// Only a whole string of digits, with an optional leading minus, is taken: "16x", " 16" or an
// empty string give nullopt, and so does a number too large for int, since from_chars then reports
// result_out_of_range.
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
    // The six-digit check is made after the '#' is removed, so "#FF8000" and "FF8000" both pass
    // while "FFF" fails; from_chars takes no "0x" prefix and no sign for an unsigned value, so
    // "0xFFFF" stops early and is refused.
    if (!s.empty() && s.front() == '#')
        s.remove_prefix(1);
    unsigned rgb = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), rgb, 16);
    if (s.size() != 6 || ec != std::errc() || end != s.data() + s.size())
        throw UsageError{"bad colour: " + terminalSafe(s)};
    return toColor(rgb);
}

// "none", the word ImageMagick uses for a transparent fill.
bool isNone(std::string_view s)
{
    // Each byte of the argument is lowered and compared with the lower-case word, so "NONE" and
    // "None" match too.
    return s.size() == 4 && std::equal(s.begin(), s.end(), "none",
                                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// getopt's own words for what it refuses (getopt_long's result id, its
// optopt), said as a UsageError; element is the argument it refused.
UsageError refusal(int id, int optionChar, std::string_view element)
{
    // A lone "--" is not counted as long. getopt_long leaves optopt at 0 when it cannot name a
    // long option, which is when the word is unknown or a prefix of several names; the word stops
    // at '=' (with no '=' find gives npos and substr runs to the end), and every name it begins is
    // listed: "--ch=1" lists '--char-color' and '--char-tile', "--zz" lists none and is
    // unrecognized.
    const bool isLong = element.size() > 2 && element.substr(0, 2) == "--";
    if (isLong && optionChar == 0) {
        const std::string_view word = element.substr(2, element.find('=') - 2);
        std::string possibilities;
        for (const Entry& e : kTable)
            if (std::string_view(e.name).substr(0, word.size()) == word)
                possibilities += std::string(" '--") + e.name + "'";
        return {possibilities.empty()
                    ? "unrecognized option '" + terminalSafe(element) + "'"
                    : "option '" + terminalSafe(element) + "' is ambiguous; possibilities:" + possibilities};
    }
    // Otherwise optopt holds the option's id (the val given in the option array), so the table
    // gives back its long name.
    std::string longName;
    for (const Entry& e : kTable)
        if (e.id == optionChar)
            longName = std::string("--") + e.name;
    const std::string shortName = terminalSafe(std::string(1, static_cast<char>(optionChar)));
    // getopt returns ':' rather than '?' for a missing argument because the option string begins
    // "-:".
    if (id == ':')
        return {isLong ? "option '" + longName + "' requires an argument"
                       : "option requires an argument -- '" + shortName + "'"};
    // '?' with an optopt is a switch given a value ("--help=x") or an unknown letter ("-x").
    return {isLong ? "option '" + longName + "' doesn't allow an argument" : "invalid option -- '" + shortName + "'"};
}

// Only the name's bytes are lowered, so the suffix must be written in lower case; "PIC.PNG"
// matches ".png".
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
        // The left part is padded to column 25 when it leaves at least one space; "  -o, --output
        // FILE" is 19 characters and gets 6 spaces, while "  --encoding auto|cp932|utf8" is 28 and
        // puts its help on the next line, indented to the column.
        left += left.size() < kColumn - 1 ? std::string(kColumn - left.size(), ' ') : "\n" + std::string(kColumn, ' ');
        text += left;
        // Each newline inside a help text is followed by the indent, so its later lines sit under
        // the first.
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
    // "-": every TEXTFILE comes back in its place (id 1), so POSIXLY_CORRECT,
    // which would end the options at the first one, changes nothing; ":":
    // getopt says nothing itself (its words are said here, made safe).
    std::string shortOptions = "-:";
    for (const Entry& e : kTable) {
        // The flag pointer is null so that getopt_long returns the entry's id itself.
        longOptions.push_back({e.name, e.value ? required_argument : no_argument, nullptr, e.id});
        if (hasShortForm(e))
            shortOptions += std::string(1, static_cast<char>(e.id)) + (e.value ? ":" : "");
    }
    // getopt_long needs an all-zero entry to end the array.
    longOptions.push_back({});
    // getopt works on this copy, so argv's first element is not replaced; later indices are read
    // from args for the same reason.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    args[0] = kProgramName;

    Options o;
    bool outputGiven = false, inputGiven = false;
    bool charColorGiven = false, backColorGiven = false;
    std::vector<std::string> drawing;  // the drawing options given, for --read's refusal
    const auto takeInput = [&](const char* name) {
        if (inputGiven)
            throw UsageError{"only one TEXTFILE"};
        o.input = name;
        inputGiven = true;
    };
    const auto tileName = [](const std::string& value, const char* option) {
        if (value.empty())
            throw UsageError{std::string("the tile's name is empty (") + option + ")"};
        return value;
    };
    // In glibc an optind of 0, unlike 1, also resets getopt's internal scanning state, so a second
    // call parses afresh.
    optind = 0;  // a fresh scan, as at start-up
    opterr = 0;
    for (;;) {
        // The index of the element getopt is about to read, so a refusal can quote the argument as
        // typed; before the first call optind is 0 and the scan starts at 1.
        const int before = optind == 0 ? 1 : optind;
        const int id = getopt_long(argc, args.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (id == -1)
            break;
        // optarg is null for a switch; value is then empty.
        const std::string value = optarg ? optarg : "";
        // Only options that change the drawing are gathered, in the order given; --read refuses
        // the first of them.
        for (const Entry& e : kTable)
            if (e.id == id && id != kOutput && id != kCell && id != kNoText && id != kRead && id != kHelp &&
                id != kVersion)
                drawing.push_back(std::string("--") + e.name);
        switch (id) {
        // Id 1 is a non-option argument, handed back in its place because the option string begins
        // with "-".
        case 1: takeInput(optarg); break;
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
            // The text splits at the first x or X: "1920x1080" gives 1920 and 1080, while "x1080"
            // or "1920x1080x2" fails to parse; zero is accepted, negatives are not.
            const auto x = value.find_first_of("xX");
            const auto w = x == std::string::npos ? std::nullopt : parseInt(std::string_view(value).substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : parseInt(std::string_view(value).substr(x + 1));
            if (!w || !h || *w < 0 || *h < 0)
                throw UsageError{"--size must be WxH"};
            o.size = {*w, *h};
            break;
        }
        case kCharColor:
            // For "none" the colour is set to a placeholder and the flag carries the transparency;
            // the colour still counts as given for the colour-or-tile check.
            o.charNone = isNone(value);
            o.charColor = o.charNone ? clBlack : parseColor(value);
            charColorGiven = true;
            break;
        case kBackColor:
            o.backNone = isNone(value);
            o.backColor = o.backNone ? clWhite : parseColor(value);
            backColorGiven = true;
            break;
        case kCharTile: o.charTile = tileName(value, "--char-tile"); break;
        case kBackTile: o.backTile = tileName(value, "--back-tile"); break;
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
            if (!v || *v < 1 || *v > kMaxScale)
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
        default:  // '?' or ':': what getopt refused
            // When optind has run past the end, an empty element is quoted.
            throw refusal(id, optopt, before < argc ? args[static_cast<std::size_t>(before)] : "");
        }
    }
    // Arguments after "--" are left for here; every other argument has already come back as id 1.
    for (int i = optind; i < argc; ++i)  // after "--"
        takeInput(args[static_cast<std::size_t>(i)]);
    // --help and --version skip every later check, so they work whatever else is given.
    if (o.help || o.version)
        return o;
    if (!o.read.empty()) {
        if (outputGiven || inputGiven)
            throw UsageError{"--read prints the text: no -o FILE and no TEXTFILE"};
        if (!drawing.empty())
            throw UsageError{"--read prints the text: " + drawing.front() + " draws nothing there"};
        return o;
    }
    if (!outputGiven)
        throw UsageError{"-o FILE is required"};
    if (o.output.empty())
        throw UsageError{"the output's name is empty"};
    // Only an explicit colour option clashes with a tile; the default colours never do.
    if ((charColorGiven && !o.charTile.empty()) || (backColorGiven && !o.backTile.empty()))
        throw UsageError{"a fill is a colour or a tile, not both"};
    if (o.size) {
        // The scaled size is checked while parsing, so an oversized request fails as a usage error
        // before any file is opened.
        const std::int64_t pixels = std::int64_t{o.size->first} * o.size->second * o.scale * o.scale;
        if (pixels > Bitmap::kMaxPixels)
            throw UsageError{sizeOverLimit(o.size->first, o.size->second, o.scale)};
    }
    // Standard output is always BMP, whatever else the name says.
    o.format = o.output == "-" ? Format::Bmp : formatOf(o.output);
    if ((o.charNone || o.backNone) && o.format == Format::Bmp)
        throw UsageError{"a BMP has no transparency: \"none\" needs a PNG or SVG output (-o FILE.png, -o FILE.svg)"};
    return o;
}

std::string sizeOverLimit(std::int64_t width, std::int64_t height, int scale)
{
    // The message gives the scaled size: 10000 by 10000 at scale 2 reads "20000 × 20000" followed
    // by " at --scale 2"; at scale 1 the suffix is left off.
    const std::string size = std::to_string(width * scale) + " × " + std::to_string(height * scale);
    return "a picture of " + size + " pixels is larger than the limit of 268435456 pixels (16384 × 16384)" +
           (scale > 1 ? " at --scale " + std::to_string(scale) : std::string());
}

}  // namespace mira::cli
