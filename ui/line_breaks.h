// SPDX-License-Identifier: MIT
#pragma once
// Where the pane's lines may break: after which spaces, and between which
// characters, as Qt's line breaking has it.

#include <QChar>
#include <QStringView>
#include <vector>

namespace mira {

// Spaces Qt's line breaking may break after. No-break spaces are not among
// them; other spaces are, whatever the Unicode line-break class says.
inline bool breaksAfter(QChar c)
{
    return c.isSpace() && c != QChar(0x00A0) && c != QChar(0x2007) && c != QChar(0x202F);
}

// The line-break opportunities of text, as Qt's line breaking gives them
// (offsets of the characters a line may start with, and the text's end),
// without Qt's analysis of words and sentences: false when text holds a
// character whose breaks the rule does not know, or starts with a space.
// Each character's class is found once by asking Qt where it breaks next to
// a sample of each class; the pair tables come from the samples.
bool lineBreaks(QStringView text, std::vector<qsizetype>& ends);

}  // namespace mira
