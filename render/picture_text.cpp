// SPDX-License-Identifier: MIT
// The lines as drawn turned into UTF-8 and the cells of their characters.
#include "render/picture_text.h"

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
            chars.push_back({decodeCp932(line.substr(i, 1)).at(0), column});
        }
    }
    return chars;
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

}  // namespace mira
