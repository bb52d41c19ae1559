// SPDX-License-Identifier: MIT
// The line-break opportunities of the characters whose breaks Unicode's
// rules give, learnt once from Qt's line breaking.
#include "ui/line_breaks.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>

namespace mira {

namespace {

// Characters that stand for the line-breaking classes the rule below knows:
// kanji, letters, kana, the iteration and small kana marks, the long vowel
// mark, closing, opening (narrow and wide) and end punctuation, quotes, bars
// and dashes, leaders, the ideographic space.
constexpr char16_t kKnownSamples[] = {u'\u6F22', u'a',      u'\u3042', u'\u309D', u'\u3041', u'\u30FC', u'\u3001',
                                      u')',      u'}',      u'(',      u'\u300C', u'!',      u'"',      u'\'',
                                      u'|',      u'\u2015', u'\u2026', u'\u00A7', u'\u2010', u'\u3000'};
// Those of numbers, whose breaks the rule leaves to Qt: digits, and the
// separators, hyphens, prefixes and suffixes that numbers take (around a
// number Qt's rules look further than the characters on either side).
constexpr char16_t kNumberSamples[] = {u'0', u',', u'/', u'-', u'$', u'%', u'\u00B0', u'\u2103', u'\uFFE5'};
// Every sample: the classes the rule knows first, those of numbers after them.
constexpr std::size_t kKnownClasses = std::size(kKnownSamples);
constexpr std::size_t kClasses = kKnownClasses + std::size(kNumberSamples);
constexpr std::array<char16_t, kClasses> kClassSamples = [] {
    std::array<char16_t, kClasses> samples{};
    std::copy(std::begin(kKnownSamples), std::end(kKnownSamples), samples.begin());
    std::copy(std::begin(kNumberSamples), std::end(kNumberSamples), samples.begin() + kKnownClasses);
    return samples;
}();
constexpr std::uint8_t kNotSeen = 0xFF;
constexpr std::uint8_t kNoClass = 0xFE;

// Where Qt's line breaking puts break points around c: between c and each
// sample on either side, with and without a space between, and between c
// and itself. The character of a class gives the same answer as its sample.
using Signature = std::bitset<4 * kClasses + 2>;

Signature signatureOf(char16_t c)
{
    Signature signature;
    std::size_t bit = 0;
    // Each pair alone: a line break between pairs does not end every state
    // of Qt's analysis (a number before it can hide the next break).
    auto pair = [&](char16_t a, char16_t b, bool space) {
        QString probe(QChar{a});
        if (space)
            probe += u' ';
        probe += QChar(b);
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Line, probe);
        boundaries.setPosition(probe.size() - 1);
        signature[bit++] = boundaries.isAtBoundary();
    };
    for (const char16_t sample : kClassSamples) {
        pair(sample, c, false);
        pair(c, sample, false);
        pair(sample, c, true);
        pair(c, sample, true);
    }
    pair(c, c, false);
    pair(c, c, true);
    return signature;
}

// The unified ideographs of the BMP (and their compatibility forms).
bool isUnifiedIdeograph(char16_t c)
{
    return ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)) &&
           QChar::category(c) == QChar::Letter_Other;
}

// The classes of the characters seen, and whether Qt's line breaking puts
// a break point between two classes (after the spaces, with spaces).
struct BreakRule {
    std::array<std::uint8_t, 0x10000> classes;
    std::array<Signature, kClasses> signatures;
    bool direct[kClasses][kClasses];
    bool afterSpaces[kClasses][kClasses];

    BreakRule()
    {
        classes.fill(kNotSeen);
        for (std::size_t j = 0; j < kClasses; ++j)
            signatures[j] = signatureOf(kClassSamples[j]);
        for (std::size_t j = 0; j < kClasses; ++j) {
            for (std::size_t i = 0; i < kClasses; ++i) {
                direct[i][j] = signatures[j][4 * i];
                afterSpaces[i][j] = signatures[j][4 * i + 2];
            }
        }
    }

    std::uint8_t classOf(char16_t c)
    {
        std::uint8_t& known = classes[c];
        if (known == kNotSeen && isUnifiedIdeograph(c)) {
            // Every unified ideograph breaks as any other: no need to ask.
            known = 0;
        } else if (known == kNotSeen) {
            known = kNoClass;
            const Signature signature = signatureOf(c);
            for (std::size_t j = 0; j < kClasses; ++j) {
                if (signatures[j] == signature) {
                    known = j < kKnownClasses ? static_cast<std::uint8_t>(j) : kNoClass;
                    break;
                }
            }
        }
        return known;
    }
};

BreakRule& breakRule()
{
    static BreakRule rule;
    return rule;
}

}  // namespace

bool lineBreaks(QStringView text, std::vector<qsizetype>& ends)
{
    ends.clear();
    const qsizetype n = text.size();
    ends.reserve(static_cast<std::size_t>(n) + 1);
    if (n == 0 || text.front() == u' ')
        return false;
    BreakRule& rule = breakRule();
    std::uint8_t before = rule.classOf(text.front().unicode());  // the class before the spaces
    if (before == kNoClass)
        return false;
    bool spaces = false;
    for (qsizetype k = 1; k < n; ++k) {
        const char16_t c = text[k].unicode();
        if (c == u' ') {
            spaces = true;
            continue;
        }
        const std::uint8_t cls = rule.classOf(c);
        if (cls == kNoClass)
            return false;
        if (spaces ? rule.afterSpaces[before][cls] : rule.direct[before][cls])
            ends.push_back(k);
        before = cls;
        spaces = false;
    }
    ends.push_back(n);
    return true;
}

}  // namespace mira
