// SPDX-License-Identifier: MIT
#pragma once
// The text pane as assistive technology sees it: editable text, with the
// caret, the selection, the text around an offset and the display lines,
// each read near the offset asked for. Only the value and the piece without
// a boundary are the whole text, as in Qt's own text edits: a tool that asks
// for them wants it all, and gets one read of the document, no kept copy.

namespace mira {

class TextPane;

// Makes the accessible interface of every TextPane (and gives the main
// window the role of a window, the drawing area that of a picture);
// installed once, at the application's start.
void installPaneAccessibility();

// Tells assistive technology of a change of the text, as Qt's plain-text
// pane tells it: at position, removed characters gave way to added ones.
void notifyTextChanged(TextPane& pane, int position, int removed, int added);
// ... of the caret's move, and of the selection's change (from anchor to
// position, the caret at position).
void notifyCaretMoved(TextPane& pane, int position);
void notifySelectionChanged(TextPane& pane, int anchor, int position);

}  // namespace mira
