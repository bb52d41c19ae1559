// SPDX-License-Identifier: MIT
// The text pane's document: one buffer, an index of its line breaks, the
// cursors edits move, and undo steps replayed as Qt's document replays them.
#include "ui/pane_document.h"

#include <algorithm>
#include <utility>

#include "ui/pane_navigation.h"

namespace mira {
namespace {

// Text as inserted: every CR LF, lone CR, U+2029 and the two frame marks
// Qt's document takes as block breaks become '\n'. Shares the text when it
// holds none.
QString withLineFeeds(const QString& text)
{
    const auto isBreak = [](QChar c) {
        return c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    };
    if (std::none_of(text.begin(), text.end(), isBreak))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;  // the LF that follows stands for both
        out += isBreak(c) ? QChar(u'\n') : c;
    }
    return out;
}

}  // namespace

// ---- blocks -----------------------------------------------------------------

QString PaneBlock::text() const { return view().toString(); }

QStringView PaneBlock::view() const
{
    return document_ ? document_->view(position_, position_ + length_ - 1) : QStringView();
}

PaneBlock PaneBlock::next() const { return document_ ? document_->findBlockByNumber(number_ + 1) : PaneBlock(); }

PaneBlock PaneBlock::previous() const
{
    return document_ && number_ > 0 ? document_->findBlockByNumber(number_ - 1) : PaneBlock();
}

// ---- cursors ----------------------------------------------------------------

PaneCursor::PaneCursor(PaneDocument* document) { attach(document); }

PaneCursor::PaneCursor(const PaneCursor& other) : position_(other.position_), anchor_(other.anchor_)
{
    attach(other.document_);
}

PaneCursor& PaneCursor::operator=(const PaneCursor& other)
{
    if (this != &other) {
        if (document_ != other.document_) {
            detach();
            attach(other.document_);
        }
        position_ = other.position_;
        anchor_ = other.anchor_;
    }
    return *this;
}

PaneCursor::~PaneCursor() { detach(); }

void PaneCursor::attach(PaneDocument* document)
{
    document_ = document;
    if (document_)
        document_->cursors_.push_back(this);
}

void PaneCursor::detach()
{
    if (!document_)
        return;
    auto& cursors = document_->cursors_;
    cursors.erase(std::find(cursors.begin(), cursors.end(), this));
    document_ = nullptr;
}

QString PaneCursor::selectedText() const
{
    if (!document_)
        return {};
    QString text = document_->text(selectionStart(), selectionEnd());
    std::replace(text.begin(), text.end(), QChar(u'\n'), QChar(QChar::ParagraphSeparator));
    return text;
}

bool PaneCursor::atEnd() const { return document_ && position_ == document_->characterCount() - 1; }

PaneBlock PaneCursor::block() const { return document_ ? document_->findBlock(position_) : PaneBlock(); }

void PaneCursor::setPosition(int position, MoveMode mode)
{
    if (!document_)
        return;
    position_ = std::clamp(position, 0, document_->characterCount() - 1);
    if (mode == MoveAnchor)
        anchor_ = position_;
}

bool PaneCursor::movePosition(MoveOperation operation, MoveMode mode, int n)
{
    if (!document_)
        return false;
    const int before = position_;
    for (int i = 0; i < n; ++i) {
        const PaneBlock b = block();
        int to = position_;
        switch (operation) {
        case QTextCursor::Start: to = 0; break;
        case QTextCursor::End: to = document_->characterCount() - 1; break;
        case QTextCursor::StartOfBlock: to = b.position(); break;
        case QTextCursor::EndOfBlock: to = b.position() + b.length() - 1; break;
        case QTextCursor::NextBlock: to = b.next().isValid() ? b.next().position() : to; break;
        case QTextCursor::PreviousBlock: to = b.previous().isValid() ? b.previous().position() : to; break;
        case QTextCursor::Right:
        case QTextCursor::NextCharacter: to = nextGrapheme(*document_, position_); break;
        case QTextCursor::Left:
        case QTextCursor::PreviousCharacter: to = previousGrapheme(*document_, position_); break;
        default: break;
        }
        setPosition(to, mode);
    }
    if (mode == MoveAnchor)
        anchor_ = position_;
    return position_ != before;
}

void PaneCursor::select(QTextCursor::SelectionType selection)
{
    if (!document_)
        return;
    if (selection == QTextCursor::Document) {
        anchor_ = 0;
        position_ = document_->characterCount() - 1;
    } else if (selection == QTextCursor::BlockUnderCursor) {
        const PaneBlock b = block();
        anchor_ = b.position();
        position_ = b.position() + b.length() - 1;
    }
}

void PaneCursor::beginEditBlock()
{
    if (document_)
        document_->beginEdit(this, false);
}

void PaneCursor::joinPreviousEditBlock()
{
    if (document_)
        document_->beginEdit(nullptr, true);
}

void PaneCursor::endEditBlock()
{
    if (document_)
        document_->endEdit();
}

void PaneCursor::removeSelectedText()
{
    if (!document_ || !hasSelection())
        return;
    document_->beginEdit(nullptr, false);
    document_->removeAt(selectionStart(), selectionEnd() - selectionStart(), position_ < anchor_);
    document_->endEdit();
}

void PaneCursor::insertText(const QString& text)
{
    if (!document_)
        return;
    PaneDocument* document = document_;
    document->beginEdit(nullptr, false);
    removeSelectedText();
    document->insertAt(position_, withLineFeeds(text));
    document->endEdit();
}

void PaneCursor::deletePreviousChar()
{
    if (!document_)
        return;
    if (hasSelection()) {
        removeSelectedText();
        return;
    }
    if (position_ < 1)
        return;
    // A surrogate pair goes whole; anything else one code unit at a time.
    int from = position_ - 1;
    const QString& text = document_->text();
    if (from > 0 && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate())
        --from;
    document_->beginEdit(nullptr, false);
    document_->removeAt(from, position_ - from);
    document_->endEdit();
}

// ---- the document -----------------------------------------------------------

PaneDocument::PaneDocument(QObject* parent) : QObject(parent) {}

PaneDocument::~PaneDocument()
{
    for (PaneCursor* c : cursors_)
        c->document_ = nullptr;
}

PaneBlock PaneDocument::findBlock(int position) const
{
    if (position < 0 || position >= characterCount())
        return {};
    // The block's own break is the first at or after position.
    const auto it = std::lower_bound(breaks_.begin(), breaks_.end(), position);
    return findBlockByNumber(static_cast<int>(it - breaks_.begin()));
}

PaneBlock PaneDocument::findBlockByNumber(int number) const
{
    if (number < 0 || number >= blockCount())
        return {};
    const auto n = static_cast<std::size_t>(number);
    const int start = n == 0 ? 0 : breaks_[n - 1] + 1;
    const int end = n < breaks_.size() ? breaks_[n] : static_cast<int>(text_.size());
    return {this, number, start, end - start + 1};
}

QChar PaneDocument::characterAt(int position) const
{
    if (position < 0 || position >= characterCount())
        return {};
    if (position == text_.size() || text_[position] == u'\n')
        return QChar::ParagraphSeparator;
    return text_[position];
}

QString PaneDocument::toPlainText() const
{
    QString out = text_;
    for (QChar& c : out) {
        if (c == QChar::LineSeparator)
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    return out;
}

void PaneDocument::setPlainText(const QString& text)
{
    const bool wasEnabled = undoEnabled_;
    setUndoRedoEnabled(false);
    PaneCursor all(this);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(text);
    all.endEditBlock();
    setUndoRedoEnabled(wasEnabled);
}

void PaneDocument::rebuildBreaks()
{
    breaks_.clear();
    const char16_t* data = reinterpret_cast<const char16_t*>(text_.constData());
    const auto size = static_cast<std::size_t>(text_.size());
    breaks_.reserve(static_cast<std::size_t>(std::count(data, data + size, u'\n')));
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == u'\n')
            breaks_.push_back(static_cast<int>(i));
}

void PaneDocument::insertAt(int position, const QString& text, bool keepsCursors)
{
    if (text.isEmpty())
        return;
    const int n = static_cast<int>(text.size());
    record({Command::Inserted, position, text, false});
    if (text_.isEmpty()) {
        text_ = text;  // shares a loaded text rather than copying it
        rebuildBreaks();
    } else {
        text_.insert(position, text);
        const auto at = std::lower_bound(breaks_.begin(), breaks_.end(), position);
        const auto first = static_cast<std::size_t>(at - breaks_.begin());
        for (std::size_t i = first; i < breaks_.size(); ++i)
            breaks_[i] += n;
        std::vector<int> added;
        for (int i = 0; i < n; ++i)
            if (text[i] == u'\n')
                added.push_back(position + i);
        breaks_.insert(breaks_.begin() + static_cast<std::ptrdiff_t>(first), added.begin(), added.end());
    }
    const int from = keepsCursors ? position + 1 : position;
    for (PaneCursor* c : cursors_) {
        if (c->position_ >= from)
            c->position_ += n;
        if (c->anchor_ >= from)
            c->anchor_ += n;
    }
    noteChange(position, 0, n);
}

void PaneDocument::removeAt(int position, int length, bool keepsCursors)
{
    if (length <= 0)
        return;
    record({Command::Removed, position, text_.mid(position, length), keepsCursors});
    if (length == text_.size()) {
        text_ = QString();
        breaks_ = {};
    } else {
        text_.remove(position, length);
        const auto from = std::lower_bound(breaks_.begin(), breaks_.end(), position);
        const auto to = std::lower_bound(from, breaks_.end(), position + length);
        const auto first = breaks_.erase(from, to);
        for (auto it = first; it != breaks_.end(); ++it)
            *it -= length;
    }
    const auto moved = [&](int& at) {
        if (at >= position)
            at = at < position + length ? position : at - length;
    };
    for (PaneCursor* c : cursors_) {
        moved(c->position_);
        moved(c->anchor_);
    }
    noteChange(position, length, 0);
}

void PaneDocument::noteChange(int from, int removed, int added)
{
    if (changeFrom_ < 0) {
        changeFrom_ = from;
        changeRemoved_ = removed;
        changeAdded_ = added;
        return;
    }
    // Joined with the change so far: the text between them counts as
    // changed too, and a removal inside what was added only takes it back.
    int gap = 0;
    if (from + removed < changeFrom_)
        gap = changeFrom_ - from - removed;
    else if (from > changeFrom_ + changeAdded_)
        gap = from - (changeFrom_ + changeAdded_);
    const int inside = std::max(0, std::min(from + removed, changeFrom_ + changeAdded_) - std::max(from, changeFrom_));
    changeFrom_ = std::min(changeFrom_, from);
    changeRemoved_ += removed - inside + gap;
    changeAdded_ += added - inside + gap;
}

void PaneDocument::beginEdit(const PaneCursor* by, bool join)
{
    if (editDepth_++ > 0)
        return;
    stepOpen_ = join && done_ > 0 && undoEnabled_;
    blockCursorAt_ = by ? by->position_ : -1;
}

void PaneDocument::endEdit()
{
    if (--editDepth_ > 0)
        return;
    stepOpen_ = false;
    blockCursorAt_ = -1;
    if (changeFrom_ < 0)
        return;
    const int from = std::exchange(changeFrom_, -1);
    emit contentsChange(from, changeRemoved_, changeAdded_);
}

void PaneDocument::record(Command command)
{
    if (!undoEnabled_ || replaying_)
        return;
    steps_.resize(done_);  // a new edit forgets what was undone
    if (!stepOpen_) {
        steps_.emplace_back();
        ++done_;
        stepOpen_ = editDepth_ > 0;
    }
    Step& step = steps_[done_ - 1];
    // Undo brings the caret back to where it stood when the edit began,
    // when the edit was elsewhere.
    if (blockCursorAt_ >= 0 && command.position != blockCursorAt_) {
        step.push_back({Command::CursorMoved, std::exchange(blockCursorAt_, -1), {}, false});
    }
    // Consecutive typing or removals are one command (less to keep).
    if (!step.empty()) {
        Command& last = step.back();
        if (last.kind == Command::Inserted && command.kind == Command::Inserted &&
            last.position + last.text.size() == command.position) {
            last.text += command.text;
            return;
        }
    }
    step.push_back(std::move(command));
}

void PaneDocument::setUndoRedoEnabled(bool enable)
{
    if (!enable) {
        steps_.clear();
        done_ = 0;
    }
    undoEnabled_ = enable;
}

int PaneDocument::undoRedo(bool undo)
{
    if (!undoEnabled_ || (undo && done_ == 0) || (!undo && done_ == steps_.size()))
        return -1;
    replaying_ = true;
    beginEdit(nullptr, false);
    const Step& step = undo ? steps_[--done_] : steps_[done_++];
    // The caret goes where Qt's would: after the text the last command
    // brought back, or where the last removal was.
    int editAt = -1;
    int editLength = -1;
    const auto replay = [&](const Command& c) {
        if (c.kind == Command::CursorMoved) {
            editAt = c.position;
            editLength = 0;
        } else if ((c.kind == Command::Inserted) == undo) {
            removeAt(c.position, static_cast<int>(c.text.size()));
            editAt = c.position;
            editLength = 0;
        } else {
            insertAt(c.position, c.text, c.keepsCursors);
            if (editAt != c.position)
                editLength = 0;
            editAt = c.position;
            editLength += static_cast<int>(c.text.size());
        }
    };
    if (undo)
        std::for_each(step.rbegin(), step.rend(), replay);
    else
        std::for_each(step.begin(), step.end(), replay);
    replaying_ = false;
    endEdit();
    return editAt >= 0 ? editAt + editLength : -1;
}

void PaneDocument::undo(PaneCursor* cursor)
{
    const int at = undoRedo(true);
    if (cursor && at >= 0) {
        *cursor = PaneCursor(this);
        cursor->setPosition(at);
    }
}

void PaneDocument::redo(PaneCursor* cursor)
{
    const int at = undoRedo(false);
    if (cursor && at >= 0) {
        *cursor = PaneCursor(this);
        cursor->setPosition(at);
    }
}

}  // namespace mira
