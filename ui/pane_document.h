// SPDX-License-Identifier: MIT
#pragma once
// The text pane's document: its text, its blocks (the hard lines), the
// cursors that edits carry along, and undo.
//
// Made for texts of millions of lines: the text is one gap buffer with '\n'
// between blocks and an index of where each line break stands, so a block
// is a number and two offsets, never an object of its own (Qt's document
// spends about 180 bytes and microseconds on each). The interface is the
// part of Qt's document, block and cursor that the pane uses, with their
// meanings: positions count UTF-16 code units, a block's length counts its
// line break, and the text ends in a break of its own, so there is one
// position more than characters. Undo steps, the caret they leave and the
// change reports are those of Qt's plain-text pane for the pane's own
// edits (where Qt's caret after an undo depends on how its piece table
// happens to hold the text, the removals it merges, this one may differ).

#include <QObject>
#include <QString>
#include <QStringView>
#include <QTextCursor>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace mira {

class PaneDocument;

// A block: a hard line and its line break. A handle taken before an edit
// describes the text as it was.
class PaneBlock {
public:
    PaneBlock() = default;
    bool isValid() const { return document_ != nullptr; }
    const PaneDocument* document() const { return document_; }
    int blockNumber() const { return number_; }
    int position() const { return position_; }
    // With the line break (the last block: with the text's end).
    int length() const { return length_; }
    bool contains(int position) const { return position >= position_ && position < position_ + length_; }
    // The text without the line break.
    QString text() const;
    PaneBlock next() const;
    PaneBlock previous() const;
    friend bool operator==(const PaneBlock& a, const PaneBlock& b)
    {
        return a.document_ == b.document_ && a.number_ == b.number_;
    }

private:
    friend class PaneDocument;
    PaneBlock(const PaneDocument* document, int number, int position, int length)
        : document_(document), number_(number), position_(position), length_(length)
    {
    }
    const PaneDocument* document_ = nullptr;
    int number_ = -1;
    int position_ = 0;
    int length_ = 0;
};

// A caret and its anchor in a document; every edit of the document moves
// them as Qt's cursors move. Copies are cursors of their own.
class PaneCursor {
public:
    using MoveMode = QTextCursor::MoveMode;
    using MoveOperation = QTextCursor::MoveOperation;
    static constexpr MoveMode MoveAnchor = QTextCursor::MoveAnchor;
    static constexpr MoveMode KeepAnchor = QTextCursor::KeepAnchor;

    PaneCursor() = default;
    explicit PaneCursor(PaneDocument* document);
    PaneCursor(const PaneCursor& other);
    PaneCursor& operator=(const PaneCursor& other);
    ~PaneCursor();

    bool isNull() const { return document_ == nullptr; }
    PaneDocument* document() const { return document_; }
    int position() const { return position_; }
    int anchor() const { return anchor_; }
    bool atEnd() const;
    bool hasSelection() const { return position_ != anchor_; }
    int selectionStart() const { return std::min(position_, anchor_); }
    int selectionEnd() const { return std::max(position_, anchor_); }
    // The selection's text, line breaks as U+2029 as in Qt.
    QString selectedText() const;
    PaneBlock block() const;
    int blockNumber() const { return block().blockNumber(); }

    // Clamped to the text.
    void setPosition(int position, MoveMode mode = MoveAnchor);
    // Start, End, StartOfBlock, EndOfBlock, NextBlock, PreviousBlock, and
    // Left, Right, PreviousCharacter, NextCharacter by grapheme clusters
    // (from a selection: to its side); false, nothing changed, when the
    // caret cannot move or the move is one the pane makes by display lines.
    bool movePosition(MoveOperation operation, MoveMode mode = MoveAnchor, int n = 1);
    // The whole text (QTextCursor::Document; the only selection it makes).
    void select(QTextCursor::SelectionType selection);

    // Edits at the caret. A CR LF, CR, LF or U+2029 in inserted text is a
    // line break. Each is an edit block of its own when none is open (two
    // insertions outside one are two steps of undo, where Qt would merge
    // them; the pane always opens one).
    void insertText(const QString& text);
    void insertBlock() { insertText(QStringLiteral("\n")); }
    void removeSelectedText();
    void deletePreviousChar();

    // Edits between these are one step of undo; undo leaves the caret
    // where it stood at the first of them. Joined: continues the last step.
    void beginEditBlock();
    void joinPreviousEditBlock();
    void endEditBlock();

private:
    friend class PaneDocument;
    void attach(PaneDocument* document);
    void detach();
    PaneDocument* document_ = nullptr;
    int position_ = 0;
    int anchor_ = 0;
};

// The text as a gap buffer: edits at one place move only the text between
// it and the last edit's place, never the rest of a long text.
class GapBuffer {
public:
    qsizetype size() const { return buffer_.size() - gapLength_; }
    // (Through the const string: a read must never detach a shared text.)
    QChar at(qsizetype i) const { return std::as_const(buffer_)[i < gap_ ? i : i + gapLength_]; }
    QString mid(qsizetype from, qsizetype length) const;
    // The whole text in one piece: the gap moves to the end. Valid until the
    // next edit.
    QStringView whole() const;
    // Takes text over without a copy when the buffer is empty.
    void insert(qsizetype position, const QString& text);
    void remove(qsizetype position, qsizetype length);

private:
    void moveGap(qsizetype to) const;
    mutable QString buffer_;
    mutable qsizetype gap_ = 0;
    qsizetype gapLength_ = 0;
};

// The positions of the line breaks, ascending, kept as a gap buffer too:
// the breaks after the gap are stored without the shift that edits before
// them made, which is kept once. An edit moves only the breaks between it
// and the last edit's place: typing or Enter in one line of millions moves
// none.
class LineBreakIndex {
public:
    std::size_t size() const { return stored_.size() - gapLength_; }
    int at(std::size_t i) const { return i < gap_ ? stored_[i] : stored_[i + gapLength_] + shift_; }
    // The first break at or after position.
    std::size_t lowerBound(int position) const;
    // Every break of text.
    void assign(QStringView text);
    // The breaks of text inserted at position (shifting those after it), and
    // those of [position, position + length) removed.
    void insert(int position, QStringView text);
    void remove(int position, int length);

private:
    void moveGap(std::size_t to);
    std::vector<int> stored_;
    std::size_t gap_ = 0;
    std::size_t gapLength_ = 0;
    int shift_ = 0;  // of every break after the gap
};

class PaneDocument : public QObject {
    Q_OBJECT
public:
    explicit PaneDocument(QObject* parent = nullptr);
    ~PaneDocument() override;

    // The characters and the text's own end.
    int characterCount() const { return static_cast<int>(text_.size()) + 1; }
    int blockCount() const { return static_cast<int>(breaks_.size()) + 1; }
    bool isEmpty() const { return text_.size() == 0; }
    // Invalid outside [0, characterCount()).
    PaneBlock findBlock(int position) const;
    PaneBlock findBlockByNumber(int number) const;
    PaneBlock begin() const { return findBlockByNumber(0); }
    PaneBlock firstBlock() const { return begin(); }
    PaneBlock lastBlock() const { return findBlockByNumber(blockCount() - 1); }
    // A line break (and the text's end) as U+2029, as in Qt.
    QChar characterAt(int position) const;

    // The text with '\n' line breaks, as kept; the view is valid until the
    // next edit.
    QStringView text() const { return text_.whole(); }
    QString text(int from, int to) const { return text_.mid(from, to - from); }
    // As Qt's: line and paragraph separators as '\n', no-break spaces as spaces.
    QString toPlainText() const;
    // Replaces the whole text, not undoably; every cursor ends after it.
    void setPlainText(const QString& text);

    // Margin around the text, as Qt's document keeps by default.
    qreal documentMargin() const { return 4; }

    bool isUndoAvailable() const { return done_ > 0; }
    bool isRedoAvailable() const { return done_ < steps_.size(); }
    // Turning undo off forgets every step.
    void setUndoRedoEnabled(bool enable);
    bool isUndoRedoEnabled() const { return undoEnabled_; }
    // One step undone (redone); the cursor, when given, becomes a caret
    // where Qt's would stand.
    void undo(PaneCursor* cursor = nullptr);
    void redo(PaneCursor* cursor = nullptr);
    // The step undo takes back next, by a number no other step of the
    // document has (a step redone has its number again); 0 when none.
    int undoStep() const { return done_ > 0 ? steps_[done_ - 1].serial : 0; }

signals:
    // After every edit, or every edit block that changed the text: from
    // position from, removed characters gave way to added ones.
    void contentsChange(int from, int removed, int added);

private:
    friend class PaneCursor;
    struct Command {
        enum Kind { Inserted, Removed, CursorMoved } kind;
        int position;
        QString text;  // what was inserted or removed
        // Cursors at the position stay there when it comes back: a
        // selection made backwards removes so.
        bool keepsCursors = false;
    };
    struct Step {
        std::vector<Command> commands;
        int serial = 0;  // no other step of the document has it
    };

    // The primitive edits, which move the cursors, keep the line index and
    // gather the change to report.
    void insertAt(int position, const QString& text, bool keepsCursors = false);
    void removeAt(int position, int length, bool keepsCursors = false);
    bool recording() const { return undoEnabled_ && !replaying_; }
    void record(Command command);
    void beginEdit(const PaneCursor* by, bool join);
    void endEdit();
    int undoRedo(bool undo);
    void noteChange(int from, int removed, int added);

    GapBuffer text_;
    LineBreakIndex breaks_;
    std::vector<PaneCursor*> cursors_;

    std::vector<Step> steps_;
    std::size_t done_ = 0;  // steps_[0, done_) are done, the rest undone
    int serials_ = 0;       // the steps made so far
    bool undoEnabled_ = true;
    bool replaying_ = false;
    int editDepth_ = 0;
    bool stepOpen_ = false;   // the edit block adds to steps_[done_ - 1]
    int blockCursorAt_ = -1;  // where the cursor that began the edit block stood
    int changeFrom_ = -1;     // the change gathered in the edit block
    int changeRemoved_ = 0;
    int changeAdded_ = 0;
};

}  // namespace mira
