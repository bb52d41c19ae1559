// SPDX-License-Identifier: MIT
// The UTF-8 and UTF-16 rules for text files and their conversion to code page 932.
#include "text/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/cp932.h"

namespace mira {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr bool isContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// UTF-16 (after its byte-order mark) as UTF-8, line breaks kept. Only the
// first maxLines lines are made, each of at most maxLineChars characters; a
// U+0000 ends the text, as a zero byte ends any other.
std::string utf16ToUtf8(std::string_view bytes, std::size_t maxLines = std::string_view::npos,
                        std::size_t maxLineChars = std::string_view::npos)
{
    const bool bigEndian = static_cast<std::uint8_t>(bytes[0]) == 0xFE;
    bytes.remove_prefix(2);
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<std::uint8_t>(bytes[2 * i]), b = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        return bigEndian ? (char32_t{a} << 8) | b : (char32_t{b} << 8) | a;
    };
    std::string out;
    std::size_t lines = 0, chars = 0;
    std::size_t i = 0;
    for (; i < units && lines < maxLines; ++i) {
        char32_t c = unit(i);
        if (c == 0)
            return out;
        if (c == u'\n' || c == u'\r') {
            out += static_cast<char>(c);
            if (c == u'\n' || i + 1 >= units || unit(i + 1) != u'\n') {
                ++lines;
                chars = 0;
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = u'?';
        if (chars++ < maxLineChars)
            appendUtf8(out, c);
    }
    if (i == units && bytes.size() % 2 != 0 && lines < maxLines && chars < maxLineChars)
        out += '?';
    return out;
}

enum class Form { Cp932, Utf8, Utf16 };

Form formOf(std::string_view bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Cp932)
        return Form::Cp932;
    if (encoding == TextEncoding::Utf8)
        return Form::Utf8;
    if (startsAsUtf16(bytes))
        return Form::Utf16;
    return looksLikeUtf8(bytes) ? Form::Utf8 : Form::Cp932;
}

// The hard lines of a UTF-8 text, split as firstHardLines splits code page
// 932 but with no lead bytes (a UTF-8 sequence never holds a line break or a
// zero byte), each cut to at most maxLineBytes bytes.
std::vector<std::string_view> firstUtf8Lines(std::string_view text, std::size_t maxLines, std::size_t maxLineBytes)
{
    text = cutAtZero(text);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < maxLines) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, std::min(end - start, maxLineBytes)));
        if (end == text.size())
            break;
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool startsAsUtf16(std::string_view bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }

bool looksLikeUtf8(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8ByteOrderMark))
        return true;
    bool hasLongSequence = false;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            // And the ASCII after it, eight bytes at a time.
            for (++i; i + 8 <= n; i += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, bytes.data() + i, sizeof eight);
                if ((eight & 0x8080808080808080) != 0)
                    break;
            }
            continue;
        }
        // The length of the sequence and the range of its second byte, which
        // rules out overlong forms, surrogates and code points past U+10FFFF.
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (n - i < length)
            return false;
        const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (!isContinuation(static_cast<std::uint8_t>(bytes[i + k])))
                return false;
        hasLongSequence = hasLongSequence || length >= 3;
        i += length;
    }
    return hasLongSequence;
}

std::string toCp932Text(std::string_view bytes, TextEncoding encoding)
{
    switch (formOf(bytes, encoding)) {
    case Form::Cp932: return std::string(bytes);
    case Form::Utf16: return utf8ToCp932(utf16ToUtf8(bytes));
    case Form::Utf8: break;
    }
    if (bytes.starts_with(kUtf8ByteOrderMark))
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    return utf8ToCp932(bytes);
}

std::vector<std::string> firstCp932Lines(std::string_view bytes, TextEncoding encoding, std::size_t maxLines,
                                         std::size_t maxLineBytes)
{
    const Form form = formOf(bytes, encoding);
    if (form == Form::Cp932)
        return firstHardLines(bytes, maxLines, maxLineBytes);
    // Every character, or malformed byte, gives at least one code page 932
    // byte and takes at most four UTF-8 bytes, so a line's first
    // 4 * maxLineBytes + 4 bytes hold all of its first maxLineBytes bytes, a
    // character cut at the end included.
    const std::size_t utf8Bytes = 4 * maxLineBytes + 4;
    std::string converted;
    if (form == Form::Utf16) {
        converted = utf16ToUtf8(bytes, maxLines, maxLineBytes + 1);
        bytes = converted;
    } else if (bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    std::vector<std::string> lines;
    for (const std::string_view line : firstUtf8Lines(bytes, maxLines, utf8Bytes)) {
        std::string cp932 = utf8ToCp932(line);
        if (cp932.size() > maxLineBytes)
            cp932.resize(maxLineBytes);
        lines.push_back(std::move(cp932));
    }
    return lines;
}

}  // namespace mira
