#include "ui/pane_text.h"

#include "text/cp932.h"

namespace mira {
namespace {

constexpr char16_t kLoneCr = byteStandIn('\r');
constexpr char16_t kLoneLf = byteStandIn('\n');

}  // namespace

QString paneText(std::string_view bytes)
{
    const std::u16string wide = decodeCp932(bytes);
    QString out;
    out.reserve(static_cast<qsizetype>(wide.size()));
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (c == u'\r' && i + 1 < wide.size() && wide[i + 1] == u'\n') {
            out += QChar(u'\n');
            ++i;
        } else if (c == u'\r') {
            out += QChar(kLoneCr);
        } else if (c == u'\n') {
            out += QChar(kLoneLf);
        } else {
            out += QChar(c);
        }
    }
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

QString typedText(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (isByteStandIn(c.unicode()))
            c = QChar(0xFFFD);
    return out;
}

}  // namespace mira
