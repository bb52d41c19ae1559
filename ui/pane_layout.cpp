// SPDX-License-Identifier: MIT
// The pane's display lines, made a piece of a hard line at a time and kept
// across changes.
#include "ui/pane_layout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <climits>

#include "render/build.h"
#include "ui/line_breaks.h"
#include "ui/pane_text.h"
#include "ui/qt_wrap.h"

namespace mira {
namespace {

// How far past a position the text can still change a break before it
// (line-break and grapheme rules look a few characters ahead).
constexpr int kLookAhead = 16;

// The characters laid out at a time from a line's start.
constexpr int kPieceLength = 2048;

// The characters a request may lay out through Qt's layout (some tens of
// milliseconds; Qt's analysis of break points counted at its cost) before
// the rest of the block is estimated; the characters a
// slice from the event loop lays out at a time (one piece), and the
// milliseconds slices take before the event loop runs again: a key that
// comes while they run waits for them, so they stay well within a frame.
constexpr qint64 kRequestBudget = qint64{32} * 1024;
constexpr qint64 kSliceBudget = 256;
constexpr qint64 kSliceMilliseconds = 3;
// The characters an edit in a block of estimated lines may lay out again to
// find where its lines meet those before the change.
constexpr qint64 kEditBudget = qint64{8} * 1024;
// After a change of the text the slices wait this long, so that typing in
// an estimated block never shares its frame with them.
constexpr int kQuietMilliseconds = 40;
// Characters of Qt's analysis of break points that cost as much as one of
// its layout.
constexpr qint64 kAnalysisPerLayout = 8;

// The last text offset that decides where line i (of starts s) ends: the line
// after it must be known, and the run that chose the wrap rule.
int decidedBy(const std::vector<int>& s, std::size_t i)
{
    return std::max(s[i + 2], s[i] + static_cast<int>(kLongRun) + 1) + kLookAhead;
}

}  // namespace

QString blockText(const PaneBlock& block, int from, int to)
{
    if (from >= to || !block.isValid())
        return {};
    return shownText(block.document()->text(block.position() + from, block.position() + to));
}

PaneLayout::PaneLayout(PaneDocument* document, QObject* parent)
    : QObject(parent), document_(document), blockCount_(document->blockCount())
{
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measureSpaces();
    connect(document, &PaneDocument::contentsChange, this, &PaneLayout::changed);
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &PaneLayout::layOutPending);
}

void PaneLayout::measureSpaces()
{
    const QFontMetricsF metrics(font_);
    spaceAdvance_ = qRound64(metrics.horizontalAdvance(u' ') * 64);
    wideSpaceAdvance_ = qRound64(metrics.horizontalAdvance(u'\u3000') * 64);
}

void PaneLayout::dropAll()
{
    blocks_.clear();
    blockCount_ = document_->blockCount();
    composed_ = Lines{};
    pending_.clear();
    slices_.stop();
}

void PaneLayout::setFont(const QFont& font)
{
    if (font == font_)
        return;
    font_ = font;
    advances_.assign(advances_.size(), kUnknownAdvance);
    estimates_.assign(estimates_.size(), kUnknownAdvance);
    measureSpaces();
    dropAll();
}

void PaneLayout::setLineWidth(qreal width)
{
    if (width == width_)
        return;
    width_ = width;
    dropAll();
}

void PaneLayout::setComposition(const PaneBlock& block, int position, const QString& text)
{
    const int number = text.isEmpty() ? -1 : block.blockNumber();
    if (number == composingBlock_ && position == composingAt_ && text == composition_)
        return;
    if (number >= 0) {
        // The lines before the composition are the block's own.
        Lines& bare = blocks_[number];
        const int from = number == composingBlock_ ? std::min(position, composingAt_) : position;
        if (number != composingBlock_)
            composed_ = bare;
        keepBefore(composed_, from);
    }
    composingBlock_ = number;
    composingAt_ = number >= 0 ? position : 0;
    composition_ = number >= 0 ? text : QString();
}

void PaneLayout::keepBefore(Lines& lines, int offset)
{
    // Line k stays while what decides its end lies before offset; that
    // point grows with k. Lines 0 to k - 1 kept, and the start of line k.
    // Estimated lines are never kept.
    if (lines.exact >= 0) {
        lines.starts.resize(static_cast<std::size_t>(lines.exact));
        lines.exact = -1;
        lines.complete = false;
    }
    if (lines.starts.empty())
        return;
    std::size_t low = 0;
    std::size_t high = lines.starts.size() < 3 ? 0 : lines.starts.size() - 2;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (decidedBy(lines.starts, mid) <= offset)
            low = mid + 1;
        else
            high = mid;
    }
    lines.starts.resize(low + 1);
    lines.complete = false;
}

void PaneLayout::changed(int from, int removed, int added)
{
    const PaneBlock first = document_->findBlock(from);
    if (!first.isValid()) {
        dropAll();
        return;
    }
    const int count = document_->blockCount();
    PaneBlock lastBlock = document_->findBlock(from + added);
    if (!lastBlock.isValid())
        lastBlock = document_->lastBlock();
    const int firstNumber = first.blockNumber();
    const int newSpan = lastBlock.blockNumber() - firstNumber + 1;
    const int oldSpan = newSpan - (count - blockCount_);
    if (oldSpan < 1 || firstNumber + oldSpan > blockCount_) {
        dropAll();
        return;
    }
    if (const auto at = blocks_.find(firstNumber); at != blocks_.end()) {
        if (oldSpan == 1 && newSpan == 1)
            keepEstimate(first, at->second, from - first.position(), removed, added);
        else
            keepBefore(at->second, from - first.position());
    }
    // The blocks after the first that the change made anew go; those after
    // them are renumbered.
    blocks_.erase(blocks_.upper_bound(firstNumber), blocks_.lower_bound(firstNumber + oldSpan));
    if (const int shift = count - blockCount_; shift != 0) {
        std::vector<decltype(blocks_)::node_type> after;
        for (auto it = blocks_.lower_bound(firstNumber + oldSpan); it != blocks_.end();)
            after.push_back(blocks_.extract(it++));
        for (auto& node : after) {
            node.key() += shift;
            blocks_.insert(std::move(node));
        }
    }
    // The blocks being laid out: the first keeps its lines before the
    // change, those the change made anew are dropped, the rest renumbered.
    for (auto p = pending_.begin(); p != pending_.end();) {
        if (p->block == firstNumber) {
            keepBefore(p->work, from - first.position());
        } else if (p->block > firstNumber && p->block < firstNumber + oldSpan) {
            p = pending_.erase(p);
            continue;
        } else if (p->block > firstNumber) {
            p->block += count - blockCount_;
        }
        ++p;
    }
    blockCount_ = count;
    if (!pending_.empty())
        slices_.start(kQuietMilliseconds);
    // A change of the text ends the composition's lines where it came; the
    // pane sets the composition again if it goes on.
    if (composingBlock_ >= firstNumber) {
        composingBlock_ = -1;
        composition_.clear();
        composed_ = Lines{};
    }
}

PaneLayout::Lines& PaneLayout::linesOf(const PaneBlock& block, LineView view)
{
    const int number = block.blockNumber();
    // The document's blocks and the lines kept for them always agree; should
    // they not, every line is made again rather than read out of place.
    const bool composed = view == LineView::Shown && number == composingBlock_;
    if (!composed && (number >= blockCount_ || blockCount_ != document_->blockCount()))
        dropAll();
    // Lines are kept for the blocks laid out lately, never for all of a text
    // of millions of lines: past a bound they are made again when asked for.
    if (!composed && blocks_.size() >= kKeptBlocks && !blocks_.contains(number))
        blocks_.clear();
    Lines& lines = composed ? composed_ : blocks_[number];
    if (lines.starts.empty())
        lines.starts.push_back(0);
    return lines;
}

int PaneLayout::length(const PaneBlock& block, LineView view) const
{
    const int bare = block.length() - 1;
    return view == LineView::Shown && block.blockNumber() == composingBlock_
               ? bare + static_cast<int>(composition_.size())
               : bare;
}

QString PaneLayout::text(const PaneBlock& block, int from, int to, LineView view) const
{
    if (!(view == LineView::Shown && block.blockNumber() == composingBlock_))
        return blockText(block, from, to);
    // The text with the composition inserted at its place.
    const int at = composingAt_;
    const int n = static_cast<int>(composition_.size());
    QString out;
    if (from < at)
        out += blockText(block, from, std::min(to, at));
    if (to > at && from < at + n)
        out += QStringView(composition_).mid(std::max(0, from - at), std::min(to, at + n) - std::max(from, at));
    if (to > at + n)
        out += blockText(block, std::max(from, at + n) - n, to - n);
    return out;
}

qint64 PaneLayout::simpleAdvance(char16_t c)
{
    // In 1/64 pixels, as Qt sums advances when it breaks lines.
    qint64& known = advances_[c];
    if (known != kUnknownAdvance)
        return known;
    if (c == u' ' || c == u'\u3000') {
        known = kSpaceAdvance;
        return known;
    }
    const QChar ch(c);
    const QChar::Script script = ch.script();
    // One character, one grapheme, one glyph in a line that runs left to
    // right. Of the line-breaking classes of letters and digits, between
    // which there is no break point: the letters of Latin, Greek and
    // Cyrillic, ASCII digits and the letter-like ASCII symbols, and the
    // private-use characters (the byte stand-ins among them). Or any other
    // character of those scripts, of Japanese or of the common symbols and
    // punctuation that is neither a mark, a space, a control nor a format
    // character and takes no direction of its own: their break points come
    // from the line-breaking rules.
    const bool letter =
        ch.isLetter() && ch.direction() == QChar::DirL &&
        (script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic);
    const bool plain = letter || (c >= u'0' && c <= u'9') || QStringView(u"#&*<=>@^_`~").contains(ch) ||
                       ch.category() == QChar::Other_PrivateUse;
    const QChar::Direction direction = ch.direction();
    const bool byRules =
        c > 0x20 && !ch.isMark() && !ch.isSpace() && !ch.isSurrogate() && c != 0xFFFC &&
        ch.category() != QChar::Other_Control && ch.category() != QChar::Other_Format &&
        ch.category() != QChar::Other_NotAssigned &&
        (direction == QChar::DirL || direction == QChar::DirEN || direction == QChar::DirES ||
         direction == QChar::DirET || direction == QChar::DirCS || direction == QChar::DirON) &&
        (script == QChar::Script_Common || script == QChar::Script_Latin || script == QChar::Script_Greek ||
         script == QChar::Script_Cyrillic || script == QChar::Script_Han || script == QChar::Script_Hiragana ||
         script == QChar::Script_Katakana);
    const QFontMetricsF metrics(font_);
    const bool drawn = metrics.rightBearing(ch) >= 0 && metrics.leftBearing(ch) >= 0;
    known =
        (plain || byRules) && drawn ? qRound64(metrics.horizontalAdvance(ch) * 64) + (plain ? 0 : kBreaksByRules) : -1;
    return known;
}

bool PaneLayout::breakPoints(const QString& part, std::vector<qsizetype>& ends)
{
    if (lineBreaks(part, ends))
        return true;
    // A character the rule does not know: Qt's analysis of the piece.
    ends.clear();
    analysed_ += part.size();
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Line, part);
    for (qsizetype at = boundaries.toNextBoundary(); at > 0; at = boundaries.toNextBoundary())
        ends.push_back(at);
    return !ends.empty() && ends.back() == part.size();
}

// Words of characters each one glyph of a known advance, and spaces: Qt
// ends a line after the spaces that follow the last word that fits (spaces
// hang past the width); a word wider than a line of its own it breaks
// anywhere, after the last character that fits, at least one to a line.
// Summed here, without shaping. A word ends after its spaces, or, with
// punctuation or Japanese, at each break point of Unicode's rules. (Spaces
// that start a line, or are wider than one, Qt treats apart: such a text is
// left to it.) The ideographic space is a space as any other to Qt's layout
// (it ends a word, hangs past the width), of its own advance.
bool PaneLayout::simpleLines(const QString& part, std::vector<int>& starts)
{
    auto isSpace = [](QChar c) { return c == u' ' || c == u'\u3000'; };
    if (part.size() <= kLongRun || isSpace(part.front()))
        return false;
    const qsizetype n = part.size();
    const qint64 width = qRound64(width_ * 64);
    // Read through pointers the loop below can keep (the table never moves).
    const char16_t* const text = reinterpret_cast<const char16_t*>(part.utf16());
    const qint64* const advances = advances_.data();
    const qint64 spaceAdvance = spaceAdvance_;
    const qint64 wideSpaceAdvance = wideSpaceAdvance_;
    // Once as words between spaces; again with Unicode's break points
    // should punctuation or a Japanese character turn up.
    std::vector<qsizetype>& ends = breakEnds_;
    for (bool byRules = false;; byRules = true) {
        if (byRules && !breakPoints(part, ends))
            return false;
        starts.assign(1, 0);
        qint64 filled = 0;  // up to the end of the line's last word
        qint64 spaces = 0;  // the spaces after it
        bool hasWord = false;
        bool again = false;
        const qsizetype* next = ends.data();  // the break point that follows j
        for (qsizetype j = 0; j < n && !again;) {
            qsizetype limit = n;
            if (byRules) {
                while (*next <= j)
                    ++next;
                limit = *next;
            }
            // The word from j, as far as it fits.
            qsizetype k = j;
            qint64 word = 0;
            bool fits = true;
            for (; k < limit; ++k) {
                const char16_t c = text[k];
                qint64 advance = advances[c];
                if (advance < 0) {
                    if (advance == kUnknownAdvance)
                        advance = simpleAdvance(c);
                    if (advance == kSpaceAdvance)
                        break;  // the word's end
                    if (advance < 0)
                        return false;
                }
                if (advance >= kBreaksByRules) {
                    if (!byRules) {
                        again = true;
                        break;
                    }
                    advance -= kBreaksByRules;
                }
                word += advance;
                if (filled + spaces + word > width) {
                    fits = false;
                    break;
                }
            }
            if (again)
                break;
            if (!fits && !hasWord) {
                // Alone on its line and still too wide: broken anywhere,
                // before the character that overflows, after at least one;
                // one character wider than the line stands alone.
                k = std::max(k, j + 1);
                fits = k == limit || isSpace(text[k]);
                if (!fits) {
                    j = k;
                    starts.push_back(static_cast<int>(j));
                    filled = 0;
                    spaces = 0;
                    continue;
                }
            }
            if (fits) {
                qsizetype end = k;
                qint64 trailing = 0;
                for (; end < n && isSpace(text[end]); ++end)
                    trailing += text[end] == u' ' ? spaceAdvance : wideSpaceAdvance;
                // Spaces wider than a line Qt cuts at the width: left to it.
                if (trailing > width)
                    return false;
                filled += spaces + word;
                spaces = trailing;
                hasWord = true;
                j = end;
                continue;
            }
            starts.push_back(static_cast<int>(j));
            filled = 0;
            spaces = 0;
            hasWord = false;
        }
        if (!again)
            break;
    }
    starts.push_back(static_cast<int>(n));
    return true;
}

bool PaneLayout::extend(const PaneBlock& block, Lines& lines, LineView view, int i, int offset, qint64 budget)
{
    const int end = length(block, view);
    int piece = kPieceLength;
    auto made = [&] { return lines.starts.size() - (lines.complete ? 0 : 1); };
    // Each piece is read on its own: the document gives a piece of a block
    // at the cost of the piece.
    while (!lines.complete &&
           (made() <= static_cast<std::size_t>(std::max(i, 0)) || (offset >= 0 && lines.starts.back() <= offset))) {
        if (budget == 0)
            return false;
        const int from = lines.starts.back();
        const int to = std::min(end, from + piece);
        const bool toEnd = to == end;
        const QString part = text(block, from, to, view);
        std::vector<int> starts;
        const qint64 analysed = analysed_;
        const bool simple = simpleLines(part, starts);
        if (budget > 0) {
            // Qt's analysis of break points costs a tenth of its layout.
            const qint64 cost = simple ? (analysed_ - analysed) / kAnalysisPerLayout : part.size();
            budget = std::max<qint64>(0, budget - cost);
        }
        if (!simple) {
            QTextLayout layout(part, font_);
            layoutLines(layout, part, width_, option_);
            const int n = layout.lineCount();
            starts.resize(static_cast<std::size_t>(n) + 1);
            for (int j = 0; j < n; ++j)
                starts[static_cast<std::size_t>(j)] = layout.lineAt(j).textStart();
            starts[static_cast<std::size_t>(n)] = static_cast<int>(part.size());
        }
        const int n = static_cast<int>(starts.size()) - 1;
        int accepted = 0;
        if (toEnd) {
            accepted = n;
        } else {
            // A line is final once everything that decides its end lies in
            // the piece.
            while (accepted + 2 <= n && decidedBy(starts, static_cast<std::size_t>(accepted)) <= part.size())
                ++accepted;
        }
        // Line j ends where line j + 1 starts.
        for (int j = 1; j <= accepted && j < n; ++j)
            lines.starts.push_back(from + starts[static_cast<std::size_t>(j)]);
        if (toEnd)
            lines.complete = true;
        else if (accepted == 0)
            piece *= 2;
    }
    return true;
}

void PaneLayout::request(const PaneBlock& block, Lines& lines, LineView view, int i, int offset)
{
    if (lines.exact >= 0)
        return;  // estimated to the end, being laid out
    const bool bare = &lines != &composed_;
    const int number = block.blockNumber();
    auto pending = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.block == number; });
    // What the slices laid out since an edit took the estimate away.
    if (bare && pending != pending_.end() && pending->work.starts.size() > lines.starts.size()) {
        lines.starts = pending->work.starts;
        lines.complete = pending->work.complete;
    }
    // While the slices lay the block out (an edit took the estimate away),
    // what they have not made yet is estimated again at once.
    const qint64 budget = bare && pending != pending_.end() ? 0 : kRequestBudget;
    if (extend(block, lines, view, i, offset, budget))
        return;
    // The lines a build reads (at most the first kMaxBuildLines of a
    // block) are never estimated.
    if (lines.starts.size() <= static_cast<std::size_t>(kMaxBuildLines)) {
        extend(block, lines, view, kMaxBuildLines, -1);
        if (extend(block, lines, view, i, offset, budget))
            return;
    }
    if (bare) {
        if (pending == pending_.end())
            pending_.push_back(Pending{number, lines});
        else if (pending->work.starts.size() < lines.starts.size())
            pending->work = lines;
        slices_.start();
    }
    estimate(block, lines, view);
}

void PaneLayout::estimate(const PaneBlock& block, Lines& lines, LineView view)
{
    // The first estimated line starts after the last one made.
    lines.exact = static_cast<int>(lines.starts.size());
    estimateUpTo(block, lines, view, length(block, view));
    lines.complete = true;
}

void PaneLayout::estimateUpTo(const PaneBlock& block, Lines& lines, LineView view, int to)
{
    // Lines filled by the advances of their characters, summed as the
    // simple lines sum them (a character of unknown advance counted at the
    // face's average, a mark at none, a tab to the next tab stop), each
    // ended before the word that overflows it, as Qt's: so an estimated line
    // neither cuts a word nor runs past the pane's edge, save a word longer
    // than a line, which Qt's layout cuts too. Read a piece at a time.
    const QFontMetricsF metrics(font_);
    const qint64 average = std::max<qint64>(1, qRound64(metrics.averageCharWidth() * 64));
    const qreal tabStop = option_.tabStopDistance() > 0 ? option_.tabStopDistance() : 80;
    const qint64 tab = std::max<qint64>(1, qRound64(tabStop * 64));
    const qint64 width = qRound64(width_ * 64);
    int start = lines.starts.back();  // of the line being filled
    int wordStart = -1;               // of its last word
    qint64 x = 0;
    bool afterSpace = false;
    for (int from = start; from < to;) {
        const QString piece = text(block, from, std::min(to, from + kPieceLength), view);
        const char16_t* const chars = reinterpret_cast<const char16_t*>(piece.utf16());
        const int n = static_cast<int>(piece.size());
        int k = 0;
        for (; k < n; ++k) {
            const char16_t c = chars[k];
            qint64 advance = estimates_[c];
            if (advance == kUnknownAdvance)
                advance = estimatedAdvance(c, average);
            if (advance == kSpaceAdvance) {
                // Spaces hang past the edge.
                x = c == u'\t' ? (x / tab + 1) * tab : x + (c == u'\u3000' ? wideSpaceAdvance_ : spaceAdvance_);
                afterSpace = true;
                continue;
            }
            if (afterSpace)
                wordStart = from + k;
            afterSpace = false;
            if (x + advance > width && from + k > start) {
                start = wordStart > start ? wordStart : from + k;
                lines.starts.push_back(start);
                x = 0;
                wordStart = -1;
                if (start < from)
                    break;  // the word starts in the piece before
                k = start - from - 1;
                continue;
            }
            x += advance;
        }
        from = k < n ? start : from + n;
    }
}

qint64 PaneLayout::estimatedAdvance(char16_t c, qint64 average)
{
    qint64 advance = simpleAdvance(c);
    const QChar ch(c);
    if (advance == kSpaceAdvance || breaksAfter(ch))
        advance = kSpaceAdvance;
    else if (advance >= kBreaksByRules)
        advance -= kBreaksByRules;
    else if (advance < 0)
        advance = ch.isMark() ? 0 : average;
    estimates_[c] = advance;
    return advance;
}

void PaneLayout::keepEstimate(const PaneBlock& block, Lines& lines, int offset, int removed, int added)
{
    if (lines.exact < 0) {
        keepBefore(lines, offset);
        return;
    }
    // The lines after the change stay, moved by what it added or removed
    // (the text before each start is unchanged, so it still starts a
    // word).
    const auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset + removed);
    const std::size_t exactLater =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, lines.starts.begin() + lines.exact - after));
    std::vector<int> later(after, lines.starts.end());
    for (int& start : later)
        start += added - removed;
    std::size_t next = 0;  // the first of later past the lines made
    const std::size_t exact = static_cast<std::size_t>(lines.exact);
    if (exact >= 3 && decidedBy(lines.starts, exact - 3) <= offset) {
        // A change among the estimated lines: the estimate stays before it,
        // and the line that holds it is estimated again.
        const auto holding = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
        lines.starts.erase(holding, lines.starts.end());
    } else {
        // A change among the exact lines: they are laid out again from it
        // until one starts where a moved exact line starts; from there the
        // lines are those of the same text, exact again.
        keepBefore(lines, offset);
        // The lines a build reads are never estimated.
        const auto mayLayOut = [&](qint64 budget) {
            return budget > 0 || lines.starts.size() <= static_cast<std::size_t>(kMaxBuildLines);
        };
        for (qint64 budget = kEditBudget; next < exactLater && mayLayOut(budget);) {
            const std::size_t before = lines.starts.size();
            const qint64 analysed = analysed_;
            const bool madeAll =
                extend(block, lines, LineView::Text, static_cast<int>(before), -1, budget > 0 ? budget : -1);
            if (lines.complete) {
                lines.exact = -1;  // laid out to the end
                return;
            }
            if (!madeAll)
                break;
            budget -= std::max<qint64>(1, (lines.starts.back() - lines.starts[before - 1]) +
                                              (analysed_ - analysed) / kAnalysisPerLayout);
            while (next < later.size() && later[next] < lines.starts.back())
                ++next;
            if (next < exactLater && later[next] == lines.starts.back()) {
                lines.starts.insert(lines.starts.end(), later.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                    later.end());
                lines.exact = static_cast<int>(lines.starts.size() - (later.size() - exactLater));
                lines.complete = true;
                return;
            }
        }
        // (Lines the layout made past the next moved start give way to it.)
        while (lines.starts.size() > 1 && next < later.size() && lines.starts.back() >= later[next])
            lines.starts.pop_back();
        lines.exact = static_cast<int>(lines.starts.size());
    }
    const int to = next < later.size() ? later[next] : length(block, LineView::Text);
    estimateUpTo(block, lines, LineView::Text, to);
    lines.starts.insert(lines.starts.end(), later.begin() + static_cast<std::ptrdiff_t>(next), later.end());
    lines.complete = true;
}

void PaneLayout::layOutPending()
{
    QElapsedTimer clock;
    clock.start();
    slices_.setInterval(0);  // the quiet after a change is over
    while (!pending_.empty() && clock.elapsed() < kSliceMilliseconds) {
        Pending& p = pending_.front();
        const PaneBlock block = document_->findBlockByNumber(p.block);
        if (!block.isValid() || p.block >= blockCount_) {
            pending_.erase(pending_.begin());
            continue;
        }
        const std::size_t before = p.work.starts.size();
        extend(block, p.work, LineView::Text, INT_MAX, -1, kSliceBudget);
        // A display line longer than a slice's budget (a pane too narrow for
        // a character, marks stacked on one) is made whole, so the slices
        // always get on.
        if (!p.work.complete && p.work.starts.size() == before)
            extend(block, p.work, LineView::Text, static_cast<int>(before) - 1, -1, -1);
        if (!p.work.complete)
            continue;
        Lines& lines = blocks_[p.block];
        const int number = p.block;
        if (lines.exact >= 0 || lines.starts.size() < p.work.starts.size())
            lines = std::move(p.work);
        pending_.erase(pending_.begin());
        emit linesSettled(number);
    }
    if (pending_.empty())
        slices_.stop();
}

bool PaneLayout::line(const PaneBlock& block, int i, LineView view, Line* out)
{
    if (!block.isValid())
        return false;
    Lines& lines = linesOf(block, view);
    request(block, lines, view, i, -1);
    const std::size_t index = static_cast<std::size_t>(i);
    const std::size_t made = lines.starts.size() - (lines.complete ? 0 : 1);
    if (i < 0 || index >= made)
        return false;
    out->start = lines.starts[index];
    out->end = index + 1 < lines.starts.size() ? lines.starts[index + 1] : length(block, view);
    return true;
}

int PaneLayout::lineCount(const PaneBlock& block, LineView view)
{
    if (!block.isValid())
        return 0;
    Lines& lines = linesOf(block, view);
    request(block, lines, view, INT_MAX, -1);
    return static_cast<int>(lines.starts.size());
}

int PaneLayout::lineAt(const PaneBlock& block, int offset, LineView view)
{
    if (!block.isValid())
        return 0;
    Lines& lines = linesOf(block, view);
    request(block, lines, view, 0, offset);
    const auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
    return static_cast<int>(after - lines.starts.begin()) - 1;
}

}  // namespace mira
