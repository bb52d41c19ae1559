// SPDX-License-Identifier: MIT
#pragma once
// Which encoding a text file is in. The pane holds code page 932 bytes, the
// platform encoding of the system the tool was made for; on Linux the platform
// encoding is UTF-8, so a text file written there is recognised and converted.

#include <string>
#include <string_view>
#include <vector>

namespace mira {

enum class TextEncoding {
    Automatic,  // UTF-8 when looksLikeUtf8 says so, otherwise code page 932
    Cp932,      // the bytes as they are
    Utf8,
};

// True when the text begins with the UTF-8 byte-order mark, or is valid UTF-8
// holding at least one sequence of three or four bytes. Two-byte sequences
// alone never count: pairs of half-width katakana such as "ﾄｻ" (0xC4 0xBB) are
// valid two-byte UTF-8 too, and a code page 932 text must never be misread.
bool looksLikeUtf8(std::string_view bytes);

// Appends the code point c as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// True when the text begins with a UTF-16 byte-order mark (FF FE or FE FF),
// as Windows' Notepad saves "Unicode" text.
bool startsAsUtf16(std::string_view bytes);

// The text as code page 932 bytes. UTF-8 loses its byte-order mark and is
// converted as typed text is: a character without a code page 932 form, or a
// malformed sequence, becomes "?". Code page 932 bytes are kept unchanged.
// With Automatic, a text that starts as UTF-16 is read as UTF-16 and converted
// the same way (an unpaired surrogate or a last odd byte becomes "?").
std::string toCp932Text(std::string_view bytes, TextEncoding encoding);

// The first maxLines hard lines of a text file's bytes as code page 932, each
// at most maxLineBytes bytes, as firstHardLines gives them from
// toCp932Text(bytes, encoding); only the part of the text these lines need
// is converted.
std::vector<std::string> firstCp932Lines(std::string_view bytes, TextEncoding encoding, std::size_t maxLines,
                                         std::size_t maxLineBytes);

}  // namespace mira
