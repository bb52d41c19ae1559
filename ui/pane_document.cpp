// SPDX-License-Identifier: MIT
// The text pane's document: one buffer, an index of its line breaks, the
// cursors edits move, and undo steps replayed as Qt's document replays them.
#include "ui/pane_document.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ui/pane_navigation.h"

namespace mira {
namespace {

// Text as inserted: every CR LF, lone CR, U+2029 and the two frame marks
// Qt's document takes as block breaks become '\n'. Shares the text when it
// holds none.
QString withLineFeeds(const QString& text)
{
    // Only CR, U+2029 and the two frame marks count as breaks here; LF is already the form the
    // buffer keeps, so text holding only LF breaks takes the early return.
    const auto isBreak = [](QChar c) {
        return c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    };
    if (std::none_of(text.begin(), text.end(), isBreak))
        return text;
    QString out;
    out.reserve(text.size());
    // Example: "a\r\nb\rc" gives "a\nb\nc". The CR of the pair is skipped, its LF copied, and the
    // lone CR becomes '\n'.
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

QString PaneBlock::text() const { return document_ ? document_->text(position_, position_ + length_ - 1) : QString(); }

// Past the last block, findBlockByNumber returns an invalid block, so next() of the last block is
// invalid.
PaneBlock PaneBlock::next() const { return document_ ? document_->findBlockByNumber(number_ + 1) : PaneBlock(); }

PaneBlock PaneBlock::previous() const
{
    return document_ && number_ > 0 ? document_->findBlockByNumber(number_ - 1) : PaneBlock();
}

// ---- cursors ----------------------------------------------------------------

PaneCursor::PaneCursor(PaneDocument* document) { attach(document); }

// The copy registers itself with the same document, so that document's edits move it as they move
// the original.
PaneCursor::PaneCursor(const PaneCursor& other) : position_(other.position_), anchor_(other.anchor_)
{
    attach(other.document_);
}

PaneCursor& PaneCursor::operator=(const PaneCursor& other)
{
    // A self-assignment changes nothing. The cursor re-registers only when the documents differ,
    // so it stays in its document's list exactly once.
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

// Called only from the constructors and from operator= after detach, so a cursor is never pushed
// twice.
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
    // A cursor with a document is always in that document's list, so find locates it. The
    // document's destructor nulls document_ first, so a cursor outliving its document returns
    // above.
    cursors.erase(std::find(cursors.begin(), cursors.end(), this));
    document_ = nullptr;
}

QString PaneCursor::selectedText() const
{
    if (!document_)
        return {};
    QString text = document_->text(selectionStart(), selectionEnd());
    // Line breaks come out as U+2029, as QTextCursor::selectedText gives them.
    std::replace(text.begin(), text.end(), QChar(u'\n'), QChar(QChar::ParagraphSeparator));
    return text;
}

bool PaneCursor::atEnd() const { return document_ && position_ == document_->characterCount() - 1; }

PaneBlock PaneCursor::block() const { return document_ ? document_->findBlock(position_) : PaneBlock(); }

void PaneCursor::setPosition(int position, MoveMode mode)
{
    if (!document_)
        return;
    // Positions run from 0 to characterCount() - 1. For example, with characterCount() 6,
    // setPosition(10) gives 5 and setPosition(-3) gives 0.
    position_ = std::clamp(position, 0, document_->characterCount() - 1);
    if (mode == MoveAnchor)
        anchor_ = position_;
}

bool PaneCursor::movePosition(MoveOperation operation, MoveMode mode, int n)
{
    if (!document_)
        return false;
    const bool sideways = operation == QTextCursor::Left || operation == QTextCursor::Right ||
                          operation == QTextCursor::PreviousCharacter || operation == QTextCursor::NextCharacter;
    const int before = position_;
    // A step sideways from a selection only ends it, at its side.
    if (sideways && mode == MoveAnchor && hasSelection() && n > 0) {
        // Example: with the selection from 3 to 7 and n = 1, Right leaves the caret and anchor at
        // 7, and the loop below does not run.
        const bool back = operation == QTextCursor::Left || operation == QTextCursor::PreviousCharacter;
        setPosition(back ? selectionStart() : selectionEnd());
        --n;
    }
    for (int i = 0; i < n; ++i) {
        // The block is found again on each step, because each step may have crossed into another
        // block.
        const PaneBlock b = block();
        int to = -1;
        switch (operation) {
        case QTextCursor::Start: to = 0; break;
        case QTextCursor::End: to = document_->characterCount() - 1; break;
        case QTextCursor::StartOfBlock: to = b.position(); break;
        // A block's length counts its break, so this position stands just before the break.
        case QTextCursor::EndOfBlock: to = b.position() + b.length() - 1; break;
        case QTextCursor::NextBlock: to = b.next().isValid() ? b.next().position() : -1; break;
        case QTextCursor::PreviousBlock: to = b.previous().isValid() ? b.previous().position() : -1; break;
        case QTextCursor::Right:
        case QTextCursor::NextCharacter: to = nextGrapheme(*document_, position_); break;
        case QTextCursor::Left:
        case QTextCursor::PreviousCharacter: to = previousGrapheme(*document_, position_); break;
        default: break;  // moves the pane makes itself, by its display lines
        }
        // A move that cannot be made changes nothing, the selection kept.
        if (to < 0 || (to == position_ &&
                       (sideways || operation == QTextCursor::NextBlock || operation == QTextCursor::PreviousBlock)))
            return false;
        // Start, End and the block-edge moves reach here even when already there; they change
        // nothing, and the result below tells that nothing moved.
        setPosition(to, mode);
    }
    // The result is true only if the caret ended somewhere else than it began.
    return position_ != before;
}

void PaneCursor::select(QTextCursor::SelectionType selection)
{
    if (!document_)
        return;
    // Document selects from 0 to the last position, the caret at the end.
    if (selection == QTextCursor::Document) {
        anchor_ = 0;
        position_ = document_->characterCount() - 1;
    }
}

void PaneCursor::beginEditBlock()
{
    // Passing this lets the document note where the caret stood when the block began, so undo can
    // bring it back there.
    if (document_)
        document_->beginEdit(this, false);
}

void PaneCursor::joinPreviousEditBlock()
{
    // No caret is passed, so a joined block notes no caret position. Joining happens only when
    // there is a step to join.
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
    // The removal runs in an edit block of its own, so it reports one change even outside a
    // caller's block.
    document_->beginEdit(nullptr, false);
    // A selection made backwards (caret before anchor) is recorded with the removal. When undo
    // inserts the text again, cursors at its start stay before it instead of moving past it.
    document_->removeAt(selectionStart(), selectionEnd() - selectionStart(), position_ < anchor_);
    document_->endEdit();
}

void PaneCursor::insertText(const QString& text)
{
    if (!document_)
        return;
    PaneDocument* document = document_;
    // The removal and the insertion share this outer edit block. Together they make one undo step
    // and one contentsChange.
    document->beginEdit(nullptr, false);
    removeSelectedText();
    // After the removal, position_ is the selection's start.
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
    // Example: "a" followed by a two-unit emoji, caret at 3. Unit 2 is a low surrogate and unit 1
    // a high one, so from is 1 and both units go.
    if (from > 0 && document_->characterAt(from).isLowSurrogate() && document_->characterAt(from - 1).isHighSurrogate())
        --from;
    document_->beginEdit(nullptr, false);
    document_->removeAt(from, position_ - from);
    document_->endEdit();
}

// ---- the text and its line breaks -------------------------------------------

QString GapBuffer::mid(qsizetype from, qsizetype length) const
{
    // The range lies wholly on one side of the gap; a range after it skips gapLength_ units.
    // Example: with gap_ 4 and gapLength_ 10, mid(6, 2) reads buffer units 16 and 17.
    if (from >= gap_ || from + length <= gap_)
        return QStringView(buffer_).mid(from < gap_ ? from : from + gapLength_, length).toString();
    // The range straddles the gap: the part before it, then the part after it.
    QString out;
    out.reserve(length);
    out += QStringView(buffer_).mid(from, gap_ - from);
    out += QStringView(buffer_).mid(gap_ + gapLength_, from + length - gap_);
    return out;
}

QStringView GapBuffer::whole() const
{
    // Moving the gap to the end makes the text contiguous. The const read reorders storage but not
    // the text.
    moveGap(size());
    return QStringView(buffer_).left(size());
}

void GapBuffer::moveGap(qsizetype to) const
{
    // With no gap there is nothing to move; only the gap's position changes.
    if (to == gap_ || gapLength_ == 0) {
        gap_ = to;
        return;
    }
    QChar* data = buffer_.data();
    // Moving the gap left shifts the units from to up to gap_ to just past the gap. Moving it
    // right shifts the units after the gap down into it.
    if (to < gap_)
        std::memmove(data + to + gapLength_, data + to, static_cast<std::size_t>(gap_ - to) * sizeof(QChar));
    else
        std::memmove(data + gap_, data + gap_ + gapLength_, static_cast<std::size_t>(to - gap_) * sizeof(QChar));
    gap_ = to;
}

void GapBuffer::insert(qsizetype position, const QString& text)
{
    const qsizetype n = text.size();
    // An empty buffer takes the inserted text as its whole content, with no gap.
    if (size() == 0) {
        buffer_ = text;  // shared, not copied, until the first edit
        gap_ = n;
        gapLength_ = 0;
        return;
    }
    if (gapLength_ < n) {
        // Room for this insertion and a sixteenth of the text more.
        moveGap(size());
        // Example: with 1000 units, 1000 / 16 is 62, clamped up to 4096; inserting 10 units gives
        // room 4106. A large text's share is capped at 1 << 20.
        const qsizetype room = n + std::clamp<qsizetype>(size() / 16, 4096, qsizetype{1} << 20);
        // With the gap at the end, the buffer grows to the text's size plus room, and the old
        // gap's slack is absorbed into the new gap.
        buffer_.resize(gap_ + gapLength_ + room - gapLength_);
        gapLength_ = room;
    }
    moveGap(position);
    std::copy(text.begin(), text.end(), buffer_.begin() + gap_);
    gap_ += n;
    gapLength_ -= n;
}

void GapBuffer::remove(qsizetype position, qsizetype length)
{
    // Removing everything resets the buffer, so the next insert into it takes its text whole
    // again.
    if (length == size()) {
        *this = GapBuffer();
        return;
    }
    moveGap(position);
    // With the gap at position, the removed units lie just after it; widening the gap over them
    // removes them.
    gapLength_ += length;
}

// Binary search gives the index of the first break at or after position, or size() when there is
// none.
std::size_t LineBreakIndex::lowerBound(int position) const
{
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (at(mid) < position)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void LineBreakIndex::assign(QStringView text)
{
    // Every break lies before the gap, stored as its actual position, with an empty gap at the
    // end.
    stored_.clear();
    shift_ = 0;
    const char16_t* data = text.utf16();
    const auto n = static_cast<std::size_t>(text.size());
    stored_.reserve(static_cast<std::size_t>(std::count(data, data + n, u'\n')));
    for (std::size_t i = 0; i < n; ++i)
        if (data[i] == u'\n')
            stored_.push_back(static_cast<int>(i));
    gap_ = stored_.size();
    gapLength_ = 0;
}

void LineBreakIndex::moveGap(std::size_t to)
{
    // Breaks crossing the gap take the shift, or give it back.
    if (to < gap_) {
        // Entries after the gap are stored less shift_, so their actual position is the stored
        // value plus shift_. An entry crossing the gap gains or loses shift_ to keep that rule.
        for (std::size_t k = gap_; k-- > to;)
            stored_[k + gapLength_] = stored_[k] - shift_;
    } else {
        for (std::size_t k = gap_; k < to; ++k)
            stored_[k] = stored_[k + gapLength_] + shift_;
    }
    gap_ = to;
}

void LineBreakIndex::insert(int position, QStringView text)
{
    // Breaks at or after position go behind the gap. Raising shift_ then moves all of them by the
    // inserted length at once.
    moveGap(lowerBound(position));
    shift_ += static_cast<int>(text.size());
    const auto added = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'));
    if (added > gapLength_) {
        // Room for these and a sixteenth of the breaks more.
        const std::size_t room = added + std::clamp<std::size_t>(size() / 16, 1024, std::size_t{1} << 18);
        // Zeros are added at the gap's end to widen it. Its slots are filled below or left unused.
        stored_.insert(stored_.begin() + static_cast<std::ptrdiff_t>(gap_ + gapLength_), room - gapLength_, 0);
        gapLength_ = room;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            // New breaks are written in order into the gap's front, as actual positions. Example:
            // breaks 5 and 20, then "ab\ncd" inserted at 10, gives 5, 12 and 25.
            stored_[gap_++] = position + static_cast<int>(i);
            --gapLength_;
        }
    }
}

void LineBreakIndex::remove(int position, int length)
{
    // Breaks from index first up to last lie inside the removed range. Example: breaks 5, 12 and
    // 25, with 7 units removed at 10, drop 12 and leave 5 and 18.
    const std::size_t first = lowerBound(position);
    const std::size_t last = lowerBound(position + length);
    moveGap(first);
    gapLength_ += last - first;  // the breaks removed join the gap
    shift_ -= length;
}

// ---- the document -----------------------------------------------------------

PaneDocument::PaneDocument(QObject* parent) : QObject(parent) {}

PaneDocument::~PaneDocument()
{
    // Cursors outliving the document are cut loose without touching the list, so their own detach
    // returns early.
    for (PaneCursor* c : cursors_)
        c->document_ = nullptr;
}

PaneBlock PaneDocument::findBlock(int position) const
{
    if (position < 0 || position >= characterCount())
        return {};
    // The block's own break is the first at or after position.
    return findBlockByNumber(static_cast<int>(breaks_.lowerBound(position)));
}

PaneBlock PaneDocument::findBlockByNumber(int number) const
{
    if (number < 0 || number >= blockCount())
        return {};
    const auto n = static_cast<std::size_t>(number);
    // A block starts after the previous block's break. The last block ends at the text's end,
    // where the document's closing break stands.
    const int start = n == 0 ? 0 : breaks_.at(n - 1) + 1;
    const int end = n < breaks_.size() ? breaks_.at(n) : static_cast<int>(text_.size());
    // Example: "ab\ncd" has breaks [2]. Block 0 starts at 0 with length 3, and block 1 starts at 3
    // with length 3; each length counts its break.
    return {this, number, start, end - start + 1};
}

QChar PaneDocument::characterAt(int position) const
{
    if (position < 0 || position >= characterCount())
        return {};
    // The position just past the text is the document's closing break. Breaks read as U+2029, as
    // in Qt's document.
    const QChar c = position == text_.size() ? QChar(u'\n') : text_.at(position);
    return c == u'\n' ? QChar(QChar::ParagraphSeparator) : c;
}

QString PaneDocument::toPlainText() const
{
    QString out = text_.mid(0, text_.size());  // leaves the gap where it is
    // Line separators and no-break spaces are given back as Qt's document's toPlainText gives
    // them.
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
    // Turning undo off clears the history. The replacement is therefore not undoable, and the
    // earlier history is lost too.
    setUndoRedoEnabled(false);
    PaneCursor all(this);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(text);
    all.endEditBlock();
    setUndoRedoEnabled(wasEnabled);
}

void PaneDocument::insertAt(int position, const QString& text, bool keepsCursors)
{
    // An empty insertion records no command and reports no change.
    if (text.isEmpty())
        return;
    const int n = static_cast<int>(text.size());
    // The command is recorded before the text changes, so its position refers to the text as it
    // was.
    record({Command::Inserted, position, text, false});
    const bool wasEmpty = text_.size() == 0;
    text_.insert(position, text);
    if (wasEmpty)
        breaks_.assign(text);
    else
        breaks_.insert(position, text);
    // With keepsCursors, cursors standing exactly at position stay before the text. Example: a
    // caret at 4, with "xy" inserted at 4, moves to 6, or stays at 4 when kept.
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
    if (recording())  // (without undo, a removal copies nothing)
        record({Command::Removed, position, text_.mid(position, length), keepsCursors});
    text_.remove(position, length);
    breaks_.remove(position, length);
    const auto moved = [&](int& at) {
        // Cursors inside the removed range go to its start; later ones move back. Example:
        // removing 3 units at 3 takes 5 to 3 and 8 to 5.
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
    // This is the first change in the edit block.
    if (changeFrom_ < 0) {
        changeFrom_ = from;
        changeRemoved_ = removed;
        changeAdded_ = added;
        return;
    }
    // Joined with the change so far: the text between them counts as
    // changed too, and a removal inside what was added only takes it back.
    int gap = 0;
    // Example of a joined change: a change so far at 10 that added 2, then 3 inserted at 20. The
    // gap is 8, giving the change from 10, removed 8 and added 13.
    if (from + removed < changeFrom_)
        gap = changeFrom_ - from - removed;
    else if (from > changeFrom_ + changeAdded_)
        gap = from - (changeFrom_ + changeAdded_);
    // Example of a removal inside what was added: a change at 10 that added 2, then 1 removed at
    // 11. Inside is 1, leaving the change from 10, removed 0 and added 1.
    const int inside = std::max(0, std::min(from + removed, changeFrom_ + changeAdded_) - std::max(from, changeFrom_));
    changeFrom_ = std::min(changeFrom_, from);
    changeRemoved_ += removed - inside + gap;
    changeAdded_ += added - inside + gap;
}

void PaneDocument::beginEdit(const PaneCursor* by, bool join)
{
    // Only the outermost beginEdit sets the block's state; nested ones only count depth.
    if (editDepth_++ > 0)
        return;
    stepOpen_ = join && done_ > 0 && undoEnabled_;
    blockCursorAt_ = by ? by->position_ : -1;
}

void PaneDocument::endEdit()
{
    if (editDepth_ == 0 || --editDepth_ > 0)
        return;  // (an end without a beginning ends nothing)
    stepOpen_ = false;
    blockCursorAt_ = -1;
    if (changeFrom_ < 0)
        return;
    // Each outermost block emits contentsChange at most once, then starts afresh.
    const int from = std::exchange(changeFrom_, -1);
    emit contentsChange(from, changeRemoved_, changeAdded_);
}

void PaneDocument::record(Command command)
{
    if (!recording())
        return;
    // A new command drops the steps that were undone, so redo has nothing left.
    steps_.resize(done_);  // a new edit forgets what was undone
    // A new step begins unless one is open. Inside an edit block it stays open, so the block's
    // later commands join it; outside one, each command is its own step.
    if (!stepOpen_ || done_ == 0) {
        steps_.push_back({{}, ++serials_});
        ++done_;
        stepOpen_ = editDepth_ > 0;
    }
    std::vector<Command>& step = steps_[done_ - 1].commands;
    // Undo brings the caret back to where it stood when the edit began,
    // when the edit was elsewhere.
    if (blockCursorAt_ >= 0 && command.position != blockCursorAt_) {
        // The caret position is taken once per block, so a step holds at most one such command.
        step.push_back({Command::CursorMoved, std::exchange(blockCursorAt_, -1), {}, false});
    }
    // Consecutive typing, Deletes and Backspaces are one command each, as
    // in Qt's document: where undo leaves the caret follows from it. (A
    // removed line break Qt keeps as a command of another kind, which
    // merges with none.)
    const auto holdsBreak = [](const Command& c) { return c.kind == Command::Removed && c.text.contains(u'\n'); };
    if (!step.empty() && step.back().kind == command.kind && !holdsBreak(step.back()) && !holdsBreak(command)) {
        Command& last = step.back();
        // Typing: "ab" inserted at 5, then "c" at 7, becomes "abc" at 5.
        if (command.kind == Command::Inserted && last.position + last.text.size() == command.position) {
            last.text += command.text;
            return;
        }
        // Delete: each removal at the same position appends its text.
        if (command.kind == Command::Removed && last.position == command.position) {
            last.text += command.text;
            return;
        }
        // Backspace: removed "c" at 7, then "b" at 6, becomes "bc" at 6.
        if (command.kind == Command::Removed && command.position + command.text.size() == last.position) {
            command.text += last.text;
            last = std::move(command);
            return;
        }
    }
    step.push_back(std::move(command));
}

void PaneDocument::setUndoRedoEnabled(bool enable)
{
    if (!enable) {
        stepOpen_ = false;
        steps_.clear();
        done_ = 0;
    }
    undoEnabled_ = enable;
}

int PaneDocument::undoRedo(bool undo)
{
    // With nothing to undo or redo, -1 tells the callers to leave the cursor where it is.
    if (!undoEnabled_ || (undo && done_ == 0) || (!undo && done_ == steps_.size()))
        return -1;
    replaying_ = true;
    stepOpen_ = false;  // an edit after it, in the same edit block, is a step of its own
    // The replay runs in one edit block, so it reports one contentsChange.
    beginEdit(nullptr, false);
    // Undo replays the step just before done_ and steps back. Redo replays the step at done_ and
    // moves forward.
    const std::vector<Command>& step = (undo ? steps_[--done_] : steps_[done_++]).commands;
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
            // Insertions at the same position add up their lengths; at another position, the count
            // starts again.
            if (editAt != c.position)
                editLength = 0;
            editAt = c.position;
            editLength += static_cast<int>(c.text.size());
        }
    };
    // Undo replays the commands last to first, so each one meets the text as it was left after
    // that command.
    if (undo)
        std::for_each(step.rbegin(), step.rend(), replay);
    else
        std::for_each(step.begin(), step.end(), replay);
    replaying_ = false;
    endEdit();
    // Example: undoing typed "abc" at 5 leaves the caret at 5; undoing a removed "bc" at 6 leaves
    // it at 8.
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
