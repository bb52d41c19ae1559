// SPDX-License-Identifier: MIT
// Tests of the command line's options: every accepted form and every refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"

namespace mira::cli {
namespace {

// parseOptions on the arguments after the program's name, as main gets them.
Options parse(const std::vector<std::string>& args)
{
    // The program's path stands in argv[0], as main gets it, so the parse starts at the first real
    // argument and never reads this word as an option or TEXTFILE.
    std::vector<std::string> words{"/usr/bin/miranekuto-render"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Each argv entry points into a string held by words, so words must outlive the parseOptions
    // call; data() gives the non-const char* that parseOptions takes.
    for (auto& w : words)
        argv.push_back(w.data());
    // The list ends with a null pointer, like main's argv, while argc counts only the words,
    // without that null.
    argv.push_back(nullptr);
    return parseOptions(static_cast<int>(words.size()), argv.data());
}

// Joins the arguments to name a failing case in test messages; for example, {"-o", "x.png"}
// becomes "-o x.png".
std::string join(const std::vector<std::string>& args)
{
    std::string s;
    for (const auto& a : args)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

// Every form getopt_long accepts, one parse after another in one process (so
// each parse starts afresh); options and TEXTFILE in any order.
TEST(Options, AcceptEveryFormGetoptAccepts)
{
    // The defaults of 16 for cell, 1 for scale and Automatic for encoding are the values expected
    // when an option is not given, so each case lists only what it changes; input is "-" when no
    // TEXTFILE is given.
    struct Case {
        std::vector<std::string> args;
        std::string output, input;
        int cell = 16;
        int scale = 1;
        TextEncoding encoding = TextEncoding::Automatic;
    } cases[] = {
        {{"-o", "x.png"}, "x.png", "-"},
        {{"-ox.png"}, "x.png", "-"},
        {{"--output=x.png"}, "x.png", "-"},
        {{"--output", "x.png"}, "x.png", "-"},
        {{"--out=x.png"}, "x.png", "-"},  // a unique abbreviation
        {{"-o-"}, "-", "-"},
        {{"--output=-", "-"}, "-", "-"},
        {{"t.txt", "-o", "x.bmp"}, "x.bmp", "t.txt"},
        {{"-o", "x.bmp", "t.txt"}, "x.bmp", "t.txt"},
        {{"-o", "x.bmp", "--", "-t.txt"}, "x.bmp", "-t.txt"},
        {{"--", "--cell=8"}, "", "--cell=8"},  // only with --help below: the output is missing
        {{"--cell=8", "-o", "x.bmp"}, "x.bmp", "-", 8},
        {{"--cell", "8", "-ox.bmp"}, "x.bmp", "-", 8},
        {{"--cell=8", "--cell=16", "-ox.bmp"}, "x.bmp", "-", 16},  // the last one counts
        {{"--scale=3", "--sc", "4", "-ox.bmp"}, "x.bmp", "-", 16, 4},
        {{"--utf8", "-ox.bmp"}, "x.bmp", "-", 16, 1, TextEncoding::Utf8},
        {{"--encoding=cp932", "-ox.bmp"}, "x.bmp", "-", 16, 1, TextEncoding::Cp932},
        {{"--enc", "utf8", "-ox.bmp"}, "x.bmp", "-", 16, 1, TextEncoding::Utf8},
    };
    for (auto& c : cases) {
        auto args = c.args;
        // An empty expected output marks a case without -o. Putting --help first lets such a case
        // be accepted instead of refused with "-o FILE is required", and o.help is then checked to
        // be set for exactly these cases.
        const bool needsHelp = c.output.empty();
        if (needsHelp)
            args.insert(args.begin(), "--help");
        Options o;
        // A refusal is recorded as a failure with its message, and the loop continues so that
        // every other case is still checked.
        try {
            o = parse(args);
        } catch (const UsageError& e) {
            ADD_FAILURE() << join(args) << ": refused: " << e.what;
            continue;
        }
        // Messages name c.args, the case as written, not args with the added --help.
        EXPECT_EQ(o.output, c.output) << join(c.args);
        EXPECT_EQ(o.input, c.input) << join(c.args);
        EXPECT_EQ(o.cell, c.cell) << join(c.args);
        EXPECT_EQ(o.scale, c.scale) << join(c.args);
        EXPECT_EQ(o.encoding, c.encoding) << join(c.args);
        EXPECT_EQ(o.help, needsHelp) << join(c.args);
    }

    // The output's extension chooses the format, and "-ox.PNG" below shows that upper case counts
    // too.
    const Options fills = parse({"--size=40x20", "--char-color=#ff0000", "--back-t=b.bmp", "-o", "x.svg"});
    EXPECT_EQ(fills.size, (std::pair{40, 20}));
    EXPECT_EQ(fills.charColor, toColor(0xFF0000));
    EXPECT_EQ(fills.backTile, "b.bmp");
    EXPECT_EQ(fills.format, Format::Svg);
    const Options none = parse({"--back-color", "none", "--char-tile", "c.bmp", "-ox.PNG"});
    EXPECT_TRUE(none.backNone);
    EXPECT_EQ(none.charTile, "c.bmp");
    EXPECT_EQ(none.format, Format::Png);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--he"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_TRUE(parse({"--no-text", "-ox.png"}).noText);
    // --read takes no -o FILE. cellGiven records that --cell appeared at all, which the value of
    // cell cannot show, because 16 is also its default.
    const Options reading = parse({"--rea=x.png", "--no-t", "--cell=8"});
    EXPECT_EQ(reading.read, "x.png") << "no -o FILE with --read";
    EXPECT_TRUE(reading.noText);
    EXPECT_TRUE(reading.cellGiven);
    EXPECT_FALSE(parse({"--read", "x.png"}).cellGiven);
}

// A refusal names its problem in one line, nothing said on standard error:
// getopt's own words for what getopt refuses, ours for a value or a
// combination; a value's control characters are shown escaped.
TEST(Options, RefusalsNameTheProblem)
{
    // what is the exact text UsageError must carry, compared whole.
    struct Case {
        std::vector<std::string> args;
        std::string what;
    } cases[] = {
        {{"--bogus", "-ox"}, "unrecognized option '--bogus'"},
        {{"--c=8", "-ox"}, "option '--c=8' is ambiguous; possibilities: '--cell' '--char-color' '--char-tile'"},
        {{"--utf8=yes", "-ox"}, "option '--utf8' doesn't allow an argument"},
        {{"-q", "-ox"}, "invalid option -- 'q'"},
        {{"-o"}, "option requires an argument -- 'o'"},
        {{"t.txt", "--output"}, "option '--output' requires an argument"},
        {{"t.txt", "--out"}, "option '--output' requires an argument"},
        {{"--cell=12", "-ox"}, "--cell must be 16 or 8"},
        {{"--size=40", "-ox"}, "--size must be WxH"},
        {{"--scale=0", "-ox"}, "--scale must be 1 to 16"},
        {{"--encoding=latin1", "-ox"}, "--encoding must be auto, cp932 or utf8"},
        {{"--char-color=12345", "-ox.png"}, "bad colour: 12345"},
        {{"--char-color=1\n\x1B]0;x\a\x9B", "-ox.png"}, "bad colour: 1\\n\\x1B]0;x\\x07\\x9B"},
        {{"--back-color=\xC2\x9B"
          "2J",
          "-ox.png"},
         "bad colour: \\u009B2J"},
        {{"--bo\x1B[6n", "-ox"}, "unrecognized option '--bo\\x1B[6n'"},
        {{"-\x1B", "-ox"}, "invalid option -- '\\x1B'"},
        {{"a", "b", "-ox"}, "only one TEXTFILE"},
        {{"-ox", "--", "a", "-b"}, "only one TEXTFILE"},
        {{"a", "-ox", "--", "b"}, "only one TEXTFILE"},
        {{}, "-o FILE is required"},
        {{"t.txt"}, "-o FILE is required"},
        {{"--output="}, "the output's name is empty"},
        {{"--char-tile=", "-ox"}, "the tile's name is empty (--char-tile)"},
        {{"--back-tile", "", "-ox"}, "the tile's name is empty (--back-tile)"},
        {{"--back-color=000000", "--back-tile=t.bmp", "-ox.png"}, "a fill is a colour or a tile, not both"},
        {{"--size=16385x16384", "-ox"},
         "a picture of 16385 × 16384 pixels is larger than the limit of 268435456 pixels (16384 × 16384)"},
        {{"--size=1024x1025", "--scale=16", "-ox"},
         "a picture of 16384 × 16400 pixels is larger than the limit of 268435456 pixels (16384 × 16384) at --scale "
         "16"},
        {{"--read="}, "the picture's name is empty"},
        {{"--read=x.png", "-ox.bmp"}, "--read prints the text: no -o FILE and no TEXTFILE"},
        {{"--read=x.png", "t.txt"}, "--read prints the text: no -o FILE and no TEXTFILE"},
        {{"--read=x.png", "-"}, "--read prints the text: no -o FILE and no TEXTFILE"},
        {{"--read=x.png", "--scale=2"}, "--read prints the text: --scale draws nothing there"},
        {{"--size=8x8", "--read=x.png"}, "--read prints the text: --size draws nothing there"},
        {{"--read=x.png", "--char-color=ff0000"}, "--read prints the text: --char-color draws nothing there"},
        {{"--read=x.png", "--back-tile=t.bmp"}, "--read prints the text: --back-tile draws nothing there"},
        {{"--read=x.png", "--utf8"}, "--read prints the text: --utf8 draws nothing there"},
        {{"--back-color=none", "-o-"},
         "a BMP has no transparency: \"none\" needs a PNG or SVG output (-o FILE.png, -o FILE.svg)"},
    };
    for (const auto& c : cases) {
        // Standard error is captured around each parse: a refusal's words must reach the caller
        // only through the exception, so the captured text must stay empty.
        testing::internal::CaptureStderr();
        // "(accepted)" remains only when no exception was thrown, so a case that should be refused
        // but is accepted fails with this word in its message.
        std::string what = "(accepted)";
        try {
            parse(c.args);
        } catch (const UsageError& e) {
            // The message is kept and checked after the captured standard error has been read, so
            // every case is checked for both.
            what = e.what;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << join(c.args);
        EXPECT_EQ(what, c.what) << join(c.args);
        // No message may contain a newline, carriage return or escape byte, so it stays one line
        // and the terminal shows it as plain text; a value's control bytes must come out escaped,
        // like "\\x1B".
        EXPECT_EQ(what.find_first_of("\n\r\x1B"), std::string::npos) << join(c.args);
    }
}

// POSIXLY_CORRECT, which ends getopt's options at the first word that is none,
// changes nothing: options after TEXTFILE still count.
TEST(Options, POSIXLY_CORRECTChangesNothing)
{
    ::setenv("POSIXLY_CORRECT", "1", 1);
    // Here TEXTFILE comes first. With POSIXLY_CORRECT set, getopt would stop at "t.txt" and leave
    // -o and --cell unread, yet the parse must still take both.
    const Options o = parse({"t.txt", "-o", "x.png", "--cell", "8"});
    ::unsetenv("POSIXLY_CORRECT");
    // The variable is unset before the checks so that a failing EXPECT cannot leave it set for the
    // tests that follow.
    EXPECT_EQ(o.input, "t.txt");
    EXPECT_EQ(o.output, "x.png");
    EXPECT_EQ(o.cell, 8);
}

}  // namespace
}  // namespace mira::cli
