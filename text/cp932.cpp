// SPDX-License-Identifier: MIT
// Code page 932: byte rules, line breaks, the first hard lines, and the
// byte-exact round trip with UTF-16.
#include "text/cp932.h"

#include <array>
#include <cstring>

namespace mira {
namespace {

#include "text/cp932_table.inc"

constexpr unsigned kTrailFirst = 0x40;
constexpr unsigned kTrailLast = 0xFC;
constexpr unsigned kTrails = kTrailLast - kTrailFirst + 1;

// Eight bytes at once, for the runs of ASCII most texts are.
std::uint64_t loadBytes8(const char* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
constexpr std::uint64_t kEach = 0x0101010101010101;
constexpr bool isAscii8(std::uint64_t x) { return (x & (kEach * 0x80)) == 0; }
// Every byte from 0x20 to 0x7F: no lead byte, no CR or LF.
constexpr bool isPrintableAscii8(std::uint64_t x)
{
    return isAscii8(x) && ((x + kEach * (0x80 - 0x20)) & (kEach * 0x80)) == kEach * 0x80;
}

// Where a lead byte's pairs start in kCp932Pairs.
constexpr unsigned leadRow(unsigned lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1); }

constexpr std::size_t kSecondForms = std::size(kCp932SecondForms);
static_assert(kFormStandInBase + kSecondForms <= kByteStandInBase, "the two kinds of stand-ins do not meet");

// The two-byte characters and the encoding of every BMP character, from the
// table generated from the C library's converter, so that the program needs
// no converter at run time. A pair reads as its character when it converts
// back to itself, and as its stand-in when it is a second form, so every
// byte of a text survives a round trip.
class Tables {
public:
    static const Tables& get()
    {
        static const Tables tables;
        return tables;
    }

    // The pair's character, its stand-in for a second form, 0 for none.
    char16_t pair(std::uint8_t lead, std::uint8_t trail) const
    {
        return pairs_[static_cast<std::size_t>(lead) << 8 | trail];
    }
    // Code page 932 bytes of a BMP character (one or two), 0 when it has none.
    std::uint16_t encode(char16_t c) const { return encoded_[c]; }

private:
    Tables()
    {
        for (unsigned b = 0xA1; b <= 0xDF; ++b)
            encoded_[0xFF61 + (b - 0xA1)] = static_cast<std::uint16_t>(b);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(static_cast<std::uint8_t>(lead)))
                continue;
            for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                const char16_t c = kCp932Pairs[leadRow(lead) * kTrails + (trail - kTrailFirst)];
                if (c == 0)
                    continue;
                pairs_[lead << 8 | trail] = c;
                encoded_[c] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
        for (const auto& [c, bytes] : kCp932ExtraEncodings)
            encoded_[c] = bytes;
        for (std::size_t n = 0; n < kSecondForms; ++n) {
            const auto standIn = static_cast<char16_t>(kFormStandInBase + n);
            pairs_[kCp932SecondForms[n][0]] = standIn;
            encoded_[standIn] = kCp932SecondForms[n][0];
        }
    }

    std::array<char16_t, 0x10000> pairs_{};
    std::array<std::uint16_t, 0x10000> encoded_{};
};

}  // namespace

char16_t shownCharacter(char16_t c)
{
    return c >= kFormStandInBase && c < kFormStandInBase + kSecondForms ? kCp932SecondForms[c - kFormStandInBase][1]
                                                                        : c;
}

void toShownText(char16_t* begin, char16_t* end)
{
    for (char16_t* c = begin; c < end; ++c)
        *c = shownCharacter(*c);
}

std::u16string shownText(std::u16string_view text)
{
    std::u16string out(text);
    toShownText(out.data(), out.data() + out.size());
    return out;
}

std::string normalizeLineBreaks(std::string_view in)
{
    // Runs that need no change are copied whole: printable ASCII eight bytes
    // at a time, a lead byte with the byte it shields, CR LF as it is.
    std::string out;
    out.reserve(in.size() + in.size() / 16);
    const std::size_t n = in.size();
    std::size_t copied = 0;  // in[copied, i) goes out as it is
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n && isPrintableAscii8(loadBytes8(in.data() + i))) {
            i += 8;
            continue;
        }
        const auto b = static_cast<std::uint8_t>(in[i]);
        // A lead byte with the byte it shields, or CR LF: two bytes as they are.
        if (i + 1 < n && (isLeadByte(b) || (b == '\r' && in[i + 1] == '\n'))) {
            i += 2;
        } else if (b == '\r' || b == '\n') {
            out.append(in.substr(copied, i - copied));
            out += "\r\n";
            copied = ++i;
        } else {
            ++i;
        }
    }
    out.append(in.substr(copied));
    return out;
}

std::string_view cutAtZero(std::string_view bytes)
{
    const auto at = bytes.find('\0');
    return at == std::string_view::npos ? bytes : bytes.substr(0, at);
}

std::vector<std::string> firstHardLines(std::string_view raw, std::size_t maxLines, std::size_t maxLineBytes)
{
    raw = cutAtZero(raw);
    std::vector<std::string> lines;
    std::string line;
    bool inLine = false;  // a byte seen since the last break, kept or not
    auto keep = [&](char c) {
        inLine = true;
        if (line.size() < maxLineBytes)
            line += c;
    };
    std::size_t i = 0;
    for (; i < raw.size() && lines.size() < maxLines; ++i) {
        const char c = raw[i];
        if (isLeadByte(static_cast<std::uint8_t>(c)) && i + 1 < raw.size()) {
            keep(c);
            keep(raw[++i]);
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            lines.push_back(std::move(line));
            line.clear();
            inLine = false;
        } else {
            keep(c);
        }
    }
    if (inLine && lines.size() < maxLines)
        lines.push_back(std::move(line));
    return lines;
}

std::size_t decodeCp932Into(std::string_view bytes, char16_t* out, Forms forms)
{
    const Tables& t = Tables::get();
    char16_t* to = out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // ASCII eight bytes at a time.
        while (i + 8 <= bytes.size() && isAscii8(loadBytes8(bytes.data() + i))) {
            for (std::size_t k = 0; k < 8; ++k)
                to[k] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i + k]));
            to += 8;
            i += 8;
        }
        if (i == bytes.size())
            break;
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            *to++ = static_cast<char16_t>(b);
        } else if (b >= 0xA1 && b <= 0xDF) {
            *to++ = static_cast<char16_t>(0xFF61 + (b - 0xA1));
        } else if (const char16_t c = isLeadByte(b) && i + 1 < bytes.size()
                                          ? t.pair(b, static_cast<std::uint8_t>(bytes[i + 1]))
                                          : char16_t{0};
                   c != 0) {
            *to++ = forms == Forms::Kept ? c : shownCharacter(c);
            ++i;
        } else {
            *to++ = byteStandIn(b);
        }
    }
    return static_cast<std::size_t>(to - out);
}

std::u16string decodeCp932(std::string_view bytes, Forms forms)
{
    std::u16string out(bytes.size(), u'\0');
    out.resize(decodeCp932Into(bytes, out.data(), forms));
    return out;
}

std::string encodeCp932(std::u16string_view text)
{
    const Tables& t = Tables::get();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= byteStandIn(0x80) && c <= byteStandIn(0xFF)) {
            out += static_cast<char>(c - kByteStandInBase);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A character outside the basic plane has no code page 932 form.
            if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                ++i;
            out += '?';
        } else if (const std::uint16_t e = t.encode(c); e == 0) {
            out += '?';
        } else if (e < 0x100) {
            out += static_cast<char>(e);
        } else {
            out += static_cast<char>(e >> 8);
            out += static_cast<char>(e & 0xFF);
        }
    }
    return out;
}

namespace {

// A stand-in a user writes means no bytes; any other character its form.
char16_t asTyped(char16_t c) { return isByteStandIn(c) || isFormStandIn(c) ? u'?' : c; }

}  // namespace

std::u16string typedCp932Text(std::u16string_view text)
{
    std::u16string wide(text);
    for (char16_t& c : wide)
        c = asTyped(c);
    return decodeCp932(encodeCp932(wide));
}

std::string utf8ToCp932(std::string_view utf8)
{
    std::u16string wide;
    wide.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cb = static_cast<std::uint8_t>(utf8[i + static_cast<std::size_t>(k)]);
            ok = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3Fu);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            wide += u'?';
            ++i;
            continue;
        }
        wide += c > 0xFFFF ? u'?' : asTyped(static_cast<char16_t>(c));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return encodeCp932(wide);
}

}  // namespace mira
