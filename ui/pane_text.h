// SPDX-License-Identifier: MIT
#pragma once
// The text pane holds Unicode; the build and the files speak code page 932.
// These two conversions keep every byte: bytes without a character of their
// own travel as private-use stand-ins, and so do a CR or an LF that is not
// part of a CR LF pair (the pane would otherwise take it as a line break),
// and the second forms of characters (髙 as 0xEE 0xE0), which the pane lays
// out, draws, copies and reports as their characters (shownText).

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

// The pane's text as the pane shows it: each second form as its character.
QString shownText(QString text);

// Text the user types, pastes, drops or composes, as the pane takes it: what
// its bytes read back as (typedCp932Text), so that the pane shows what the
// picture draws: a character without a code page 932 form, or one of the
// pane's stand-ins, becomes "?". Line and paragraph breaks stay as they are.
QString typedText(const QString& text);

}  // namespace mira
