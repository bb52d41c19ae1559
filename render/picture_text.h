// SPDX-License-Identifier: MIT
#pragma once
// The text a picture keeps: the part of the lines it shows, in UTF-8, for a
// PNG's text chunks, an SVG's title, description and text layer, and the
// clipboard.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mira {

struct BuildInput;

// One character of a drawn line: its UTF-16 unit and the column of its first
// byte (a double-byte character covers two cells).
struct DrawnCharacter {
    char16_t unit;
    int column;
};

// The characters of a line of code page 932 bytes. A byte without a
// character of its own, and a control character (not allowed in an XML text
// or a PNG text chunk), becomes its private-use stand-in, so no byte is lost.
std::vector<DrawnCharacter> drawnCharacters(std::string_view line);

// The part of the lines that a picture of width × height pixels in cells of
// cellWidth shows: the rows that reach into it (at most the build's 401),
// each up to its last character whose first cell starts inside the picture
// (and up to its 4,096th byte). Whatever lies outside is not kept, so a
// picture cut by its size publishes no more than it shows.
std::vector<std::string> shownLines(std::span<const std::string> lines, int width, int height, int cellWidth);
// The same for the picture a build of `in` makes.
std::vector<std::string> shownLines(const BuildInput& in);

// The lines in UTF-8, joined by "\n". A picture that shows no row keeps no
// text at all, so a kept "" is one empty row.
std::string pictureText(const std::vector<std::string>& lines);

// The first row of a kept text that holds more than spaces (a picture's
// title), or "" when none does.
std::string_view firstTextRow(std::string_view text);

}  // namespace mira
