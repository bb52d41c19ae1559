// SPDX-License-Identifier: MIT
#pragma once
// A display line of the text pane: where it is (its block and its number in
// the block) and the line laid out on its own, for painting and measuring.

#include <QList>
#include <QTextLayout>
#include <memory>

#include "ui/pane_layout.h"

class QFont;

namespace mira {

// The text the pane shows and navigates: the document and its display lines
// as the pane lays them out (with the composition, where one is shown).
struct PaneText {
    const PaneDocument& document;
    PaneLayout& layout;
};

// A display line: its block and its number in the block.
struct LinePlace {
    int block = 0;
    int line = 0;
    friend bool operator<(const LinePlace& a, const LinePlace& b)
    {
        return a.block != b.block ? a.block < b.block : a.line < b.line;
    }
    friend bool operator==(const LinePlace& a, const LinePlace& b) { return a.block == b.block && a.line == b.line; }
};

// A display line laid out for painting or measuring, at the top left.
struct ShownLine {
    PaneBlock block;
    PaneLayout::Line range;
    std::unique_ptr<QTextLayout> layout;  // none past the text
    qreal height = 0;
};

// The line at place, in face (the layout's font when null) at scale times
// the layout's width, with formats over its text.
ShownLine shownLine(const PaneText& text, const LinePlace& place, const QList<QTextLayout::FormatRange>& formats = {},
                    const QFont* face = nullptr, qreal scale = 1);

}  // namespace mira
