// SPDX-License-Identifier: MIT
// A display line laid out on its own, as a layout of its whole block would
// lay it out.
#include "ui/display_line.h"

#include <cmath>

namespace mira {

ShownLine shownLine(const PaneText& text, const LinePlace& place, const QList<QTextLayout::FormatRange>& formats,
                    const QFont* face, qreal scale)
{
    PaneLayout& layout = text.layout;
    const QFont& shownFont = face ? *face : layout.font();
    const qreal width = layout.lineWidth() * scale;
    ShownLine shown;
    shown.block = text.document.findBlockByNumber(place.block);
    if (!layout.line(shown.block, place.line, LineView::Shown, &shown.range))
        return shown;
    // The line is laid out with the line after it in its block, so that it
    // is drawn as in a layout of the whole block: a line that is not its
    // block's last lets its spaces hang at the wrap and has no line break
    // to mark.
    PaneLayout::Line next;
    const bool last = !layout.line(shown.block, place.line + 1, LineView::Shown, &next);
    const int end = last ? shown.range.end : next.end;
    const QString lineText = layout.text(shown.block, shown.range.start, end, LineView::Shown);
    shown.layout = std::make_unique<QTextLayout>(lineText, shownFont);
    shown.layout->setFormats(QList<QTextLayout::FormatRange>(formats));
    layoutLines(*shown.layout, lineText, width, layout.option());
    QTextLine line = shown.layout->lineAt(0);
    if (line.textLength() != shown.range.end - shown.range.start) {
        // Not the pane's line after all (measures that round otherwise):
        // the line alone, unwrapped.
        QTextOption option = layout.option();
        option.setWrapMode(QTextOption::NoWrap);
        shown.layout = std::make_unique<QTextLayout>(lineText.left(shown.range.end - shown.range.start), shownFont);
        shown.layout->setFormats(QList<QTextLayout::FormatRange>(formats));
        shown.layout->setTextOption(option);
        shown.layout->beginLayout();
        line = shown.layout->createLine();
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        shown.layout->endLayout();
    }
    line.setPosition(QPointF(0, 0));
    shown.height = line.height() + (line.leading() < 0 ? std::ceil(line.leading()) : 0);
    return shown;
}

}  // namespace mira
