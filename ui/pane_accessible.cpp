// SPDX-License-Identifier: MIT
// The text pane's accessible interface, through the pane's control and its
// hit-testing.
#include "ui/pane_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "ui/pane_text.h"
#include "ui/text_pane.h"

namespace mira {
namespace {

// The document's text from start to end, clamped to the text, line breaks
// as line feeds, as the pane shows it.
QString documentText(const PaneDocument& document, int start, int end)
{
    // The document's count includes one closing separator that is not text, so count is the last
    // offset. start is clamped first so that end can be clamped between start and count, and a
    // reversed range reads as empty: with count 10, start 12 and end 3 become 10 and 10.
    const int count = document.characterCount() - 1;
    start = std::clamp(start, 0, count);
    return shownText(document.text(start, std::clamp(end, start, count)));
}

}  // namespace

// One accessible object per TextPane. Reads go through the pane's document and layout. Caret moves
// and edits go through the pane's control, so they take its undo steps and send its usual reports.
class PaneAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit PaneAccessible(TextPane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

    // widget() is the TextPane given to the constructor, so the cast holds.
    TextPane& pane() const { return *static_cast<TextPane*>(widget()); }
    PaneControl& control() const { return pane().control(); }
    PaneDocument& document() const { return *pane().document(); }

    // Hands out the text and editable-text interfaces this object implements. Any other kind is
    // left to QAccessibleWidget.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // The Value text is the whole text, read from the document at each call.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return text(0, characterCount());
        return QAccessibleWidget::text(t);
    }

    // ---- text ----
    int characterCount() const override { return document().characterCount() - 1; }

    QString text(int start, int end) const override { return documentText(document(), start, end); }

    // The bounds of the piece of kind around offset: characters, words and
    // sentences found near it, the display line, the block, or everything.
    void bounds(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const
    {
        // at is the offset inside the block that holds the clamped offset. Every branch below
        // returns document offsets built from the block's position.
        offset = std::clamp(offset, 0, characterCount());
        const PaneBlock block = document().findBlock(offset);
        const int at = offset - block.position();
        switch (type) {
        // The display line that holds at, as the pane's layout wraps it in LineView::Text. The
        // line's start and end are counted within the block.
        case QAccessible::LineBoundary: {
            PaneLayout& layout = control().text().layout;
            PaneLayout::Line line;
            layout.line(block, layout.lineAt(block, at, LineView::Text), LineView::Text, &line);
            *start = block.position() + line.start;
            *end = block.position() + line.end;
            return;
        }
        // The block without its closing separator.
        case QAccessible::ParagraphBoundary:
            *start = block.position();
            *end = block.position() + block.length() - 1;
            return;
        case QAccessible::NoBoundary:
            *start = 0;
            *end = characterCount();
            return;
        default: break;
        }
        // Each other boundary kind maps to a Sentence finder. The finder reads only a window of
        // the block, 4096 characters either side for sentences and 256 for the rest. A piece
        // longer than the window is cut at its edge: for a word at block offset 1000, the window
        // is 744 to 1256, or less if the block ends sooner.
        const QTextBoundaryFinder::BoundaryType kind = type == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
                                                       : type == QAccessible::WordBoundary
                                                           ? QTextBoundaryFinder::Word
                                                           : QTextBoundaryFinder::Sentence;
        const int reach = type == QAccessible::SentenceBoundary ? 4096 : 256;
        const int from = std::max(0, at - reach);
        const int to = std::min(block.length() - 1, at + reach);
        const QString near = blockText(block, from, to);
        QTextBoundaryFinder finder(kind, near);
        finder.setPosition(at - from);
        // The finder returns -1 where it finds no boundary. before then falls back to the window's
        // start and after to its end.
        qsizetype before = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
        finder.setPosition(at - from);
        qsizetype after = finder.toNextBoundary();
        if (before < 0)
            before = 0;
        if (after < 0)
            after = near.size();
        *start = block.position() + from + static_cast<int>(before);
        *end = block.position() + from + static_cast<int>(after);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        bounds(offset, type, start, end);
        return text(*start, *end);
    }

    // The piece that holds the character just before this piece's start. Nothing is returned when
    // this piece already starts at offset 0.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        int s = 0;
        int e = 0;
        bounds(offset, type, &s, &e);
        if (s <= 0) {
            *start = *end = 0;
            return {};
        }
        return textAtOffset(s - 1, type, start, end);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        int s = 0;
        int e = 0;
        bounds(offset, type, &s, &e);
        // The first piece that starts at or past this one's end (a line
        // break between two pieces belongs to neither).
        for (int at = e; at < characterCount(); ++at) {
            QString after = textAtOffset(at, type, start, end);
            if (*start >= e)
                return after;
        }
        *start = *end = characterCount();
        return {};
    }

    // ---- caret and selection ----
    int cursorPosition() const override { return pane().textCursor().position(); }

    // Going through the control sends the caret report and the selection report like any other
    // caret move.
    void setCursorPosition(int position) override
    {
        control().moveTo(position, QTextCursor::MoveAnchor);
        control().finishCaretMove();
    }

    int selectionCount() const override { return pane().textCursor().hasSelection() ? 1 : 0; }

    void selection(int index, int* start, int* end) const override
    {
        const PaneCursor c = pane().textCursor();
        *start = *end = 0;
        if (index == 0 && c.hasSelection()) {
            *start = c.selectionStart();
            *end = c.selectionEnd();
        }
    }

    // Only selection 0 exists: the anchor goes to start and the caret to end, so end may lie
    // before start.
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        control().moveTo(start, QTextCursor::MoveAnchor);
        control().moveTo(end, QTextCursor::KeepAnchor);
        control().finishCaretMove();
    }

    void addSelection(int start, int end) override { setSelection(0, start, end); }

    // Moving the anchor onto the caret collapses the selection and leaves the caret where it is.
    void removeSelection(int index) override
    {
        if (index == 0)
            setCursorPosition(cursorPosition());
    }

    // ---- geometry ----
    QRect characterRect(int offset) const override
    {
        // The pane returns an empty rectangle for an offset it cannot place, and that becomes a
        // null rectangle. Any other rectangle moves from viewport coordinates to screen
        // coordinates.
        const QRect r = pane().characterRect(offset);
        return r.isEmpty() ? QRect() : QRect(pane().viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    // A point outside the viewport has no offset and gives -1.
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = pane().viewport()->mapFromGlobal(point);
        if (!pane().viewport()->rect().contains(local))
            return -1;
        return pane().positionAt(local);
    }

    void scrollToSubstring(int start, int) override { pane().showPosition(start); }

    // The text carries no attributes, so each offset gets a one-character run with an empty list.
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = offset;
        *end = offset + 1;
        return {};
    }

    // ---- editing: each one change of the text ----
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Both ends are clamped to the text, and the new text is filtered by typedText like typed
    // input. replaceRange then makes it one edit and one change report.
    void replaceText(int start, int end, const QString& text) override
    {
        control().replaceRange(std::clamp(start, 0, characterCount()), std::clamp(end, 0, characterCount()),
                               typedText(text));
    }
};

namespace {

// Qt's factory hook matches on the class name. For any other key it returns null, and Qt falls
// back to its own interfaces.
QAccessibleInterface* paneInterface(const QString& key, QObject* object)
{
    if (key == QLatin1String("mira::TextPane"))
        if (auto* pane = qobject_cast<TextPane*>(object))
            return new PaneAccessible(pane);
    // The main window is a plain widget and the drawing area paints itself:
    // Qt would make both a client area (a "filler").
    if (key == QLatin1String("mira::MainWindow") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (key == QLatin1String("mira::DrawingArea") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

}  // namespace

void installPaneAccessibility()
{
    // A function-local static is initialised once, so the factory is installed once however often
    // this runs.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(paneInterface);
        return true;
    }();
}

void notifyTextChanged(TextPane& pane, int position, int removed, int added)
{
    // Events are built only while some assistive tool listens.
    if (!QAccessible::isActive())
        return;
    // The removed text is gone: its length is told in spaces, as Qt's pane
    // tells it; the added text as the selection gives it (U+2029 breaks).
    PaneCursor cursor(pane.document());
    // The added text is read back from the document, so this must run after the change. With
    // removed and added both zero, an insert event with empty text goes out.
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    const QString now = shownText(cursor.selectedText());
    const QString gone(removed, u' ');
    if (removed == 0) {
        QAccessibleTextInsertEvent event(&pane, position, now);
        QAccessible::updateAccessibility(&event);
    } else if (added == 0) {
        QAccessibleTextRemoveEvent event(&pane, position, gone);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(&pane, position, gone, now);
        QAccessible::updateAccessibility(&event);
    }
}

void notifyCaretMoved(TextPane& pane, int position)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent event(&pane, position);
    QAccessible::updateAccessibility(&event);
}

// The selection event carries the caret at position, as notifyCaretMoved would report it.
void notifySelectionChanged(TextPane& pane, int anchor, int position)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextSelectionEvent event(&pane, anchor, position);
    event.setCursorPosition(position);
    QAccessible::updateAccessibility(&event);
}

}  // namespace mira
