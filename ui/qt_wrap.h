// SPDX-License-Identifier: MIT
#pragma once
// The pane's call of Qt's layout: word wrap at a width.

#include <QString>
#include <QTextOption>

class QTextLayout;

namespace mira {

// Past this many characters without a break point from the start of a line,
// the line is made in Qt's wrap-anywhere mode, whose cost is the line's own.
inline constexpr qsizetype kLongRun = 64;

// Lays text (the layout's whole text) out in lines of at most width pixels
// from the top left, with option's wrap rule: at word boundaries, anywhere
// inside a word wider than a line. Gives the height. Linear in the text's
// length (Qt's own search for a break point rescans the rest of a line
// without one for every display line it makes of it).
qreal layoutLines(QTextLayout& layout, const QString& text, qreal width, const QTextOption& option);

}  // namespace mira
