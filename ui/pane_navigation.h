// SPDX-License-Identifier: MIT
#pragma once
// Where the caret's moves lead in the text pane: functions of the text and
// its display lines that give a position or a display line and change
// nothing (the layout may make lines it has not made yet).

#include <utility>

#include "ui/display_line.h"

namespace mira {

// The shown offset of a document position in its block: past the
// composition where the block holds one at or before it.
int shownOffset(const PaneText& text, const PaneBlock& block, int position);
// The display line holding a shown offset of block.
LinePlace placeOf(const PaneText& text, const PaneBlock& block, int shownOffset);
// The display line holding a document position.
LinePlace placeOfPosition(const PaneText& text, int position);
// Steps place to the display line after (before) it; false at the text's
// end (start), place unchanged.
bool nextPlace(const PaneText& text, LinePlace& place);
bool previousPlace(const PaneText& text, LinePlace& place);

// The next and previous character boundary (a grapheme cluster; a block's
// end steps to the next block's start).
int nextGrapheme(const PaneDocument& document, int position);
int previousGrapheme(const PaneDocument& document, int position);
// The start of the next word (past the spaces after this one), and the start
// of this or the previous word; a run of one Japanese script is one word.
int nextWord(const PaneDocument& document, int position);
int previousWord(const PaneDocument& document, int position);
// The word at position, [start, end): what a double click selects.
std::pair<int, int> wordAt(const PaneDocument& document, int position);

// The start and end of the display line holding position, as the build's
// lines are (without the composition); a wrapped line ends before the space
// it wraps at.
int lineStartOf(const PaneText& text, int position);
int lineEndOf(const PaneText& text, int position);

// The x of position on its display line at place.
qreal xOf(const PaneText& text, const LinePlace& place, int position);
// The position nearest x on the display line at place; a wrapped line ends
// before the line after it starts.
int positionInLine(const PaneText& text, const LinePlace& place, qreal x);
// The position lines display lines below (above, when negative) position,
// nearest x; -1 where there is no line to go to.
int verticalMove(const PaneText& text, int position, int lines, qreal x);

}  // namespace mira
