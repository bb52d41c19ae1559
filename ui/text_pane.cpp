// SPDX-License-Identifier: MIT
#include "ui/text_pane.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "render/fallback_text.h"
#include "text/cp932.h"
#include "text/text_file.h"
#include "ui/application.h"
#include "ui/pane_accessible.h"
#include "ui/pane_text.h"

namespace mira {
namespace {

// The document's own layout does nothing: the pane lays its text out. (A
// document without one would build Qt's rich-text layout on first use.)
class InertLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    void documentChanged(int, int, int) override {}
};

// A load grows the document's buffer of tens of megabytes by appending to
// it, line by line. glibc would move a grown buffer to fresh pages each time
// and give freed ones back to the system; with a margin at the top of the
// heap it grows them in place.
void keepLargeBuffersInPlace()
{
#ifdef __GLIBC__
    [[maybe_unused]] static const int kept = mallopt(M_TOP_PAD, 64 << 20);
#endif
}

std::string lineBytes(const QString& text)
{
    std::string bytes = paneBytes(text);
    if (bytes.size() > static_cast<std::size_t>(kMaxLineBytes))
        bytes.resize(static_cast<std::size_t>(kMaxLineBytes));
    return bytes;
}

// How far around a position the pane looks for a character's or a word's
// bounds (a window of the block, never the whole of a long one).
constexpr int kNear = 256;

// The text an input method sees around the caret, at most.
constexpr int kSurrounding = 1024;

// Plain text as the clipboard takes it: line and paragraph separators as
// line feeds, no-break spaces as spaces.
QString clipboardText(QString text)
{
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    return text;
}

// Text a key brings that the pane takes as typed: printable characters, tabs,
// private-use and format characters; never with Control alone held.
bool isTypedText(const QString& text, Qt::KeyboardModifiers modifiers)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers held = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t' ||
           (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

}  // namespace

TextPane::TextPane(QWidget* parent)
    : QAbstractScrollArea(parent), document_(new QTextDocument(this)), layout_(document_), cursor_(document_)
{
    keepLargeBuffersInPlace();
    installPaneAccessibility();
    document_->setDocumentLayout(new InertLayout(document_));
    document_->setUndoRedoEnabled(true);
    setFont(paneFont());
    layout_.setFont(font());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    // After the layout has dropped the lines a change touched. (The
    // document reports an edit block that changed nothing as a change of its
    // contents, but with nothing removed or added.)
    connect(document_, &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        if (removed == 0 && added == 0)
            return;
        ++changes_;
        fillPending_ = true;
        if (removed > 0)
            notifyTextRemoved(*this, from);
        if (added > 0)
            notifyTextInserted(*this, from, added);
        if (!quiet_)
            emit contentChanged();
        else if (countsChanges_)
            changed_ = true;
        if (!preedit_.isEmpty())
            showComposition();
        viewport()->update();
    });
    // A long block laid out from the event loop: its lines replace the
    // estimated ones; the caret in it stays shown.
    connect(&layout_, &PaneLayout::linesSettled, this, [this](int block) {
        fillPending_ = true;
        if (cursor_.blockNumber() == block)
            ensureCaretVisible();
        viewport()->update();
        updateMicroFocus();
    });
}

TextPane::~TextPane() = default;

template <class F>
void TextPane::quietly(bool countsChanges, F&& handle)
{
    const bool outermost = !quiet_;
    {
        const QScopedValueRollback<bool> quiet(quiet_, true);
        const QScopedValueRollback<bool> counts(countsChanges_, countsChanges && (outermost || countsChanges_));
        handle();
    }
    if (outermost && std::exchange(changed_, false))
        emit contentChanged();
}

template <class F>
void TextPane::withCursor(bool join, F&& f)
{
    if (join)
        cursor_.joinPreviousEditBlock();
    else
        cursor_.beginEditBlock();
    f(cursor_);
    cursor_.endEditBlock();
}

void TextPane::mergingEdit(EditKind kind, const std::function<void(QTextCursor&)>& f)
{
    const bool join = !cursor_.hasSelection() && lastEdit_.kind == kind && lastEdit_.position == cursor_.position() &&
                      lastEdit_.changes == changes_;
    const int before = changes_;
    withCursor(join, f);
    lastEdit_ = changes_ == before ? lastEdit_ : LastEdit{kind, cursor_.position(), changes_};
}

// ---- geometry -------------------------------------------------------------

qreal TextPane::margin() const { return document_->documentMargin(); }

void TextPane::followWidth() const
{
    const int width = viewport()->width();
    const qreal lineWidth = (width > 0 ? qreal(width) : qreal(INT_MAX)) - 2 * margin();
    if (layout_.lineWidth() != lineWidth || layout_.font() != font())
        fillPending_ = true;
    layout_.setLineWidth(lineWidth);
    if (layout_.font() != font())
        layout_.setFont(font());
}

TextPane::ShownLine TextPane::shownLine(const Place& place, const QList<QTextLayout::FormatRange>& formats,
                                        const QFont* face, qreal scale) const
{
    const QFont& shownFont = face ? *face : font();
    const qreal width = layout_.lineWidth() * scale;
    ShownLine shown;
    shown.block = document_->findBlockByNumber(place.block);
    if (!layout_.line(shown.block, place.line, true, &shown.range))
        return shown;
    // The line is laid out with the line after it in its block, so that it
    // is drawn as in a layout of the whole block: a line that is not its
    // block's last lets its spaces hang at the wrap and has no line break
    // to mark.
    PaneLayout::Line next;
    const bool last = !layout_.line(shown.block, place.line + 1, true, &next);
    const int end = last ? shown.range.end : next.end;
    const QString text = layout_.text(shown.block, shown.range.start, end, true);
    shown.layout = std::make_unique<QTextLayout>(text, shownFont);
    shown.layout->setFormats(QList<QTextLayout::FormatRange>(formats));
    layoutLines(*shown.layout, text, width, layout_.option());
    QTextLine line = shown.layout->lineAt(0);
    if (line.textLength() != shown.range.end - shown.range.start) {
        // Not the pane's line after all (measures that round otherwise):
        // the line alone, unwrapped.
        QTextOption option = layout_.option();
        option.setWrapMode(QTextOption::NoWrap);
        shown.layout = std::make_unique<QTextLayout>(text.left(shown.range.end - shown.range.start), shownFont);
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

bool TextPane::nextPlace(Place& place) const
{
    const QTextBlock block = document_->findBlockByNumber(place.block);
    PaneLayout::Line range;
    if (layout_.line(block, place.line + 1, true, &range)) {
        ++place.line;
        return true;
    }
    if (!block.next().isValid())
        return false;
    place = {place.block + 1, 0};
    return true;
}

bool TextPane::previousPlace(Place& place) const
{
    if (place.block >= document_->blockCount())
        return false;
    if (place.line > 0) {
        --place.line;
        return true;
    }
    if (place.block == 0)
        return false;
    const QTextBlock block = document_->findBlockByNumber(place.block - 1);
    place = {place.block - 1, layout_.lineCount(block, true) - 1};
    return true;
}

int TextPane::shownOffset(const QTextBlock& block, int position) const
{
    const int offset = position - block.position();
    if (!layout_.composing() || block.blockNumber() != layout_.compositionBlock() ||
        offset < layout_.compositionPosition())
        return offset;
    return offset + static_cast<int>(preedit_.size());
}

int TextPane::caretOffset() const
{
    const QTextBlock block = cursor_.block();
    if (layout_.composing() && block.blockNumber() == layout_.compositionBlock())
        return layout_.compositionPosition() + preeditCursor_;
    return cursor_.position() - block.position();
}

TextPane::Place TextPane::placeOf(const QTextBlock& block, int shownOffset) const
{
    return {block.blockNumber(), layout_.lineAt(block, shownOffset, true)};
}

TextPane::Place TextPane::caretPlace() const
{
    followWidth();
    return placeOf(cursor_.block(), caretOffset());
}

qreal TextPane::topY() const { return top_.block == 0 && top_.line == 0 ? margin() : 0; }

void TextPane::clampTop() const
{
    const int blocks = document_->blockCount();
    if (top_.block >= blocks)
        top_ = {blocks - 1, 0};
    if (top_.line > 0) {
        PaneLayout::Line range;
        followWidth();
        if (!layout_.line(document_->findBlockByNumber(top_.block), top_.line, true, &range))
            top_.line = std::max(0, layout_.lineCount(document_->findBlockByNumber(top_.block), true) - 1);
    }
    if (std::exchange(fillPending_, false))
        fillToBottom();
}

void TextPane::fillToBottom() const
{
    // As in Qt's pane, whose scroll range ends with the last line at the
    // bottom: no empty space below the text while lines above are hidden.
    // Only the lines from the first shown to the bottom are looked at.
    if (top_ == Place{})
        return;
    followWidth();
    Place below = top_;
    qreal height = topY();
    while (height < viewport()->height()) {
        height += shownLine(below).height;
        if (!nextPlace(below)) {
            top_ = std::min(top_, lowestTopFor(below));
            return;
        }
    }
}

int TextPane::positionAt(const QPoint& point) const
{
    followWidth();
    clampTop();
    Place place = top_;
    qreal y = topY();
    for (;;) {
        ShownLine shown = shownLine(place);
        if (!shown.layout)
            return document_->characterCount() - 1;
        Place next = place;
        const bool more = nextPlace(next);
        if (point.y() < y + shown.height || !more) {
            const QTextLine line = shown.layout->lineAt(0);
            int offset = line.xToCursor(point.x() - margin());
            // A wrapped line ends before the line after it starts.
            if (offset >= shown.range.end - shown.range.start && next.block == place.block && more && offset > 0)
                offset = shown.range.end - shown.range.start - 1;
            int at = shown.range.start + offset;
            if (layout_.composing() && place.block == layout_.compositionBlock()) {
                const int from = layout_.compositionPosition();
                const int n = static_cast<int>(preedit_.size());
                at = at < from ? at : at < from + n ? from : at - n;
            }
            return shown.block.position() + at;
        }
        y += shown.height;
        place = next;
    }
}

QRect TextPane::caretRect() const
{
    followWidth();
    clampTop();
    const Place caret = caretPlace();
    if (caret < top_)
        return {};
    Place place = top_;
    qreal y = topY();
    while (!(place == caret)) {
        y += shownLine(place).height;
        if (y > viewport()->height() || !nextPlace(place))
            return {};
    }
    const ShownLine shown = shownLine(caret);
    if (!shown.layout)
        return {};
    const qreal x = shown.layout->lineAt(0).cursorToX(caretOffset() - shown.range.start);
    return QRectF(margin() + x, y, 1, shown.height).toAlignedRect();
}

QRect TextPane::characterRect(int position) const
{
    followWidth();
    clampTop();
    const QTextBlock block = document_->findBlock(position);
    const int offset = shownOffset(block, position);
    const Place place = placeOf(block, offset);
    if (place < top_)
        return {};
    const qreal y = yOf(place);
    if (y >= viewport()->height())
        return {};
    const ShownLine shown = shownLine(place);
    if (!shown.layout)
        return {};
    const QTextLine line = shown.layout->lineAt(0);
    const qreal x = line.cursorToX(offset - shown.range.start);
    const qreal next = offset < shown.range.end ? line.cursorToX(offset + 1 - shown.range.start) : x + 1;
    return QRectF(margin() + x, y, std::max<qreal>(1, next - x), shown.height).toAlignedRect();
}

void TextPane::showPosition(int position)
{
    followWidth();
    const QTextBlock block = document_->findBlock(std::clamp(position, 0, document_->characterCount() - 1));
    const Place place = placeOf(block, shownOffset(block, position));
    if (place < top_)
        top_ = place;
    else if (top_ < lowestTopFor(place))
        top_ = lowestTopFor(place);
    viewport()->update();
}

void TextPane::replaceRange(int start, int end, const QString& text)
{
    endComposition();
    quietly(true, [&] {
        withCursor(false, [&](QTextCursor& c) {
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            c.insertText(text);
        });
    });
    lastEdit_ = {};
    wantedX_ = -1;
    afterCaretMove();
}

void TextPane::ensureCaretVisible()
{
    followWidth();
    clampTop();
    const Place caret = caretPlace();
    if (caret < top_) {
        top_ = caret;
        return;
    }
    const Place lowest = lowestTopFor(caret);
    if (top_ < lowest)
        top_ = lowest;
}

TextPane::Place TextPane::lowestTopFor(const Place& place) const
{
    Place lowest = place;
    qreal height = shownLine(place).height;
    for (Place above = place; previousPlace(above);) {
        const qreal h = shownLine(above).height + (above.block == 0 && above.line == 0 ? margin() : 0);
        if (height + h > viewport()->height())
            break;
        height += h;
        lowest = above;
    }
    return lowest;
}

void TextPane::scrollLines(int lines)
{
    followWidth();
    clampTop();
    for (; lines > 0 && nextPlace(top_); --lines) {
    }
    for (; lines < 0 && previousPlace(top_); ++lines) {
    }
    // Never further down than the last line at the bottom of the pane.
    fillToBottom();
    viewport()->update();
    updateMicroFocus();
}

void TextPane::place(const QRect& r)
{
    const QSize old = size();
    setGeometry(r);
    if (!isVisible() && old != r.size()) {
        QResizeEvent event(r.size(), old);
        QCoreApplication::sendEvent(this, &event);
        setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}

void TextPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    fillPending_ = true;
    followWidth();
    ensureCaretVisible();
}

// ---- painting -------------------------------------------------------------

void TextPane::paintEvent(QPaintEvent* event)
{
    followWidth();
    clampTop();
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int selectionStart = cursor_.selectionStart();
    const int selectionEnd = cursor_.selectionEnd();
    const bool caretShown = hasFocus() && caretOn_ && (preedit_.isEmpty() || preeditCaretShown_);
    const Place caret = caretShown ? caretPlace() : Place{-1, -1};
    const qreal ratio = viewport()->devicePixelRatioF();
    const std::optional<QFont> deviceFace = paneFontAt(font(), ratio);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));

    Place place = top_;
    qreal y = topY();
    while (y < area.bottom() + 1) {
        const QTextBlock block = document_->findBlockByNumber(place.block);
        PaneLayout::Line range;
        if (!layout_.line(block, place.line, true, &range))
            break;
        QList<QTextLayout::FormatRange> formats;
        if (layout_.composing() && place.block == layout_.compositionBlock()) {
            for (QTextLayout::FormatRange f : preeditFormats_) {
                f.start += layout_.compositionPosition() - range.start;
                if (f.start < range.end - range.start && f.start + f.length > 0)
                    formats << f;
            }
        }
        // The selection in the block's offsets, as a pane of Qt's gives it
        // to a block's layout (the line's layout starts at the line).
        QList<QTextLayout::FormatRange> selection;
        const int blockLength = block.length();
        const int from = selectionStart - block.position();
        const int to = selectionEnd - block.position();
        if (selectionStart != selectionEnd && from < blockLength && to > 0) {
            const int start = from < 0 ? from : shownOffset(block, selectionStart);
            const int end = to >= blockLength ? to + layout_.length(block, true) - (blockLength - 1)
                                              : shownOffset(block, selectionEnd);
            selection << QTextLayout::FormatRange{start - range.start, end - start, selected};
        }
        const ShownLine shown = shownLine(place, formats);
        if (y + shown.height >= area.top()) {
            painter.setPen(palette().color(QPalette::Text));
            // Only the line itself: the line after it in the layout is there
            // for its context and is drawn in its own turn.
            const QRectF clip = QRectF(area).intersected(QRectF(0, y, viewport()->width(), shown.height));
            // On a screen of another pixel ratio the line is drawn in device
            // pixels in the face at that size.
            const ShownLine scaled = deviceFace ? shownLine(place, formats, &*deviceFace, ratio) : ShownLine{};
            const ShownLine& drawn = deviceFace ? scaled : shown;
            const qreal scale = deviceFace ? ratio : 1;
            painter.save();
            painter.scale(1 / scale, 1 / scale);
            const QPointF at(margin() * scale, y * scale);
            const int caretWidth = qRound(scale);
            drawn.layout->draw(&painter, at, selection,
                               QRectF(clip.topLeft() * scale, clip.size() * scale));
            if (place == caret)
                drawn.layout->drawCursor(&painter, at, caretOffset() - range.start, caretWidth);
            if (dropPosition_ >= 0 && block.contains(dropPosition_)) {
                const int offset = shownOffset(block, dropPosition_) - range.start;
                if (offset >= 0 && offset <= range.end - range.start)
                    drawn.layout->drawCursor(&painter, at, offset, caretWidth);
            }
            painter.restore();
        }
        y += shown.height;
        if (!nextPlace(place))
            break;
    }
}

void TextPane::restartBlink()
{
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void TextPane::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        caretOn_ = !caretOn_;
        viewport()->update();
    } else if (event->timerId() == clickTimer_.timerId()) {
        clickTimer_.stop();
    } else if (event->timerId() == autoScroll_.timerId()) {
        autoScroll();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextPane::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TextPane::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    viewport()->update();
}

void TextPane::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layout_.setFont(font());
        viewport()->update();
    }
}

void TextPane::afterCaretMove()
{
    if (!std::exchange(pageKeyPending_, false))
        pageY_ = -1;
    notifyCaretMoved(*this);
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    updateMicroFocus();
}

// ---- the caret's moves ----------------------------------------------------

namespace {

// The boundary of kind nearest position in direction (+1 or -1), within the
// block's text near it; the block's end (or start) when none is near.
int boundaryNear(const QTextBlock& block, int offset, int direction, QTextBoundaryFinder::BoundaryType type)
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
    case QChar::Script_Han:
        return Script::Kanji;
    case QChar::Script_Hiragana:
        return Script::Hiragana;
    case QChar::Script_Katakana:
        return Script::Katakana;
    default:
        return Script::Other;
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
int runEnd(const QTextBlock& block, int offset, int direction, Script script)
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
            i += direction * characterSize(c);
        }
        const int reached = from + static_cast<int>(i);
        if (reached == at || (direction > 0 ? reached >= length : reached <= 0))
            return reached;
        at = reached;
    }
}

// The script of the characters at both sides of offset: one of the Japanese
// scripts when they share it (marks belong to the character before them).
Script sharedScript(const QTextBlock& block, int offset)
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
int wordBoundaryNear(const QTextBlock& block, int offset, int direction)
{
    const int at = boundaryNear(block, offset, direction, QTextBoundaryFinder::Word);
    const Script script = sharedScript(block, at);
    return script == Script::Other ? at : runEnd(block, at, direction, script);
}

}  // namespace

int TextPane::nextGrapheme(int position) const
{
    const QTextBlock block = document_->findBlock(position);
    const int offset = position - block.position();
    if (offset >= block.length() - 1)
        return std::min(position + 1, document_->characterCount() - 1);
    return block.position() + boundaryNear(block, offset, 1, QTextBoundaryFinder::Grapheme);
}

int TextPane::previousGrapheme(int position) const
{
    const QTextBlock block = document_->findBlock(position);
    const int offset = position - block.position();
    if (offset == 0)
        return std::max(position - 1, 0);
    return block.position() + boundaryNear(block, offset, -1, QTextBoundaryFinder::Grapheme);
}

int TextPane::nextWord(int position) const
{
    // To the start of the next word, past the spaces after this one.
    const QTextBlock block = document_->findBlock(position);
    const int offset = position - block.position();
    if (offset >= block.length() - 1)
        return std::min(position + 1, document_->characterCount() - 1);
    int at = offset;
    for (;;) {
        at = wordBoundaryNear(block, at, 1);
        if (at >= block.length() - 1)
            return block.position() + at;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, blockText(block, at, std::min(block.length() - 1, at + 2)));
        finder.setPosition(0);
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            return block.position() + at;
        const QString c = blockText(block, at, at + 1);
        if (!c.isEmpty() && !c.front().isSpace())
            return block.position() + at;
    }
}

int TextPane::previousWord(int position) const
{
    const QTextBlock block = document_->findBlock(position);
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

int TextPane::lineStartOf(int position) const
{
    followWidth();
    const QTextBlock block = document_->findBlock(position);
    PaneLayout::Line range;
    layout_.line(block, layout_.lineAt(block, position - block.position(), false), false, &range);
    return block.position() + range.start;
}

int TextPane::lineEndOf(int position) const
{
    followWidth();
    const QTextBlock block = document_->findBlock(position);
    const int index = layout_.lineAt(block, position - block.position(), false);
    PaneLayout::Line range;
    layout_.line(block, index, false, &range);
    PaneLayout::Line next;
    // A wrapped line's end is the start of the next line: the caret stops
    // before the space it wraps at.
    if (layout_.line(block, index + 1, false, &next) && range.end > range.start) {
        const QString last = blockText(block, range.end - 1, range.end);
        if (!last.isEmpty() && last.front().isSpace())
            return block.position() + range.end - 1;
    }
    return block.position() + range.end;
}

void TextPane::keepColumn(const Place& place, int position)
{
    if (wantedX_ >= 0)
        return;
    const ShownLine shown = shownLine(place);
    const QTextBlock block = document_->findBlock(position);
    wantedX_ = shown.layout ? shown.layout->lineAt(0).cursorToX(shownOffset(block, position) - shown.range.start) : 0;
}

int TextPane::positionInLine(const Place& place, qreal x) const
{
    const ShownLine shown = shownLine(place);
    const int length = shown.range.end - shown.range.start;
    int offset = shown.layout->lineAt(0).xToCursor(x);
    // A wrapped line ends before the line after it starts.
    Place next = place;
    if (offset >= length && offset > 0 && nextPlace(next) && next.block == place.block)
        offset = length - 1;
    return shown.block.position() + shown.range.start + offset;
}

qreal TextPane::yOf(const Place& place) const
{
    qreal y = topY();
    Place p = top_;
    if (place < top_) {
        while (!(p == place) && previousPlace(p))
            y -= shownLine(p).height;
        return y;
    }
    while (!(p == place)) {
        y += shownLine(p).height;
        if (!nextPlace(p))
            break;
    }
    return y;
}

int TextPane::verticalMove(int position, int lines)
{
    followWidth();
    const QTextBlock block = document_->findBlock(position);
    Place place = placeOf(block, shownOffset(block, position));
    keepColumn(place, position);
    bool moved = false;
    for (; lines < 0 && previousPlace(place); ++lines)
        moved = true;
    for (; lines > 0 && nextPlace(place); --lines)
        moved = true;
    return moved ? positionInLine(place, wantedX_) : -1;
}

int TextPane::pageMove(int position, bool down)
{
    followWidth();
    clampTop();
    const QTextBlock block = document_->findBlock(position);
    Place caret = placeOf(block, shownOffset(block, position));
    keepColumn(caret, position);
    const qreal height = viewport()->height();
    // Page after page, the caret keeps the place on the pane it had before
    // the first.
    const qreal caretY = pageY_ >= 0 ? pageY_ : yOf(caret);
    pageY_ = caretY;
    pageKeyPending_ = true;
    const bool atTop = top_ == Place{};
    // The pane scrolls by its height in whole lines; the caret follows.
    bool toEdge = false;
    if (down) {
        Place p = top_;
        qreal y = topY();
        for (;;) {
            const qreal h = shownLine(p).height;
            Place n = p;
            if (!nextPlace(n)) {
                toEdge = true;
                break;
            }
            if (y + h > height)
                break;
            y += h;
            p = n;
        }
        if (!toEdge) {
            top_ = p;
            scrollLines(0);
        }
    } else {
        Place p = top_;
        qreal h = 0;
        for (;;) {
            Place q = p;
            if (!previousPlace(q)) {
                toEdge = atTop;
                break;
            }
            if (h >= height)
                break;
            h += shownLine(q).height;
            p = q;
        }
        top_ = p;
    }
    // A line at a time, at least one, until the caret stands where it stood
    // on the pane; to the first or the last line when the pane was already
    // at that end.
    qreal y = yOf(caret);
    bool moved = false;
    for (;;) {
        Place n = caret;
        if (down ? !nextPlace(n) : !previousPlace(n))
            break;
        y += down ? shownLine(caret).height : -shownLine(n).height;
        caret = n;
        moved = true;
        if (!toEdge && (down ? y >= caretY : y <= caretY))
            break;
    }
    return moved ? positionInLine(caret, wantedX_) : -1;
}

void TextPane::moveTo(int position, QTextCursor::MoveMode mode, bool keepX)
{
    position = std::clamp(position, 0, document_->characterCount() - 1);
    withCursor(false, [&](QTextCursor& c) { c.setPosition(position, mode); });
    if (!keepX)
        wantedX_ = -1;
}

void TextPane::setTextCursor(const QTextCursor& cursor)
{
    endComposition();
    cursor_ = cursor;
    wantedX_ = -1;
    afterCaretMove();
    selectionToClipboard();
}

void TextPane::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    withCursor(false, [&](QTextCursor& c) { c.movePosition(operation, mode); });
    wantedX_ = -1;
    afterCaretMove();
}

bool TextPane::navigate(QKeyEvent* event)
{
    using K = QKeySequence;
    struct Move {
        K::StandardKey move;
        K::StandardKey select;
    };
    enum What { kNextChar, kPreviousChar, kNextWord, kPreviousWord, kNextLine, kPreviousLine, kLineStart, kLineEnd,
                kDocumentStart, kDocumentEnd, kNextPage, kPreviousPage, kBlockStart, kBlockEnd };
    static const Move moves[] = {
        {K::MoveToNextChar, K::SelectNextChar},           {K::MoveToPreviousChar, K::SelectPreviousChar},
        {K::MoveToNextWord, K::SelectNextWord},           {K::MoveToPreviousWord, K::SelectPreviousWord},
        {K::MoveToNextLine, K::SelectNextLine},           {K::MoveToPreviousLine, K::SelectPreviousLine},
        {K::MoveToStartOfLine, K::SelectStartOfLine},     {K::MoveToEndOfLine, K::SelectEndOfLine},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument}, {K::MoveToEndOfDocument, K::SelectEndOfDocument},
        {K::MoveToNextPage, K::SelectNextPage},           {K::MoveToPreviousPage, K::SelectPreviousPage},
        {K::MoveToStartOfBlock, K::SelectStartOfBlock},   {K::MoveToEndOfBlock, K::SelectEndOfBlock},
    };
    int what = -1;
    QTextCursor::MoveMode mode = QTextCursor::MoveAnchor;
    for (int i = 0; i < static_cast<int>(std::size(moves)) && what < 0; ++i) {
        if (event->matches(moves[i].move))
            what = i;
        else if (event->matches(moves[i].select)) {
            what = i;
            mode = QTextCursor::KeepAnchor;
        }
    }
    if (what < 0)
        return false;
    const int position = cursor_.position();
    const bool collapses = mode == QTextCursor::MoveAnchor && cursor_.hasSelection();
    int to = position;
    bool keepX = false;
    switch (what) {
    case kNextChar:
        to = collapses ? cursor_.selectionEnd() : nextGrapheme(position);
        break;
    case kPreviousChar:
        to = collapses ? cursor_.selectionStart() : previousGrapheme(position);
        break;
    case kNextWord:
        to = nextWord(position);
        break;
    case kPreviousWord:
        to = previousWord(position);
        break;
    case kNextLine:
    case kPreviousLine:
    case kNextPage:
    case kPreviousPage:
        to = what == kNextLine || what == kPreviousLine ? verticalMove(position, what == kNextLine ? 1 : -1)
                                                         : pageMove(position, what == kNextPage);
        keepX = true;
        // No line to go to: Shift with Up or Down reaches the text's end,
        // and takes its column from there; otherwise nothing moves.
        if (to < 0 && mode == QTextCursor::KeepAnchor && (what == kNextLine || what == kPreviousLine)) {
            to = what == kNextLine ? document_->characterCount() - 1 : 0;
            keepX = false;
        }
        if (to < 0) {
            afterCaretMove();
            return true;
        }
        break;
    case kLineStart:
        to = lineStartOf(position);
        break;
    case kLineEnd:
        to = lineEndOf(position);
        break;
    case kDocumentStart:
        to = 0;
        break;
    case kDocumentEnd:
        to = document_->characterCount() - 1;
        break;
    case kBlockStart:
        to = cursor_.block().position();
        break;
    case kBlockEnd:
        to = cursor_.block().position() + cursor_.block().length() - 1;
        break;
    default:
        break;
    }
    moveTo(to, mode, keepX);
    afterCaretMove();
    if (mode == QTextCursor::KeepAnchor)
        selectionToClipboard();
    return true;
}

// ---- editing --------------------------------------------------------------

bool TextPane::acceptsText(const QKeyEvent* event) const { return isTypedText(event->text(), event->modifiers()); }

bool TextPane::edit(QKeyEvent* event)
{
    using K = QKeySequence;
    if (event->matches(K::Undo)) {
        undo();
    } else if (event->matches(K::Redo)) {
        redo();
    } else if (event->matches(K::Cut)) {
        cut();
    } else if (event->matches(K::Copy)) {
        copy();
    } else if (event->matches(K::Paste)) {
        paste();
    } else if (event->matches(K::SelectAll)) {
        selectAll();
    } else if (event->matches(K::InsertParagraphSeparator)) {
        withCursor(false, [](QTextCursor& c) { c.insertBlock(); });
        lastEdit_ = {};
    } else if (event->matches(K::InsertLineSeparator)) {
        withCursor(false, [](QTextCursor& c) { c.insertText(QString(QChar::LineSeparator)); });
        lastEdit_ = {};
    } else if (event->matches(K::DeleteStartOfWord) || event->matches(K::DeleteEndOfWord) ||
               event->matches(K::DeleteEndOfLine)) {
        const int position = cursor_.position();
        const int to = cursor_.hasSelection()                 ? position
                       : event->matches(K::DeleteStartOfWord) ? previousWord(position)
                       : event->matches(K::DeleteEndOfWord)   ? nextWord(position)
                                                              : lineEndOf(position);
        withCursor(false, [&](QTextCursor& c) {
            c.setPosition(to, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        });
        lastEdit_ = {};
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        mergingEdit(EditKind::Removal, [](QTextCursor& c) { c.deletePreviousChar(); });
    } else if (event->matches(K::Delete)) {
        const int next = cursor_.hasSelection() ? cursor_.position() : nextGrapheme(cursor_.position());
        mergingEdit(EditKind::Removal, [&](QTextCursor& c) {
            c.setPosition(next, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        });
    } else if (acceptsText(event)) {
        const QString text = typedText(event->text());
        mergingEdit(EditKind::Typed, [&](QTextCursor& c) { c.insertText(text); });
    } else {
        return false;
    }
    wantedX_ = -1;
    afterCaretMove();
    return true;
}

bool TextPane::isEditingShortcut(QKeyEvent* event) const
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::KeypadModifier) {
        if (event->key() < Qt::Key_Escape)
            return true;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true;
        default:
            break;
        }
    }
    using K = QKeySequence;
    for (const K::StandardKey key :
         {K::Copy, K::Paste, K::Cut, K::Redo, K::Undo, K::SelectAll, K::MoveToNextWord, K::MoveToPreviousWord,
          K::MoveToStartOfDocument, K::MoveToEndOfDocument, K::SelectNextWord, K::SelectPreviousWord,
          K::SelectStartOfLine, K::SelectEndOfLine, K::SelectStartOfBlock, K::SelectEndOfBlock,
          K::SelectStartOfDocument, K::SelectEndOfDocument, K::DeleteStartOfWord, K::DeleteEndOfWord,
          K::DeleteEndOfLine, K::MoveToStartOfLine, K::MoveToEndOfLine})
        if (event->matches(key))
            return true;
    return false;
}

bool TextPane::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEditingShortcut(key)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextPane::keyPressEvent(QKeyEvent* event)
{
    // Tab moves the focus where there is somewhere to move it; it never types
    // a character into the pane.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->ignore();
        return;
    }
    endComposition();
    // One key may change the document in steps: one change event for all.
    bool handled = false;
    quietly(true, [&] { handled = navigate(event) || edit(event); });
    event->setAccepted(handled);
    if (!handled)
        QAbstractScrollArea::keyPressEvent(event);
}

void TextPane::selectAll()
{
    withCursor(false, [](QTextCursor& c) { c.select(QTextCursor::Document); });
    viewport()->update();
    selectionToClipboard();
}

QMimeData* TextPane::selectionMimeData() const
{
    auto* mime = new QMimeData;
    mime->setText(clipboardText(cursor_.selectedText()));
    return mime;
}

void TextPane::copy()
{
    if (cursor_.hasSelection())
        QGuiApplication::clipboard()->setMimeData(selectionMimeData());
}

void TextPane::cut()
{
    if (!cursor_.hasSelection())
        return;
    copy();
    quietly(true, [&] { withCursor(false, [](QTextCursor& c) { c.removeSelectedText(); }); });
    lastEdit_ = {};
    afterCaretMove();
}

void TextPane::insertMimeData(const QMimeData* mime)
{
    if (!mime || !mime->hasText())
        return;
    const QString text = mime->text();
    quietly(true, [&] { withCursor(false, [&](QTextCursor& c) { c.insertText(text); }); });
    lastEdit_ = {};
    wantedX_ = -1;
    afterCaretMove();
}

void TextPane::paste() { insertMimeData(QGuiApplication::clipboard()->mimeData()); }

void TextPane::undo()
{
    quietly(true, [&] { document_->undo(&cursor_); });
    afterCaretMove();
}

void TextPane::redo()
{
    quietly(true, [&] { document_->redo(&cursor_); });
    afterCaretMove();
}

void TextPane::insertPlainText(const QString& text)
{
    quietly(true, [&] { withCursor(false, [&](QTextCursor& c) { c.insertText(text); }); });
    lastEdit_ = {};
    afterCaretMove();
}

void TextPane::replaceWholeText(const QString& text)
{
    document_->setUndoRedoEnabled(false);
    QTextCursor all(document_);
    // Inside an edit block, so that selecting the old text analyses none of it.
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(text);
    all.endEditBlock();
    document_->setUndoRedoEnabled(true);
    withCursor(false, [](QTextCursor& c) { c.setPosition(0); });
    top_ = {};
    lastEdit_ = {};
}

void TextPane::setPlainText(const QString& text)
{
    quietly(true, [&] { replaceWholeText(text); });
    afterCaretMove();
}

QString TextPane::toPlainText() const { return document_->toPlainText(); }

void TextPane::selectionToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && cursor_.hasSelection())
        clipboard->setText(clipboardText(cursor_.selectedText()), QClipboard::Selection);
}

// ---- the input method -----------------------------------------------------

void TextPane::showComposition()
{
    const QTextBlock block = cursor_.block();
    const int offset = cursor_.position() - block.position();
    followWidth();
    layout_.setComposition(block, offset, preedit_);
    fillPending_ = true;
}

void TextPane::endComposition()
{
    if (preedit_.isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    if (preedit_.isEmpty())
        return;
    // No input method took it: the composition is dropped.
    preedit_.clear();
    preeditFormats_.clear();
    layout_.setComposition(cursor_.block(), 0, QString());
    fillPending_ = true;
    viewport()->update();
}

void TextPane::inputMethodEvent(QInputMethodEvent* event)
{
    // The text changes only by a commit, a replacement, or a selection that
    // a new composition takes the place of (only when the event brings
    // input): then the event runs once.
    const bool bringsInput =
        !event->commitString().isEmpty() || event->replacementLength() > 0 || event->preeditString() != preedit_;
    quietly(false, [&] {
        const bool hadSelection = cursor_.hasSelection();
        cursor_.beginEditBlock();
        if (bringsInput && hadSelection)
            cursor_.removeSelectedText();
        if (event->replacementLength() > 0) {
            const int from = cursor_.position() + event->replacementStart();
            cursor_.setPosition(std::clamp(from, 0, document_->characterCount() - 1));
            cursor_.setPosition(std::clamp(from + event->replacementLength(), 0, document_->characterCount() - 1),
                                QTextCursor::KeepAnchor);
        }
        if (!event->commitString().isEmpty())
            cursor_.insertText(typedText(event->commitString()));
        else if (cursor_.hasSelection() && event->replacementLength() > 0)
            cursor_.removeSelectedText();
        changed_ = changed_ || !event->commitString().isEmpty() || event->replacementLength() > 0 ||
                   (hadSelection && bringsInput);
        preedit_ = event->preeditString();
        preeditCursor_ = static_cast<int>(preedit_.size());
        preeditCaretShown_ = true;
        preeditFormats_.clear();
        for (const QInputMethodEvent::Attribute& a : event->attributes()) {
            if (a.type == QInputMethodEvent::Cursor) {
                preeditCursor_ = std::clamp(a.start, 0, static_cast<int>(preedit_.size()));
                preeditCaretShown_ = a.length != 0;
            } else if (a.type == QInputMethodEvent::TextFormat) {
                const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
                if (format.isValid())
                    preeditFormats_ << QTextLayout::FormatRange{a.start, a.length, format};
            } else if (a.type == QInputMethodEvent::Selection && preedit_.isEmpty()) {
                const int blockStart = cursor_.block().position() + surroundingStart();
                cursor_.setPosition(std::clamp(blockStart + a.start, 0, document_->characterCount() - 1));
                cursor_.setPosition(std::clamp(blockStart + a.start + a.length, 0, document_->characterCount() - 1),
                                    QTextCursor::KeepAnchor);
            }
        }
        cursor_.endEditBlock();
        lastEdit_ = {};
        showComposition();
    });
    event->accept();
    wantedX_ = -1;
    afterCaretMove();
}

int TextPane::surroundingStart() const
{
    // A long block is offered in part, around the caret.
    const QTextBlock block = cursor_.block();
    const int offset = cursor_.position() - block.position();
    return block.length() - 1 <= kSurrounding ? 0 : std::max(0, offset - kSurrounding / 2);
}

QVariant TextPane::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QTextBlock block = cursor_.block();
    const int offset = cursor_.position() - block.position();
    const int from = surroundingStart();
    const int to = std::min(block.length() - 1, from + kSurrounding);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return QRect(caretRect()).translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return offset - from;
    case Qt::ImAnchorPosition: {
        const int anchor = cursor_.anchor() - block.position();
        return std::clamp(anchor, from, to) - from;
    }
    case Qt::ImSurroundingText:
        return blockText(block, from, to);
    case Qt::ImCurrentSelection:
        return clipboardText(cursor_.selectedText());
    case Qt::ImAbsolutePosition:
        return cursor_.position();
    case Qt::ImTextBeforeCursor:
        return blockText(block, from, offset);
    case Qt::ImTextAfterCursor:
        return blockText(block, offset, to);
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImReadOnly:
        return false;
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- the mouse ------------------------------------------------------------

void TextPane::mousePressEvent(QMouseEvent* event)
{
    // A click during a composition ends it: only a change that a click
    // really makes (the middle button's paste, a commit of the input method)
    // raises the change event.
    quietly(event->button() == Qt::MiddleButton, [&] {
        endComposition();
        setFocus(Qt::MouseFocusReason);
        const QPoint point = event->position().toPoint();
        const int position = positionAt(point);
        if (event->button() == Qt::LeftButton) {
            if (clickTimer_.isActive() && (point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) {
                // A third click selects the block with its line break.
                clickTimer_.stop();
                withCursor(false, [](QTextCursor& c) {
                    c.movePosition(QTextCursor::StartOfBlock);
                    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
                });
                selectBy(Unit::Block);
            } else if (!(event->modifiers() & Qt::ShiftModifier) && cursor_.hasSelection() &&
                       position >= cursor_.selectionStart() && position < cursor_.selectionEnd()) {
                mayDrag_ = true;
            } else {
                moveTo(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
                selectBy(Unit::Character);
            }
            pressPoint_ = point;
        } else if (event->button() == Qt::MiddleButton) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (clipboard->supportsSelection()) {
                moveTo(position, QTextCursor::MoveAnchor);
                insertMimeData(clipboard->mimeData(QClipboard::Selection));
            }
        }
    });
    afterCaretMove();
}

void TextPane::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (mayDrag_ && (event->buttons() & Qt::LeftButton)) {
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance())
            return;
        mayDrag_ = false;
        // The selection dragged out: moved unless the target copies it.
        auto* drag = new QDrag(this);
        drag->setMimeData(selectionMimeData());
        const QPointer<TextPane> self(this);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        if (self && action == Qt::MoveAction && drag->target() != viewport())
            quietly(true, [&] { withCursor(false, [](QTextCursor& c) { c.removeSelectedText(); }); });
        return;
    }
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Above or below the pane, the text scrolls on a timer while the mouse
    // stays there, faster the farther it is.
    dragPoint_ = point;
    if (distanceOutside(point) > 0) {
        if (!autoScroll_.isActive())
            autoScroll_.start(autoScrollInterval(distanceOutside(point)), this);
    } else {
        autoScroll_.stop();
    }
    extendSelection(point);
    viewport()->update();
}

int TextPane::distanceOutside(const QPoint& point) const
{
    return point.y() < 0 ? -point.y() : std::max(0, point.y() - (viewport()->height() - 1));
}

int TextPane::autoScrollInterval(int distance) { return std::clamp(1500 / std::max(distance, 1), 5, 100); }

void TextPane::autoScroll()
{
    const int distance = distanceOutside(dragPoint_);
    if (!selecting_ || distance <= 0) {
        autoScroll_.stop();
        return;
    }
    scrollLines(dragPoint_.y() < 0 ? -1 : 1);
    extendSelection(dragPoint_);
    autoScroll_.start(autoScrollInterval(distance), this);
}

void TextPane::selectBy(Unit unit)
{
    selecting_ = true;
    unit_ = unit;
    unitStart_ = cursor_.selectionStart();
    unitEnd_ = cursor_.selectionEnd();
}

std::pair<int, int> TextPane::wordAt(int position) const
{
    const QTextBlock block = document_->findBlock(position);
    const int offset = position - block.position();
    const int start = offset > 0 ? wordBoundaryNear(block, offset + 1, -1) : 0;
    const int end = wordBoundaryNear(block, offset, 1);
    return {block.position() + std::min(start, offset), block.position() + std::max(end, offset)};
}

void TextPane::extendSelection(const QPoint& point)
{
    // The line at the pane's edge stands for the text beyond it.
    const int position = positionAt(QPoint(point.x(), std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1))));
    int anchor = unitStart_;
    int to = unitEnd_;
    switch (unit_) {
    case Unit::Character:
        moveTo(position, QTextCursor::KeepAnchor);
        return;
    case Unit::Word: {
        // Word by word from the word first selected, as Qt's pane does: to
        // the edge of the word under the mouse that is nearer to it; over
        // spaces, or a word that wraps, the selection stays.
        if (position < unitStart_ || position > unitEnd_) {
            const auto [start, end] = wordAt(position);
            const QTextBlock block = document_->findBlock(start);
            const QString word = blockText(block, start - block.position(), end - block.position());
            const QRect first = characterRect(start);
            const QRect last = characterRect(std::max(start, end - 1));
            if (word.trimmed().isEmpty() || first.isEmpty() || last.isEmpty() || first.top() != last.top())
                return;
            const int startX = first.left();
            const int endX = last.right() + 1;
            if (point.x() < startX || point.x() > endX)
                return;
            anchor = position < unitStart_ ? unitEnd_ : unitStart_;
            to = point.x() - startX < endX - point.x() ? start : end;
        }
        break;
    }
    case Unit::Block: {
        // Block by block, each with its line break.
        const QTextBlock block = document_->findBlock(position);
        if (position < unitStart_) {
            anchor = unitEnd_;
            to = block.position();
        } else if (position >= unitEnd_) {
            to = std::min(block.position() + block.length(), document_->characterCount() - 1);
        }
        break;
    }
    }
    withCursor(false, [&](QTextCursor& c) {
        c.setPosition(anchor);
        c.setPosition(to, QTextCursor::KeepAnchor);
    });
    wantedX_ = -1;
}

void TextPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (mayDrag_ && event->button() == Qt::LeftButton)
        moveTo(positionAt(event->position().toPoint()), QTextCursor::MoveAnchor);
    mayDrag_ = false;
    selecting_ = false;
    autoScroll_.stop();
    selectionToClipboard();
    afterCaretMove();
}

void TextPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    quietly(false, [&] { endComposition(); });
    const auto [start, end] = wordAt(positionAt(event->position().toPoint()));
    withCursor(false, [&](QTextCursor& c) {
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
    });
    pressPoint_ = event->position().toPoint();
    clickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    selectBy(Unit::Word);
    selectionToClipboard();
    afterCaretMove();
}

void TextPane::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu of Qt's text panes, in the translations Qt ships.
    auto tr = [](const char* text) { return QCoreApplication::translate("QWidgetTextControl", text); };
    auto withKey = [](const QString& text, QKeySequence::StandardKey key) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        return shortcut.isEmpty() ? text : text + u'\t' + shortcut;
    };
    QMenu menu(this);
    const bool selected = cursor_.hasSelection();
    QAction* a = menu.addAction(withKey(tr("&Undo"), QKeySequence::Undo), this, &TextPane::undo);
    a->setEnabled(document_->isUndoAvailable());
    a->setObjectName(QStringLiteral("edit-undo"));
    a = menu.addAction(withKey(tr("&Redo"), QKeySequence::Redo), this, &TextPane::redo);
    a->setEnabled(document_->isRedoAvailable());
    a->setObjectName(QStringLiteral("edit-redo"));
    menu.addSeparator();
    a = menu.addAction(withKey(tr("Cu&t"), QKeySequence::Cut), this, &TextPane::cut);
    a->setEnabled(selected);
    a->setObjectName(QStringLiteral("edit-cut"));
    a = menu.addAction(withKey(tr("&Copy"), QKeySequence::Copy), this, &TextPane::copy);
    a->setEnabled(selected);
    a->setObjectName(QStringLiteral("edit-copy"));
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    a = menu.addAction(withKey(tr("&Paste"), QKeySequence::Paste), this, &TextPane::paste);
    a->setEnabled(clip && clip->hasText());
    a->setObjectName(QStringLiteral("edit-paste"));
    a = menu.addAction(tr("Delete"), this, [this] {
        quietly(true, [&] { withCursor(false, [](QTextCursor& c) { c.removeSelectedText(); }); });
        afterCaretMove();
    });
    a->setEnabled(selected);
    a->setObjectName(QStringLiteral("edit-delete"));
    menu.addSeparator();
    a = menu.addAction(withKey(tr("Select All"), QKeySequence::SelectAll), this, &TextPane::selectAll);
    a->setEnabled(!document_->isEmpty());
    a->setObjectName(QStringLiteral("select-all"));
    menu.exec(event->globalPos());
}

void TextPane::wheelEvent(QWheelEvent* event)
{
    // Fine wheels and touchpads send parts of a step: they add up.
    wheelDelta_ += event->angleDelta().y();
    const int steps = wheelDelta_ / 120;
    wheelDelta_ -= steps * 120;
    if (steps != 0)
        scrollLines(-steps * QApplication::wheelScrollLines());
    event->accept();
}

// ---- drag and drop of text -------------------------------------------------

void TextPane::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropPosition_ = positionAt(event->position().toPoint());
    viewport()->update();
}

void TextPane::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropPosition_ = positionAt(event->position().toPoint());
    viewport()->update();
}

void TextPane::dragLeaveEvent(QDragLeaveEvent*)
{
    dropPosition_ = -1;
    viewport()->update();
}

void TextPane::dropEvent(QDropEvent* event)
{
    dropPosition_ = -1;
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasText()) {
        event->ignore();
        return;
    }
    const int position = positionAt(event->position().toPoint());
    const bool ours = event->source() == this;
    if (ours && cursor_.hasSelection() && position >= cursor_.selectionStart() && position <= cursor_.selectionEnd()) {
        event->ignore();  // dropped on itself
        viewport()->update();
        return;
    }
    quietly(true, [&] {
        // The edit block starts at the drop, where undo puts the caret back.
        QTextCursor at(document_);
        at.setPosition(position);
        at.beginEditBlock();
        if (ours && event->dropAction() == Qt::MoveAction)
            cursor_.removeSelectedText();
        at.insertText(mime->text());
        at.endEditBlock();
        cursor_ = at;
    });
    lastEdit_ = {};
    event->acceptProposedAction();
    wantedX_ = -1;
    afterCaretMove();
}

// ---- the text as the build and the files see it ---------------------------

std::string TextPane::textBytes() const { return paneBytes(document_->toRawText()); }

void TextPane::setTextBytes(std::string_view bytes)
{
    // One replacement of the whole text, not undoable, the caret at the
    // start. The change event runs once afterwards, even when the document
    // itself did not change (an empty pane given an empty text).
    const QString text = paneText(bytes);
    quietly(false, [&] {
        replaceWholeText(text);
        changed_ = true;
    });
    afterCaretMove();
}

bool TextPane::visitLines(const std::function<bool(const QString&)>& f) const
{
    followWidth();
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        // An empty last line (an empty pane, a text ending in a line break)
        // is not one of the pane's lines.
        if (block == document_->lastBlock() && block.length() <= 1)
            break;
        // A block holding a composition is read as it will stand without it
        // (as after a cancel): composing text is not yet the pane's.
        PaneLayout::Line range;
        for (int i = 0; layout_.line(block, i, false, &range); ++i)
            if (!f(layout_.text(block, range.start, range.end, false)))
                return false;
    }
    return true;
}

int PaneLines::count() const
{
    int count = 0;
    memo_.visitLines([&](const QString&) {
        ++count;
        return true;
    });
    return count;
}

std::string PaneLines::line(int i) const
{
    std::string out;
    int at = 0;
    memo_.visitLines([&](const QString& text) {
        if (at++ < i)
            return true;
        out = lineBytes(text);
        return false;
    });
    return out;
}

std::vector<std::string> PaneLines::first(int limit) const
{
    std::vector<std::string> lines;
    if (limit <= 0)
        return lines;
    memo_.visitLines([&](const QString& text) {
        lines.push_back(lineBytes(text));
        return static_cast<int>(lines.size()) < limit;
    });
    return lines;
}

void PaneLines::append(std::string_view s)
{
    const bool lastEmpty = memo_.document()->lastBlock().length() <= 1;
    const QString line = paneText(s);
    memo_.endComposition();
    memo_.withCursor(false, [](QTextCursor& c) { c.movePosition(QTextCursor::End); });
    memo_.insertPlainText(lastEmpty ? line + u'\n' : u'\n' + line);
}

void PaneLines::loadFile(const std::string& path, std::int64_t capacityBytes)
{
    // The pane redraws once, when the load has ended, whether or not it failed.
    memo_.setUpdatesEnabled(false);
    struct Redraw {
        TextPane& memo;
        ~Redraw() { memo.setUpdatesEnabled(true); }
    } redraw{memo_};

    const std::string text = readTextFile(path, capacityBytes);
    if (text == memo_.textBytes())
        return;
    memo_.setTextBytes(cutAtZero(text));
    memo_.moveCursor(QTextCursor::Start);
}

}  // namespace mira
