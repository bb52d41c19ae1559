// SPDX-License-Identifier: MIT
// Messages and kept texts made safe for a terminal.
#include "cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "text/encoding.h"

namespace mira::cli {
namespace {

// The code point of the UTF-8 sequence at text[at] and its length in bytes;
// a length of 0 when the byte there starts no valid sequence (a stray or
// missing continuation, an overlong form, a surrogate, past U+10FFFF).
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t b = byte(at);
    if (b < 0x80)
        return {b, 1};
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || b > 0xF4 || at + length > text.size())
        return {0, 0};
    char32_t c = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string terminalSafe(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = decodeAt(text, at);
        char escaped[8];
        if (length == 0 || c < 0x20 || c == 0x7F) {
            const auto b = static_cast<std::uint8_t>(text[at]);
            if (b == '\n' || b == '\t' || b == '\r')
                out += b == '\n' ? "\\n" : b == '\t' ? "\\t" : "\\r";
            else {
                std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
                out += escaped;
            }
            ++at;
            continue;
        }
        if (isControl(c)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string printableText(std::string_view text)
{
    constexpr char32_t kStandIns = 0xF780;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = decodeAt(text, at);
        if (length == 0) {
            appendUtf8(out, kStandIns + static_cast<std::uint8_t>(text[at]));
            ++at;
            continue;
        }
        if (isControl(c) && c != '\n')
            appendUtf8(out, kStandIns + c);
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace mira::cli
