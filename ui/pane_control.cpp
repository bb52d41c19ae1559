// SPDX-License-Identifier: MIT
// The text pane's control: keys, edits and their undo steps, the caret's
// moves, the clipboard and the input method, over the pane's own document.
#include "ui/pane_control.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>

#include "ui/pane_navigation.h"
#include "ui/pane_text.h"

namespace mira {
namespace {

// The text an input method sees around the caret, at most.
constexpr int kSurrounding = 1024;

// The pane's own text in the clipboard's data, beside its plain text: a
// copy or a drag inside the window keeps the second forms.
const QString kPaneTextFormat = QStringLiteral("application/x-miranekuto-pane-text");

// Plain text as the clipboard takes it: line and paragraph separators as
// line feeds, no-break spaces as spaces.
QString clipboardText(QString text)
{
    // The text is taken by value and rewritten in place, one character for one: for example "a",
    // U+2029, "b" becomes "a\nb".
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
    // Only the first character decides, plus its low surrogate for a pair. Format characters pass
    // with any modifiers. Otherwise Control or Control+Shift held refuses the text, with the
    // keypad and group-switch modifiers ignored. Control+Alt is not refused, and neither is Shift
    // alone.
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

// The control makes and owns the document as its QObject child. The layout and the caret cursor
// both work on that document.
PaneControl::PaneControl(QObject* parent)
    : QObject(parent), document_(new PaneDocument(this)), layout_(document_), cursor_(document_)
{
    document_->setUndoRedoEnabled(true);
    // After the layout has dropped the lines a change touched. (The
    // document reports an edit block that changed nothing as a change of its
    // contents, but with nothing removed or added.)
    connect(document_, &PaneDocument::contentsChange, this, [this](int from, int removed, int added) {
        // An edit block that changed nothing reports zero and zero here and is dropped, so it does
        // not count as a change.
        if (removed == 0 && added == 0)
            return;
        // changes_ grows with every real change; mergingEdit compares it before and after an edit.
        // The line, text, caret and selection signals go out before the content signal. While
        // quiet_ is set there is no content signal; the change is only marked in changed_, and
        // only when countsChanges_ is set.
        ++changes_;
        emit linesChanged();
        emit textChanged(from, removed, added);
        reportCaret();
        reportSelection(false);
        if (!quiet_)
            emit contentChanged();
        else if (countsChanges_)
            changed_ = true;
        // An open composition is laid out again over the changed text.
        if (!preedit_.isEmpty())
            showComposition();
    });
}

// Runs the beforeLayout_ hook, when one is set, before the layout is read or changed.
void PaneControl::prepareLayout() const
{
    if (beforeLayout_)
        beforeLayout_();
}

PaneText PaneControl::text() const
{
    prepareLayout();
    return {*document_, layout_};
}

// Every cursor change runs inside an edit block. Joined adds it to the previous undo step, so one
// undo takes both back; New opens a step of its own.
template <class F>
void PaneControl::withCursor(Step step, F&& f)
{
    if (step == Step::Joined)
        cursor_.joinPreviousEditBlock();
    else
        cursor_.beginEditBlock();
    f(cursor_);
    cursor_.endEditBlock();
}

// Example: type "a" at 5, then "b" at 6. The kind and position match and the undo step is
// unchanged, so "b" joins and one undo removes "ab".
void PaneControl::mergingEdit(EditKind kind, const std::function<void(PaneCursor&)>& f)
{
    // As in Qt, the edit joins the step undo would take back when that is
    // the last edit of its kind, also when it was undone and redone since.
    const bool join = !cursor_.hasSelection() && lastEdit_.kind == kind && lastEdit_.position == cursor_.position() &&
                      lastEdit_.step == document_->undoStep();
    // lastEdit_ is updated only when the edit changed the text. A Backspace at offset 0 keeps the
    // previous record, so the next real removal can still join.
    const int before = changes_;
    withCursor(join ? Step::Joined : Step::New, f);
    lastEdit_ = changes_ == before ? lastEdit_ : LastEdit{kind, cursor_.position(), document_->undoStep()};
}

// mode tells reportSelection whether this move extended a selection. KeepAnchor forces a selection
// report even when nothing moved.
void PaneControl::finishCaretMove(QTextCursor::MoveMode mode)
{
    emit caretMoved();
    reportCaret();
    reportSelection(mode == QTextCursor::KeepAnchor);
}

void PaneControl::reportCaret()
{
    // The caret is reported only when its position differs from the last one reported.
    if (cursor_.position() == reported_.position)
        return;
    reported_.position = cursor_.position();
    emit caretReported(reported_.position);
}

// A forced report goes out every time. Otherwise a report goes out when a selection appears,
// disappears, or changes while present; caret moves with no selection before or after are not
// reported. The reported pair is recorded only when it changed.
void PaneControl::reportSelection(bool forced)
{
    const int anchor = cursor_.anchor();
    const int position = cursor_.position();
    if (forced)
        emit selectionReported(anchor, position);
    const bool moved = anchor != reported_.selectionAnchor || position != reported_.selectionPosition;
    if (!moved)
        return;
    const bool hadSelection = reported_.selectionAnchor != reported_.selectionPosition;
    if (!forced && (cursor_.hasSelection() != hadSelection || cursor_.hasSelection()))
        emit selectionReported(anchor, position);
    reported_.selectionAnchor = anchor;
    reported_.selectionPosition = position;
}

// ---- the caret ------------------------------------------------------------

void PaneControl::moveTo(int position, QTextCursor::MoveMode mode, Column column)
{
    // Positions are clamped to 0..characterCount()-1, the text's end. Column::Forget clears the
    // kept x, so the next Up or Down takes its column from the new place.
    position = std::clamp(position, 0, document_->characterCount() - 1);
    withCursor(Step::New, [&](PaneCursor& c) { c.setPosition(position, mode); });
    if (column == Column::Forget)
        wantedX_ = -1;
}

void PaneControl::select(int anchor, int position)
{
    withCursor(Step::New, [&](PaneCursor& c) {
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
    });
    wantedX_ = -1;
}

// Selects from the start of the caret's block to the start of the next one, so the line break is
// included. In the last block NextBlock does not move, and the selection ends at the text's end.
void PaneControl::selectCaretBlock()
{
    withCursor(Step::New, [](PaneCursor& c) {
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    });
}

// The x that Up and Down aim for is measured once, at the first vertical move, and kept until
// something resets it to -1. For example, Down from x 120 through a short line lands back at about
// x 120 on a longer line after it.
qreal PaneControl::keptColumn(int position)
{
    if (wantedX_ < 0) {
        const PaneText t = text();
        wantedX_ = xOf(t, placeOfPosition(t, position), position);
    }
    return wantedX_;
}

void PaneControl::setTextCursor(const PaneCursor& cursor)
{
    // The composition is ended before the caret jumps, so it is committed or dropped at its old
    // place.
    endComposition();
    cursor_ = cursor;
    wantedX_ = -1;
    finishCaretMove();
    selectionToClipboard();
}

void PaneControl::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    withCursor(Step::New, [&](PaneCursor& c) { c.movePosition(operation, mode); });
    wantedX_ = -1;
    finishCaretMove();
}

bool PaneControl::navigate(QKeyEvent* event)
{
    using K = QKeySequence;
    struct Move {
        K::StandardKey move;
        K::StandardKey select;
    };
    // These values index moves[], so the enum and the table must list the moves in the same order.
    enum What {
        kNextChar,
        kPreviousChar,
        kNextWord,
        kPreviousWord,
        kNextLine,
        kPreviousLine,
        kLineStart,
        kLineEnd,
        kDocumentStart,
        kDocumentEnd,
        kBlockStart,
        kBlockEnd
    };
    static const Move moves[] = {
        {K::MoveToNextChar, K::SelectNextChar},
        {K::MoveToPreviousChar, K::SelectPreviousChar},
        {K::MoveToNextWord, K::SelectNextWord},
        {K::MoveToPreviousWord, K::SelectPreviousWord},
        {K::MoveToNextLine, K::SelectNextLine},
        {K::MoveToPreviousLine, K::SelectPreviousLine},
        {K::MoveToStartOfLine, K::SelectStartOfLine},
        {K::MoveToEndOfLine, K::SelectEndOfLine},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument},
        {K::MoveToStartOfBlock, K::SelectStartOfBlock},
        {K::MoveToEndOfBlock, K::SelectEndOfBlock},
    };
    int what = -1;
    QTextCursor::MoveMode mode = QTextCursor::MoveAnchor;
    // The first table entry whose move or select key matches wins. Within an entry the move key is
    // checked first, and the select key sets KeepAnchor.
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
    // A plain Left or Right with a selection goes to that selection's edge instead of one grapheme
    // further.
    const bool collapses = mode == QTextCursor::MoveAnchor && cursor_.hasSelection();
    int to = position;
    Column column = Column::Forget;
    switch (what) {
    case kNextChar: to = collapses ? cursor_.selectionEnd() : nextGrapheme(*document_, position); break;
    case kPreviousChar: to = collapses ? cursor_.selectionStart() : previousGrapheme(*document_, position); break;
    case kNextWord: to = nextWord(*document_, position); break;
    case kPreviousWord: to = previousWord(*document_, position); break;
    case kNextLine:
    case kPreviousLine:
        // verticalMove gives a negative position when there is no line above or below.
        to = verticalMove(text(), position, what == kNextLine ? 1 : -1, keptColumn(position));
        column = Column::Keep;
        // No line to go to: Shift with Up or Down reaches the text's end,
        // and takes its column from there; otherwise nothing moves.
        if (to < 0 && mode == QTextCursor::KeepAnchor) {
            to = what == kNextLine ? document_->characterCount() - 1 : 0;
            column = Column::Forget;
        }
        // Nothing moves, but the caret is still reported as settled.
        if (to < 0) {
            finishCaretMove();
            return true;
        }
        break;
    case kLineStart: to = lineStartOf(text(), position); break;
    case kLineEnd: to = lineEndOf(text(), position); break;
    case kDocumentStart: to = 0; break;
    case kDocumentEnd: to = document_->characterCount() - 1; break;
    case kBlockStart: to = cursor_.block().position(); break;
    case kBlockEnd: to = cursor_.block().position() + cursor_.block().length() - 1; break;
    default: break;
    }
    // The move is one edit block. A selection made by keys also goes to the platform's selection
    // clipboard.
    moveTo(to, mode, column);
    finishCaretMove(mode);
    if (mode == QTextCursor::KeepAnchor)
        selectionToClipboard();
    return true;
}

// ---- editing --------------------------------------------------------------

bool PaneControl::handleKey(QKeyEvent* event) { return navigate(event) || edit(event); }

bool PaneControl::edit(QKeyEvent* event)
{
    using K = QKeySequence;
    // Shortcuts are checked before typed text, so a key that matches a shortcut and also brings
    // text never types it.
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
        withCursor(Step::New, [](PaneCursor& c) { c.insertBlock(); });
        // An edit that never joins clears lastEdit_, so the next typing or removal starts a new
        // undo step.
        lastEdit_ = {};
    } else if (event->matches(K::InsertLineSeparator)) {
        withCursor(Step::New, [](PaneCursor& c) { c.insertText(QString(QChar::LineSeparator)); });
        lastEdit_ = {};
    } else if (event->matches(K::DeleteStartOfWord) || event->matches(K::DeleteEndOfWord) ||
               event->matches(K::DeleteEndOfLine)) {
        const int position = cursor_.position();
        // With a selection, to stays at the caret, so only the selection is removed.
        const int to = cursor_.hasSelection()                 ? position
                       : event->matches(K::DeleteStartOfWord) ? previousWord(*document_, position)
                       : event->matches(K::DeleteEndOfWord)   ? nextWord(*document_, position)
                                                              : lineEndOf(text(), position);
        withCursor(Step::New, [&](PaneCursor& c) {
            c.setPosition(to, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        });
        lastEdit_ = {};
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        mergingEdit(EditKind::Removal, [](PaneCursor& c) { c.deletePreviousChar(); });
    } else if (event->matches(K::Delete)) {
        // Delete removes the selection when there is one, else the grapheme after the caret, which
        // may be several QChars.
        const int next = cursor_.hasSelection() ? cursor_.position() : nextGrapheme(*document_, cursor_.position());
        mergingEdit(EditKind::Removal, [&](PaneCursor& c) {
            c.setPosition(next, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        });
    } else if (isTypedText(event->text(), event->modifiers())) {
        // Typed text is filtered before insertion, and a run of typing at one place joins into one
        // undo step.
        const QString typed = typedText(event->text());
        mergingEdit(EditKind::Typed, [&](PaneCursor& c) { c.insertText(typed); });
    } else {
        return false;
    }
    // Every handled edit clears the kept column and reports the caret.
    wantedX_ = -1;
    finishCaretMove();
    return true;
}

bool PaneControl::isEditingShortcut(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::KeypadModifier) {
        // With no modifier, Shift or keypad only, any key code below Qt::Key_Escape (Qt's
        // printable keys) counts, and so do the listed editing and arrow keys.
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
        case Qt::Key_Down: return true;
        default: break;
        }
    }
    using K = QKeySequence;
    // Shortcuts of any modifiers that the pane handles itself.
    for (const K::StandardKey key : {K::Copy,
                                     K::Paste,
                                     K::Cut,
                                     K::Redo,
                                     K::Undo,
                                     K::SelectAll,
                                     K::MoveToNextWord,
                                     K::MoveToPreviousWord,
                                     K::MoveToStartOfDocument,
                                     K::MoveToEndOfDocument,
                                     K::SelectNextWord,
                                     K::SelectPreviousWord,
                                     K::SelectStartOfLine,
                                     K::SelectEndOfLine,
                                     K::SelectStartOfBlock,
                                     K::SelectEndOfBlock,
                                     K::SelectStartOfDocument,
                                     K::SelectEndOfDocument,
                                     K::DeleteStartOfWord,
                                     K::DeleteEndOfWord,
                                     K::DeleteEndOfLine,
                                     K::MoveToStartOfLine,
                                     K::MoveToEndOfLine})
        if (event->matches(key))
            return true;
    return false;
}

// Positions are not clamped here; PaneAccessible::replaceText clamps its own. The composition is
// ended first, so it never mixes with the replacement. Start and end select the range, and the
// insert replaces it in one step.
void PaneControl::replaceRange(int start, int end, const QString& text)
{
    endComposition();
    asOneChange(QtReports::Count, [&] {
        withCursor(Step::New, [&](PaneCursor& c) {
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            c.insertText(text);
        });
    });
    lastEdit_ = {};
    wantedX_ = -1;
    finishCaretMove();
}

void PaneControl::removeSelection()
{
    asOneChange(QtReports::Count, [&] { withCursor(Step::New, [](PaneCursor& c) { c.removeSelectedText(); }); });
}

// The edit block is opened on a cursor at the drop position, so undo puts the caret back there.
// Removing a moved selection happens inside the same block, so one undo takes back the whole move.
// Afterwards the caret is the drop cursor, just after the inserted text.
void PaneControl::dropText(int position, const QString& text, bool movesSelection)
{
    asOneChange(QtReports::Count, [&] {
        // The edit block starts at the drop, where undo puts the caret back.
        PaneCursor at(document_);
        at.setPosition(position);
        at.beginEditBlock();
        if (movesSelection)
            cursor_.removeSelectedText();
        at.insertText(text);
        at.endEditBlock();
        cursor_ = at;
    });
    lastEdit_ = {};
    wantedX_ = -1;
}

void PaneControl::selectAll()
{
    // Qt's pane tells the selection, not the caret's move to the end.
    const int length = cursor_.selectionEnd() - cursor_.selectionStart();
    withCursor(Step::New, [](PaneCursor& c) { c.select(QTextCursor::Document); });
    // The caret's jump to the end is recorded without a caret report.
    reported_.position = cursor_.position();
    reportSelection(cursor_.selectionEnd() - cursor_.selectionStart() != length);
    emit repaintRequested();
    selectionToClipboard();
}

QMimeData* PaneControl::selectionMimeData() const
{
    // The clipboard takes ownership of the returned data. The pane's own text goes in raw, as the
    // bytes of its QChars, beside the plain text that other programs read.
    auto* mime = new QMimeData;
    const QString own = cursor_.selectedText();
    mime->setText(clipboardText(shownText(own)));
    mime->setData(kPaneTextFormat, QByteArray(reinterpret_cast<const char*>(own.constData()),
                                              own.size() * static_cast<qsizetype>(sizeof(QChar))));
    return mime;
}

QString PaneControl::insertedText(const QMimeData& data)
{
    const QString text = data.text();
    const QByteArray ownBytes = data.data(kPaneTextFormat);
    // The raw form is used only when it holds whole QChars and still matches the plain text. If
    // another program replaced the text but left the raw form, the plain text wins and is filtered
    // like typed input.
    if (!ownBytes.isEmpty() && ownBytes.size() % static_cast<qsizetype>(sizeof(QChar)) == 0) {
        QString own(reinterpret_cast<const QChar*>(ownBytes.constData()),
                    ownBytes.size() / static_cast<qsizetype>(sizeof(QChar)));
        // Only while it still is what the plain text says.
        if (clipboardText(shownText(own)) == text)
            return own;
    }
    return typedText(text);
}

void PaneControl::copy()
{
    if (cursor_.hasSelection())
        QGuiApplication::clipboard()->setMimeData(selectionMimeData());
}

void PaneControl::cut()
{
    if (!cursor_.hasSelection())
        return;
    // Copy before removal, since removal takes the selection away.
    copy();
    removeSelection();
    lastEdit_ = {};
    finishCaretMove();
}

void PaneControl::insertMimeData(const QMimeData* mime)
{
    // Data without text inserts nothing.
    if (!mime || !mime->hasText())
        return;
    const QString text = insertedText(*mime);
    asOneChange(QtReports::Count, [&] { withCursor(Step::New, [&](PaneCursor& c) { c.insertText(text); }); });
    lastEdit_ = {};
    wantedX_ = -1;
    finishCaretMove();
}

void PaneControl::paste() { insertMimeData(QGuiApplication::clipboard()->mimeData()); }

void PaneControl::undo()
{
    // An undo that moves the caret tells it twice, as Qt's pane does: once
    // with the change, once when done.
    const int before = cursor_.position();
    asOneChange(QtReports::Count, [&] { document_->undo(&cursor_); });
    if (cursor_.position() != before)
        emit caretReported(cursor_.position());
    finishCaretMove();
}

void PaneControl::redo()
{
    const int before = cursor_.position();
    asOneChange(QtReports::Count, [&] { document_->redo(&cursor_); });
    if (cursor_.position() != before)
        emit caretReported(cursor_.position());
    finishCaretMove();
}

void PaneControl::insertPlainText(const QString& text)
{
    asOneChange(QtReports::Count, [&] { withCursor(Step::New, [&](PaneCursor& c) { c.insertText(text); }); });
    lastEdit_ = {};
    finishCaretMove();
}

void PaneControl::appendLine(const QString& text)
{
    // Sampled before anything changes. When the text ends in an empty line the new line fills it
    // and a break follows; otherwise a break comes first. For example, "a" becomes "a\nb", and
    // "a\n" becomes "a\nb\n".
    const bool lastEmpty = document_->lastBlock().length() <= 1;
    endComposition();
    withCursor(Step::New, [](PaneCursor& c) { c.movePosition(QTextCursor::End); });
    insertPlainText(lastEmpty ? text + u'\n' : u'\n' + text);
}

void PaneControl::replaceWholeText(const QString& text)
{
    // The caret goes to the start, and the previous edit no longer joins anything.
    document_->setPlainText(text);
    withCursor(Step::New, [](PaneCursor& c) { c.setPosition(0); });
    emit wholeTextReplaced();
    lastEdit_ = {};
}

void PaneControl::setPlainText(const QString& text)
{
    asOneChange(QtReports::Count, [&] { replaceWholeText(text); });
    finishCaretMove();
}

QString PaneControl::toPlainText() const { return shownText(document_->toPlainText()); }

void PaneControl::selectionToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && cursor_.hasSelection())
        clipboard->setMimeData(selectionMimeData(), QClipboard::Selection);
}

std::string PaneControl::textBytes() const { return paneBytes(document_->text()); }

void PaneControl::setTextBytes(std::string_view bytes) { replaceWithText(paneText(bytes)); }

// Returns false, leaving the text, caret and undo history as they were, when the bytes give the
// present text.
bool PaneControl::loadTextBytes(std::string_view bytes)
{
    // Compared as the pane's text: the present text is never encoded.
    const QString text = paneText(bytes);
    if (text == document_->text())
        return false;
    replaceWithText(text);
    return true;
}

void PaneControl::replaceWithText(const QString& text)
{
    // The change event runs once afterwards, even when the document itself
    // did not change (an empty pane given an empty text).
    asOneChange(QtReports::Ignore, [&] {
        replaceWholeText(text);
        changed_ = true;
    });
    finishCaretMove();
}

// ---- the input method -----------------------------------------------------

int PaneControl::caretOffset() const
{
    const PaneBlock block = cursor_.block();
    // While composing in the caret's block, the caret sits inside the composition: its start plus
    // preeditCursor_.
    if (layout_.composing() && block.blockNumber() == layout_.compositionBlock())
        return layout_.compositionPosition() + preeditCursor_;
    return cursor_.position() - block.position();
}

void PaneControl::showComposition()
{
    const PaneBlock block = cursor_.block();
    const int offset = cursor_.position() - block.position();
    prepareLayout();
    // The layout shows the composition at the caret's offset in its block, and the lines are then
    // drawn again.
    layout_.setComposition(block, offset, preedit_);
    emit linesChanged();
}

void PaneControl::endComposition()
{
    if (preedit_.isEmpty())
        return;
    // commit() may send an inputMethodEvent at once, which clears preedit_. If preedit_ is still
    // set after that, no input method took it.
    QGuiApplication::inputMethod()->commit();
    if (preedit_.isEmpty())
        return;
    // No input method took it: the composition is dropped.
    preedit_.clear();
    preeditFormats_.clear();
    layout_.setComposition(cursor_.block(), 0, QString());
    emit linesChanged();
}

void PaneControl::inputMethodEvent(QInputMethodEvent* event)
{
    // The text changes only by a commit, a replacement, or a selection that
    // a new composition takes the place of (only when the event brings
    // input): then the event runs once.
    const bool bringsInput =
        !event->commitString().isEmpty() || event->replacementLength() > 0 || event->preeditString() != preedit_;
    asOneChange(QtReports::Ignore, [&] {
        const bool hadSelection = cursor_.hasSelection();
        cursor_.beginEditBlock();
        if (bringsInput && hadSelection)
            cursor_.removeSelectedText();
        if (event->replacementLength() > 0) {
            // The replacement range is relative to the caret, and both ends are clamped to the
            // text.
            const int from = cursor_.position() + event->replacementStart();
            cursor_.setPosition(std::clamp(from, 0, document_->characterCount() - 1));
            cursor_.setPosition(std::clamp(from + event->replacementLength(), 0, document_->characterCount() - 1),
                                QTextCursor::KeepAnchor);
        }
        if (!event->commitString().isEmpty())
            cursor_.insertText(typedText(event->commitString()));
        else if (cursor_.hasSelection() && event->replacementLength() > 0)
            cursor_.removeSelectedText();
        // changed_ only ever gains true here; the composition alone never counts as a change of
        // the text.
        changed_ = changed_ || !event->commitString().isEmpty() || event->replacementLength() > 0 ||
                   (hadSelection && bringsInput);
        preedit_ = event->preeditString();
        // The composition's caret defaults to its end. A Cursor attribute moves it, clamped into
        // the composition, and length 0 hides it.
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
    finishCaretMove();
}

int PaneControl::surroundingStart() const
{
    // A long block is offered in part, around the caret.
    const PaneBlock block = cursor_.block();
    const int offset = cursor_.position() - block.position();
    // A block of up to 1024 characters is offered whole. A longer one is offered from 512 before
    // the caret: block length 5000, caret at 3000, start 2488.
    return block.length() - 1 <= kSurrounding ? 0 : std::max(0, offset - kSurrounding / 2);
}

QVariant PaneControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const PaneBlock block = cursor_.block();
    const int offset = cursor_.position() - block.position();
    const int from = surroundingStart();
    // Every position below counts from the start of the offered window. The anchor is clamped into
    // it: with from 2488 and the anchor at 100, the input method sees 0.
    const int to = std::min(block.length() - 1, from + kSurrounding);
    switch (query) {
    case Qt::ImCursorPosition: return offset - from;
    case Qt::ImAnchorPosition: {
        const int anchor = cursor_.anchor() - block.position();
        return std::clamp(anchor, from, to) - from;
    }
    case Qt::ImSurroundingText: return blockText(block, from, to);
    case Qt::ImCurrentSelection: return clipboardText(shownText(cursor_.selectedText()));
    case Qt::ImAbsolutePosition: return cursor_.position();
    case Qt::ImTextBeforeCursor: return blockText(block, from, offset);
    case Qt::ImTextAfterCursor: return blockText(block, offset, to);
    default: return QVariant();
    }
}

}  // namespace mira
