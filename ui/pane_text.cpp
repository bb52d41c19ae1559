// SPDX-License-Identifier: MIT
// The pane's Unicode text and code page 932 bytes, each turned into the other.
#include "ui/pane_text.h"

#include <algorithm>

#include "text/cp932.h"

namespace mira {
namespace {

constexpr char16_t kLoneCr = byteStandIn('\r');
constexpr char16_t kLoneLf = byteStandIn('\n');

}  // namespace

QString paneText(std::string_view bytes)
{
    // Decoded straight into the string; the line breaks and lone CRs and LFs
    // are then rewritten in place.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    auto* const begin = reinterpret_cast<char16_t*>(out.data());
    const char16_t* end = begin + decodeCp932Into(bytes, begin, Forms::Kept);
    char16_t* to = begin;
    for (const char16_t* from = begin; from < end; ++from) {
        const char16_t c = *from;
        if (c == u'\r' && from + 1 < end && from[1] == u'\n') {
            *to++ = u'\n';
            ++from;
        } else if (c == u'\r') {
            *to++ = kLoneCr;
        } else if (c == u'\n') {
            *to++ = kLoneLf;
        } else {
            *to++ = c;
        }
    }
    out.truncate(to - begin);
    return out;
}

std::string paneBytes(QStringView text)
{
    std::u16string wide;
    wide.reserve(static_cast<std::size_t>(text.size()) + static_cast<std::size_t>(text.size()) / 16);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'\n' || c == 0x2029)
            wide += u"\r\n";
        else if (c == kLoneCr)
            wide += u'\r';
        else if (c == kLoneLf)
            wide += u'\n';
        else
            wide += c;
    }
    return encodeCp932(wide);
}

QString shownText(QString text)
{
    // Most texts hold no second form: they stay shared, unwritten.
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return isFormStandIn(c.unicode()); });
    if (first == text.cend())
        return text;
    const qsizetype at = first - text.cbegin();
    auto* const begin = reinterpret_cast<char16_t*>(text.data());
    toShownText(begin + at, begin + text.size());
    return text;
}

QString typedText(const QString& text)
{
    // The breaks the pane's document takes, which have no bytes of their own
    // but are line breaks in the text, stay; the runs between them convert.
    const auto isBreak = [](QChar c) {
        return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    };
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBreak(text[i]))
            continue;
        const std::u16string run = typedCp932Text(std::u16string_view(
            reinterpret_cast<const char16_t*>(text.constData()) + from, static_cast<std::size_t>(i - from)));
        out.append(QStringView(run.data(), static_cast<qsizetype>(run.size())));
        if (i < text.size())
            out += text[i];
        from = i + 1;
    }
    return out;
}

}  // namespace mira
