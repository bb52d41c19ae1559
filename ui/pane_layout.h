// SPDX-License-Identifier: MIT
#pragma once
// The text pane's display lines: Qt's word wrap of each hard line at the
// pane's width, made lazily and kept between changes.
//
// Qt lays a hard line out whole, and analyses its whole text again after any
// change of it: a keystroke in a hard line of a megabyte costs a tenth of a
// second. Here a hard line is laid out a piece at a time, from a display
// line's start, only as far as somebody asks; a change keeps every display
// line before it. A piece gives the lines Qt gives there, since a line's
// breaks depend only on the text from its start to a little past its end.

#include <QFont>
#include <QObject>
#include <QString>
#include <QTextOption>
#include <QTimer>
#include <map>
#include <vector>

#include "ui/pane_document.h"
#include "ui/qt_wrap.h"

class QTextLayout;

namespace mira {

// The text of a block from offset from to offset to, without copying the rest,
// as the pane shows it (shownText).
QString blockText(const PaneBlock& block, int from, int to);

// Which display lines: those shown, made of the text with the composition
// where a block holds one, or those of the text alone, as the build reads
// them.
enum class LineView { Shown, Text };

class PaneLayout : public QObject {
    Q_OBJECT
public:
    explicit PaneLayout(PaneDocument* document, QObject* parent = nullptr);

    // The font and the width a display line may fill; a change of either
    // drops every line made.
    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    void setLineWidth(qreal width);
    qreal lineWidth() const { return width_; }
    const QTextOption& option() const { return option_; }

    // The composition an input method shows at offset position of block: the
    // lines shown are made of the text with it; the build's are made without.
    void setComposition(const PaneBlock& block, int position, const QString& text);
    bool composing() const { return composingBlock_ >= 0; }
    int compositionBlock() const { return composingBlock_; }
    int compositionPosition() const { return composingAt_; }
    const QString& compositionText() const { return composition_; }

    // A display line: [start, end) of its block's text (with the composition
    // in LineView::Shown where the block holds one). A block has at least one line.
    struct Line {
        int start = 0;
        int end = 0;
    };
    // Line i of block, made if not yet; false past the block's last line.
    bool line(const PaneBlock& block, int i, LineView view, Line* out);
    // The number of display lines of block: lays the whole block out.
    int lineCount(const PaneBlock& block, LineView view);
    // The line that holds offset (a wrap's offset belongs to the line it
    // starts; the block's end to its last line).
    int lineAt(const PaneBlock& block, int offset, LineView view);
    // The text of block as shown, from offset from to offset to.
    QString text(const PaneBlock& block, int from, int to, LineView view) const;
    // The length of block's text as shown.
    int length(const PaneBlock& block, LineView view) const;

    // A request that would lay out more than a bounded amount of a block
    // through Qt's layout or analysis (text the pane's own wrapping does not
    // take, or whose break points its own rule does not know) gets
    // lines of an estimated length for the rest of the block at once; its
    // lines are then laid out from the event loop, a slice at a time, and
    // replace the estimate when the block is done: then linesSettled.
    bool settled() const { return pending_.empty(); }
    // Whether lines of the block are kept: it was laid out since the last
    // change of the width or the font.
    bool laidOut(int blockNumber) const { return blocks_.contains(blockNumber); }
signals:
    void linesSettled(int blockNumber);

private:
    struct Lines {
        // The starts of the lines made, every one final; none yet stands for
        // the first line's start alone, so that a block not laid out costs
        // no allocation (a text of millions of short lines has millions).
        std::vector<int> starts;
        bool complete = false;  // the last start's line ends the block
        // When not -1, only the first exact starts are final, the others
        // estimated to the block's end (and complete is true).
        int exact = -1;
    };
    // A block whose lines are estimated, and its lines laid out so far.
    struct Pending {
        int block = 0;
        Lines work;
    };
    void changed(int from, int removed, int added);
    // Keeps only the lines that a change at offset leaves as they were.
    static void keepBefore(Lines& lines, int offset);
    // Makes lines until line i is made (or the line holding offset) or the
    // block is complete; false when it stopped first, having laid out
    // budget characters through Qt's layout (budget -1: no bound).
    bool extend(const PaneBlock& block, Lines& lines, LineView view, int i, int offset, qint64 budget = -1);
    // extend within the bound, or the rest estimated and laid out later.
    void request(const PaneBlock& block, Lines& lines, LineView view, int i, int offset);
    void estimate(const PaneBlock& block, Lines& lines, LineView view);
    // Estimated lines from the last start up to offset to.
    void estimateUpTo(const PaneBlock& block, Lines& lines, LineView view, int to);
    // keepBefore, but estimated lines past a change inside their block stay,
    // moved with the text.
    void keepEstimate(const PaneBlock& block, Lines& lines, int offset, int removed, int added);
    void layOutPending();
    Lines& linesOf(const PaneBlock& block, LineView view);
    void dropAll();
    // The advance of a character that a line takes as one glyph, without
    // shaping or a choice of direction (plus kBreaksByRules where Unicode's
    // rules give its break points); kSpaceAdvance for a space or an
    // ideographic space, -1 for any other.
    qint64 simpleAdvance(char16_t c);
    // The line starts of part laid out at the width, and its end, when
    // part is made of such characters and spaces; false otherwise.
    bool simpleLines(const QString& part, std::vector<int>& starts);
    // The break points of part (as lineBreaks gives them), by Qt's analysis
    // where the rule does not know a character; false when part does not
    // end in one.
    bool breakPoints(const QString& part, std::vector<qsizetype>& ends);

    static constexpr qint64 kUnknownAdvance = -2;
    static constexpr qint64 kSpaceAdvance = -3;  // a space, which ends a word
    qint64 analysed_ = 0;                        // characters given to Qt's analysis of break points
    void measureSpaces();
    qint64 spaceAdvance_ = 0;  // of the font, as the advances below
    qint64 wideSpaceAdvance_ = 0;
    std::vector<qint64> advances_ = std::vector<qint64>(0x10000, kUnknownAdvance);
    // The advances an estimate counts (kSpaceAdvance for every space).
    qint64 estimatedAdvance(char16_t c, qint64 average);
    std::vector<qint64> estimates_ = std::vector<qint64>(0x10000, kUnknownAdvance);
    std::vector<qsizetype> breakEnds_;  // simpleLines' break points, kept for the next piece
    // Added to the advance of a character whose break points Unicode's
    // rules give (punctuation, Japanese).
    static constexpr qint64 kBreaksByRules = qint64{1} << 40;

    PaneDocument* document_;
    QFont font_;
    qreal width_ = 0;
    QTextOption option_;
    std::map<int, Lines> blocks_;  // by block number, for blocks laid out
    static constexpr std::size_t kKeptBlocks = std::size_t{1} << 16;
    int blockCount_ = 1;
    int composingBlock_ = -1;
    int composingAt_ = 0;
    QString composition_;
    Lines composed_;  // the lines of the composing block, as shown
    std::vector<Pending> pending_;
    QTimer slices_;
};

}  // namespace mira
