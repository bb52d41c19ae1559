// SPDX-License-Identifier: MIT
#pragma once
// The text pane textPane: a word-wrapping plain-text pane whose display lines,
// as it shows them, are the rows the build draws.
//
// It edits a QTextDocument through QTextCursor (undo and redo included) and
// lays out, paints and navigates the text itself, through PaneLayout, so
// that no change costs more than the lines it touches and the lines shown:
// Qt's own plain-text pane analyses a whole hard line again at every change
// of it. It offers the editing interface of Qt's plain-text pane.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/build.h"
#include "ui/pane_layout.h"

class QMimeData;

namespace mira {

class TextPane;

// The largest text the pane takes, in bytes.
inline constexpr std::int64_t kPaneCapacityBytes = std::int64_t{16} << 20;

// The pane's lines as the build reads them: display lines in code page 932,
// without line breaks, each at most kMaxLineBytes bytes.
class PaneLines {
public:
    explicit PaneLines(TextPane& memo) : memo_(memo) {}

    // The first display lines, at most limit of them; costs only those.
    std::vector<std::string> first(int limit) const;

private:
    TextPane& memo_;
};

class TextPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TextPane(QWidget* parent = nullptr);
    ~TextPane() override;

    PaneLines displayLines{*this};

    // The whole text in code page 932 with CR LF line breaks.
    std::string textBytes() const;
    void setTextBytes(std::string_view bytes);

    // Places the pane; a hidden pane is laid out at once, so a build made
    // before the window shows reads the lines at the new width.
    void place(const QRect& r);

    // The editing interface of Qt's plain-text pane.
    QTextDocument* document() const { return document_; }
    QTextCursor textCursor() const { return cursor_; }
    void setTextCursor(const QTextCursor& cursor);
    void moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    void setPlainText(const QString& text);
    QString toPlainText() const;
    void insertPlainText(const QString& text);
    // Appends text as a new last line, at the end of the text whatever the
    // caret; one change event.
    void appendLine(const QString& text);

    // The display lines as the pane shows them (with a composition).
    PaneLayout& paneLayout() { return layout_; }

public slots:
    void selectAll();
    void cut();
    void copy();
    void paste();
    void undo();
    void redo();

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
    friend class PaneLines;
    friend class PaneAccessible;

    // The rectangle of the character at position in the viewport; empty
    // when it is not shown.
    QRect characterRect(int position) const;
    // Scrolls, the caret left alone, until position's line is shown.
    void showPosition(int position);
    // Replaces the whole text, not undoably, the caret at the start and the
    // first line shown.
    void replaceWholeText(const QString& text);
    // Replaces the text from start to end with text: one change.
    void replaceRange(int start, int end, const QString& text);

    // A display line: its block and its number in the block.
    struct Place {
        int block = 0;
        int line = 0;
        friend bool operator<(const Place& a, const Place& b)
        {
            return a.block != b.block ? a.block < b.block : a.line < b.line;
        }
        friend bool operator==(const Place& a, const Place& b) { return a.block == b.block && a.line == b.line; }
    };
    // A display line laid out for painting or measuring, at the top left.
    struct ShownLine {
        QTextBlock block;
        PaneLayout::Line range;
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0;
    };

    // Calls f with the display lines from the first on while it returns
    // true, the empty last line left out; true when every line was visited.
    bool visitLines(const std::function<bool(const QString&)>& f) const;

    // Runs handle with the document's changes gathered: the outermost call
    // raises the change event once at its end if the text changed. Qt's
    // reports of a change count when countsChanges is set; otherwise handle
    // sets changed_ itself.
    template <class F>
    void quietly(bool countsChanges, F&& handle);

    void followWidth() const;
    qreal margin() const;
    // In face (the pane's font when null) at scale times the pane's width.
    ShownLine shownLine(const Place& place, const QList<QTextLayout::FormatRange>& formats = {},
                        const QFont* face = nullptr, qreal scale = 1) const;
    bool nextPlace(Place& place) const;
    bool previousPlace(Place& place) const;
    // The shown offset of a document position in its block, the caret's
    // with the composition.
    int shownOffset(const QTextBlock& block, int position) const;
    int caretOffset() const;
    Place placeOf(const QTextBlock& block, int shownOffset) const;
    Place caretPlace() const;
    // The document position at a point of the viewport.
    int positionAt(const QPoint& point) const;
    // The caret's rectangle in the viewport; empty when not shown.
    QRect caretRect() const;
    qreal topY() const;
    void ensureCaretVisible();
    // The lowest first line shown with place's line whole in view.
    Place lowestTopFor(const Place& place) const;
    void scrollLines(int lines);
    // Keeps the first line shown within the text after a change, and the
    // pane full down to its bottom.
    void clampTop() const;
    // Pulls the text down until the pane is full, or its first line shown.
    void fillToBottom() const;

    // Moves the caret (and the anchor unless mode keeps it).
    void moveTo(int position, QTextCursor::MoveMode mode, bool keepX = false);
    int nextGrapheme(int position) const;
    int previousGrapheme(int position) const;
    int nextWord(int position) const;
    int previousWord(int position) const;
    int lineStartOf(int position) const;
    int lineEndOf(int position) const;
    // The caret's column for Up and Down, chosen once from where it stands.
    void keepColumn(const Place& place, int position);
    int positionInLine(const Place& place, qreal x) const;
    // The height of a display line's top on the pane.
    qreal yOf(const Place& place) const;
    // Where Up and Down (lines of them) or a page key take the caret from
    // position; -1 where there is no line to go to.
    int verticalMove(int position, int lines);
    int pageMove(int position, bool down);
    bool navigate(QKeyEvent* event);
    bool edit(QKeyEvent* event);
    bool acceptsText(const QKeyEvent* event) const;
    bool isEditingShortcut(QKeyEvent* event) const;

    // Runs f on the caret's cursor inside an edit block of the document,
    // joined to the last one when join is set. Qt's cursor keeps no column
    // inside one: it would find it by analysing the whole of the caret's
    // block after every change of it.
    template <class F>
    void withCursor(bool join, F&& f);
    // Typing, and Backspace and Delete: consecutive edits of a kind at the
    // caret are one step of undo, as in Qt's panes.
    enum class EditKind { None, Typed, Removal };
    void mergingEdit(EditKind kind, const std::function<void(QTextCursor&)>& f);
    struct LastEdit {
        EditKind kind = EditKind::None;
        int position = -1;  // where the caret stood after it
        int changes = -1;   // changes_ after it
    };
    LastEdit lastEdit_;
    int changes_ = 0;  // the changes of the text so far

    // The composition shown at the caret, as the input method last sent it.
    void showComposition();
    // Where the text an input method sees begins, in the caret's block.
    int surroundingStart() const;
    void endComposition();
    // What a drag selects by: characters, or after a double or a triple
    // click whole words or blocks, from the one first selected. selectBy
    // starts it from the present selection.
    enum class Unit { Character, Word, Block };
    void selectBy(Unit unit);
    void extendSelection(const QPoint& point);
    std::pair<int, int> wordAt(int position) const;
    int distanceOutside(const QPoint& point) const;
    static int autoScrollInterval(int distance);
    void autoScroll();
    QMimeData* selectionMimeData() const;
    void insertMimeData(const QMimeData* data);
    void selectionToClipboard();
    void afterCaretMove();
    void restartBlink();

    QTextDocument* document_;
    mutable PaneLayout layout_;
    QTextCursor cursor_;
    mutable Place top_;  // the first display line shown
    mutable bool fillPending_ = true;  // the width, the height or the text changed: the pane may need filling
    qreal wantedX_ = -1;  // the column Up and Down keep, -1 when not chosen
    qreal pageY_ = -1;    // the caret's place on the pane that page keys keep, -1 when not chosen
    bool pageKeyPending_ = false;  // a page key moved the caret: its place stays chosen

    QString preedit_;
    int preeditCursor_ = 0;
    bool preeditCaretShown_ = true;
    QList<QTextLayout::FormatRange> preeditFormats_;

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

    bool quiet_ = false;          // while set, a change of the document raises no change event
    bool countsChanges_ = false;  // while quiet, Qt's report of a change sets changed_
    bool changed_ = false;        // the text changed while quiet
};

}  // namespace mira
