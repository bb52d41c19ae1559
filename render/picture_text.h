// SPDX-License-Identifier: MIT
#pragma once
// The text a picture keeps: the lines as drawn, in UTF-8, for a PNG's text
// chunks, an SVG's title, description and text layer, and the clipboard.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mira {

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

// The lines in UTF-8, joined by "\n".
std::string pictureText(const std::vector<std::string>& lines);

}  // namespace mira
