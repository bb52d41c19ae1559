// SPDX-License-Identifier: MIT
// The lines as drawn turned into UTF-8, cells and PNG text chunks.
#include "render/picture_text.h"

#include <array>

#include "text/cp932.h"
#include "text/encoding.h"

namespace mira {
namespace {

char16_t withoutControls(char16_t u, std::uint8_t byte) { return u < 0x20 || u == 0x7F ? byteStandIn(byte) : u; }

std::uint32_t crc32Of(const std::uint8_t* p, std::size_t n)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type, std::string_view data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32Of(out.data() + start, out.size() - start));
}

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

std::vector<std::uint8_t> pngTextChunks(std::string_view text, bool includeText, std::string_view software)
{
    std::vector<std::uint8_t> out;
    if (includeText) {
        // Keyword, then compression flag and method 0, empty language tag and
        // translated keyword, then the text.
        std::string data("Description\0\0\0\0\0", 16);
        data += text;
        appendChunk(out, "iTXt", data);
    }
    std::string soft("Software\0", 9);
    soft += software;
    appendChunk(out, "tEXt", soft);
    return out;
}

}  // namespace mira
