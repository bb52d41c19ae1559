// SPDX-License-Identifier: MIT
// The caret's destinations: character and word boundaries (Unicode's, with
// runs of one Japanese script as words), display lines and columns.
#include "ui/pane_navigation.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace mira {
namespace {

// How far around a position the pane looks for a character's or a word's
// bounds (a window of the block, never the whole of a long one).
constexpr int kNear = 256;

// The boundary of kind nearest position in direction (+1 or -1), within the
// block's text near it; the block's end (or start) when none is near.
int boundaryNear(const PaneBlock& block, int offset, int direction, QTextBoundaryFinder::BoundaryType type)
{
    const int length = block.length() - 1;
    for (int reach = kNear;; reach *= 4) {
        const int from = std::max(0, offset - reach);
        const int to = std::min(length, offset + reach);
        const QString text = blockText(block, from, to);
        QTextBoundaryFinder finder(type, text);
        finder.setPosition(offset - from);
        const qsizetype found = direction > 0 ? finder.toNextBoundary() : finder.toPreviousBoundary();
        // A boundary at the window's cut may be none in the whole text.
        const bool cut = (direction > 0 && to < length && (found < 0 || found + from >= to)) ||
                         (direction < 0 && from > 0 && (found < 0 || found + from <= from));
        if (!cut || (from == 0 && to == length))
            return found < 0 ? (direction > 0 ? length : 0) : static_cast<int>(found) + from;
    }
}

// The scripts a Japanese word keeps to: a run of one of them is one word,
// as Japanese editors take it (Unicode's word rule makes every kanji and
// every kana a word of its own).
enum class Script { Other, Kanji, Hiragana, Katakana, Mark };

Script scriptOf(char32_t c)
{
    // The long-vowel mark and the half-width voicing marks go with katakana.
    if (c == 0x30FC || c == 0xFF70 || c == 0xFF9E || c == 0xFF9F)
        return Script::Katakana;
    if (QChar::isMark(c))
        return Script::Mark;
    switch (QChar::script(c)) {
    case QChar::Script_Han: return Script::Kanji;
    case QChar::Script_Hiragana: return Script::Hiragana;
    case QChar::Script_Katakana: return Script::Katakana;
    default: return Script::Other;
    }
}

// The character at offset in text, or the one ending there when before is
// set (a surrogate pair as one).
char32_t characterAt(const QString& text, qsizetype offset, bool before)
{
    if (before) {
        if (offset <= 0)
            return 0;
        const QChar low = text[offset - 1];
        if (low.isLowSurrogate() && offset >= 2 && text[offset - 2].isHighSurrogate())
            return QChar::surrogateToUcs4(text[offset - 2], low);
        return low.unicode();
    }
    if (offset >= text.size())
        return 0;
    const QChar high = text[offset];
    if (high.isHighSurrogate() && offset + 1 < text.size() && text[offset + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(high, text[offset + 1]);
    return high.unicode();
}

int characterSize(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// From offset, the end (direction +1) or the start (-1) of the run of
// characters in script, marks included.
int runEnd(const PaneBlock& block, int offset, int direction, Script script)
{
    const int length = block.length() - 1;
    int at = offset;
    for (;;) {
        const int from = direction > 0 ? at : std::max(0, at - kNear);
        const int to = direction > 0 ? std::min(length, at + kNear) : at;
        const QString text = blockText(block, from, to);
        qsizetype i = at - from;
        for (;;) {
            const char32_t c = characterAt(text, i, direction < 0);
            // A pair cut by the window is read again from the next one.
            if (c == 0 || (direction > 0 && QChar::isHighSurrogate(c)) || (direction < 0 && QChar::isLowSurrogate(c)))
                break;
            const Script s = scriptOf(c);
            if (s != script && s != Script::Mark)
                return from + static_cast<int>(i);
            i += static_cast<qsizetype>(direction) * characterSize(c);
        }
        const int reached = from + static_cast<int>(i);
        if (reached == at || (direction > 0 ? reached >= length : reached <= 0))
            return reached;
        at = reached;
    }
}

// The script of the characters at both sides of offset: one of the Japanese
// scripts when they share it (marks belong to the character before them).
Script sharedScript(const PaneBlock& block, int offset)
{
    const QString text = blockText(block, std::max(0, offset - 8), std::min(block.length() - 1, offset + 2));
    qsizetype at = offset - std::max(0, offset - 8);
    const char32_t after = characterAt(text, at, false);
    char32_t before = characterAt(text, at, true);
    while (before != 0 && scriptOf(before) == Script::Mark) {
        at -= characterSize(before);
        before = characterAt(text, at, true);
    }
    if (after == 0 || before == 0)
        return Script::Other;
    const Script s = scriptOf(before);
    return s == scriptOf(after) && s != Script::Other && s != Script::Mark ? s : Script::Other;
}

// The word boundary nearest offset in direction: Unicode's, except that a run
// of one Japanese script is one word.
int wordBoundaryNear(const PaneBlock& block, int offset, int direction)
{
    const int at = boundaryNear(block, offset, direction, QTextBoundaryFinder::Word);
    const Script script = sharedScript(block, at);
    return script == Script::Other ? at : runEnd(block, at, direction, script);
}

}  // namespace

int shownOffset(const PaneText& text, const PaneBlock& block, int position)
{
    const PaneLayout& layout = text.layout;
    const int offset = position - block.position();
    if (!layout.composing() || block.blockNumber() != layout.compositionBlock() ||
        offset < layout.compositionPosition())
        return offset;
    return offset + static_cast<int>(layout.compositionText().size());
}

LinePlace placeOf(const PaneText& text, const PaneBlock& block, int shownOffset)
{
    return {block.blockNumber(), text.layout.lineAt(block, shownOffset, LineView::Shown)};
}

LinePlace placeOfPosition(const PaneText& text, int position)
{
    const PaneBlock block = text.document.findBlock(position);
    return placeOf(text, block, shownOffset(text, block, position));
}

bool nextPlace(const PaneText& text, LinePlace& place)
{
    const PaneBlock block = text.document.findBlockByNumber(place.block);
    PaneLayout::Line range;
    if (text.layout.line(block, place.line + 1, LineView::Shown, &range)) {
        ++place.line;
        return true;
    }
    if (!block.next().isValid())
        return false;
    place = {place.block + 1, 0};
    return true;
}

bool previousPlace(const PaneText& text, LinePlace& place)
{
    if (place.block >= text.document.blockCount())
        return false;
    if (place.line > 0) {
        --place.line;
        return true;
    }
    if (place.block == 0)
        return false;
    const PaneBlock block = text.document.findBlockByNumber(place.block - 1);
    place = {place.block - 1, text.layout.lineCount(block, LineView::Shown) - 1};
    return true;
}

int nextGrapheme(const PaneDocument& document, int position)
{
    const PaneBlock block = document.findBlock(position);
    const int offset = position - block.position();
    if (offset >= block.length() - 1)
        return std::min(position + 1, document.characterCount() - 1);
    return block.position() + boundaryNear(block, offset, 1, QTextBoundaryFinder::Grapheme);
}

int previousGrapheme(const PaneDocument& document, int position)
{
    const PaneBlock block = document.findBlock(position);
    const int offset = position - block.position();
    if (offset == 0)
        return std::max(position - 1, 0);
    return block.position() + boundaryNear(block, offset, -1, QTextBoundaryFinder::Grapheme);
}

int nextWord(const PaneDocument& document, int position)
{
    // To the start of the next word, past the spaces after this one.
    const PaneBlock block = document.findBlock(position);
    const int offset = position - block.position();
    if (offset >= block.length() - 1)
        return std::min(position + 1, document.characterCount() - 1);
    int at = offset;
    for (;;) {
        at = wordBoundaryNear(block, at, 1);
        if (at >= block.length() - 1)
            return block.position() + at;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word,
                                   blockText(block, at, std::min(block.length() - 1, at + 2)));
        finder.setPosition(0);
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            return block.position() + at;
        const QString c = blockText(block, at, at + 1);
        if (!c.isEmpty() && !c.front().isSpace())
            return block.position() + at;
    }
}

int previousWord(const PaneDocument& document, int position)
{
    const PaneBlock block = document.findBlock(position);
    const int offset = position - block.position();
    if (offset == 0)
        return std::max(position - 1, 0);
    int at = offset;
    for (;;) {
        at = wordBoundaryNear(block, at, -1);
        if (at == 0)
            return block.position();
        const QString c = blockText(block, at, at + 1);
        if (!c.isEmpty() && !c.front().isSpace())
            return block.position() + at;
    }
}

std::pair<int, int> wordAt(const PaneDocument& document, int position)
{
    const PaneBlock block = document.findBlock(position);
    const int offset = position - block.position();
    const int start = offset > 0 ? wordBoundaryNear(block, offset + 1, -1) : 0;
    const int end = wordBoundaryNear(block, offset, 1);
    return {block.position() + std::min(start, offset), block.position() + std::max(end, offset)};
}

int lineStartOf(const PaneText& text, int position)
{
    const PaneBlock block = text.document.findBlock(position);
    PaneLayout::Line range;
    text.layout.line(block, text.layout.lineAt(block, position - block.position(), LineView::Text), LineView::Text,
                     &range);
    return block.position() + range.start;
}

int lineEndOf(const PaneText& text, int position)
{
    PaneLayout& layout = text.layout;
    const PaneBlock block = text.document.findBlock(position);
    const int index = layout.lineAt(block, position - block.position(), LineView::Text);
    PaneLayout::Line range;
    layout.line(block, index, LineView::Text, &range);
    PaneLayout::Line next;
    // A wrapped line's end is the start of the next line: the caret stops
    // before the space it wraps at.
    if (layout.line(block, index + 1, LineView::Text, &next) && range.end > range.start) {
        const QString last = blockText(block, range.end - 1, range.end);
        if (!last.isEmpty() && last.front().isSpace())
            return block.position() + range.end - 1;
    }
    return block.position() + range.end;
}

qreal xOf(const PaneText& text, const LinePlace& place, int position)
{
    const ShownLine shown = shownLine(text, place);
    const PaneBlock block = text.document.findBlock(position);
    return shown.layout ? shown.layout->lineAt(0).cursorToX(shownOffset(text, block, position) - shown.range.start) : 0;
}

int positionInLine(const PaneText& text, const LinePlace& place, qreal x)
{
    const ShownLine shown = shownLine(text, place);
    const int length = shown.range.end - shown.range.start;
    int offset = shown.layout->lineAt(0).xToCursor(x);
    // A wrapped line ends before the line after it starts.
    LinePlace next = place;
    if (offset >= length && offset > 0 && nextPlace(text, next) && next.block == place.block)
        offset = length - 1;
    return shown.block.position() + shown.range.start + offset;
}

int verticalMove(const PaneText& text, int position, int lines, qreal x)
{
    LinePlace place = placeOfPosition(text, position);
    bool moved = false;
    for (; lines < 0 && previousPlace(text, place); ++lines)
        moved = true;
    for (; lines > 0 && nextPlace(text, place); --lines)
        moved = true;
    return moved ? positionInLine(text, place, x) : -1;
}

}  // namespace mira
