// SPDX-License-Identifier: MIT
#include "ui/text_pane.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "render/fallback_text.h"
#include "text/cp932.h"
#include "text/text_file.h"
#include "ui/application.h"
#include "ui/pane_layout.h"
#include "ui/pane_text.h"

namespace mira {
namespace {

// Laying out a long line takes buffers of tens of megabytes. glibc would give
// the freed ones back to the system and fault them in again at the next
// layout, most of a keystroke's time in a line of 1 MiB; it keeps a margin.
void keepLayoutBuffers()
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

}  // namespace

TextPane::TextPane(QWidget* parent) : QPlainTextEdit(parent)
{
    keepLayoutBuffers();
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(new PaneLayout(doc, [viewport = QPointer<QWidget>(viewport())] {
        return viewport ? viewport->width() : 0;
    }));
    setDocument(doc);
    setFont(paneFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pane takes the Tab key as a move of the focus, not as a character.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!quiet_)
            emit contentChanged();
        else if (countsChanges_)
            changed_ = true;
    });
}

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

void TextPane::keyPressEvent(QKeyEvent* event)
{
    // Tab moves the focus where there is somewhere to move it; it never types
    // a character into the pane.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->ignore();
        return;
    }
    // Qt 6.4 loops for ever moving the caret a page in a pane without width
    // (a window narrower than one cell): with no page to move by, nothing moves.
    if ((event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) && viewport()->width() <= 0) {
        event->accept();
        return;
    }
    if (const QString typed = typedText(event->text()); typed != event->text()) {
        QKeyEvent clean(event->type(), event->key(), event->modifiers(), typed, event->isAutoRepeat(),
                        static_cast<quint16>(event->count()));
        quietly(true, [&] { QPlainTextEdit::keyPressEvent(&clean); });
        event->setAccepted(clean.isAccepted());
        return;
    }
    // One key may change the document in steps (Return on an empty line: a
    // block format, then the new block): one change event for all of them.
    quietly(true, [&] { QPlainTextEdit::keyPressEvent(event); });
}

// A click during a composition ends it, which Qt reports as a change of the
// text; only a change that a click really makes (the middle button's paste,
// a commit of the input method) raises the change event.
void TextPane::mousePressEvent(QMouseEvent* event)
{
    quietly(event->button() == Qt::MiddleButton, [&] { QPlainTextEdit::mousePressEvent(event); });
}

void TextPane::mouseReleaseEvent(QMouseEvent* event)
{
    quietly(event->button() == Qt::MiddleButton, [&] { QPlainTextEdit::mouseReleaseEvent(event); });
}

void TextPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    quietly(event->button() == Qt::MiddleButton, [&] { QPlainTextEdit::mouseDoubleClickEvent(event); });
}

void TextPane::inputMethodEvent(QInputMethodEvent* event)
{
    // Qt reports every change of the composition as a change of the text.
    // The text itself changes only by a commit, a replacement, or a selection
    // that a new composition takes the place of (Qt removes the selection
    // only when the event brings input): then the event runs once.
    const QTextCursor cursor = textCursor();
    const bool bringsInput = !event->commitString().isEmpty() || event->replacementLength() > 0 ||
                             event->preeditString() != cursor.block().layout()->preeditAreaText();
    const bool changesText = !event->commitString().isEmpty() || event->replacementLength() > 0 ||
                             (cursor.hasSelection() && bringsInput);
    quietly(false, [&] {
        if (const QString typed = typedText(event->commitString()); typed != event->commitString()) {
            QInputMethodEvent clean(event->preeditString(), event->attributes());
            clean.setCommitString(typed, event->replacementStart(), event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&clean);
            event->setAccepted(clean.isAccepted());
        } else {
            QPlainTextEdit::inputMethodEvent(event);
        }
        changed_ = changed_ || changesText;
    });
}

std::string TextPane::textBytes() const { return paneBytes(document()->toRawText()); }

void TextPane::setTextBytes(std::string_view bytes)
{
    // One replacement of the whole text, not undoable, the caret at the
    // start. (setPlainText lays a changed block out twice.)
    // The change event runs once afterwards, even when the document itself
    // did not change (an empty pane given an empty text).
    QTextDocument* doc = document();
    const QString text = paneText(bytes);
    quietly(false, [&] {
        doc->setUndoRedoEnabled(false);
        QTextCursor cursor(doc);
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        doc->setUndoRedoEnabled(true);
        moveCursor(QTextCursor::Start);
        changed_ = true;
    });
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

bool TextPane::visitLines(const std::function<bool(const QString&)>& f) const
{
    auto* layout = qobject_cast<PaneLayout*>(document()->documentLayout());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // An empty last line (an empty pane, a text ending in a line break)
        // is not one of the pane's lines.
        if (block == document()->lastBlock() && block.length() <= 1)
            break;
        layout->blockBoundingRect(block);  // lays out this block only, if not yet done
        const QString text = block.text();
        const QTextLayout* shown = block.layout();
        // A block holding an input-method composition is read as it will
        // stand without it (as after a cancel): composing text is not yet the
        // pane's, and its lines would move the later ones.
        QTextLayout bare;
        if (!shown->preeditAreaText().isEmpty()) {
            bare.setText(text);
            bare.setFont(document()->defaultFont());
            layoutLines(bare, text, layout->lineWidth(), document()->defaultTextOption());
            shown = &bare;
        }
        const int n = shown->lineCount();
        if (n == 0 && !f(QString()))
            return false;
        for (int i = 0; i < n; ++i) {
            const QTextLine line = shown->lineAt(i);
            if (!f(text.mid(line.textStart(), line.textLength())))
                return false;
        }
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
    QTextCursor cursor = memo_.textCursor();
    cursor.movePosition(QTextCursor::End);
    memo_.setTextCursor(cursor);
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
