// SPDX-License-Identifier: MIT
// The pane's own document against Qt's: the same random edits, cursor moves,
// edit blocks, undo and redo through both give the same text, blocks,
// cursors carried by the edits and undo state, and every change report
// covers what changed.

#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/pane_document.h"

using namespace mira;
using namespace Qt::StringLiterals;

namespace {

// Pieces of inserted text: line breaks of every kind Qt's document takes,
// a line separator, a surrogate pair, a combining mark.
const QStringList kPieces = {u"a"_s,        u"bc"_s,     u" "_s,          u"\n"_s,      u"\r\n"_s,        u"\r"_s,
                             u"x\u2029y"_s, u"\u2028"_s, u"\U0001F600"_s, u"e\u0301"_s, u"line\nline\n"_s};

// An edit block begun in both documents, or the last one joined.
void beginEditBlocks(QTextCursor& q, PaneCursor& p, bool join)
{
    if (join) {
        q.joinPreviousEditBlock();
        p.joinPreviousEditBlock();
    } else {
        q.beginEditBlock();
        p.beginEditBlock();
    }
}

}  // namespace

class PaneDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void sameAsQtsDocument_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void sameAsQtsDocument()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QTextDocument qt;
        PaneDocument ours;
        QTextCursor qtCursors[2] = {QTextCursor(&qt), QTextCursor(&qt)};
        PaneCursor cursors[2] = {PaneCursor(&ours), PaneCursor(&ours)};

        // Every report leaves the text outside it as it was.
        QString before;
        connect(&ours, &PaneDocument::contentsChange, this, [&](int from, int removed, int added) {
            // Read without moving the gap, so that edits find it anywhere.
            const QString after = ours.text(0, ours.characterCount() - 1);
            QCOMPARE(before.size() - removed, after.size() - added);
            QCOMPARE(after.left(from), before.left(from));
            QCOMPARE(after.mid(from + added), before.mid(from + removed));
            before = after;
        });

        // Never inside a surrogate pair, as the pane's caret never is.
        const auto randomPosition = [&] {
            int at = static_cast<int>(random.bounded(static_cast<quint32>(ours.characterCount())));
            if (at > 0 && ours.characterAt(at).isLowSurrogate() && ours.characterAt(at - 1).isHighSurrogate())
                --at;
            return at;
        };
        const auto edit = [&](int which) {
            QTextCursor& q = qtCursors[which];
            PaneCursor& p = cursors[which];
            switch (random.bounded(4)) {
            case 0: {
                const QString& piece = kPieces[static_cast<int>(random.bounded(kPieces.size()))];
                q.insertText(piece);
                p.insertText(piece);
                break;
            }
            case 1:
                q.removeSelectedText();
                p.removeSelectedText();
                break;
            case 2:
                q.deletePreviousChar();
                p.deletePreviousChar();
                break;
            default:
                q.insertBlock();
                p.insertBlock();
                break;
            }
        };

        for (int step = 0; step < 1500; ++step) {
            const int which = static_cast<int>(random.bounded(2));
            QTextCursor& q = qtCursors[which];
            PaneCursor& p = cursors[which];
            const int kind = random.bounded(10);
            if (kind < 3) {
                const int anchor = randomPosition();
                const int position = randomPosition();
                q.setPosition(anchor);
                q.setPosition(position, QTextCursor::KeepAnchor);
                p.setPosition(anchor);
                p.setPosition(position, QTextCursor::KeepAnchor);
            } else if (kind < 7) {
                // One to three edits as one step of undo, new or joined.
                const bool join = random.bounded(3) == 0;
                beginEditBlocks(q, p, join);
                for (int n = random.bounded(1, 4); n > 0; --n)
                    edit(which);
                q.endEditBlock();
                p.endEditBlock();
            } else {
                // Where Qt's undo leaves the caret depends on how its piece
                // table happens to hold the text; the pane's editing tests
                // compare it where the pane's edits can reach. Here the
                // cursors follow Qt's, so that the edits after them stay the same.
                if (kind < 9) {
                    qt.undo(&q);
                    ours.undo(&p);
                } else {
                    qt.redo(&q);
                    ours.redo(&p);
                }
                for (int c = 0; c < 2; ++c) {
                    cursors[c].setPosition(qtCursors[c].anchor());
                    cursors[c].setPosition(qtCursors[c].position(), QTextCursor::KeepAnchor);
                }
            }

            const QString context =
                u"seed %1, step %2, kind %3, cursor %4: ours %5/%6 %7/%8, Qt's %9/%10 %11/%12"_s.arg(seed)
                    .arg(step)
                    .arg(kind)
                    .arg(which)
                    .arg(cursors[0].position())
                    .arg(cursors[0].anchor())
                    .arg(cursors[1].position())
                    .arg(cursors[1].anchor())
                    .arg(qtCursors[0].position())
                    .arg(qtCursors[0].anchor())
                    .arg(qtCursors[1].position())
                    .arg(qtCursors[1].anchor());
            QCOMPARE(ours.toPlainText(), qt.toPlainText());
            QVERIFY2(ours.characterCount() == qt.characterCount(), qPrintable(context));
            QVERIFY2(ours.blockCount() == qt.blockCount(), qPrintable(context));
            QVERIFY2(ours.isUndoAvailable() == qt.isUndoAvailable(), qPrintable(context));
            QVERIFY2(ours.isRedoAvailable() == qt.isRedoAvailable(), qPrintable(context));
            for (int c = 0; c < 2; ++c) {
                QVERIFY2(cursors[c].position() == qtCursors[c].position(), qPrintable(context));
                QVERIFY2(cursors[c].anchor() == qtCursors[c].anchor(), qPrintable(context));
                QCOMPARE(cursors[c].selectedText(), qtCursors[c].selectedText());
                QCOMPARE(cursors[c].blockNumber(), qtCursors[c].blockNumber());
            }
            QTextBlock qb = qt.begin();
            for (PaneBlock b = ours.begin(); b.isValid(); b = b.next(), qb = qb.next()) {
                QVERIFY2(qb.isValid(), qPrintable(context));
                QCOMPARE(b.position(), qb.position());
                QCOMPARE(b.length(), qb.length());
                QCOMPARE(b.text(), qb.text());
                QCOMPARE(ours.findBlock(qb.position() + qb.length() - 1).blockNumber(), qb.blockNumber());
            }
            QVERIFY(!qb.isValid());
        }
    }

    void paneStepsUndoneAsQts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("keys");
        // D: Delete, B: Backspace, a letter: typed; a run of one kind joins
        // the last step as the pane joins them, and Deletes and Backspaces
        // are one kind. Each row is undone, redone and undone again.
        QTest::newRow("Delete, Backspace, Delete") << u"abc"_s << 1 << u"DBD"_s;
        QTest::newRow("Delete, Backspace, Delete over a line break") << u"a\nbc"_s << 2 << u"DBD"_s;
        QTest::newRow("Backspaces") << u"abcdef"_s << 5 << u"BBB"_s;
        QTest::newRow("Deletes") << u"abcdef"_s << 1 << u"DDD"_s;
        QTest::newRow("Backspaces, then Deletes") << u"abcdef"_s << 4 << u"BBDD"_s;
        QTest::newRow("over line breaks") << u"ab\ncd\nef"_s << 4 << u"BBBDDD"_s;
        QTest::newRow("typed, then removed") << u"xy"_s << 1 << u"abcBBD"_s;
        QTest::newRow("typed after removals") << u"abcdef"_s << 3 << u"BBxyD"_s;
    }
    // The pane's own steps of undo leave the caret where Qt's document leaves
    // it, undone and redone.
    void paneStepsUndoneAsQts()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, keys);
        QTextDocument qt;
        PaneDocument ours;
        qt.setPlainText(text);
        ours.setPlainText(text);
        QTextCursor q(&qt);
        PaneCursor p(&ours);
        q.setPosition(caret);
        p.setPosition(caret);
        QChar last;
        for (const QChar key : keys) {
            const auto kind = [](QChar k) { return k == u'D' || k == u'B' ? u'R' : u'T'; };
            const bool join = !last.isNull() && kind(key) == kind(last);
            last = key;
            beginEditBlocks(q, p, join);
            if (key == u'B') {
                q.deletePreviousChar();
                p.deletePreviousChar();
            } else if (key == u'D') {
                q.deleteChar();
                p.setPosition(p.position() + 1, QTextCursor::KeepAnchor);
                p.removeSelectedText();
            } else {
                q.insertText(key);
                p.insertText(key);
            }
            q.endEditBlock();
            p.endEditBlock();
        }
        QCOMPARE(ours.toPlainText(), qt.toPlainText());
        for (const bool undo : {true, false, true}) {
            if (undo) {
                qt.undo(&q);
                ours.undo(&p);
            } else {
                qt.redo(&q);
                ours.redo(&p);
            }
            QCOMPARE(ours.toPlainText(), qt.toPlainText());
            QCOMPARE(p.position(), q.position());
            QCOMPARE(ours.isUndoAvailable(), qt.isUndoAvailable());
        }
    }

    // Edit blocks that undo, or undo turned off, cut short: the edits after
    // them go on in a step of their own, as in Qt's document.
    void editBlocksCutShort()
    {
        QTextDocument qt;
        PaneDocument ours;
        QTextCursor q(&qt);
        PaneCursor p(&ours);
        q.beginEditBlock();
        p.beginEditBlock();
        q.insertText(u"x"_s);
        p.insertText(u"x"_s);
        qt.setPlainText(u"y"_s);
        ours.setPlainText(u"y"_s);
        q.insertText(u"z"_s);
        p.insertText(u"z"_s);
        q.endEditBlock();
        p.endEditBlock();
        QCOMPARE(ours.toPlainText(), u"yz"_s);
        qt.undo(&q);
        ours.undo(&p);
        QCOMPARE(ours.toPlainText(), u"y"_s);
        QCOMPARE(p.position(), q.position());
        QVERIFY(!ours.isUndoAvailable());
        p.endEditBlock();  // one end too many changes nothing
        p.insertText(u"w"_s);
        q.insertText(u"w"_s);
        QCOMPARE(ours.toPlainText(), qt.toPlainText());
        ours.undo(&p);
        QCOMPARE(ours.toPlainText(), u"y"_s);
    }

    // A loaded text is shared, not copied, and reading it never makes a
    // copy: the whole text's view stays valid after the loaded string goes.
    void readsLeaveTheTextShared()
    {
        QString loaded = u"ab\ncd"_s.repeated(1000);
        PaneDocument document;
        document.setPlainText(loaded);
        const QStringView whole = document.text();
        QCOMPARE(document.characterAt(0), QChar(u'a'));
        QCOMPARE(document.findBlockByNumber(1).text(), u"cdab"_s);
        QCOMPARE(document.text().data(), whole.data());
        loaded = QString();
        QCOMPARE(whole.left(5), u"ab\ncd"_s);
    }

    // A text of millions of lines: blocks found by number and by position,
    // an edit in its first line renumbers every one after it.
    void millionsOfLines()
    {
        PaneDocument document;
        document.setPlainText(u"ab\n"_s.repeated(3'000'000));
        QCOMPARE(document.blockCount(), 3'000'001);
        QCOMPARE(document.findBlockByNumber(2'000'000).position(), 6'000'000);
        QCOMPARE(document.findBlock(6'000'002).blockNumber(), 2'000'000);
        QCOMPARE(document.lastBlock().length(), 1);
        QVERIFY(!document.isUndoAvailable());
        PaneCursor c(&document);
        c.insertText(u"x\ny"_s);
        QCOMPARE(document.blockCount(), 3'000'002);
        QCOMPARE(document.findBlockByNumber(2'000'001).position(), 6'000'003);
        QCOMPARE(document.findBlockByNumber(1).text(), u"yab"_s);
        document.undo(&c);
        QCOMPARE(document.blockCount(), 3'000'001);
        QCOMPARE(document.findBlockByNumber(1).position(), 3);
        QCOMPARE(c.position(), 0);
    }
};

QTEST_MAIN(PaneDocumentTest)
#include "pane_document_test.moc"
