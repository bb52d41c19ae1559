// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace mira {
namespace {

// ミラネクト文字 and 中 in both encodings.
const std::string kJapaneseCp932 = "\x83\x7E\x83\x89\x83\x6C\x83\x4E\x83\x67\x95\xB6\x8E\x9A\r\n";
const std::string kJapaneseUtf8 =
    "\xE3\x83\x9F\xE3\x83\xA9\xE3\x83\x8D\xE3\x82\xAF\xE3\x83\x88\xE6\x96\x87\xE5\xAD\x97\r\n";
const std::string kBom = "\xEF\xBB\xBF";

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
        EncodingCase{"bom_then_cp932", kBom + "\x83\x41", true, "?A"}),
    [](const ::testing::TestParamInfo<EncodingCase>& row) { return std::string(row.param.name); });

TEST(ForcedEncoding, OverridesTheRule)
{
    EXPECT_EQ(toCp932Text(kBom + kJapaneseUtf8, TextEncoding::Cp932), kBom + kJapaneseUtf8);
    EXPECT_EQ(toCp932Text("\xC4\xBB", TextEncoding::Utf8), "?") << "Ļ has no code page 932 form";
    EXPECT_EQ(toCp932Text(kJapaneseCp932, TextEncoding::Utf8).find('\x83'), std::string::npos)
        << "code page 932 read as UTF-8 is malformed, every byte a ?";
}

}  // namespace
}  // namespace mira
