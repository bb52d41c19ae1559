// SPDX-License-Identifier: MIT
#pragma once
// The text pane holds Unicode; the build and the files speak code page 932.
// These two conversions keep every byte: bytes without a character of their
// own travel as private-use stand-ins, and so do a CR or an LF that is not
// part of a CR LF pair (the pane would otherwise take it as a line break).

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace mira {

// Bytes with CR LF line breaks to the pane's text, with '\n' line breaks.
QString paneText(std::string_view bytes);

// The pane's text ('\n' or U+2029 line breaks) to bytes with CR LF line
// breaks; characters without a code page 932 form become "?".
std::string paneBytes(QStringView text);

// Text the user types: a private-use character that the pane uses as a
// stand-in for a byte is no character the user can mean by it, and becomes
// U+FFFD, which reaches the build as "?" like any character without a form.
QString typedText(const QString& text);

}  // namespace mira
