// SPDX-License-Identifier: MIT
// The text pane's widget: painting, hit-testing and scrolling, and the mouse,
// the wheel, drops, the context menu and the caret's blink; every change of
// the text goes through the control.
#include "ui/text_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "ui/application.h"
#include "ui/pane_accessible.h"
#include "ui/pane_navigation.h"

namespace mira {

// The control is made a child of the widget and is the single route for edits; the widget keeps
// only view state. Scrolling is held in top_ as a display-line place rather than a pixel offset,
// which is why both scroll bars are off. The control is handed followWidth as its before-layout
// hook, so line width follows the viewport. The control's and the layout's signals are wired to
// repaints, to scroll state and to the accessibility notifications.
TextPane::TextPane(QWidget* parent) : QAbstractScrollArea(parent), control_(new PaneControl(this))
{
    setFont(paneFont());
    control_->layout().setFont(font());
    control_->setBeforeLayout([this] { followWidth(); });
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    connect(control_, &PaneControl::contentChanged, this, &TextPane::contentChanged);
    // Changed lines may no longer fill the pane below top_; the flag makes the next clampTop run
    // fillToBottom once.
    connect(control_, &PaneControl::linesChanged, this, [this] {
        fillPending_ = true;
        viewport()->update();
    });
    connect(control_, &PaneControl::repaintRequested, this, [this] { viewport()->update(); });
    connect(control_, &PaneControl::wholeTextReplaced, this, [this] { top_ = {}; });
    connect(control_, &PaneControl::caretMoved, this, &TextPane::afterCaretMove);
    connect(control_, &PaneControl::textChanged, this,
            [this](int position, int removed, int added) { notifyTextChanged(*this, position, removed, added); });
    connect(control_, &PaneControl::caretReported, this, [this](int position) { notifyCaretMoved(*this, position); });
    connect(control_, &PaneControl::selectionReported, this,
            [this](int anchor, int position) { notifySelectionChanged(*this, anchor, position); });
    // A long block laid out from the event loop: its lines replace the
    // estimated ones; the caret in it stays shown.
    connect(&control_->layout(), &PaneLayout::linesSettled, this, [this](int block) {
        fillPending_ = true;
        if (control_->textCursor().blockNumber() == block)
            ensureCaretVisible();
        viewport()->update();
        updateMicroFocus();
    });
}

TextPane::~TextPane()
{
    // The control, a child, outlives the widget's own parts: nothing it
    // signals while it goes may reach them.
    disconnect(control_, nullptr, this, nullptr);
    // linesSettled comes from the layout rather than from the control, so its connection is cut
    // separately.
    disconnect(&control_->layout(), nullptr, this, nullptr);
}

// ---- geometry -------------------------------------------------------------

qreal TextPane::margin() const { return document()->documentMargin(); }

// The line width is the viewport width less a margin on each side. For example, a 600-pixel
// viewport with a margin of 4 gives 592. A width of zero or less, as on a widget not yet sized,
// lays lines out at INT_MAX, so nothing wraps. A change of width or font sets fillPending_,
// because the lines rewrap and those below the top may no longer reach the bottom.
void TextPane::followWidth() const
{
    PaneLayout& layout = control_->layout();
    const int width = viewport()->width();
    const qreal lineWidth = (width > 0 ? qreal(width) : qreal(INT_MAX)) - 2 * margin();
    if (layout.lineWidth() != lineWidth || layout.font() != font())
        fillPending_ = true;
    layout.setLineWidth(lineWidth);
    if (layout.font() != font())
        layout.setFont(font());
}

LinePlace TextPane::caretPlace() const
{
    const PaneText t = text();
    // caretOffset is taken as a shown offset, as placeOf requires and as caretRect also uses it,
    // measured against a shown line's range.
    return placeOf(t, control_->textCursor().block(), control_->caretOffset());
}

// Only the very first display line has the document margin above it. Once scrolled, the top line
// starts at y 0.
qreal TextPane::topY() const { return top_.block == 0 && top_.line == 0 ? margin() : 0; }

void TextPane::clampTop() const
{
    const PaneDocument& doc = *document();
    const int blocks = doc.blockCount();
    if (top_.block >= blocks)
        top_ = {blocks - 1, 0};
    if (top_.line > 0) {
        PaneLayout::Line range;
        const PaneText t = text();
        if (!t.layout.line(doc.findBlockByNumber(top_.block), top_.line, LineView::Shown, &range))
            top_.line = std::max(0, t.layout.lineCount(doc.findBlockByNumber(top_.block), LineView::Shown) - 1);
    }
    if (std::exchange(fillPending_, false))
        fillToBottom();
}

void TextPane::fillToBottom() const
{
    // As in Qt's pane, whose scroll range ends with the last line at the
    // bottom: no empty space below the text while lines above are hidden.
    // Only the lines from the first shown to the bottom are looked at.
    if (top_ == LinePlace{})
        return;
    const PaneText t = text();
    LinePlace below = top_;
    qreal height = topY();
    while (height < viewport()->height()) {
        height += shownLine(t, below).height;
        if (!nextPlace(t, below)) {
            top_ = std::min(top_, lowestTopFor(below));
            return;
        }
    }
}

// Walks display lines down from top_ until one spans point.y(), or until the last line, so points
// below the text land on the last line and points above the pane land on the first shown. x
// becomes a shown offset through the line's layout and is then mapped back to a document position,
// skipping the composition. With a composition of 3 at offset 5, shown offset 4 gives 4, 6 gives 5
// (inside the composition, so its start), and 9 gives 6.
int TextPane::positionAt(const QPoint& point) const
{
    const PaneText t = text();
    clampTop();
    const PaneLayout& layout = t.layout;
    LinePlace place = top_;
    qreal y = topY();
    for (;;) {
        ShownLine shown = shownLine(t, place);
        if (!shown.layout)
            return document()->characterCount() - 1;
        LinePlace next = place;
        const bool more = nextPlace(t, next);
        if (point.y() < y + shown.height || !more) {
            const QTextLine line = shown.layout->lineAt(0);
            int offset = line.xToCursor(point.x() - margin());
            // A wrapped line ends before the line after it starts.
            if (offset >= shown.range.end - shown.range.start && next.block == place.block && more && offset > 0)
                offset = shown.range.end - shown.range.start - 1;
            int at = shown.range.start + offset;
            if (layout.composing() && place.block == layout.compositionBlock()) {
                const int from = layout.compositionPosition();
                const int n = static_cast<int>(layout.compositionText().size());
                at = at < from ? at : at < from + n ? from : at - n;
            }
            return shown.block.position() + at;
        }
        y += shown.height;
        place = next;
    }
}

// Returns an empty rectangle when the caret is above top_ or below the viewport. Otherwise the
// rectangle is one pixel wide at the caret's x plus the margin, as tall as its line, in viewport
// coordinates; the input method gets it through inputMethodQuery.
QRect TextPane::caretRect() const
{
    const PaneText t = text();
    clampTop();
    const LinePlace caret = caretPlace();
    if (caret < top_)
        return {};
    LinePlace place = top_;
    qreal y = topY();
    while (!(place == caret)) {
        y += shownLine(t, place).height;
        // Stops once y passes the bottom, so a caret far below costs only the lines on screen.
        if (y > viewport()->height() || !nextPlace(t, place))
            return {};
    }
    const ShownLine shown = shownLine(t, caret);
    if (!shown.layout)
        return {};
    const qreal x = shown.layout->lineAt(0).cursorToX(control_->caretOffset() - shown.range.start);
    return QRectF(margin() + x, y, 1, shown.height).toAlignedRect();
}

// The box of the character at position: from its cursor x to the x one offset on, at least one
// pixel wide, and one pixel wide at a line's end. It is empty above top_ or at or below the
// viewport bottom. extendSelection uses it to find a word's on-screen edges.
QRect TextPane::characterRect(int position) const
{
    const PaneText t = text();
    clampTop();
    const PaneBlock block = document()->findBlock(position);
    const int offset = shownOffset(t, block, position);
    const LinePlace place = placeOf(t, block, offset);
    if (place < top_)
        return {};
    const qreal y = yOf(place);
    if (y >= viewport()->height())
        return {};
    const ShownLine shown = shownLine(t, place);
    if (!shown.layout)
        return {};
    const QTextLine line = shown.layout->lineAt(0);
    const qreal x = line.cursorToX(offset - shown.range.start);
    const qreal next = offset < shown.range.end ? line.cursorToX(offset + 1 - shown.range.start) : x + 1;
    return QRectF(margin() + x, y, std::max<qreal>(1, next - x), shown.height).toAlignedRect();
}

// Scrolls as little as needed: a place above top_ becomes the top, and a place below the last
// fully shown line becomes the bottom line via lowestTopFor. The position is first clamped to 0 to
// characterCount() - 1.
void TextPane::showPosition(int position)
{
    const PaneText t = text();
    const LinePlace place = placeOfPosition(t, std::clamp(position, 0, document()->characterCount() - 1));
    if (place < top_)
        top_ = place;
    else if (top_ < lowestTopFor(place))
        top_ = lowestTopFor(place);
    viewport()->update();
}

// followWidth runs first, so places are computed on lines wrapped to the current width; clampTop
// then makes top_ valid. This does not repaint; callers update the viewport.
void TextPane::ensureCaretVisible()
{
    followWidth();
    clampTop();
    const LinePlace caret = caretPlace();
    if (caret < top_) {
        top_ = caret;
        return;
    }
    const LinePlace lowest = lowestTopFor(caret);
    if (top_ < lowest)
        top_ = lowest;
}

// The furthest-down top that still shows place fully at the bottom. The walk goes upward while the
// summed heights fit, counting the first line's margin because topY adds it at the top. A place
// taller than the viewport is its own lowest top.
LinePlace TextPane::lowestTopFor(const LinePlace& place) const
{
    const PaneText t = text();
    LinePlace lowest = place;
    qreal height = shownLine(t, place).height;
    for (LinePlace above = place; previousPlace(t, above);) {
        const qreal h = shownLine(t, above).height + (above.block == 0 && above.line == 0 ? margin() : 0);
        if (height + h > viewport()->height())
            break;
        height += h;
        lowest = above;
    }
    return lowest;
}

// nextPlace and previousPlace leave top_ unchanged at the text's ends, so an overlong count stops
// there. A count of zero, as pageMove uses it, only applies fillToBottom and repaints.
// updateMicroFocus follows because the caret rectangle moves on screen.
void TextPane::scrollLines(int lines)
{
    const PaneText t = text();
    clampTop();
    for (; lines > 0 && nextPlace(t, top_); --lines) {}
    for (; lines < 0 && previousPlace(t, top_); ++lines) {}
    // Never further down than the last line at the bottom of the pane.
    fillToBottom();
    viewport()->update();
    updateMicroFocus();
}

qreal TextPane::yOf(const LinePlace& place) const
{
    const PaneText t = text();
    qreal y = topY();
    LinePlace p = top_;
    if (place < top_) {
        while (!(p == place) && previousPlace(t, p))
            y -= shownLine(t, p).height;
        return y;
    }
    while (!(p == place)) {
        y += shownLine(t, p).height;
        if (!nextPlace(t, p))
            break;
    }
    return y;
}

// setGeometry on a hidden widget leaves a pending resize event (WA_PendingResizeEvent) for when it
// is shown. Sending the event at once and clearing the flag lets followWidth and
// ensureCaretVisible work with the new size while hidden, without a second event on show.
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
    const PaneText t = text();
    clampTop();
    PaneLayout& layout = t.layout;
    const PaneCursor cursor = control_->textCursor();
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int selectionStart = cursor.selectionStart();
    const int selectionEnd = cursor.selectionEnd();
    // With no focus, in the blink's off phase, or while the control hides the caret in a
    // composition, the caret place is {-1, -1}, which matches no line.
    const bool caretShown = hasFocus() && caretOn_ && control_->caretShownInComposition();
    const LinePlace caret = caretShown ? caretPlace() : LinePlace{-1, -1};
    const qreal ratio = viewport()->devicePixelRatioF();
    // When a face is given for the device ratio, each drawn line is laid out again in device
    // pixels with it. The logical layout still sets heights and the clip.
    const std::optional<QFont> deviceFace = paneFontAt(font(), ratio);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));

    LinePlace place = top_;
    qreal y = topY();
    while (y < area.bottom() + 1) {
        const PaneBlock block = document()->findBlockByNumber(place.block);
        PaneLayout::Line range;
        if (!layout.line(block, place.line, LineView::Shown, &range))
            break;
        QList<QTextLayout::FormatRange> formats;
        if (layout.composing() && place.block == layout.compositionBlock()) {
            for (QTextLayout::FormatRange f : control_->compositionFormats()) {
                // Composition formats count from the composition's start; this moves them to the
                // line's start and keeps only those overlapping the line. For example, a
                // composition at 12, a format at 2 and a line from 10 give 4.
                f.start += layout.compositionPosition() - range.start;
                if (f.start < range.end - range.start && f.start + f.length > 0)
                    formats << f;
            }
        }
        // The selection in the block's offsets, as a pane of Qt's gives it
        // to a block's layout (the line's layout starts at the line).
        QList<QTextLayout::FormatRange> selection;
        // from and to are the selection's ends as block offsets and may fall before or past the
        // block. A start before the block stays negative, that is, before the line.
        const int blockLength = block.length();
        const int from = selectionStart - block.position();
        const int to = selectionEnd - block.position();
        if (selectionStart != selectionEnd && from < blockLength && to > 0) {
            const int start = from < 0 ? from : shownOffset(t, block, selectionStart);
            // A selection running past the block keeps its overshoot beyond the shown length, so
            // the line is highlighted through its end. For example, block length 11, shown length
            // 13 and to = 15 give an end of 15 + 13 - 10 = 18.
            const int end = to >= blockLength ? to + layout.length(block, LineView::Shown) - (blockLength - 1)
                                              : shownOffset(t, block, selectionEnd);
            selection << QTextLayout::FormatRange{start - range.start, end - start, selected};
        }
        const ShownLine shown = shownLine(t, place, formats);
        // Lines above the damaged area are not drawn but still add their height to y.
        if (y + shown.height >= area.top()) {
            painter.setPen(palette().color(QPalette::Text));
            // Only the line itself: the line after it in the layout is there
            // for its context and is drawn in its own turn.
            const QRectF clip = QRectF(area).intersected(QRectF(0, y, viewport()->width(), shown.height));
            // On a screen of another pixel ratio the line is drawn in device
            // pixels in the face at that size.
            const ShownLine scaled = deviceFace ? shownLine(t, place, formats, &*deviceFace, ratio) : ShownLine{};
            const ShownLine& drawn = deviceFace ? scaled : shown;
            const qreal scale = deviceFace ? ratio : 1;
            painter.save();
            // The painter is scaled by 1/ratio, so positions and the clip are multiplied by the
            // ratio to stay in place. caretWidth keeps the caret about one logical pixel wide; a
            // ratio of 1.5 gives 2 device pixels.
            painter.scale(1 / scale, 1 / scale);
            const QPointF at(margin() * scale, y * scale);
            const int caretWidth = qRound(scale);
            drawn.layout->draw(&painter, at, selection, QRectF(clip.topLeft() * scale, clip.size() * scale));
            if (place == caret)
                drawn.layout->drawCursor(&painter, at, control_->caretOffset() - range.start, caretWidth);
            // During a drag, a second caret marks dropPosition_. It is drawn only on the line
            // whose shown range holds it, including its end.
            if (dropPosition_ >= 0 && block.contains(dropPosition_)) {
                const int offset = shownOffset(t, block, dropPosition_) - range.start;
                if (offset >= 0 && offset <= range.end - range.start)
                    drawn.layout->drawCursor(&painter, at, offset, caretWidth);
            }
            painter.restore();
        }
        y += shown.height;
        if (!nextPlace(t, place))
            break;
    }
}

// The caret turns on at once. The timer toggles it every half flash time, for example every 500 ms
// for 1000. A flash time below 2, or no focus, stops the timer and leaves the caret on.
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
    // Three timers share this event. clickTimer_ only has to expire; while it runs, a left press
    // counts as a third click.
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
        // The layout gets the new font; followWidth also compares fonts and marks a fill when they
        // differ.
        control_->layout().setFont(font());
        viewport()->update();
    }
}

void TextPane::afterCaretMove()
{
    // pageY_ survives only across consecutive page keys: pageMove sets pageKeyPending_, so the
    // caret move it causes keeps pageY_, and any other move resets it to -1.
    if (!std::exchange(pageKeyPending_, false))
        pageY_ = -1;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    updateMicroFocus();
}

// ---- keys -----------------------------------------------------------------

bool TextPane::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override delivers the control's editing keys as key presses, ahead of any
        // shortcut with the same keys.
        if (PaneControl::isEditingShortcut(key)) {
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
    control_->endComposition();
    // One key may change the document in steps: one change event for all.
    bool handled = false;
    // pageKey goes first because page moves need the pane's geometry.
    control_->asOneChange(QtReports::Count, [&] { handled = pageKey(event) || control_->handleKey(event); });
    event->setAccepted(handled);
    if (!handled)
        QAbstractScrollArea::keyPressEvent(event);
}

// A page key is consumed even when the caret cannot move, so it never reaches the base class;
// finishCaretMove runs either way. selectionToClipboard is called only when a selecting move
// happened.
bool TextPane::pageKey(QKeyEvent* event)
{
    using K = QKeySequence;
    const bool move = event->matches(K::MoveToNextPage) || event->matches(K::MoveToPreviousPage);
    const bool select = !move && (event->matches(K::SelectNextPage) || event->matches(K::SelectPreviousPage));
    if (!move && !select)
        return false;
    const bool down = event->matches(K::MoveToNextPage) || event->matches(K::SelectNextPage);
    const int to = pageMove(control_->textCursor().position(), down);
    if (to >= 0)
        control_->moveTo(to, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor, Column::Keep);
    control_->finishCaretMove();
    if (to >= 0 && select)
        control_->selectionToClipboard();
    return true;
}

int TextPane::pageMove(int position, bool down)
{
    const PaneText t = text();
    clampTop();
    LinePlace caret = placeOfPosition(t, position);
    const qreal column = control_->keptColumn(position);
    const qreal height = viewport()->height();
    // Page after page, the caret keeps the place on the pane it had before
    // the first.
    const qreal caretY = pageY_ >= 0 ? pageY_ : yOf(caret);
    pageY_ = caretY;
    pageKeyPending_ = true;
    const bool atTop = top_ == LinePlace{};
    // The pane scrolls by its height in whole lines; the caret follows.
    bool toEdge = false;
    if (down) {
        LinePlace p = top_;
        qreal y = topY();
        for (;;) {
            const qreal h = shownLine(t, p).height;
            LinePlace n = p;
            if (!nextPlace(t, n)) {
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
            // scrollLines(0) runs fillToBottom, so a page near the end stops with the last line at
            // the bottom.
            scrollLines(0);
        }
    } else {
        LinePlace p = top_;
        qreal h = 0;
        for (;;) {
            LinePlace q = p;
            if (!previousPlace(t, q)) {
                toEdge = atTop;
                break;
            }
            if (h >= height)
                break;
            h += shownLine(t, q).height;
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
        LinePlace n = caret;
        if (down ? !nextPlace(t, n) : !previousPlace(t, n))
            break;
        y += down ? shownLine(t, caret).height : -shownLine(t, n).height;
        caret = n;
        moved = true;
        if (!toEdge && (down ? y >= caretY : y <= caretY))
            break;
    }
    // Returns -1 when the caret is already on the first or last line in that direction.
    return moved ? positionInLine(t, caret, column) : -1;
}

// ---- the input method -----------------------------------------------------

void TextPane::inputMethodEvent(QInputMethodEvent* event) { control_->inputMethodEvent(event); }

QVariant TextPane::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
    // caretRect is in viewport coordinates; the input method expects widget coordinates, hence the
    // viewport's offset.
    case Qt::ImAnchorRectangle: return QRect(caretRect()).translated(viewport()->pos());
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImAbsolutePosition:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: return control_->inputMethodQuery(query);
    case Qt::ImHints: return int(inputMethodHints());
    case Qt::ImReadOnly: return false;
    case Qt::ImMaximumTextLength: return QVariant();
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- the mouse ------------------------------------------------------------

void TextPane::mousePressEvent(QMouseEvent* event)
{
    // A click during a composition ends it: only a change that a click
    // really makes (the middle button's paste, a commit of the input method)
    // raises the change event.
    const QtReports reports = event->button() == Qt::MiddleButton ? QtReports::Count : QtReports::Ignore;
    control_->asOneChange(reports, [&] {
        control_->endComposition();
        setFocus(Qt::MouseFocusReason);
        const QPoint point = event->position().toPoint();
        const int position = positionAt(point);
        const PaneCursor cursor = control_->textCursor();
        if (event->button() == Qt::LeftButton) {
            // clickTimer_ runs from the last double click for one double-click interval; a left
            // press inside it and near the same point selects the block.
            if (clickTimer_.isActive() && (point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) {
                // A third click selects the block with its line break.
                clickTimer_.stop();
                control_->selectCaretBlock();
                selectBy(Unit::Block);
            } else if (!(event->modifiers() & Qt::ShiftModifier) && cursor.hasSelection() &&
                       position >= cursor.selectionStart() && position < cursor.selectionEnd()) {
                // A press inside the selection leaves it in place for a possible drag; a release
                // without a drag moves the caret there in mouseReleaseEvent.
                mayDrag_ = true;
            } else {
                control_->moveTo(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                                                  : QTextCursor::MoveAnchor);
                // From here, moving with the button held extends the selection from where the
                // press put the anchor.
                selectBy(Unit::Character);
            }
            pressPoint_ = point;
        } else if (event->button() == Qt::MiddleButton) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            // Only platforms with a selection clipboard paste on the middle button; the caret
            // moves to the click first, so the text goes there.
            if (clipboard->supportsSelection()) {
                control_->moveTo(position, QTextCursor::MoveAnchor);
                control_->insertMimeData(clipboard->mimeData(QClipboard::Selection));
            }
        }
    });
    control_->finishCaretMove();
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
        drag->setMimeData(control_->selectionMimeData());
        // drag->exec runs its own event loop, in which the widget may be destroyed; the QPointer
        // checks that before it is touched again.
        const QPointer<TextPane> self(this);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // A move onto this viewport is finished by dropEvent through dropText; only a move to
        // another target removes the selection here.
        if (self && action == Qt::MoveAction && drag->target() != viewport())
            control_->removeSelection();
        return;
    }
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Above or below the pane, the text scrolls on a timer while the mouse
    // stays there, faster the farther it is.
    dragPoint_ = point;
    if (distanceOutside(point) > 0) {
        // The interval is set only when the timer starts; autoScroll resets it for the current
        // distance on each tick.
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
    // Pixels above the first row or below the last; 0 inside the viewport.
    return point.y() < 0 ? -point.y() : std::max(0, point.y() - (viewport()->height() - 1));
}

// 1500 divided by the distance, clamped to 5 to 100 ms: 10 pixels give 100, 30 give 50, and 600
// give 5.
int TextPane::autoScrollInterval(int distance) { return std::clamp(1500 / std::max(distance, 1), 5, 100); }

void TextPane::autoScroll()
{
    const int distance = distanceOutside(dragPoint_);
    if (!selecting_ || distance <= 0) {
        autoScroll_.stop();
        return;
    }
    // One line per tick toward the side of the mouse, then the selection reaches the newly shown
    // edge line.
    scrollLines(dragPoint_.y() < 0 ? -1 : 1);
    extendSelection(dragPoint_);
    autoScroll_.start(autoScrollInterval(distance), this);
}

void TextPane::selectBy(Unit unit)
{
    const PaneCursor cursor = control_->textCursor();
    selecting_ = true;
    unit_ = unit;
    // The unit's first selection, such as the double-clicked word, is the span every later
    // extension keeps.
    unitStart_ = cursor.selectionStart();
    unitEnd_ = cursor.selectionEnd();
}

void TextPane::extendSelection(const QPoint& point)
{
    // The line at the pane's edge stands for the text beyond it.
    const int position = positionAt(QPoint(point.x(), std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1))));
    const PaneDocument& doc = *document();
    int anchor = unitStart_;
    int to = unitEnd_;
    switch (unit_) {
    // Only the caret moves; the anchor stays where the press or double click put it.
    case Unit::Character: control_->moveTo(position, QTextCursor::KeepAnchor); return;
    case Unit::Word: {
        // Word by word from the word first selected, as Qt's pane does: to
        // the edge of the word under the mouse that is nearer to it; over
        // spaces, or a word that wraps, the selection stays.
        if (position < unitStart_ || position > unitEnd_) {
            const auto [start, end] = wordAt(doc, position);
            const PaneBlock block = doc.findBlock(start);
            const QString word = blockText(block, start - block.position(), end - block.position());
            const QRect first = characterRect(start);
            const QRect last = characterRect(std::max(start, end - 1));
            if (word.trimmed().isEmpty() || first.isEmpty() || last.isEmpty() || first.top() != last.top())
                return;
            const int startX = first.left();
            const int endX = last.right() + 1;
            if (point.x() < startX || point.x() > endX)
                return;
            // The anchor goes to the far edge of the first word, so that word stays selected
            // whichever way the mouse goes.
            anchor = position < unitStart_ ? unitEnd_ : unitStart_;
            // For example, a word spanning x 100 to 140 with the mouse at 110 takes its start.
            to = point.x() - startX < endX - point.x() ? start : end;
        }
        break;
    }
    case Unit::Block: {
        // Block by block, each with its line break.
        const PaneBlock block = doc.findBlock(position);
        if (position < unitStart_) {
            anchor = unitEnd_;
            // Upward to the start of the block under the mouse; downward past its line break, kept
            // below characterCount() - 1.
            to = block.position();
        } else if (position >= unitEnd_) {
            to = std::min(block.position() + block.length(), doc.characterCount() - 1);
        }
        break;
    }
    }
    // Over the first unit itself, anchor and to are unchanged and the first unit is selected
    // again.
    control_->select(anchor, to);
}

void TextPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (mayDrag_ && event->button() == Qt::LeftButton)
        control_->moveTo(positionAt(event->position().toPoint()), QTextCursor::MoveAnchor);
    mayDrag_ = false;
    selecting_ = false;
    autoScroll_.stop();
    control_->selectionToClipboard();
    control_->finishCaretMove();
}

void TextPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Double clicks of other buttons act as single presses.
        mousePressEvent(event);
        return;
    }
    control_->asOneChange(QtReports::Ignore, [&] { control_->endComposition(); });
    const auto [start, end] = wordAt(*document(), positionAt(event->position().toPoint()));
    control_->select(start, end);
    pressPoint_ = event->position().toPoint();
    // Starts the window in which a third left press selects the whole block.
    clickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    selectBy(Unit::Word);
    control_->selectionToClipboard();
    control_->finishCaretMove();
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
    const bool selected = control_->textCursor().hasSelection();
    QAction* a = menu.addAction(withKey(tr("&Undo"), QKeySequence::Undo), this, &TextPane::undo);
    a->setEnabled(document()->isUndoAvailable());
    a->setObjectName(QStringLiteral("edit-undo"));
    a = menu.addAction(withKey(tr("&Redo"), QKeySequence::Redo), this, &TextPane::redo);
    a->setEnabled(document()->isRedoAvailable());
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
    // Paste is enabled under the same test drops use: clipboard data that has text.
    a->setEnabled(clip && clip->hasText());
    a->setObjectName(QStringLiteral("edit-paste"));
    a = menu.addAction(tr("Delete"), this, [this] {
        control_->removeSelection();
        control_->finishCaretMove();
    });
    a->setEnabled(selected);
    a->setObjectName(QStringLiteral("edit-delete"));
    menu.addSeparator();
    a = menu.addAction(withKey(tr("Select All"), QKeySequence::SelectAll), this, &TextPane::selectAll);
    a->setEnabled(!document()->isEmpty());
    a->setObjectName(QStringLiteral("select-all"));
    menu.exec(event->globalPos());
}

void TextPane::wheelEvent(QWheelEvent* event)
{
    // Fine wheels and touchpads send parts of a step: they add up.
    wheelDelta_ += event->angleDelta().y();
    // Each 120 of angle delta is one step. Part steps carry over; for example, two events of 60
    // make one step. Division truncates toward zero, so -200 gives -1 with -80 kept.
    const int steps = wheelDelta_ / 120;
    wheelDelta_ -= steps * 120;
    // A positive delta, the wheel turned away, scrolls up by the system's lines per step.
    if (steps != 0)
        scrollLines(-steps * QApplication::wheelScrollLines());
    event->accept();
}

// ---- drag and drop of text -------------------------------------------------

// A drag that enters is a drag that moves, at its first place.
void TextPane::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TextPane::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // dropPosition_ makes paintEvent draw the drop caret until the drag leaves or drops.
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
    const PaneCursor cursor = control_->textCursor();
    // Ignoring a drop onto its own selection, with both ends included, changes nothing, and since
    // the drop is ignored, mouseMoveEvent removes no text.
    if (ours && cursor.hasSelection() && position >= cursor.selectionStart() && position <= cursor.selectionEnd()) {
        event->ignore();  // dropped on itself
        viewport()->update();
        return;
    }
    // A move within the pane is passed to dropText as a move, since mouseMoveEvent leaves removal
    // to it.
    control_->dropText(position, PaneControl::insertedText(*mime), ours && event->dropAction() == Qt::MoveAction);
    event->acceptProposedAction();
    control_->finishCaretMove();
}

}  // namespace mira
