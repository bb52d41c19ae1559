// SPDX-License-Identifier: MIT
// Qt's word wrap of a text, made in time linear in its length.
#include "ui/qt_wrap.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/line_breaks.h"

namespace mira {

qreal layoutLines(QTextLayout& layout, const QString& text, qreal width, const QTextOption& option)
{
    // Where no break point lies within reach of a line's start, Qt's word
    // wrap breaks anywhere: the same line as wrap-anywhere makes at once. The
    // line is made again with word wrap when it reaches a break point after
    // all (a line wider than kLongRun characters).
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    // A text no longer than kLongRun has no long run to look for.
    const bool wrapsWords = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere && text.size() > kLongRun;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Line, wrapsWords ? text : QString());
    qsizetype boundary = 0;  // the first line-break boundary after the line's start
    qsizetype space = 0;     // the first space at or after it
    qreal height = 0;
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const qsizetype start = line.textStart();
        qsizetype breakPoint = text.size();
        if (wrapsWords) {
            while (boundary >= 0 && boundary <= start)
                boundary = boundaries.toNextBoundary();
            space = std::max(space, start);
            while (space < text.size() && !breaksAfter(text[space]))
                ++space;
            breakPoint = std::min(boundary < 0 ? text.size() : boundary, space);
        }
        if (wrapsWords && breakPoint - start > kLongRun) {
            layout.setTextOption(anywhere);
            line.setLineWidth(width);
            layout.setTextOption(option);
            if (line.textStart() + line.textLength() >= breakPoint)
                line.setLineWidth(width);
        } else {
            line.setLineWidth(width);
        }
        line.setPosition(QPointF(0, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    layout.endLayout();
    return height;
}

}  // namespace mira
