// SPDX-License-Identifier: MIT
// The lines as drawn turned into UTF-8 and the cells of their characters.
#include "render/picture_text.h"

#include <algorithm>

#include "render/build.h"
#include "text/cp932.h"
#include "text/encoding.h"

namespace mira {
namespace {

char16_t withoutControls(char16_t u, std::uint8_t byte) { return u < 0x20 || u == 0x7F ? byteStandIn(byte) : u; }

}  // namespace

std::vector<DrawnCharacter> drawnCharacters(std::string_view line)
{
    std::vector<DrawnCharacter> chars;
    chars.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(line[i]);
        const int column = static_cast<int>(i);
        if (b < 0x80) {
            chars.push_back({withoutControls(b, b), column});
        } else if (b >= 0xA1 && b <= 0xDF) {
            // Half-width katakana map straight onto U+FF61 onwards: 0xA1 gives U+FF61, 0xDF gives
            // U+FF9F.
            chars.push_back({static_cast<char16_t>(0xFF61 + (b - 0xA1)), column});
        } else if (isLeadByte(b) && i + 1 < line.size()) {
            const std::u16string pair = decodeCp932(line.substr(i, 2));
            if (pair.size() == 1 && !isByteStandIn(pair[0])) {
                chars.push_back({pair[0], column});
                ++i;
            } else {
                chars.push_back({byteStandIn(b), column});
            }
        } else {
            // A lead byte at the very end, and every other byte, is decoded alone; at(0) takes its
            // first unit.
            chars.push_back({decodeCp932(line.substr(i, 1)).at(0), column});
        }
    }
    return chars;
}

std::vector<std::string> shownLines(std::span<const std::string> lines, int width, int height, int cellWidth)
{
    std::vector<std::string> shown;
    if (width <= 0 || height <= 0 || cellWidth <= 0)
        return shown;
    // The rows are the fewest of the lines given, 401, and the text rows that reach into the
    // height, rounded up: a height of 20 gives 2.
    const std::size_t rows = std::min({lines.size(), static_cast<std::size_t>(kMaxBuildLines),
                                       (static_cast<std::size_t>(height) + kRowHeight - 1) / kRowHeight});
    // The cells that start inside the picture; a character is kept by its first.
    const std::size_t cells = (static_cast<std::size_t>(width) + static_cast<std::size_t>(cellWidth) - 1) /
                              static_cast<std::size_t>(cellWidth);
    shown.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        std::string_view line = lines[r];
        line = line.substr(0, std::min<std::size_t>(line.size(), kMaxLineBytes));
        // Only a line longer than the cells is cut: with width 20 and cellWidth 8, cells is 3.
        if (line.size() > cells) {
            std::size_t end = 0;
            // Decoding one byte past the cells lets a pair that starts in the last cell decode
            // whole. end becomes one past the first byte of the last character that starts inside.
            for (const DrawnCharacter& c : drawnCharacters(line.substr(0, cells + 1))) {
                if (static_cast<std::size_t>(c.column) >= cells)
                    break;
                end = static_cast<std::size_t>(c.column) + 1;
            }
            // A double-byte character keeps its second byte, cut or not.
            const bool pair = end < line.size() && drawnCharacters(line.substr(end - 1, 2)).size() == 1;
            // If the last kept first byte and the byte after it decode as one character, that
            // second byte is kept too: end 3 becomes 4.
            line = line.substr(0, end + (pair ? 1 : 0));
        }
        shown.emplace_back(line);
    }
    return shown;
}

std::vector<std::string> shownLines(const BuildInput& in)
{
    return shownLines(in.lines, in.width, in.height, in.cellWidth);
}

std::string pictureText(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        for (const DrawnCharacter& c : drawnCharacters(lines[i]))
            appendUtf8(text, c.unit);
    }
    return text;
}

std::string_view firstTextRow(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view row = text.substr(0, end);
        // Spaces alone, ASCII or ideographic, are no title.
        for (std::size_t i = 0; i < row.size(); ++i) {
            // These three bytes are U+3000 in UTF-8; adding 2, plus the loop's step, passes over
            // all three.
            if (row.substr(i, 3) == "\xE3\x80\x80")
                i += 2;
            else if (row[i] != ' ')
                return row;
        }
        // The last row has no newline after it, so the search ends there.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace mira
