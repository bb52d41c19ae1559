// SPDX-License-Identifier: MIT
#pragma once
// Code page 932 (Windows-31J) text: the byte rules of the text pane, and the
// conversion between its bytes and Unicode that keeps every byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mira {

constexpr bool isLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes that travel through Unicode without a character of their own do so
// as the private-use character U+F780 + byte.
inline constexpr char16_t kByteStandInBase = 0xF780;
constexpr char16_t byteStandIn(std::uint8_t b) { return static_cast<char16_t>(kByteStandInBase + b); }
// Any stand-in the pane may hold, U+F780 to U+F87F.
constexpr bool isByteStandIn(char16_t c) { return c >= kByteStandInBase && c <= kByteStandInBase + 0xFF; }

// Second forms: pairs that read as a character that is written in another
// form (the NEC and IBM duplicates: 0xEE 0xE0 and 0xFB 0xFC are both 髙,
// written 0xFB 0xFC). Where a text keeps its bytes, the n-th of them (in the
// order of their bytes) is the private-use character U+F400 + n, shown as
// its character (shownCharacter). The stand-ins have U+F400 to U+F77F to
// themselves, more than the 398 that glibc knows.
inline constexpr char16_t kFormStandInBase = 0xF400;
constexpr bool isFormStandIn(char16_t c) { return c >= kFormStandInBase && c < kByteStandInBase; }
// The character a text's character stands for: a second form's character,
// anything else itself.
char16_t shownCharacter(char16_t c);
// The same for each character of a text, in place.
void toShownText(char16_t* begin, char16_t* end);
std::u16string shownText(std::u16string_view text);

// LF and a lone CR become CR LF; CR LF stays; a lead byte shields the byte
// after it. Returns the input unchanged when nothing needs changing.
std::string normalizeLineBreaks(std::string_view bytes);

// The text up to (not including) its first zero byte.
std::string_view cutAtZero(std::string_view bytes);

// The first maxLines hard lines of a text as it is loaded, read straight from
// its raw bytes: the text ends at its first zero byte, LF, CR and CR LF are
// breaks (a lead byte shields the byte after it), a last empty line is no
// line, and each line keeps at most maxLineBytes bytes. Equal to the hard
// lines of cutAtZero(normalizeLineBreaks(raw)) with each line cut and the
// list cut to maxLines, but lines past maxLines are never made.
std::vector<std::string> firstHardLines(std::string_view raw, std::size_t maxLines, std::size_t maxLineBytes);

// How a decoded text gives a second form: as its character, for text meant
// for reading (a picture's kept text), or as its stand-in, for text whose
// bytes must come back (the pane's).
enum class Forms { Characters, Kept };

// Bytes to UTF-16. Every byte sequence that has no character of its own
// (0x80, 0xA0, 0xFD to 0xFF, a broken pair) becomes a private-use character per
// byte, U+F780 + byte, so that encodeCp932 gives it back unchanged; so does
// every pair with Forms::Kept.
std::u16string decodeCp932(std::string_view bytes, Forms forms = Forms::Characters);
// The same into out, which holds at least bytes.size() characters; gives the
// number written.
std::size_t decodeCp932Into(std::string_view bytes, char16_t* out, Forms forms = Forms::Characters);

// UTF-16 to bytes: the stand-ins back as their bytes, every character
// without a code page 932 form as "?".
std::string encodeCp932(std::u16string_view text);

// Text a user types, pastes or drops, as the pane takes it: what its bytes
// read back as, so that the pane shows what the picture draws. A character
// without a code page 932 form, and a stand-in (no character the user can
// mean by it), becomes "?"; a character with several forms takes the one
// Windows writes.
std::u16string typedCp932Text(std::u16string_view text);

// UTF-8 to code page 932 bytes: a character without a code page 932 form, a
// stand-in, or a malformed sequence, becomes "?".
std::string utf8ToCp932(std::string_view utf8);

}  // namespace mira
