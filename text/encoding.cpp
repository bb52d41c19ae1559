// SPDX-License-Identifier: MIT
#include "text/encoding.h"

#include <cstdint>

#include "text/cp932.h"

namespace mira {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr bool isContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool looksLikeUtf8(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8ByteOrderMark))
        return true;
    bool hasLongSequence = false;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            ++i;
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
    if (encoding == TextEncoding::Automatic)
        encoding = looksLikeUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp932;
    if (encoding == TextEncoding::Cp932)
        return std::string(bytes);
    if (bytes.starts_with(kUtf8ByteOrderMark))
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    return utf8ToCp932(bytes);
}

}  // namespace mira
