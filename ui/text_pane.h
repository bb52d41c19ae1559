// SPDX-License-Identifier: MIT
#pragma once
// The text pane's widget: a word-wrapping plain-text pane whose display
// lines, as it shows them, are the rows the build draws. It paints the text,
// finds the position under a point and scrolls; its control (PaneControl)
// owns the text and every change of it, and offers the editing interface of
// Qt's plain-text pane, which the widget passes on.
//
// The text is laid out through PaneLayout, so that no change costs more
// than the lines it touches and the lines shown: Qt's own plain-text pane
// analyses a whole hard line again at every change of it.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextCursor>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/display_line.h"
#include "ui/pane_control.h"
#include "ui/pane_lines.h"

namespace mira {

// The largest text the pane takes, in bytes.
inline constexpr std::int64_t kPaneCapacityBytes = std::int64_t{16} << 20;

class TextPane : public QAbstractScrollArea {
    Q_OBJECT
    PaneControl* control_;  // made first: displayLines reads it

public:
    explicit TextPane(QWidget* parent = nullptr);
    ~TextPane() override;

    PaneControl& control() const { return *control_; }
    // The lines the build reads.
    PaneLines displayLines{*control_};

    // Places the pane; a hidden pane is laid out at once, so a build made
    // before the window shows reads the lines at the new width.
    void place(const QRect& r);

    // The editing interface of Qt's plain-text pane, the control's.
    std::string textBytes() const { return control_->textBytes(); }
    void setTextBytes(std::string_view bytes) { control_->setTextBytes(bytes); }
    bool loadTextBytes(std::string_view bytes) { return control_->loadTextBytes(bytes); }
    PaneDocument* document() const { return control_->document(); }
    PaneCursor textCursor() const { return control_->textCursor(); }
    void setTextCursor(const PaneCursor& cursor) { control_->setTextCursor(cursor); }
    void moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor)
    {
        control_->moveCursor(operation, mode);
    }
    void setPlainText(const QString& text) { control_->setPlainText(text); }
    QString toPlainText() const { return control_->toPlainText(); }
    void insertPlainText(const QString& text) { control_->insertPlainText(text); }
    void appendLine(const QString& text) { control_->appendLine(text); }

    // The display lines as the pane shows them (with a composition).
    PaneLayout& paneLayout() { return control_->layout(); }

    // Hit-testing, in the viewport's coordinates: the document position at a
    // point, and the rectangle of the character at position (empty when it
    // is not shown).
    int positionAt(const QPoint& point) const;
    QRect characterRect(int position) const;
    // Scrolls, the caret left alone, until position's line is shown.
    void showPosition(int position);

public slots:
    void selectAll() { control_->selectAll(); }
    void cut() { control_->cut(); }
    void copy() { control_->copy(); }
    void paste() { control_->paste(); }
    void undo() { control_->undo(); }
    void redo() { control_->redo(); }

signals:
    // Raised once after every change of the text: typed, pasted, cut,
    // undone, appended or loaded. Input-method composition is not yet text.
    void contentChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The text at the pane's width and font.
    PaneText text() const { return control_->text(); }
    // Keeps the layout at the viewport's width and the pane's font.
    void followWidth() const;
    qreal margin() const;
    LinePlace caretPlace() const;
    // The caret's rectangle in the viewport; empty when not shown.
    QRect caretRect() const;
    qreal topY() const;
    // The height of a display line's top on the pane.
    qreal yOf(const LinePlace& place) const;
    void ensureCaretVisible();
    // The lowest first line shown with place's line whole in view.
    LinePlace lowestTopFor(const LinePlace& place) const;
    void scrollLines(int lines);
    // Keeps the first line shown within the text after a change, and the
    // pane full down to its bottom.
    void clampTop() const;
    // Pulls the text down until the pane is full, or its first line shown.
    void fillToBottom() const;
    // Page Up and Page Down: the pane scrolls a page, the caret follows;
    // false for any other key.
    bool pageKey(QKeyEvent* event);
    // Where a page key takes the caret from position; -1 where there is no
    // line to go to.
    int pageMove(int position, bool down);
    void afterCaretMove();
    void restartBlink();

    // What a drag selects by: characters, or after a double or a triple
    // click whole words or blocks, from the one first selected. selectBy
    // starts it from the present selection.
    enum class Unit { Character, Word, Block };
    void selectBy(Unit unit);
    void extendSelection(const QPoint& point);
    int distanceOutside(const QPoint& point) const;
    static int autoScrollInterval(int distance);
    void autoScroll();

    mutable LinePlace top_;            // the first display line shown
    mutable bool fillPending_ = true;  // the width, the height or the text changed: the pane may need filling
    qreal pageY_ = -1;                 // the caret's place on the pane that page keys keep, -1 when not chosen
    bool pageKeyPending_ = false;      // a page key moved the caret: its place stays chosen

    QBasicTimer blink_;
    bool caretOn_ = true;
    QBasicTimer clickTimer_;  // a third click in time selects the block
    QPoint pressPoint_;
    bool selecting_ = false;
    Unit unit_ = Unit::Character;
    int unitStart_ = 0;
    int unitEnd_ = 0;
    QBasicTimer autoScroll_;  // scrolls while a drag holds the mouse above or below the pane
    QPoint dragPoint_;
    bool mayDrag_ = false;
    int dropPosition_ = -1;
    int wheelDelta_ = 0;  // a wheel's turn not yet a whole step
};

}  // namespace mira
