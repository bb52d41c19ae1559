// SPDX-License-Identifier: MIT
#pragma once
// The text pane's control: the document and its caret, and everything that
// changes them: keys, edits, the caret's moves, undo steps, the clipboard
// and the input method's composition. It paints nothing; it tells the
// pane's widget what changed through its signals.

#include <QObject>
#include <QTextCursor>
#include <QTextLayout>
#include <QScopedValueRollback>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/display_line.h"
#include "ui/pane_layout.h"

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace mira {

// Whether a move of the caret keeps the column that Up and Down keep, or
// forgets it (the next Up or Down takes it from where the caret stands).
enum class Column { Forget, Keep };

// While changes are gathered into one (PaneControl::asOneChange): whether
// Qt's reports of a change of the document count, or the handler says itself
// whether the text changed (markChanged).
enum class QtReports { Count, Ignore };

class PaneControl : public QObject {
    Q_OBJECT
public:
    explicit PaneControl(QObject* parent = nullptr);

    PaneDocument* document() const { return document_; }
    // The display lines, as shown (with the composition) and as the build
    // reads them.
    PaneLayout& layout() const { return layout_; }
    // The text to navigate, its display lines at the widget's present width.
    PaneText text() const;
    // Called before the display lines are read, so that the widget brings
    // the layout's width and font up to date.
    void setBeforeLayout(std::function<void()> f) { beforeLayout_ = std::move(f); }
    void prepareLayout() const;

    // The editing interface of Qt's plain-text pane.
    PaneCursor textCursor() const { return cursor_; }
    void setTextCursor(const PaneCursor& cursor);
    void moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    void setPlainText(const QString& text);
    QString toPlainText() const;
    void insertPlainText(const QString& text);
    // Appends text as a new last line, at the end of the text whatever the
    // caret; one change event.
    void appendLine(const QString& text);
    void selectAll();
    void cut();
    void copy();
    void paste();
    void undo();
    void redo();

    // The whole text in code page 932 with CR LF line breaks.
    std::string textBytes() const;
    // One replacement of the whole text, not undoable, the caret at the
    // start; the change event runs once, even when nothing changed.
    void setTextBytes(std::string_view bytes);
    // setTextBytes, unless the bytes bring the present text: then false,
    // and nothing changes.
    bool loadTextBytes(std::string_view bytes);

    // A key: a move of the caret or an edit; false for a key it does not
    // take. Page keys are the widget's, which knows the page.
    bool handleKey(QKeyEvent* event);
    // Keys that the pane takes before the window's shortcuts do.
    static bool isEditingShortcut(const QKeyEvent* event);

    // Moves the caret (and the anchor unless mode keeps it), clamped to the
    // text; Column::Keep for moves that keep Up and Down's column.
    void moveTo(int position, QTextCursor::MoveMode mode, Column column = Column::Forget);
    // Selects from anchor to position, the caret at position.
    void select(int anchor, int position);
    // Selects the caret's block with its line break (a triple click).
    void selectCaretBlock();
    // Removes the selection: one change, no caret report.
    void removeSelection();
    // Replaces the text from start to end with text: one change.
    void replaceRange(int start, int end, const QString& text);
    // Inserts text dropped at position, removing the selection first when
    // the drop moves it; undo puts the caret back at the drop.
    void dropText(int position, const QString& text, bool movesSelection);
    // Inserts the text of a clipboard's data at the caret.
    void insertMimeData(const QMimeData* data);
    // The text that clipboard data or a drop brings into the pane: the
    // pane's own text where it comes from the pane (its second forms kept),
    // otherwise its plain text as typed text (typedText).
    static QString insertedText(const QMimeData& data);
    // The selection as the clipboard and a drag take it: its characters as
    // shown, and the pane's own text beside them.
    QMimeData* selectionMimeData() const;
    // Puts the selection on the X11 selection clipboard, where there is one.
    void selectionToClipboard();
    // The column Up and Down keep, chosen once from position, where the
    // caret stands.
    qreal keptColumn(int position);
    // Tells the widget and assistive technology that the caret moved (and
    // with KeepAnchor, that a selection was made or grown by a move).
    void finishCaretMove(QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);

    // Runs handle with the document's changes gathered: the outermost call
    // raises contentChanged once at its end if the text changed.
    template <class F>
    void asOneChange(QtReports reports, F&& handle);
    // The text changed, in a handler whose Qt reports do not count.
    void markChanged() { changed_ = true; }

    // The input method's composition, shown at the caret until committed.
    void inputMethodEvent(QInputMethodEvent* event);
    // The answers about the text around the caret; an invalid QVariant for
    // a query that is not about the text.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;
    // Commits the composition, or drops it where no input method takes it.
    void endComposition();
    bool composing() const { return !preedit_.isEmpty(); }
    // The caret's shown offset in its block, inside the composition while
    // there is one; whether the input method wants the caret shown.
    int caretOffset() const;
    bool caretShownInComposition() const { return preedit_.isEmpty() || preeditCaretShown_; }
    // The composition's formats, from the composition's start.
    const QList<QTextLayout::FormatRange>& compositionFormats() const { return preeditFormats_; }

signals:
    // Raised once after every change of the text: typed, pasted, cut,
    // undone, appended or loaded. Input-method composition is not yet text.
    void contentChanged();
    // The display lines shown may have changed (the text or the
    // composition): the widget may need to fill and repaint.
    void linesChanged();
    // The caret or the selection moved.
    void caretMoved();
    // The selection changed without a move of the caret to report.
    void repaintRequested();
    // The whole text was replaced: the widget shows it from its first line.
    void wholeTextReplaced();
    // For assistive technology: at position, removed characters gave way
    // to added ones.
    void textChanged(int position, int removed, int added);
    // For assistive technology, when Qt's plain-text pane tells them: the
    // caret stands somewhere else than last told (after an edit, a move, and
    // once more after an undo or redo that moved it); the selection, from
    // anchor to position, changed (and after every move that keeps the
    // anchor).
    void caretReported(int position);
    void selectionReported(int anchor, int position);

private:
    // Replaces the whole text, not undoably, the caret at the start.
    void replaceWholeText(const QString& text);
    // setTextBytes with the text decoded.
    void replaceWithText(const QString& text);
    bool navigate(QKeyEvent* event);
    bool edit(QKeyEvent* event);

    // Runs f on the caret's cursor inside an edit block of the document,
    // joined to the last one for Step::Joined: one step of undo, one change
    // report.
    enum class Step { New, Joined };
    template <class F>
    void withCursor(Step step, F&& f);
    // Typing, and Backspace and Delete: consecutive edits of a kind at the
    // caret are one step of undo, as in Qt's panes.
    enum class EditKind { None, Typed, Removal };
    void mergingEdit(EditKind kind, const std::function<void(PaneCursor&)>& f);
    struct LastEdit {
        EditKind kind = EditKind::None;
        int position = -1;  // where the caret stood after it
        int step = -1;      // the document's undo step after it
    };

    // Tells assistive technology of the caret and the selection where they
    // changed since last told, as Qt's pane does; forced, of the selection
    // in any case.
    void reportCaret();
    void reportSelection(bool forced);
    struct Reported {
        int position = 0;
        int selectionAnchor = 0;
        int selectionPosition = 0;
    };

    // The composition shown at the caret, as the input method last sent it.
    void showComposition();
    // Where the text an input method sees begins, in the caret's block.
    int surroundingStart() const;

    PaneDocument* document_;
    mutable PaneLayout layout_;
    PaneCursor cursor_;
    std::function<void()> beforeLayout_;
    LastEdit lastEdit_;
    Reported reported_;
    int changes_ = 0;     // the changes of the text so far
    qreal wantedX_ = -1;  // the column Up and Down keep, -1 when not chosen

    QString preedit_;
    int preeditCursor_ = 0;
    bool preeditCaretShown_ = true;
    QList<QTextLayout::FormatRange> preeditFormats_;

    bool quiet_ = false;          // while set, a change of the document raises no change event
    bool countsChanges_ = false;  // while quiet, Qt's report of a change sets changed_
    bool changed_ = false;        // the text changed while quiet
};

template <class F>
void PaneControl::asOneChange(QtReports reports, F&& handle)
{
    const bool outermost = !quiet_;
    {
        const QScopedValueRollback<bool> quiet(quiet_, true);
        const QScopedValueRollback<bool> counts(countsChanges_,
                                                reports == QtReports::Count && (outermost || countsChanges_));
        handle();
    }
    if (outermost && std::exchange(changed_, false))
        emit contentChanged();
}

}  // namespace mira
