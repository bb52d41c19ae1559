// SPDX-License-Identifier: MIT
#pragma once
// The text pane's layout: Qt's plain-text layout with its own line breaking,
// which gives the lines of Qt's word wrap in time linear in a block's length
// (Qt's own search for a break point rescans the rest of a line without one
// for every display line it makes of it, which grows with the square).

#include <QPlainTextDocumentLayout>
#include <functional>

class QTextLayout;

namespace mira {

// Lays text (the layout's whole text, composition included) out in lines of
// at most width pixels from the top left, with option's wrap rule: at word
// boundaries, anywhere inside a word wider than a line. Gives the height.
qreal layoutLines(QTextLayout& layout, const QString& text, qreal width, const QTextOption& option);

class PaneLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    // viewportWidth gives the width the pane wraps at.
    PaneLayout(QTextDocument* document, std::function<int()> viewportWidth);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The width a display line may fill, as the last layout used it.
    qreal lineWidth() const;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layoutBlock(const QTextBlock& block) const;
    // Drops every block's lines when the pane's width is no longer the one
    // they were made at (Qt may size the viewport after it last relaid the
    // text: the lines would then be those of a pane not yet placed).
    void followWidth() const;

    std::function<int()> viewportWidth_;
    mutable qreal laidOutWidth_ = -1;  // the line width of every block laid out
    int blockCount_ = 1;  // as the base layout last saw it
};

}  // namespace mira
