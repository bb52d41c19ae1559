// SPDX-License-Identifier: MIT
// miranekuto-render's command line: one table of options gives getopt_long its
// long and short forms and --help its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "render/build.h"
#include "text/encoding.h"

namespace mira::cli {

// A command line that cannot be followed; what names the problem, in one line.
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
    Color charColor = clBlack;
    Color backColor = clWhite;
    bool charNone = false;  // --char-color none: ink left transparent
    bool backNone = false;  // --back-color none: paper left transparent
    std::string charTile;
    std::string backTile;
    TextEncoding encoding = TextEncoding::Automatic;
    int scale = 1;
    bool noText = false;     // the picture keeps no text; --read ignores a kept one
    std::string read;        // --read: the picture whose text is printed
    bool cellGiven = false;  // --cell was given: --read reads cells of that width only
    bool help = false;
    bool version = false;
};

// Reads the arguments as getopt_long does (options and TEXTFILE in any order,
// "--name=value", "--name value", unique abbreviations, "-oFILE", "--" before a
// TEXTFILE that starts with "-"), whatever POSIXLY_CORRECT says. Throws
// UsageError; what getopt refuses is said in getopt's words, every value shown
// on one line (terminalSafe).
Options parseOptions(int argc, char** argv);

// The message for a picture of width × height enlarged scale times that is
// larger than a picture may be; it names the limit.
std::string sizeOverLimit(std::int64_t width, std::int64_t height, int scale);

// The text --help prints, made from the table.
std::string usageText();

}  // namespace mira::cli
