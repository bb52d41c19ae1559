// SPDX-License-Identifier: MIT
#pragma once
// The text pane as assistive technology sees it: editable text, with the
// caret, the selection, the text around an offset and the display lines,
// read near the offset asked for, never as the whole of a long text.

namespace mira {

class TextPane;

// Makes the accessible interface of every TextPane; installed once, at the
// application's start.
void installPaneAccessibility();

// Tells assistive technology of a change of the text or of the caret.
void notifyTextInserted(TextPane& pane, int position, int length);
void notifyTextRemoved(TextPane& pane, int position);
void notifyCaretMoved(TextPane& pane);

}  // namespace mira
