// SPDX-License-Identifier: MIT
// Tests of the text encodings: the UTF-8 rule, forced encodings, first lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/cp932.h"
#include "text/encoding.h"

namespace mira {
namespace {

// ミラネクト文字 and 中 in both encodings.
const std::string kJapaneseCp932 = "\x83\x7E\x83\x89\x83\x6C\x83\x4E\x83\x67\x95\xB6\x8E\x9A\r\n";
const std::string kJapaneseUtf8 =
    "\xE3\x83\x9F\xE3\x83\xA9\xE3\x83\x8D\xE3\x82\xAF\xE3\x83\x88\xE6\x96\x87\xE5\xAD\x97\r\n";
const std::string kBom = "\xEF\xBB\xBF";
const std::u16string kJapaneseText = u"ミラネクト文字\r\n";

// A text as UTF-16 with its byte-order mark.
std::string utf16(std::u16string_view text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    bool utf8;          // what the automatic rule decides
    std::string cp932;  // the text the pane then holds
};

class AutomaticEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(AutomaticEncoding, ReadsUtf8OnlyWhenNoCp932TextCouldBeMisread)
{
    const EncodingCase& c = GetParam();
    EXPECT_EQ(looksLikeUtf8(c.bytes), c.utf8);
    EXPECT_EQ(toCp932Text(c.bytes, TextEncoding::Automatic), c.cp932);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AutomaticEncoding,
    ::testing::Values(
        EncodingCase{"empty", "", false, ""},
        EncodingCase{"ascii", "Useable words lists\r\n0123456789\n", false, "Useable words lists\r\n0123456789\n"},
        EncodingCase{"japanese_cp932", kJapaneseCp932, false, kJapaneseCp932},
        EncodingCase{"japanese_utf8", kJapaneseUtf8, true, kJapaneseCp932},
        EncodingCase{"japanese_utf8_with_bom", kBom + kJapaneseUtf8, true, kJapaneseCp932},
        EncodingCase{"bom_alone", kBom, true, ""},
        // Half-width katakana pairs are valid two-byte UTF-8 ("ﾄｻ" reads as Ļ).
        EncodingCase{"katakana_pair_cp932", "\xC4\xBB", false, "\xC4\xBB"},
        EncodingCase{"katakana_pairs_cp932", "\xC4\xBB\xC4\xBB\r\n\xD2\xB5", false, "\xC4\xBB\xC4\xBB\r\n\xD2\xB5"},
        EncodingCase{"seven_symbols_cp932", "&\xD2=\xC4\xBB\xB5\xBC", false, "&\xD2=\xC4\xBB\xB5\xBC"},
        // The seven symbols typed on Linux: the half-width katakana are three bytes each.
        EncodingCase{"seven_symbols_utf8", "&\xEF\xBE\x92=\xEF\xBE\x84\xEF\xBD\xBB\xEF\xBD\xB5\xEF\xBD\xBC", true,
                     "&\xD2=\xC4\xBB\xB5\xBC"},
        // é, 😀 and a private-use character have no code page 932 form; 中 and ∞ do.
        EncodingCase{"utf8_without_cp932_forms", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\x9E\x81\xE2\x88\x9E", true,
                     "?\x92\x86??\x81\x87"},
        EncodingCase{"two_byte_utf8_only", "\xC3\xA9t\xC3\xA9", false, "\xC3\xA9t\xC3\xA9"},
        // Not UTF-8: kept as code page 932 bytes, however UTF-8-like the rest is.
        EncodingCase{"utf8_then_stray_byte", kJapaneseUtf8 + "\xFF", false, kJapaneseUtf8 + "\xFF"},
        EncodingCase{"truncated_sequence", "\xE3\x81\x82\xE3\x81", false, "\xE3\x81\x82\xE3\x81"},
        EncodingCase{"overlong_three_bytes", "\xE0\x81\x81", false, "\xE0\x81\x81"},
        EncodingCase{"surrogate", "\xED\xA0\x80", false, "\xED\xA0\x80"},
        EncodingCase{"beyond_u10ffff", "\xF4\x90\x80\x80", false, "\xF4\x90\x80\x80"},
        EncodingCase{"lone_continuation", "\xE3\x81\x82\x82\xA0", false, "\xE3\x81\x82\x82\xA0"},
        // A byte-order mark decides alone; what is malformed after it becomes "?".
        EncodingCase{"bom_then_cp932", kBom + "\x83\x41", true, "?A"},
        // Windows' "Unicode": UTF-16 after its byte-order mark, in either byte order.
        EncodingCase{"utf16le", utf16(kJapaneseText, false), false, kJapaneseCp932},
        EncodingCase{"utf16be", utf16(kJapaneseText, true), false, kJapaneseCp932},
        // 😀 as a surrogate pair has no code page 932 form; a lone surrogate and a last odd byte are malformed.
        EncodingCase{"utf16_pair_lone_and_odd",
                     utf16(u"A\U0001F600B", false) + std::string("\x00\xD8"
                                                                 "C\x00"
                                                                 "D",
                                                                 5),
                     false, "A?B?C?"},
        EncodingCase{"utf16_zero_ends_the_text", utf16(std::u16string(u"AB\0CD", 5), true), false, "AB"}),
    [](const ::testing::TestParamInfo<EncodingCase>& row) { return std::string(row.param.name); });

// looksLikeUtf8 over random texts of ASCII runs and UTF-8 sequences, whole or
// broken, at every alignment: valid UTF-8 with a sequence of three or four
// bytes, as a decoder of one sequence at a time finds it.
TEST(AutomaticEncoding, AsASequenceAtATime)
{
    auto reference = [](std::string_view bytes) {
        bool hasLong = false;
        for (std::size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            const int extra = b < 0x80                ? 0
                              : b >= 0xC0 && b < 0xE0 ? 1
                              : b >= 0xE0 && b < 0xF0 ? 2
                              : b >= 0xF0 && b < 0xF8 ? 3
                                                      : -1;
            if (extra < 0 || i + static_cast<std::size_t>(extra) >= bytes.size())
                return false;
            char32_t c = extra == 0 ? b : b & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                const auto cb = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
                if ((cb & 0xC0) != 0x80)
                    return false;
                c = c << 6 | (cb & 0x3F);
            }
            static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
            if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return false;
            hasLong = hasLong || extra >= 2;
            i += static_cast<std::size_t>(extra) + 1;
        }
        return hasLong;
    };
    static const std::string pieces[] = {"\xE6\x96\x87", "\xC4\xBB",     "\xF0\x9F\x98\x80", "\xE6\x96", "\x80",
                                         "\xED\xA0\x80", "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xFF",     "\r\n"};
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t length = rng() % 120;
        while (text.size() < length) {
            if (rng() % 2 == 0)
                text += std::string(rng() % 20, static_cast<char>(' ' + rng() % 95));
            else if (rng() % 4 != 0)
                text += pieces[rng() % 3];
            else
                text += pieces[rng() % std::size(pieces)];
        }
        ASSERT_EQ(looksLikeUtf8(text), reference(text)) << "round " << round;
    }
}

TEST(ForcedEncoding, OverridesTheRule)
{
    EXPECT_EQ(toCp932Text(kBom + kJapaneseUtf8, TextEncoding::Cp932), kBom + kJapaneseUtf8);
    EXPECT_EQ(toCp932Text("\xC4\xBB", TextEncoding::Utf8), "?") << "Ļ has no code page 932 form";
    EXPECT_EQ(toCp932Text(kJapaneseCp932, TextEncoding::Utf8).find('\x83'), std::string::npos)
        << "code page 932 read as UTF-8 is malformed, every byte a ?";
}

// The first lines, converted alone, are the lines of the whole text converted:
// random texts of every kind in every encoding, lines longer and shorter than
// the cut, breaks of every kind, zero bytes, malformed bytes.
TEST(FirstLines, AreTheLinesOfTheWholeTextConverted)
{
    std::mt19937 random(17);
    const std::vector<std::u16string> pieces = {u"A", u"z",          u"7",  u" ",  u"ﾄ",    u"ミ", u"漢",
                                                u"é", u"\U0001F600", u"\r", u"\n", u"\r\n", u"&",  u"\uF781"};
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        const std::size_t maxLines = 1 + random() % 6, maxBytes = 1 + random() % 12;
        std::string utf8;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else if (c < 0x800) {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                utf8 += static_cast<char>(0xE0 | (c >> 12));
                utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                utf8 += static_cast<char>(0xF0 | (c >> 18));
                utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        std::string bytes(static_cast<std::size_t>(random() % 40), '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() % 4 == 0 ? static_cast<unsigned char>("\r\n\0"[random() % 3]) : random());
        const std::pair<std::string, TextEncoding> inputs[] = {
            {utf8, TextEncoding::Automatic},
            {kBom + utf8, TextEncoding::Automatic},
            {utf8 + (random() % 2 ? "\xFF" : ""), TextEncoding::Utf8},
            {utf16(text, false), TextEncoding::Automatic},
            {utf16(text, true) + (random() % 2 ? "x" : ""), TextEncoding::Automatic},
            {bytes, TextEncoding::Cp932},
            {bytes, TextEncoding::Utf8},
            {bytes, TextEncoding::Automatic},
        };
        for (const auto& [raw, encoding] : inputs)
            ASSERT_EQ(firstCp932Lines(raw, encoding, maxLines, maxBytes),
                      firstHardLines(toCp932Text(raw, encoding), maxLines, maxBytes))
                << "round " << round << ", encoding " << static_cast<int>(encoding) << ", " << maxLines << " lines of "
                << maxBytes;
    }
}

}  // namespace
}  // namespace mira
