// SPDX-License-Identifier: MIT
#include "ui/pane_layout.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <climits>
#include <cmath>

namespace mira {
namespace {

// Spaces Qt's line breaking may break after. No-break spaces are not among
// them; other spaces are, whatever the Unicode line-break class says.
bool breaksAfter(QChar c)
{
    return c.isSpace() && c != QChar(0x00A0) && c != QChar(0x2007) && c != QChar(0x202F);
}

// Past this many characters without a break point from the start of a line,
// the line is made in Qt's wrap-anywhere mode, whose cost is the line's own.
constexpr qsizetype kLongRun = 64;

}  // namespace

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

PaneLayout::PaneLayout(QTextDocument* document, std::function<int()> viewportWidth)
    : QPlainTextDocumentLayout(document), viewportWidth_(std::move(viewportWidth)), blockCount_(document->blockCount())
{
}

qreal PaneLayout::lineWidth() const
{
    const int width = viewportWidth_();
    return (width > 0 ? qreal(width) : qreal(INT_MAX)) - 2 * document()->documentMargin();
}

void PaneLayout::followWidth() const
{
    const qreal width = lineWidth();
    if (width == laidOutWidth_)
        return;
    laidOutWidth_ = width;
    bool cleared = false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0)
            continue;
        block.layout()->clearLayout();
        block.setLineCount(block.isVisible() ? 1 : 0);
        cleared = true;
    }
    if (cleared) {
        auto* self = const_cast<PaneLayout*>(this);
        emit self->documentSizeChanged(documentSize());
        emit self->update();
    }
}

void PaneLayout::layoutBlock(const QTextBlock& block) const
{
    QTextLayout* layout = block.layout();
    QString text = block.text();
    if (!layout->preeditAreaText().isEmpty())
        text.insert(layout->preeditAreaPosition(), layout->preeditAreaText());
    const qreal margin = document()->documentMargin();
    layoutLines(*layout, text, lineWidth(), document()->defaultTextOption());
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        line.setPosition(line.position() + QPointF(margin, 0));
    }
    QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
}

QRectF PaneLayout::blockBoundingRect(const QTextBlock& block) const
{
    followWidth();
    if (block.isValid() && block.layout()->lineCount() == 0)
        layoutBlock(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void PaneLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    // A change within one block, the number of blocks kept (typing, most
    // edits, a composition): the block is laid out again at once with the
    // pane's line breaking. Every other change the base layout handles: it
    // only clears the layouts, which are made again when asked for.
    QTextDocument* doc = document();
    const QTextBlock block = doc->findBlock(from);
    const int end = std::max(0, from + charsRemoved + charsAdded - 1);
    if (doc->blockCount() != blockCount_ || !block.isValid() || doc->findBlock(end) != block || !block.isVisible()) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        blockCount_ = doc->blockCount();
        return;
    }
    followWidth();
    const int lines = doc->lineCount();
    layoutBlock(block);
    if (doc->lineCount() != lines) {
        emit documentSizeChanged(documentSize());
        emit update();
    } else {
        emit updateBlock(block);
    }
}

}  // namespace mira
