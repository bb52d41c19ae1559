#include "ui/memo.h"

#include <QKeyEvent>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>

#include "render/fallback_text.h"
#include "text/cp932.h"
#include "text/text_file.h"
#include "ui/application.h"
#include "ui/pane_text.h"

namespace mira {
namespace {

// The text of one line of a block's layout, without any input-method
// composition the layout shows in it: composing text is not yet the pane's.
QString lineText(const QTextBlock& block, const QTextLine& line)
{
    const QString text = block.text();
    const QTextLayout* layout = block.layout();
    const QString pre = layout->preeditAreaText();
    const qsizetype start = line.textStart();
    const qsizetype end = start + line.textLength();
    if (pre.isEmpty())
        return text.mid(start, end - start);
    const qsizetype at = layout->preeditAreaPosition();
    const qsizetype preEnd = at + pre.size();
    QString out;
    // Layout positions before the composition map to the text as they are,
    // those after it are shifted by its length.
    if (start < at)
        out += text.mid(start, std::min(end, at) - start);
    if (end > preEnd) {
        const qsizetype from = std::max(start, preEnd);
        out += text.mid(from - pre.size(), end - from);
    }
    return out;
}

std::string lineBytes(const QString& text)
{
    std::string bytes = paneBytes(text);
    if (bytes.size() > static_cast<std::size_t>(kMaxLineBytes))
        bytes.resize(static_cast<std::size_t>(kMaxLineBytes));
    return bytes;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setFont(paneFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pane takes the Tab key as a move of the focus, not as a character.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!quiet_)
            emit Change();
    });
}

void TMemo::keyPressEvent(QKeyEvent* event)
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
        QPlainTextEdit::keyPressEvent(&clean);
        event->setAccepted(clean.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    // Qt reports every change of the composition as a change of the text.
    // The text itself changes only by a commit, a replacement, or a selection
    // that the new composition takes the place of: then the event runs once.
    const bool changesText =
        !event->commitString().isEmpty() || event->replacementLength() != 0 || textCursor().hasSelection();
    quiet_ = true;
    if (const QString typed = typedText(event->commitString()); typed != event->commitString()) {
        QInputMethodEvent clean(event->preeditString(), event->attributes());
        clean.setCommitString(typed, event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&clean);
        event->setAccepted(clean.isAccepted());
    } else {
        QPlainTextEdit::inputMethodEvent(event);
    }
    quiet_ = false;
    if (changesText)
        emit Change();
}

std::string TMemo::textBytes() const { return paneBytes(document()->toRawText()); }

void TMemo::setTextBytes(std::string_view bytes)
{
    // One replacement of the whole text, not undoable, the caret at the
    // start. (setPlainText lays a changed block out twice.)
    // The change event runs once afterwards, even when the document itself
    // did not change (an empty pane given an empty text).
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    quiet_ = true;
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    cursor.insertText(paneText(bytes));
    quiet_ = false;
    doc->setUndoRedoEnabled(true);
    moveCursor(QTextCursor::Start);
    emit Change();
}

void TMemo::place(const QRect& r)
{
    const QSize old = size();
    setGeometry(r);
    if (!isVisible() && old != r.size()) {
        QResizeEvent event(r.size(), old);
        QCoreApplication::sendEvent(this, &event);
        setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}

bool TMemo::visitLines(const std::function<bool(const QString&)>& f) const
{
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // An empty last line (an empty pane, a text ending in a line break)
        // is not one of the pane's lines.
        if (block == document()->lastBlock() && block.length() <= 1)
            break;
        layout->blockBoundingRect(block);  // lays out this block only, if not yet done
        const QTextLayout* tl = block.layout();
        const int n = tl->lineCount();
        if (n == 0 && !f(QString()))
            return false;
        for (int i = 0; i < n; ++i)
            if (!f(lineText(block, tl->lineAt(i))))
                return false;
    }
    return true;
}

int TMemoLines::Count() const
{
    int count = 0;
    memo_.visitLines([&](const QString&) {
        ++count;
        return true;
    });
    return count;
}

std::string TMemoLines::line(int i) const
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

std::vector<std::string> TMemoLines::first(int limit) const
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

void TMemoLines::Add(std::string_view s)
{
    const bool lastEmpty = memo_.document()->lastBlock().length() <= 1;
    const QString line = paneText(s);
    QTextCursor cursor = memo_.textCursor();
    cursor.movePosition(QTextCursor::End);
    memo_.setTextCursor(cursor);
    memo_.insertPlainText(lastEmpty ? line + u'\n' : u'\n' + line);
}

void TMemoLines::LoadFromFile(const std::string& path, std::int64_t capacityBytes)
{
    // The pane redraws once, when the load has ended, whether or not it failed.
    memo_.setUpdatesEnabled(false);
    struct Redraw {
        TMemo& memo;
        ~Redraw() { memo.setUpdatesEnabled(true); }
    } redraw{memo_};

    const std::string text = readTextFile(path, capacityBytes);
    if (text == memo_.textBytes())
        return;
    memo_.setTextBytes(cutAtZero(text));
    memo_.moveCursor(QTextCursor::Start);
}

}  // namespace mira
