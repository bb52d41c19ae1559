// SPDX-License-Identifier: MIT
// Code page 932: line breaks, the cut at the zero byte, the first hard
// lines, the round trip with Unicode and text files.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/error.h"
#include "text/cp932.h"
#include "text/text_file.h"
#include "support/hard_lines.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

struct BreakCase {
    std::string in, out;
};

TEST(LineBreaks, NormaliseToCrLfButNotAfterALeadByte)
{
    const BreakCase cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\r\r\n\n", "\r\n\r\n\r\n"},
        {"\n\r", "\r\n\r\n"},
        {"x\r", "x\r\n"},
        {"\x81\n", "\x81\n"},        // a lead byte shields the byte after it
        {"\x82\r\n", "\x82\r\r\n"},  // ... so only the LF is left to normalise
        {"\xE0\x0D\x0Dz", "\xE0\x0D\x0D\x0Az"},
        {"\xB1\n", "\xB1\r\n"},  // half-width katakana is one byte
        {"\x81", "\x81"},        // a lead byte at the very end
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeLineBreaks(c.in), c.out) << c.in;
}

// Texts of long runs of ASCII (read eight bytes at a time) between line
// breaks, controls, lead bytes and other high bytes, at every alignment.
std::string randomRunsText(std::mt19937& rng)
{
    static const char odd[] = {'\r',   '\n',   '\0',   '\t',   '\x7F', '\x81', '\x82',
                               '\xA0', '\xB1', '\xE0', '\xFC', '\xFD', '\xFF', 'A'};
    std::string text;
    const std::size_t length = rng() % 200;
    while (text.size() < length) {
        if (rng() % 3 == 0)
            text += std::string(rng() % 20, static_cast<char>(' ' + rng() % 95));
        else
            text += odd[rng() % sizeof odd];
    }
    return text;
}

// normalizeLineBreaks and decodeCp932 give what their rules give byte by
// byte.
TEST(LineBreaks, RunsAtATimeAsByteByByte)
{
    auto normalized = [](std::string_view in) {
        std::string out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            if (isLeadByte(static_cast<std::uint8_t>(c)) && i + 1 < in.size()) {
                out += c;
                out += in[++i];
            } else if (c == '\n' || c == '\r') {
                out += "\r\n";
                if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                    ++i;
            } else {
                out += c;
            }
        }
        return out;
    };
    auto decoded = [](std::string_view in) {
        std::u16string out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const std::size_t n = isLeadByte(static_cast<std::uint8_t>(in[i])) && i + 1 < in.size() ? 2 : 1;
            std::u16string c = decodeCp932(in.substr(i, n));
            if (n == 2 && c.size() == 2)  // no pair: the lead byte alone
                c.resize(1);
            else
                i += n - 1;
            out += c;
        }
        return out;
    };
    std::mt19937 rng(3);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomRunsText(rng);
        ASSERT_EQ(normalizeLineBreaks(text), normalized(text)) << "round " << round;
        ASSERT_EQ(decodeCp932(text), decoded(text)) << "round " << round;
    }
}

TEST(LineBreaks, HardLinesDropOnlyAnEmptyLastLine)
{
    EXPECT_EQ(test::splitHardLines(""), std::vector<std::string>{});
    EXPECT_EQ(test::splitHardLines("AB\r\n"), std::vector<std::string>{"AB"});
    EXPECT_EQ(test::splitHardLines("\r\n\r\nx"), (std::vector<std::string>{"", "", "x"}));
    EXPECT_EQ(test::splitHardLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(cutAtZero(std::string_view("ab\0cd", 5)), "ab");
}

// The command line's first lines, read straight from the raw bytes, are the
// lines the pane's normalisation gives, each cut and the list cut; over random
// texts of breaks, zeros, lead bytes and letters.
TEST(LineBreaks, FirstHardLinesAreTheNormalisedLinesCut)
{
    auto reference = [](std::string_view raw, std::size_t maxLines, std::size_t maxBytes) {
        std::vector<std::string> lines = test::splitHardLines(cutAtZero(normalizeLineBreaks(raw)));
        if (lines.size() > maxLines)
            lines.resize(maxLines);
        for (auto& l : lines)
            if (l.size() > maxBytes)
                l.resize(maxBytes);
        return lines;
    };
    EXPECT_EQ(firstHardLines("ab\r\ncd\ref\ngh", 401, 4096), (std::vector<std::string>{"ab", "cd", "ef", "gh"}));
    EXPECT_EQ(firstHardLines("\x81\nA\n", 401, 4096), std::vector<std::string>{"\x81\nA"}) << "a lead byte shields";
    EXPECT_EQ(firstHardLines(std::string_view("A\nB\0C\n", 6), 401, 4096), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(firstHardLines("AB", 5, 0), std::vector<std::string>{""}) << "a line with nothing kept is still a line";
    const char alphabet[] = {'\r', '\n', '\0', '\x81', '\xE0', '\xFD', 'A', 'b'};
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string raw(rng() % 12, ' ');
        for (char& c : raw)
            c = alphabet[rng() % sizeof alphabet];
        const std::size_t maxLines = rng() % 4, maxBytes = rng() % 4;
        ASSERT_EQ(firstHardLines(raw, maxLines, maxBytes), reference(raw, maxLines, maxBytes))
            << "round " << round << ", " << maxLines << " lines of " << maxBytes;
    }
}

TEST(Cp932, EveryByteSurvivesTheRoundTrip)
{
    // All single bytes, all lead/trail pairs, and random byte soup.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(encodeCp932(decodeCp932(all, Forms::Kept)), all);
    for (int lead = 0x80; lead < 0x100; ++lead)
        for (int trail = 0; trail < 0x100; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(encodeCp932(decodeCp932(pair, Forms::Kept)), pair) << std::hex << lead << " " << trail;
        }
    std::mt19937 rng(932);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int round = 0; round < 200; ++round) {
        std::string s;
        for (int i = 0; i < 64; ++i)
            s += static_cast<char>(byte(rng));
        ASSERT_EQ(encodeCp932(decodeCp932(s, Forms::Kept)), s);
        // Read as characters, the same number of characters.
        ASSERT_EQ(decodeCp932(s), shownText(decodeCp932(s, Forms::Kept)));
    }
}

// The system's converter, one whole input at a time; empty when it refuses any of it.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string operator()(std::string in) const
    {
        char out[16];
        char* src = in.data();
        char* dst = out;
        std::size_t inLeft = in.size();
        std::size_t outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &src, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            return {};
        return std::string(out, sizeof out - outLeft);
    }

private:
    iconv_t cd_;
};

// The built-in table is glibc's CP932 for every character and every byte: a
// character is written as iconv writes it ("?" when it cannot); a byte reads
// as iconv reads it when that reads back as the same byte, as its stand-in
// otherwise; a pair iconv reads is that one character, whatever its form, and
// kept (Forms::Kept) the character itself when iconv writes it as the pair,
// otherwise the next second form's stand-in, shown as the character and
// written as the pair again; any other pair is a stand-in for its lead byte
// and the trail byte read alone.
TEST(Cp932, AgreesWithTheSystemConverterForEveryCharacterAndByte)
{
    const Iconv toCp932("CP932", "UTF-16LE");
    const Iconv fromCp932("UTF-16LE", "CP932");
    ASSERT_TRUE(toCp932.ok() && fromCp932.ok());
    auto utf16 = [](char16_t c) { return std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)}; };
    auto character = [](const std::string& utf16le) -> std::u16string {
        if (utf16le.size() != 2)
            return {};
        return {
            static_cast<char16_t>(static_cast<std::uint8_t>(utf16le[0]) | static_cast<std::uint8_t>(utf16le[1]) << 8)};
    };
    for (std::uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const auto ch = static_cast<char16_t>(c);
        if (isFormStandIn(ch))
            continue;  // written as its pair: below
        std::string expected = toCp932(utf16(ch));
        if (c < 0x80)
            expected = std::string(1, static_cast<char>(c));  // ASCII is always itself
        else if (ch >= byteStandIn(0x80) && ch <= byteStandIn(0xFF))
            expected = std::string(1, static_cast<char>(c - kByteStandInBase));
        else if (expected.empty())
            expected = "?";
        ASSERT_EQ(encodeCp932(std::u16string(1, ch)), expected) << "U+" << std::hex << c;
    }
    auto single = [&](std::uint8_t b) {
        const std::string byte(1, static_cast<char>(b));
        const std::u16string c = character(fromCp932(byte));
        return !isLeadByte(b) && !c.empty() && toCp932(utf16(c[0])) == byte ? c : std::u16string{byteStandIn(b)};
    };
    for (unsigned b = 1; b < 0x100; ++b)
        ASSERT_EQ(decodeCp932(std::string(1, static_cast<char>(b))), single(static_cast<std::uint8_t>(b)))
            << "byte 0x" << std::hex << b;
    int pairs = 0;
    int secondForms = 0;
    for (unsigned lead = 0x81; lead < 0x100; ++lead) {
        if (!isLeadByte(static_cast<std::uint8_t>(lead)))
            continue;
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string read = character(fromCp932(pair));
            const std::u16string kept = decodeCp932(pair, Forms::Kept);
            if (read.empty()) {
                const std::u16string expected =
                    byteStandIn(static_cast<std::uint8_t>(lead)) + single(static_cast<std::uint8_t>(trail));
                ASSERT_EQ(decodeCp932(pair), expected) << "pair 0x" << std::hex << lead << " 0x" << trail;
                ASSERT_EQ(kept, expected) << "pair 0x" << std::hex << lead << " 0x" << trail;
                continue;
            }
            ++pairs;
            ASSERT_EQ(decodeCp932(pair), read) << "pair 0x" << std::hex << lead << " 0x" << trail;
            const bool own = toCp932(utf16(read[0])) == pair;
            const std::u16string standIn(1, static_cast<char16_t>(kFormStandInBase + secondForms));
            ASSERT_EQ(kept, own ? read : standIn) << "pair 0x" << std::hex << lead << " 0x" << trail;
            ASSERT_EQ(shownText(kept), read);
            ASSERT_EQ(encodeCp932(kept), pair) << "the form read is the form written";
            ASSERT_EQ(encodeCp932(read), toCp932(utf16(read[0]))) << "the character is written as iconv writes it";
            if (!own) {
                ASSERT_TRUE(isFormStandIn(kept[0]));
                ++secondForms;
            }
        }
    }
    EXPECT_GT(pairs, 9000);
    EXPECT_GT(secondForms, 300);
    // The stand-ins past the last second form are no character.
    for (auto c = static_cast<char16_t>(kFormStandInBase + secondForms); isFormStandIn(c); ++c) {
        ASSERT_EQ(encodeCp932(std::u16string(1, c)), "?");
        ASSERT_EQ(shownCharacter(c), c);
    }
    std::printf("%d pairs read as iconv reads them, %d of them second forms\n", pairs, secondForms);
}

// Pairs in a second form are one character each, the bytes after them read
// as they are, and the form comes back when written.
TEST(Cp932, SecondFormsAreOneCharacterAndKeepTheirBytes)
{
    struct Case {
        std::string bytes;
        std::u16string characters;
    };
    const Case cases[] = {
        {"\xEE\xE0\x8B\xB4\x82\xB3\x82\xF1", u"髙橋さん"},  // NEC-selected IBM extension
        {"\xFB\xFC\x8B\xB4\x82\xB3\x82\xF1", u"髙橋さん"},  // the form Windows writes
        {"\x87\x9C\xFA\x54", u"∪￢"},                       // NEC row 13, IBM extension
        {"\x87\x90\x88\x9F", u"≒亜"},
        {"\x8E\x52\xED\x95", u"山﨑"},
        {"\xED\x95\x80", u"﨑\uF800"},  // a lone byte after it keeps its stand-in
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeCp932(c.bytes), c.characters);
        const std::u16string kept = decodeCp932(c.bytes, Forms::Kept);
        EXPECT_EQ(kept.size(), c.characters.size());
        EXPECT_EQ(shownText(kept), c.characters);
        EXPECT_EQ(encodeCp932(kept), c.bytes);
    }
    // The character alone, typed, takes the form Windows writes.
    EXPECT_EQ(encodeCp932(u"髙﨑∪￢"), "\xFB\xFC\xFA\xB1\x81\xBE\x81\xCA");
    EXPECT_EQ(shownCharacter(u'A'), u'A');
    EXPECT_EQ(shownCharacter(byteStandIn(0x80)), byteStandIn(0x80));
}

// Typed text holds what its bytes read back as: a character without a form,
// and a stand-in, becomes "?"; a character with several forms takes the one
// Windows writes; a character written in a form of another reads as that.
TEST(Cp932, TypedTextIsWhatItsBytesReadBackAs)
{
    const std::u16string standIns{byteStandIn(0x80), byteStandIn('\r'), static_cast<char16_t>(kFormStandInBase)};
    struct Case {
        std::u16string typed, taken;
    };
    const Case cases[] = {
        {u"ミラネクト abc\t", u"ミラネクト abc\t"},
        {u"é😀€", u"???"},
        {standIns, u"???"},
        {u"髙", u"髙"},
        {u"\u2016", u"\u2225"},  // written 0x81 0x61, which reads as ∥
        {u"a\r\nb\n", u"a\r\nb\n"},
        {u"\xD83D", u"?"},  // a surrogate without its pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(typedCp932Text(c.typed), c.taken);
    EXPECT_EQ(encodeCp932(typedCp932Text(u"髙")), "\xFB\xFC");
}

TEST(Cp932, DecodesCharactersAndMarksOnlyTheOddBytes)
{
    EXPECT_EQ(decodeCp932("A\xB1\x83\x41\x82\xA0"), u"Aｱアあ");
    EXPECT_EQ(decodeCp932("\x5C\x7E"), u"\\~");
    const std::u16string odd = decodeCp932("\x80\xA0\xFD\x81 ");
    ASSERT_EQ(odd.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(odd[static_cast<std::size_t>(i)], 0xE000) << "private-use stand-in";
    EXPECT_EQ(odd[4], u' ');
}

TEST(Cp932, CharactersWithoutAFormBecomeQuestionMarks)
{
    EXPECT_EQ(encodeCp932(u"ミラネクト"), "\x83\x7E\x83\x89\x83\x6C\x83\x4E\x83\x67");
    EXPECT_EQ(encodeCp932(u"€😀ä"), "???");
    EXPECT_EQ(utf8ToCp932("ｼ∞\xF0\x9F\x98\x80\xFF"
                          "a"),
              "\xBC\x81\x87??a");
}

class TextFileTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("mira-text-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

TEST_F(TextFileTest, KeepsEveryByteAndNormalisesBreaks)
{
    const auto cp932 = [](const std::string& path) { return readTextFile(path, kMaxTextBytes, TextEncoding::Cp932); };
    const std::string crlf = cp932(write("crlf.txt", "\xEF\xBB\xBF"
                                                     "ab\r\n\x83\x41\r\n"));
    EXPECT_EQ(crlf, "\xEF\xBB\xBF"
                    "ab\r\n\x83\x41\r\n")
        << "read as code page 932, no byte-order mark is recognised";
    EXPECT_EQ(cp932(write("lf.txt", "\xEF\xBB\xBF"
                                    "ab\n\x83\x41\n")),
              crlf);
    EXPECT_EQ(cp932(write("cr.txt", "\xEF\xBB\xBF"
                                    "ab\r\x83\x41\r")),
              crlf);
    EXPECT_EQ(readTextFile(write("zero.txt", std::string("a\0b", 3))), std::string("a\0b", 3))
        << "cut later, by the pane";
    EXPECT_EQ(readTextFile(write("empty.txt", "")), "");
}

TEST_F(TextFileTest, AUtf8TextIsConvertedBeforeItsBreaksAreNormalised)
{
    // ア and ﾄ in UTF-8 with LF breaks; a lead byte 0x83 in the result does not
    // shield the break after it, since normalisation sees code page 932.
    EXPECT_EQ(readTextFile(write("utf8.txt", "\xE3\x82\xA2\n\xEF\xBE\x84\n")), "\x83\x41\r\n\xC4\r\n");
    EXPECT_EQ(readTextFile(write("cp932.txt", "\xC4\xBB\n")), "\xC4\xBB\r\n") << "ﾄｻ stays code page 932";
}

TEST_F(TextFileTest, FailuresCarryTheirMessages)
{
    const std::string missing = (dir / "missing.txt").string();
    try {
        readTextFile(missing);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル " + missing + " は開けません");
    }
    const std::string big = write("big.txt", std::string(100, 'x'));
    EXPECT_NO_THROW(readTextFile(big, 100));
    EXPECT_EQ(readTextFile(write("lf.txt", std::string(100, '\n')), 100).size(), 200u) << "the file's size is bounded";
    try {
        readTextFile(big, 99);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), msg::kPaneLimit);
    }
}

TEST_F(TextFileTest, AHugeFileIsRefusedBeforeItIsRead)
{
    // 8 GiB without a byte on the disk: reading it whole would take minutes.
    const std::string sparse = (dir / "sparse.txt").string();
    {
        std::ofstream(sparse) << "";
    }
    fs::resize_file(sparse, std::uintmax_t{8} << 30);
    EXPECT_THROW(
        {
            try {
                readTextFile(sparse);
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), msg::kPaneLimit);
                throw;
            }
        },
        Error);
}

TEST(ErrorBox, AppendsAFullStopAfterCharactersThatSortAfterIt)
{
    EXPECT_EQ(errorBoxText("ゼロによる除算"), "ゼロによる除算.");
    EXPECT_EQ(errorBoxText("done."), "done.");
    EXPECT_EQ(errorBoxText("code : 5"), "code : 5.");
    EXPECT_EQ(errorBoxText("a-"), "a-");
    EXPECT_EQ(errorBoxText(""), "");
}

}  // namespace
}  // namespace mira
