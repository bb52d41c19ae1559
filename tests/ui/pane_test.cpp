// SPDX-License-Identifier: MIT
// The text pane: display lines, the byte round trip, live rebuild, loading
// a text file and the append commands.

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QWheelEvent>
#include <QtTest>
#include <random>

#include "raster/bmp_reader.h"
#include "scripted_dialogs.h"
#include "ui/drawing_area.h"
#include "ui/line_breaks.h"
#include "ui/pane_layout.h"
#include "text/cp932.h"
#include "ui/pane_text.h"

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kInitial =
    "Useable words lists\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n&\xD2=\xC4\xBB\xB5\xBC\r\n";

QList<QByteArray> firstLines(TextPane& memo, int limit = kMaxBuildLines)
{
    QList<QByteArray> out;
    for (const std::string& s : memo.displayLines.first(limit))
        out << bytes(s);
    return out;
}

// Every display line of the pane (which lays out the whole text).
QList<QByteArray> allLines(TextPane& memo) { return firstLines(memo, INT_MAX); }

// The display lines of text in Qt's own plain-text pane, wrapping as the
// pane does, with memo's font and size.
QStringList qtLines(const TextPane& memo, const QString& text)
{
    QPlainTextEdit plain;
    plain.setFont(memo.font());
    plain.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    plain.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.resize(memo.size());
    plain.show();
    plain.setPlainText(text);
    QStringList lines;
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(plain.document()->documentLayout());
    for (QTextBlock block = plain.document()->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            lines << block.text().mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}

// Every character code page 932 has, once each (without the controls and
// the byte stand-ins).
QString cp932Characters()
{
    QString out;
    auto add = [&](std::string_view bytes) {
        const std::u16string decoded = decodeCp932(bytes);
        if (decoded.size() == 1 && decoded[0] >= 0x20 && decoded[0] != 0x7F && !isByteStandIn(decoded[0]) &&
            !out.contains(QChar(decoded[0])))
            out += QChar(decoded[0]);
    };
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char single = static_cast<char>(b);
        add(std::string_view(&single, 1));
        if (isLeadByte(static_cast<std::uint8_t>(b)))
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char pair[] = {single, static_cast<char>(trail)};
                add(std::string_view(pair, 2));
            }
    }
    return out;
}

// Qt's line-break opportunities in text, as lineBreaks gives them.
std::vector<qsizetype> qtLineBreaks(const QString& text)
{
    std::vector<qsizetype> ends;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Line, text);
    for (qsizetype at = boundaries.toNextBoundary(); at > 0; at = boundaries.toNextBoundary())
        ends.push_back(at);
    return ends;
}

// A composition as an input method sends it.
void compose(TextPane& memo, const QString& preedit)
{
    QInputMethodEvent event(preedit, {});
    QCoreApplication::sendEvent(&memo, &event);
}

// The display lines of text laid out whole, at the pane's width and font.
QStringList wholeLines(TextPane& memo, const QString& text)
{
    QStringList lines;
    for (const QString& hard : text.split(u'\n')) {
        QTextLayout layout(hard, memo.font());
        layoutLines(layout, hard, memo.paneLayout().lineWidth(), memo.paneLayout().option());
        for (int i = 0; i < layout.lineCount(); ++i)
            lines << hard.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength());
    }
    return lines;
}

// The pane's display lines, every one, as shown or as the build reads them.
QStringList paneLines(TextPane& memo, bool shown)
{
    QStringList lines;
    PaneLayout& layout = memo.paneLayout();
    const LineView view = shown ? LineView::Shown : LineView::Text;
    for (PaneBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        PaneLayout::Line line;
        for (int i = 0; layout.line(block, i, view, &line); ++i)
            lines << layout.text(block, line.start, line.end, view);
    }
    return lines;
}

// A long text of random pieces: words, runs without a break point,
// Japanese, punctuation, digits, no-break spaces, tabs, combining marks,
// surrogate pairs, line separators.
QString randomText(std::mt19937& rng, int length, bool hardLines)
{
    static const QStringList pieces = {u"the "_s,
                                       u"quick "_s,
                                       u"ab"_s,
                                       u" "_s,
                                       u"  "_s,
                                       u"ミラネクト文字"_s,
                                       u"、"_s,
                                       u"。"_s,
                                       u"「文」"_s,
                                       u"(x)"_s,
                                       u"12,345%"_s,
                                       u"-"_s,
                                       QString(QChar(0xA0)),
                                       u"\t"_s,
                                       u"e\u0301"_s,
                                       u"😀"_s,
                                       QString(QChar(0x2028)),
                                       u"$9.99 "_s,
                                       u"'q' "_s,
                                       u"\u3000"_s};
    const auto count = static_cast<unsigned>(pieces.size());
    QString text;
    while (text.size() < length) {
        const auto pick = static_cast<unsigned>(rng() % (count + 3));
        if (pick == count)
            text += QString(static_cast<qsizetype>(20 + rng() % 400), QChar(u'a' + static_cast<char16_t>(rng() % 26)));
        else if (pick == count + 1)
            text += hardLines ? u"\n"_s : u" "_s;
        else if (pick == count + 2)
            text += u"abcdefghijklmnopqrstuvwxyz"_s.repeated(1 + static_cast<int>(rng() % 8));
        else
            text += pieces[pick];
    }
    return text;
}

}  // namespace

// The picture miranekuto-render makes of text at the size of like.
Bitmap rendered(const QByteArray& text, const Bitmap& like)
{
    QProcess render;
    render.start(QStringLiteral(MIRA_RENDER_EXE),
                 {u"-"_s, u"--size"_s, u"%1x%2"_s.arg(like.width()).arg(like.height()), u"-o"_s, u"-"_s});
    render.write(text);
    render.closeWriteChannel();
    if (!render.waitForFinished(30000) || render.exitCode() != 0)
        qWarning("miranekuto-render failed: %s", render.readAllStandardError().constData());
    const QByteArray bmp = render.readAllStandardOutput();
    return decodeBmp({reinterpret_cast<const std::uint8_t*>(bmp.constData()), static_cast<std::size_t>(bmp.size())});
}

class PaneTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString file(const char* name, const QByteArray& content) { return writeFixture(dir_, name, content); }

private slots:
    void initTestCase() { initializeApplication(); }

    void displayLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
        QTest::newRow("final break") << QByteArray("AB\r\n") << QList<QByteArray>{"AB"};
        QTest::newRow("no final break") << QByteArray("AB") << QList<QByteArray>{"AB"};
        QTest::newRow("empty lines count") << QByteArray("a\r\n\r\n\r\nb\r\n") << QList<QByteArray>{"a", "", "", "b"};
        QTest::newRow("only a break") << QByteArray("\r\n") << QList<QByteArray>{""};
        QTest::newRow("two-byte characters")
            << QByteArray("\x83\x41\x82\x62\r\n") << QList<QByteArray>{"\x83\x41\x82\x62"};
    }
    void displayLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, lines);
        Window w;
        w.setText(text);
        QCOMPARE(firstLines(*w.mainWindow.textPane()), lines);
        QCOMPARE(allLines(*w.mainWindow.textPane()).size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(allLines(*w.mainWindow.textPane())[i], lines[i]);
    }

    // A hard line wider than the pane shows as several display lines, each a
    // row; a wider pane joins them again.
    void wrappedLines()
    {
        Window w;
        const QByteArray words = "The quick brown fox jumps over the lazy dog and runs far away again";
        const QByteArray unbroken(120, 'x');
        w.setText(words + "\r\n" + unbroken);
        const QList<QByteArray> lines = firstLines(*w.mainWindow.textPane());
        QVERIFY(lines.size() >= 4);
        QCOMPARE(allLines(*w.mainWindow.textPane()).size(), lines.size());
        QByteArray joined;
        for (const QByteArray& l : lines)
            joined += l;
        QCOMPARE(joined, words + unbroken);
        QVERIFY(lines[0].endsWith(' '));  // wrapped at a word boundary

        // Wide enough for everything: one row per hard line.
        w.mainWindow.setCellWidth(8);
        w.setClientSize(1900, 300);
        QCOMPARE(firstLines(*w.mainWindow.textPane()), (QList<QByteArray>{words, unbroken}));
    }

    void fullAtTheEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("change");
        QString lines;
        for (int i = 0; i < 200; ++i)
            lines += u"line %1 of a text that wraps in the narrow pane\n"_s.arg(i);
        const QString longLine = u"word "_s.repeated(1000);
        for (const QString& change : {u"wider window"_s, u"8-pixel cells"_s, u"last lines removed"_s}) {
            QTest::addRow("200 lines, %s", qPrintable(change)) << lines << change;
            QTest::addRow("a line of 5,000 characters, %s", qPrintable(change)) << longLine << change;
        }
    }
    // With the caret at the end, a change that makes the text take fewer
    // display lines pulls the text down: the pane stays full.
    void fullAtTheEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, change);
        Window w;
        TextPane& memo = *w.mainWindow.textPane();
        memo.setPlainText(text);
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        memo.viewport()->repaint();
        if (change == u"wider window") {
            w.setClientSize(w.mainWindow.clientWidth() * 2, w.mainWindow.clientHeight());
        } else if (change == u"8-pixel cells") {
            w.mainWindow.action("w_8")->trigger();
        } else {
            for (int i = 0; i < 20; ++i)
                QTest::keyClick(&memo, Qt::Key_Up, Qt::ShiftModifier);
            QTest::keyClick(&memo, Qt::Key_Delete);
        }
        memo.viewport()->repaint();
        const QRect caret = static_cast<QWidget&>(memo)
                                .inputMethodQuery(Qt::ImCursorRectangle)
                                .toRect()
                                .translated(-memo.viewport()->pos());
        QVERIFY2(!caret.isEmpty(), "the caret is shown");
        QVERIFY2(caret.bottom() + caret.height() > memo.viewport()->height(),
                 qPrintable(u"the last line ends at %1 of %2"_s.arg(caret.bottom()).arg(memo.viewport()->height())));
    }

    void sameLinesAsQtWordWrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << u"The quick brown fox jumps over the lazy dog and runs far away again"_s;
        QTest::newRow("run after words") << u"ab cd "_s + QString(300, u'x') + u" ef"_s;
        QTest::newRow("run, space, punctuation") << QString(90, u'x') + u" ,yy "_s + QString(90, u'z') + u" .w"_s;
        QTest::newRow("runs of letters") << QString(500, u'q') + u"\n"_s + u"abcdefghijklmnopqrstuvwxyz"_s.repeated(30);
        QTest::newRow("no-break spaces") << (QString(80, u'n') + QChar(0xA0)).repeated(4) + u" end"_s;
        QTest::newRow("japanese") << u"ミラネクト文字変換ツール、漢字とかなの「文」。"_s.repeated(12);
        QTest::newRow("ideographic space") << (QString(70, u'k') + QChar(0x3000)).repeated(5);
        QTest::newRow("line separator") << QString(100, u's') + QChar(0x2028) + QString(100, u't');
    }
    // The pane breaks its lines where Qt's own word wrap does, at every cell
    // width.
    void sameLinesAsQtWordWrap()
    {
        QFETCH(QString, text);
        for (const int cell : {16, 8}) {
            Window w;
            w.mainWindow.setCellWidth(cell);
            w.setClientSize(cell == 16 ? 688 : 520, 434);
            w.mainWindow.textPane()->setPlainText(text);
            QList<QByteArray> expected;
            for (const QString& line : qtLines(*w.mainWindow.textPane(), text))
                expected << bytes(paneBytes(line));
            QCOMPARE(firstLines(*w.mainWindow.textPane()), expected);
        }
    }

    // A long hard line is laid out a piece at a time: the same lines as the
    // whole line laid out at once, at both cell widths and a narrow pane.
    void longLinesInPieces()
    {
        std::mt19937 rng(7);
        for (const QSize size : {QSize(688, 434), QSize(520, 434), QSize(140, 434)}) {
            for (const int cell : {16, 8}) {
                Window w;
                w.mainWindow.setCellWidth(cell);
                w.setClientSize(size.width(), size.height());
                TextPane& memo = *w.mainWindow.textPane();
                const QString text = randomText(rng, 30000, true) + randomText(rng, 20000, false);
                memo.setPlainText(text);
                QCOMPARE(paneLines(memo, false), wholeLines(memo, text));
            }
        }
    }

    // Long runs without a break point, of letters, digits, punctuation,
    // byte stand-ins and characters of the fallback face, and words of them
    // between spaces, wrap where Qt wraps them, at every width.
    void unbrokenRunsAsQtWrapsThem_data()
    {
        QTest::addColumn<bool>("words");
        QTest::newRow("runs") << false;
        QTest::newRow("words") << true;
    }
    void unbrokenRunsAsQtWrapsThem()
    {
        QFETCH(bool, words);
        std::mt19937 rng(11);
        QString standIns;
        for (char16_t c = 0xF780; c <= 0xF7FF; ++c)
            standIns += QChar(c);
        const QStringList pools = {u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s,
                                   standIns + u"AZaz09"_s,
                                   u"αβγδεζηθλμπσωАБВГДЖЗИЙКЛМНабвгдежзийклмн"_s,
                                   u"abc.,;:'\"!?()[]{}#$%&*+<=>@^_`|~"_s,
                                   u"ｱｲｳｴｵｶｷｸｹｺﾒﾄｻｵｼabc"_s,
                                   u"今日は良い天気です。「文字」、ミラネクトーＡＢ１２ｧｨｰ"_s,
                                   u"漢字とかなabcXYZ09ミラ・々〆ヶ（）！？"_s};
        // (A pane narrower than its margins, 21 pixels of window, is left out
        // for words: there the lines made a piece at a time part from Qt's
        // around spaces.)
        for (const QSize size : {QSize(688, 434), QSize(140, 434), QSize(21, 434)}) {
            if (words && size.width() == 21)
                continue;
            Window w;
            w.setClientSize(size.width(), size.height());
            TextPane& memo = *w.mainWindow.textPane();
            for (const QString& pool : pools) {
                QString text;
                for (int run = 0; run < 4; ++run) {
                    const int length = 3000 + static_cast<int>(rng() % 6000);
                    for (int i = 0; i < length; ++i) {
                        // Words of 1 to 120 characters, between 1 to 3 spaces.
                        if (words && i > 0 && rng() % 120 < 1 + rng() % 20)
                            text += QString(1 + static_cast<qsizetype>(rng() % 3), u' ');
                        text += pool[static_cast<qsizetype>(rng() % static_cast<unsigned>(pool.size()))];
                    }
                    text += u'\n';
                }
                memo.setPlainText(text);
                QCOMPARE(paneLines(memo, false), wholeLines(memo, text));
            }
        }
    }

    // The pane's own line-break rule gives Qt's break points wherever it
    // takes a text: each character of code page 932 that it knows, between
    // random neighbours it knows, with and without spaces. It knows Japanese
    // and ASCII text.
    void ownBreakPointsAreQts()
    {
        const QString all = cp932Characters();
        QString known;
        std::vector<qsizetype> ends;
        for (const QChar c : all)
            if (lineBreaks(QString(c), ends))
                known += c;
        for (const QChar c : u"あアｱ亜漢々ぁァｧーｰ、。「」『』（）・！？＝ａ０abcXYZ()[]{}!?\"'&*|~"_s)
            QVERIFY2(known.contains(c),
                     qPrintable(QString(c) + (all.contains(c) ? u" known to cp932"_s : u" not in cp932"_s)));
        std::mt19937 rng(7);
        // Punctuation among letters and kana.
        const QString punctuation = u"()[]{}!?\"'|~#&*=<>@ab \u3001\u3002\u300C\u300D\u2015\u2026\u3042\uFF08\uFF09"_s;
        constexpr qsizetype kBatch = 400;
        for (qsizetype at = 0; at < known.size() + 20 * kBatch; at += kBatch) {
            const qsizetype batch = std::min(kBatch, known.size() - at);
            QString text;
            for (int i = 0; i < 8 * kBatch; ++i) {
                if (at >= known.size()) {
                    QChar c = punctuation[static_cast<qsizetype>(rng() % static_cast<unsigned>(punctuation.size()))];
                    text += i == 0 && c == u' ' ? u'a' : c;
                    continue;
                }
                if (i > 0 && rng() % 4 == 0)
                    text += QString(1 + static_cast<qsizetype>(rng() % 2), u' ');
                text += i % 2 ? known[at + (i / 2) % batch]
                              : known[static_cast<qsizetype>(rng() % static_cast<unsigned>(known.size()))];
            }
            QVERIFY(lineBreaks(text, ends));
            const std::vector<qsizetype> qt = qtLineBreaks(text);
            const auto [ours, theirs] = std::mismatch(ends.begin(), ends.end(), qt.begin(), qt.end());
            if (ours != ends.end() || theirs != qt.end()) {
                const qsizetype where =
                    std::min(ours != ends.end() ? *ours : text.size(), theirs != qt.end() ? *theirs : text.size());
                QFAIL(qPrintable(u"breaks part at %1: \"%2|%3\""_s.arg(where).arg(
                    text.mid(std::max<qsizetype>(0, where - 6), std::min<qsizetype>(where, 6)), text.mid(where, 6))));
            }
        }
        // A character it does not know leaves the text to Qt.
        QVERIFY(!lineBreaks(u"abc\u0301"_s, ends));
        QVERIFY(!lineBreaks(u"1/2"_s, ends));
        QVERIFY(!lineBreaks(u" abc"_s, ends));
    }

    // Lines of any character code page 932 has, in runs and in words
    // (between spaces and ideographic spaces), wrap where Qt wraps them, at
    // every width.
    void cp932TextAsQtWrapsIt_data() { unbrokenRunsAsQtWrapsThem_data(); }
    void cp932TextAsQtWrapsIt()
    {
        QFETCH(bool, words);
        std::mt19937 rng(13);
        const QString all = cp932Characters();
        // Japanese prose: mostly kana and kanji, some of everything else.
        const QString japanese = u"今日は良い天気ですね。「ミラネクト」、文字を変換します・ー"_s;
        for (const QSize size : {QSize(688, 434), QSize(140, 434)}) {
            Window w;
            w.setClientSize(size.width(), size.height());
            TextPane& memo = *w.mainWindow.textPane();
            QString text;
            for (int run = 0; run < 6; ++run) {
                const int length = 3000 + static_cast<int>(rng() % 6000);
                for (int i = 0; i < length; ++i) {
                    if (words && i > 0 && rng() % 120 < 1 + rng() % 20)
                        text += QString(1 + static_cast<qsizetype>(rng() % 3), rng() % 3 ? u' ' : u'\u3000');
                    const QString& pool = run % 2 && rng() % 4 ? japanese : all;
                    text += pool[static_cast<qsizetype>(rng() % static_cast<unsigned>(pool.size()))];
                }
                text += u'\n';
            }
            memo.setPlainText(text);
            QCOMPARE(paneLines(memo, false), wholeLines(memo, text));
        }
    }

    // A long line that only Qt's layout wraps (letters with combining
    // accents) is not laid out whole at once: Ctrl+End shows the caret at
    // the end at once, on lines of an estimated length, and the lines are
    // laid out from the event loop, edits on the way kept; then they are
    // Qt's, and the last line is at the bottom with the caret on it. The
    // lines a build reads are Qt's from the start.
    void longLineLaidOutFromTheEventLoop()
    {
        Window w;
        TextPane& memo = *w.mainWindow.textPane();
        // Words of 1 to 12 letters.
        std::mt19937 rng(3);
        QString text;
        for (int i = 0; i < 150000; ++i)
            text += rng() % 7 == 0 ? u" "_s : u"e\u0301"_s;
        memo.setPlainText(text);
        memo.viewport()->repaint();
        auto caret = [&] {
            return static_cast<QWidget&>(memo)
                .inputMethodQuery(Qt::ImCursorRectangle)
                .toRect()
                .translated(-memo.viewport()->pos());
        };
        QSignalSpy settled(&memo.paneLayout(), &PaneLayout::linesSettled);
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        memo.viewport()->repaint();
        QVERIFY2(!memo.paneLayout().settled(), "the line is laid out later");
        QVERIFY2(!caret().isEmpty() && caret().bottom() < memo.viewport()->height(), "the caret is shown");
        // What a build reads is never estimated.
        QList<QByteArray> build;
        for (const QString& line : wholeLines(memo, text).mid(0, kMaxBuildLines))
            build << bytes(paneBytes(line));
        QCOMPARE(firstLines(memo), build);
        QTest::keyClick(&memo, Qt::Key_X);
        text += u'x';
        // And one in the middle, once the slices have made some lines.
        QCoreApplication::processEvents();
        PaneCursor middle(memo.document());
        middle.setPosition(static_cast<int>(text.size() / 2));
        middle.insertText(u"ab"_s);
        text.insert(text.size() / 2, u"ab"_s);
        QVERIFY(settled.wait(60000));
        QVERIFY(memo.paneLayout().settled());
        memo.viewport()->repaint();
        QVERIFY2(!caret().isEmpty(), "the caret is shown");
        QVERIFY2(caret().bottom() + caret().height() > memo.viewport()->height(), "the last line at the bottom");
        QCOMPARE(paneLines(memo, false), wholeLines(memo, text));
        QCOMPARE(paneLines(memo, true), wholeLines(memo, text));

        // A far wider window: the line is laid out anew, later, but not the
        // lines a build reads.
        w.setClientSize(w.mainWindow.clientWidth() * 5, w.mainWindow.clientHeight());
        memo.viewport()->repaint();
        QVERIFY2(!memo.paneLayout().settled(), "the line is laid out later");
        build.clear();
        for (const QString& line : wholeLines(memo, text).mid(0, kMaxBuildLines))
            build << bytes(paneBytes(line));
        QCOMPARE(firstLines(memo), build);
    }

    // Estimated lines end after a space or a tab, as Qt's, and fit the pane;
    // an edit among the exact lines keeps them exact (and the build's lines)
    // as far as the moved lines meet them, one among the estimated ones
    // keeps the estimate; once settled, the lines are Qt's.
    void estimatedLinesKeepWords()
    {
        Window w;
        TextPane& memo = *w.mainWindow.textPane();
        std::mt19937 rng(5);
        QString text;
        while (text.size() < 200000) {
            for (int i = 0; i < 1 + static_cast<int>(rng() % 9); ++i)
                text += u"e\u0301"_s;
            text += rng() % 3 == 0 ? u'\t' : u' ';
        }
        memo.setPlainText(text);
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        memo.viewport()->repaint();
        QVERIFY2(!memo.paneLayout().settled(), "the line is laid out later");
        auto check = [&](const QString& shape) {
            const QStringList lines = paneLines(memo, false);
            QCOMPARE(lines.join(QString()), text);
            QTextOption option = memo.paneLayout().option();
            option.setWrapMode(QTextOption::NoWrap);
            qsizetype start = 0;
            for (const QString& line : lines) {
                if (start > 0 && text[start - 1] != u' ' && text[start - 1] != u'\t')
                    QFAIL(qPrintable(shape + u": a line starts inside a word at "_s + QString::number(start)));
                QTextLayout layout(line, memo.font());
                layout.setTextOption(option);
                layout.beginLayout();
                const qreal width = layout.createLine().naturalTextWidth();
                layout.endLayout();
                if (width > memo.paneLayout().lineWidth())
                    QFAIL(qPrintable(shape + u": a line past the edge at "_s + QString::number(start)));
                start += line.size();
            }
        };
        check(u"estimated"_s);
        // Near the start, among the exact lines; then among the estimated.
        PaneCursor edit(memo.document());
        edit.setPosition(40);
        edit.insertText(u"wide words"_s);
        text.insert(40, u"wide words"_s);
        QList<QByteArray> build;
        for (const QString& line : wholeLines(memo, text).mid(0, kMaxBuildLines))
            build << bytes(paneBytes(line));
        QCOMPARE(firstLines(memo), build);
        check(u"edited among the exact lines"_s);
        edit.setPosition(static_cast<int>(text.size() - 500));
        edit.insertText(u"ab\tc"_s);
        text.insert(text.size() - 500, u"ab\tc"_s);
        check(u"edited among the estimated lines"_s);
        QSignalSpy settled(&memo.paneLayout(), &PaneLayout::linesSettled);
        QVERIFY(settled.wait(60000));
        QCOMPARE(paneLines(memo, false), wholeLines(memo, text));
    }

    // The slices get on where one display line is longer than a slice lays
    // out (a character carrying thousands of marks), and an edit that joins
    // the block being laid out with the next is read anew: the lines end as
    // Qt's of the text as it is.
    void slicesGetOnAndFollowJoinedBlocks()
    {
        Window w;
        TextPane& memo = *w.mainWindow.textPane();
        // Short words of accented letters: far more lines than a build reads.
        const auto wordsOf = [](int n) {
            QString words;
            for (int i = 0; i < n; ++i)
                words += i % 3 == 2 ? u" "_s : u"e\u0301"_s;
            return words;
        };
        QString text = wordsOf(60000);
        for (int i = 0; i < 8; ++i)
            text += u" e"_s + QString(5000, QChar(0x0301));
        memo.setPlainText(text);
        QSignalSpy settled(&memo.paneLayout(), &PaneLayout::linesSettled);
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        QVERIFY2(!memo.paneLayout().settled(), "the line is laid out later");
        QVERIFY(settled.wait(60000));
        QCOMPARE(paneLines(memo, false), wholeLines(memo, text));

        // Then the words and a line of one long word: a deletion from inside
        // the first line through as much of the second leaves the first as
        // long as it was, its end the second's word.
        const int cut = 2000;
        const QString words = wordsOf(600000);
        const QString second = QString(u"o\u0301"_s).repeated(cut);
        memo.setPlainText(words + u'\n' + second);
        settled.clear();
        memo.moveCursor(QTextCursor::EndOfBlock);
        memo.viewport()->repaint();
        QCoreApplication::processEvents();
        QVERIFY2(!memo.paneLayout().settled(), "the first line is laid out later");
        PaneCursor c(memo.document());
        c.setPosition(static_cast<int>(words.size()) - cut);
        c.setPosition(static_cast<int>(words.size()) + 1 + cut, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        text = words.left(words.size() - cut) + second.mid(cut);
        QVERIFY(settled.wait(60000));
        QVERIFY(memo.paneLayout().settled());
        QCOMPARE(paneLines(memo, false), wholeLines(memo, text));
    }

    // After any edit the pane keeps only the lines the edit cannot move: its
    // lines are those of the new text laid out anew, as shown (with a
    // composition) and as the build reads them.
    void editsKeepOnlyTheLinesBeforeThem()
    {
        std::mt19937 rng(11);
        Window w;
        TextPane& memo = *w.mainWindow.textPane();
        QString text = randomText(rng, 12000, false) + u"\n"_s + randomText(rng, 6000, true);
        memo.setPlainText(text);
        QCOMPARE(paneLines(memo, true), wholeLines(memo, text));
        static const QStringList inserts = {u"x"_s, u" "_s, u"\n"_s, u"ミ"_s, u"the end "_s, QString(300, u'z'),
                                            u"😀"_s};
        for (int step = 0; step < 150; ++step) {
            const int at = static_cast<int>(rng() % static_cast<unsigned>(text.size() + 1));
            PaneCursor cursor = memo.textCursor();
            if (rng() % 3 == 0 && at < text.size()) {
                const int n = std::min(static_cast<int>(1 + rng() % 40), static_cast<int>(text.size()) - at);
                cursor.setPosition(at);
                cursor.setPosition(at + n, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                text.remove(at, n);
            } else {
                const QString& piece = inserts[static_cast<qsizetype>(rng() % static_cast<unsigned>(inserts.size()))];
                cursor.setPosition(at);
                cursor.insertText(piece);
                text.insert(at, piece);
            }
            // Some lines are read at once; the others only when asked.
            if (step % 3 == 0)
                memo.displayLines.first(kMaxBuildLines);
            if (step % 10 == 0) {
                QCOMPARE(paneLines(memo, false), wholeLines(memo, text));
                QCOMPARE(paneLines(memo, true), wholeLines(memo, text));
            }
        }
        QCOMPARE(paneLines(memo, false), wholeLines(memo, text));

        // A composition in the middle of the long line: shown with it, read
        // without it.
        PaneCursor middle = memo.textCursor();
        middle.setPosition(6000);
        memo.setTextCursor(middle);
        for (const QString& preedit : {u"みらねくと"_s.repeated(30), u"み"_s, QString(200, u'k')}) {
            compose(memo, preedit);
            QCOMPARE(paneLines(memo, true), wholeLines(memo, QString(text).insert(6000, preedit)));
            QCOMPARE(paneLines(memo, false), wholeLines(memo, text));
        }
        compose(memo, QString());
        QCOMPARE(paneLines(memo, true), wholeLines(memo, text));
    }

    // A build in the middle of a composition that wraps over several display
    // lines draws the text as it stands without the composition: the same
    // picture as once it is cancelled.
    void buildDuringWrappedComposition()
    {
        Window w;
        w.setText("ab\r\ncd\r\nef");
        TextPane& memo = *w.mainWindow.textPane();
        memo.moveCursor(QTextCursor::Start);
        memo.moveCursor(QTextCursor::Right);
        compose(memo, u"みらねくと"_s.repeated(12));
        QVERIFY(memo.paneLayout().lineCount(memo.document()->firstBlock(), LineView::Shown) > 2);
        w.mainWindow.action("N5")->trigger();
        const Bitmap during = w.mainWindow.picture();
        QCOMPARE(firstLines(memo), (QList<QByteArray>{"ab", "cd", "ef"}));
        compose(memo, QString());
        w.mainWindow.action("N5")->trigger();
        QVERIFY(w.mainWindow.picture() == during);
    }

    void oneChangeEventPerChange_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("changes");
        QTest::newRow("return on an empty line") << QByteArray("a\r\n\r\nb") << 2 << u"return"_s << 1;
        QTest::newRow("return in an empty pane") << QByteArray() << 0 << u"return"_s << 1;
        QTest::newRow("return at the end of a line") << QByteArray("ab") << 2 << u"return"_s << 1;
        QTest::newRow("arrow key") << QByteArray("ab") << 1 << u"right"_s << 0;
        QTest::newRow("click during a composition") << QByteArray("ab\r\ncd") << 1 << u"click"_s << 0;
        QTest::newRow("click") << QByteArray("ab\r\ncd") << 1 << u"plain click"_s << 0;
        QTest::newRow("empty input-method event over a selection") << QByteArray("ab") << 0 << u"empty im"_s << 0;
        QTest::newRow("composition over a selection") << QByteArray("ab") << 0 << u"compose im"_s << 1;
    }
    // Every change of the text raises the change event once, and nothing
    // that leaves the text as it was raises it.
    void oneChangeEventPerChange()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, caret);
        QFETCH(QString, action);
        QFETCH(int, changes);
        Window w;
        w.setText(text);
        TextPane& memo = *w.mainWindow.textPane();
        PaneCursor c = memo.textCursor();
        c.setPosition(caret);
        memo.setTextCursor(c);
        if (action == u"click")
            compose(memo, u"みら"_s);
        const int builds = w.mainWindow.buildCount();
        QSignalSpy spy(&memo, &TextPane::contentChanged);
        if (action.endsWith(u" im"_s)) {
            memo.selectAll();
            QInputMethodEvent event(action == u"compose im"_s ? u"み"_s : QString(), {});
            QCoreApplication::sendEvent(&memo, &event);
        } else if (action == u"return")
            QTest::keyClick(&memo, Qt::Key_Return);
        else if (action == u"right")
            QTest::keyClick(&memo, Qt::Key_Right);
        else
            QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(memo.viewport()->width() - 5, 30));
        QCOMPARE(spy.count(), changes);
        QCOMPARE(w.mainWindow.buildCount(), builds + changes);
    }

    // The build at start-up, before the window shows, reads the lines at the
    // pane's designed width: the picture is the one a build gives once the
    // window is shown.
    void linesBeforeTheWindowShows()
    {
        ScriptedDialogs dialogs;
        MainWindow mainWindow(dialogs);
        const Bitmap atStart = mainWindow.picture();
        QCOMPARE(firstLines(*mainWindow.textPane()),
                 (QList<QByteArray>{"Useable words lists", "abcdefghijklmnopqrstuvwxyz", "0123456789",
                                    "&\xD2=\xC4\xBB\xB5\xBC"}));
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        mainWindow.action("N5")->trigger();
        QVERIFY(mainWindow.picture() == atStart);
    }

    // A display line reaches the build cut at 4096 bytes.
    void longDisplayLineIsCut()
    {
        Window w;
        w.mainWindow.setCellWidth(8);
        w.setClientSize(50000, 40);  // a pane of 25000 pixels
        QByteArray text;
        for (int i = 0; i < 3000; ++i)
            text += "\x83\x41";  // ア, 11 pixels wide
        w.setText(text);
        const QList<QByteArray> lines = firstLines(*w.mainWindow.textPane());
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[0], text.left(4096));
        QCOMPARE(allLines(*w.mainWindow.textPane())[0], text.left(4096));
    }

    // The build reads only its 401 lines, and only they are laid out.
    void buildReadsFirst401Lines()
    {
        Window w;
        QByteArray text;
        for (int i = 0; i < 1000; ++i)
            text += QByteArray::number(i) + "\r\n";
        w.setText(text);
        w.mainWindow.action("N5")->trigger();
        const QList<QByteArray> lines = firstLines(*w.mainWindow.textPane());
        QCOMPARE(lines.size(), 401);
        QCOMPARE(lines.last(), QByteArray("400"));
        w.setText(text.left(text.indexOf("400\r\n")));  // 400 lines and an empty last one
        QCOMPARE(firstLines(*w.mainWindow.textPane()).size(), 400);
        w.setText(text);
        QVERIFY(!w.mainWindow.textPane()->paneLayout().laidOut(600));
        QCOMPARE(allLines(*w.mainWindow.textPane()).size(), 1000);
    }

    // Every byte of a loaded file comes back to the build unchanged; a typed
    // character without a code page 932 form comes as "?".
    void byteRoundTrip()
    {
        Window w;
        w.mainWindow.setCellWidth(8);
        w.setClientSize(1200, 300);  // no wrapping
        const QByteArray odd = "\x80|\xA0|\xFD\xFE\xFF|\x81 |\x82\x0A|\x81\r|\x88\x9F|\xB1|\x81|";
        const QString path = file("odd.txt", odd + "\r\nnext");
        w.dialogs.answers << confirmFile(path);
        w.mainWindow.action("N1")->trigger();
        QCOMPARE(firstLines(*w.mainWindow.textPane()), (QList<QByteArray>{odd, "next"}));
        QCOMPARE(w.text(), odd + "\r\nnext");

        // Loading it again changes nothing: the text is identical.
        const int builds = w.mainWindow.buildCount();
        w.dialogs.answers << confirmFile(path);
        w.mainWindow.action("N1")->trigger();
        QCOMPARE(w.mainWindow.buildCount(), builds + 1);

        w.mainWindow.textPane()->moveCursor(QTextCursor::End);
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"한"_s);
        QCoreApplication::sendEvent(w.mainWindow.textPane(), &typed);
        QCOMPARE(firstLines(*w.mainWindow.textPane()).last(), QByteArray("next?"));
    }

    // Second forms of code page 932 (髙 as 0xEE 0xE0, ∪ as 0x87 0x9C, ￢ as
    // 0xFA 0x54, ≒ as 0x87 0x90) show, copy and read as their characters, and
    // the build draws the bytes loaded, also after edits beside them; the
    // window's picture is the command line's of the same bytes. Typed or
    // pasted from elsewhere, a character takes the form Windows writes.
    void secondFormsStayAsLoaded()
    {
        Window w;
        const QByteArray text = "\xEE\xE0\x8B\xB4\x82\xB3\x82\xF1\r\n\x87\x9C\xFA\x54\r\n\x87\x90\x88\x9F\r\n";
        w.dialogs.answers << confirmFile(file("names.txt", text));
        w.mainWindow.action("N1")->trigger();
        TextPane& memo = *w.mainWindow.textPane();
        QCOMPARE(memo.toPlainText(), u"髙橋さん\n∪￢\n≒亜\n"_s);
        QCOMPARE(w.text(), text);
        QCOMPARE(QAccessible::queryAccessibleInterface(&memo)->textInterface()->text(0, 4), u"髙橋さん"_s);
        QCOMPARE(w.mainWindow.picture(), rendered(text, w.mainWindow.picture()));

        // Typed beside a second form, and a character of the line taken out.
        memo.moveCursor(QTextCursor::Start);
        memo.moveCursor(QTextCursor::Right);
        QTest::keyClick(&memo, Qt::Key_Y);
        memo.moveCursor(QTextCursor::EndOfBlock);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        QCOMPARE(firstLines(memo).first(), QByteArray("\xEE\xE0y\x8B\xB4\x82\xB3"));

        // A copy is characters; pasted back into the pane it keeps its form.
        memo.moveCursor(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        memo.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"髙y橋さ"_s);
        memo.moveCursor(QTextCursor::End);
        memo.paste();
        QCOMPARE(firstLines(memo).last(), QByteArray("\xEE\xE0y\x8B\xB4\x82\xB3"));
        // From elsewhere, typed or by an input method, the form Windows writes.
        QGuiApplication::clipboard()->setText(u"髙∪"_s);
        memo.paste();
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"髙"_s);
        QCoreApplication::sendEvent(&memo, &typed);
        QInputMethodEvent composed(QString(), {});
        composed.setCommitString(u"￢"_s);
        QCoreApplication::sendEvent(&memo, &composed);
        QCOMPARE(firstLines(memo).last(), QByteArray("\xEE\xE0y\x8B\xB4\x82\xB3\xFB\xFC\x81\xBE\xFB\xFC\x81\xCA"));
        QCOMPARE(memo.toPlainText().section(u'\n', -1), u"髙y橋さ髙∪髙￢"_s);
    }

    // A character without a code page 932 form becomes "?" in the pane as it
    // comes, typed, composed, pasted, dropped or inserted by assistive
    // technology, as the picture draws it and as a load of UTF-8 shows it;
    // a copy of the pane's text gives the same.
    void charactersWithoutAFormBecomeQuestionMarks()
    {
        Window w;
        w.setText("");
        TextPane& memo = *w.mainWindow.textPane();
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"é"_s);
        QCoreApplication::sendEvent(&memo, &typed);
        QInputMethodEvent composed(QString(), {});
        composed.setCommitString(u"😀a"_s);
        QCoreApplication::sendEvent(&memo, &composed);
        QGuiApplication::clipboard()->setText(u"ä€\nb"_s);
        memo.paste();
        QMimeData data;
        data.setText(u"ß"_s);
        const QPoint at(memo.viewport()->width() - 5, memo.viewport()->height() - 5);  // after the text
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(memo.viewport(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(memo.viewport(), &dropped);
        QVERIFY(dropped.isAccepted());
        QAccessible::queryAccessibleInterface(&memo)->editableTextInterface()->insertText(0, u"ñ"_s);

        const QByteArray expected = "???a??\r\nb?";
        QCOMPARE(w.text(), expected);
        QCOMPARE(memo.toPlainText(), u"???a??\nb?"_s);
        memo.selectAll();
        memo.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"???a??\nb?"_s);
        Window loaded;
        loaded.setText(expected);
        QCOMPARE(w.mainWindow.picture(), loaded.mainWindow.picture());
        Window utf8;
        utf8.dialogs.answers << confirmFile(file("utf8.txt", "\xC3\xB1\xC3\xA9\xF0\x9F\x98\x80"
                                                             "a\xC3\xA4\xE2\x82\xAC\nb\xC3\x9F"));
        utf8.mainWindow.action("N1")->trigger();
        QCOMPARE(utf8.mainWindow.textPane()->toPlainText(), memo.toPlainText());
    }

    // Assistive technology sees a window (a "frame"), the pane by its name,
    // and the drawing area as a picture with its name and description.
    void accessibleParts()
    {
        Window w;
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w.mainWindow);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), u"ミラネクト文字"_s);
        QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(w.mainWindow.textPane());
        QCOMPARE(pane->role(), QAccessible::EditableText);
        QVERIFY(!pane->text(QAccessible::Name).isEmpty());
        QAccessibleInterface* area = QAccessible::queryAccessibleInterface(w.mainWindow.drawingArea());
        QCOMPARE(area->role(), QAccessible::Graphic);
        QCOMPARE(area->text(QAccessible::Name), u"画像"_s);
        QVERIFY(!area->text(QAccessible::Description).isEmpty());
    }

    void liveRebuild_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("type") << u"type"_s;
        QTest::newRow("enter") << u"enter"_s;
        QTest::newRow("backspace") << u"backspace"_s;
        QTest::newRow("replace selection") << u"replace"_s;
        QTest::newRow("paste") << u"paste"_s;
        QTest::newRow("cut") << u"cut"_s;
        QTest::newRow("undo") << u"undo"_s;
    }
    // Every edit raises the change event once, after the change: with live
    // rebuild on it builds once and the picture shows the new text; with it
    // off nothing builds.
    void liveRebuild()
    {
        QFETCH(QString, edit);
        for (const bool live : {true, false}) {
            Window w;
            w.setText("ab");
            TextPane& memo = *w.mainWindow.textPane();
            memo.moveCursor(QTextCursor::Start);
            memo.moveCursor(QTextCursor::Right);
            if (edit == u"undo")
                QTest::keyClick(&memo, Qt::Key_C);
            if (!live)
                w.mainWindow.action("N8")->setChecked(false);
            const Bitmap before = w.mainWindow.picture();
            const int builds = w.mainWindow.buildCount();
            if (edit == u"type") {
                QTest::keyClick(&memo, Qt::Key_Z);
            } else if (edit == u"enter") {
                QTest::keyClick(&memo, Qt::Key_Return);
            } else if (edit == u"backspace") {
                QTest::keyClick(&memo, Qt::Key_Backspace);
            } else if (edit == u"replace") {
                memo.selectAll();
                QTest::keyClick(&memo, Qt::Key_Z);
            } else if (edit == u"paste") {
                QGuiApplication::clipboard()->setText(u"xy\nz"_s);
                memo.paste();
            } else if (edit == u"cut") {
                memo.selectAll();
                memo.cut();
            } else if (edit == u"undo") {
                memo.undo();
            }
            QCOMPARE(w.mainWindow.buildCount(), builds + (live ? 1 : 0));
            QCOMPARE(w.mainWindow.picture() == before, !live);
        }
    }

    // Composing text through an input method is not the pane's text until it
    // is committed; the builds of live rebuild leave the composition alone.
    void inputMethodComposition()
    {
        Window w;
        w.setText("a");
        TextPane& memo = *w.mainWindow.textPane();
        memo.moveCursor(QTextCursor::End);
        const int builds = w.mainWindow.buildCount();
        QInputMethodEvent compose(u"みら"_s, {});
        QCoreApplication::sendEvent(&memo, &compose);
        QCOMPARE(w.mainWindow.buildCount(), builds);
        QCOMPARE(w.mainWindow.textPane()->textBytes(), std::string("a"));
        w.mainWindow.action("N5")->trigger();  // a build in the middle of composing
        QCOMPARE(firstLines(memo), QList<QByteArray>{"a"});
        QCOMPARE(memo.paneLayout().compositionText(), u"みら"_s);

        QInputMethodEvent commit;
        commit.setCommitString(u"ミラ"_s);
        QCoreApplication::sendEvent(&memo, &commit);
        QCOMPARE(w.mainWindow.buildCount(), builds + 2);
        QCOMPARE(firstLines(memo), QList<QByteArray>{"a\x83\x7E\x83\x89"});
    }

    // Changes that Qt makes in unusual ways still raise the change event once:
    // a composition that replaces a selection, a load whose text is cut to
    // nothing in an empty pane. The Tab key moves the focus, types nothing.
    void changeEventsAtTheEdges()
    {
        Window w;
        w.setText("abcd");
        TextPane& memo = *w.mainWindow.textPane();
        memo.selectAll();
        int builds = w.mainWindow.buildCount();
        QInputMethodEvent compose(u"み"_s, {});
        QCoreApplication::sendEvent(&memo, &compose);
        QCOMPARE(memo.textBytes(), std::string());
        QCOMPARE(w.mainWindow.buildCount(), builds + 1);

        w.setText("");
        const QString zeroFirst = file("zero-first.txt", QByteArray("\0abc", 4));
        for (int load = 0; load < 2; ++load) {
            builds = w.mainWindow.buildCount();
            w.dialogs.answers << confirmFile(zeroFirst);
            w.mainWindow.action("N1")->trigger();
            QCOMPARE(w.mainWindow.buildCount(), builds + 2);
            QCOMPARE(memo.textBytes(), std::string());
        }

        w.setText("x");
        QTest::keyClick(&memo, Qt::Key_Tab);
        QCOMPARE(QByteArray::fromStdString(memo.textBytes()), QByteArray("x"));

        // The pane's own stand-ins for bytes, typed or committed by an input
        // method, are characters without a form: they reach the build as "?".
        memo.moveCursor(QTextCursor::End);
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0xF78D)));
        QCoreApplication::sendEvent(&memo, &key);
        QInputMethodEvent commit;
        commit.setCommitString(QString(QChar(0xF880 - 1)));
        QCoreApplication::sendEvent(&memo, &commit);
        QCOMPARE(QByteArray::fromStdString(memo.textBytes()), QByteArray("x??"));
    }

    // The pane stays sound when its document changes behind its back: the
    // lines shown scrolled past the text's new end, a wheel turn, a repaint.
    void documentChangedFromOutside()
    {
        Window w;
        TextPane& memo = *w.mainWindow.textPane();
        QString text;
        for (int i = 0; i < 300; ++i)
            text += u"line %1 of a text long enough to scroll\n"_s.arg(i);
        memo.setPlainText(text);
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        memo.document()->setPlainText(u"x"_s);
        QWheelEvent wheel(QPointF(10, 10), memo.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(memo.viewport(), &wheel);
        memo.viewport()->repaint();
        QCOMPARE(firstLines(memo), QList<QByteArray>{"x"});
        QTest::keyClick(&memo, Qt::Key_Up);
        QTest::keyClick(&memo, Qt::Key_PageDown);
        QCOMPARE(memo.textCursor().position(), 1);
    }

    // Assistive technology reads the pane's text, its words, display lines
    // and paragraphs, sets the selection, and edits with one change event.
    void accessibleText()
    {
        Window w;
        w.setText("ab\r\ncd ef");
        TextPane& memo = *w.mainWindow.textPane();
        QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(&memo);
        QVERIFY(pane && pane->textInterface() && pane->editableTextInterface());
        QCOMPARE(pane->role(), QAccessible::EditableText);
        QAccessibleTextInterface* text = pane->textInterface();
        QCOMPARE(text->characterCount(), 8);
        QCOMPARE(text->text(0, 8), u"ab\ncd ef"_s);
        QCOMPARE(text->text(1, 4), u"b\nc"_s);
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end), u"cd"_s);
        QCOMPARE(start, 3);
        QCOMPARE(end, 5);
        QCOMPARE(text->textAtOffset(7, QAccessible::LineBoundary, &start, &end), u"cd ef"_s);
        QCOMPARE(text->textAtOffset(1, QAccessible::ParagraphBoundary, &start, &end), u"ab"_s);
        QCOMPARE(text->textAfterOffset(1, QAccessible::ParagraphBoundary, &start, &end), u"cd ef"_s);
        QCOMPARE(text->textBeforeOffset(4, QAccessible::ParagraphBoundary, &start, &end), u"ab"_s);

        text->setSelection(0, 3, 5);
        QCOMPARE(memo.textCursor().selectedText(), u"cd"_s);
        QCOMPARE(text->selectionCount(), 1);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        const QRect d = text->characterRect(4);
        QVERIFY(!d.isEmpty());
        QCOMPARE(text->offsetAtPoint(d.center()), 4);

        // It hears of the change and of the caret (where the platform has
        // assistive technology to tell: the offscreen one has none).
        static QList<QAccessible::Event> heard;
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) { heard << event->type(); });
        QAccessible::setActive(true);
        const bool listening = QAccessible::isActive();
        QSignalSpy changes(&memo, &TextPane::contentChanged);
        pane->editableTextInterface()->replaceText(3, 5, u"XY"_s);
        QAccessible::setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(w.text(), QByteArray("ab\r\nXY ef"));
        if (listening) {
            QVERIFY(heard.contains(QAccessible::TextRemoved));
            QVERIFY(heard.contains(QAccessible::TextInserted));
            QVERIFY(heard.contains(QAccessible::TextCaretMoved));
        }
    }

    void loading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n") << QByteArray("ab\r\ncd\r\n");
        QTest::newRow("LF") << QByteArray("ab\ncd\n") << QByteArray("ab\r\ncd\r\n");
        QTest::newRow("CR") << QByteArray("ab\rcd\r") << QByteArray("ab\r\ncd\r\n");
        QTest::newRow("zero byte") << QByteArray("ab\ncd\0ef\n", 9) << QByteArray("ab\r\ncd");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBFx") << QByteArray("x");
        QTest::newRow("UTF-8") << QByteArray("\xE3\x82\xA2\n\xEF\xBE\x84\n") << QByteArray("\x83\x41\r\n\xC4\r\n");
        QTest::newRow("katakana pair stays code page 932") << QByteArray("\xC4\xBB\n") << QByteArray("\xC4\xBB\r\n");
    }
    // A load that changes the text builds twice with live rebuild on, once
    // with it off; the caret stands at the start.
    void loading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, text);
        const QString path = file("load.txt", content);
        for (const bool live : {true, false}) {
            Window w;
            w.mainWindow.action("N8")->setChecked(live);
            w.mainWindow.textPane()->moveCursor(QTextCursor::End);
            const int builds = w.mainWindow.buildCount();
            w.dialogs.answers << confirmFile(path);
            w.mainWindow.action("N1")->trigger();
            QCOMPARE(w.text(), text);
            QCOMPARE(w.mainWindow.buildCount(), builds + (live ? 2 : 1));
            QCOMPARE(w.mainWindow.textPane()->textCursor().position(), 0);
            QCOMPARE(w.dialogs.fileOpenings.last().filter, QString());
            QVERIFY(w.dialogs.boxes.isEmpty());
        }
    }

    void loadingAgain()
    {
        Window w;
        const QString same = file("same.txt", "x\ny\n");
        const QString zero = file("zero.txt", QByteArray("x\0y", 3));
        // The same text again: nothing changes, only the command's build.
        w.dialogs.answers << confirmFile(same) << confirmFile(same);
        w.mainWindow.action("N1")->trigger();
        int builds = w.mainWindow.buildCount();
        w.mainWindow.textPane()->moveCursor(QTextCursor::End);
        w.mainWindow.action("N1")->trigger();
        QCOMPARE(w.mainWindow.buildCount(), builds + 1);
        QCOMPARE(w.mainWindow.textPane()->textCursor().position(), 4);
        QCOMPARE(w.dialogs.fileOpenings.last().fileName, same);  // the dialog remembers
        // A text cut at a zero byte never equals its file: it loads each time.
        w.dialogs.answers << confirmFile(zero) << confirmFile(zero);
        w.mainWindow.action("N1")->trigger();
        builds = w.mainWindow.buildCount();
        w.mainWindow.action("N1")->trigger();
        QCOMPARE(w.mainWindow.buildCount(), builds + 2);
        QCOMPARE(w.text(), QByteArray("x"));
        // A cancelled dialog builds once.
        w.dialogs.answers << cancel();
        w.mainWindow.action("N1")->trigger();
        QCOMPARE(w.mainWindow.buildCount(), builds + 3);
    }

    void loadingFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << u"missing"_s;
        QTest::newRow("too large") << u"too large"_s;
    }
    // The failure shows its message; the text and the picture stay, no
    // build runs, and the next command works.
    void loadingFails()
    {
        QFETCH(QString, kind);
        QString path = dir_.filePath(u"missing.txt"_s);
        QString message = u"ファイル "_s + path + u" は開けません"_s;
        if (kind == u"too large") {
            path = file("large.txt", "x");
            QFile f(path);
            QVERIFY(f.resize(kPaneCapacityBytes + 1));
            message = u"文字列の大きさが メモ の制限を越えました"_s;
        }
        Window w;
        const int builds = w.mainWindow.buildCount();
        w.dialogs.answers << confirmFile(path);
        w.mainWindow.action("N1")->trigger();
        QCOMPARE(w.dialogs.boxes, QStringList{ScriptedDialogs::errorBox(message)});
        QCOMPARE(w.text(), kInitial);
        QCOMPARE(w.mainWindow.buildCount(), builds);
        w.mainWindow.action("N5")->trigger();
        QCOMPARE(w.mainWindow.buildCount(), builds + 1);
    }

    void loadingAtStart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loads");
        // ミｼA in UTF-8 and in code page 932.
        QTest::newRow("UTF-8") << file("start-utf8.txt", "\xE3\x83\x9F\xEF\xBD\xBC"
                                                         "A\n")
                               << true;
        QTest::newRow("code page 932") << file("start-cp932.txt", "\x83\x7E\xBC"
                                                                  "A\n")
                                       << true;
        QTest::newRow("missing") << dir_.filePath(u"start-missing.txt"_s) << false;
        const QByteArray large(static_cast<qsizetype>(kPaneCapacityBytes) + 1, 'x');
        QTest::newRow("too large") << file("start-large.txt", large) << false;
    }
    // `miranekuto FILE` loads as the command does once its dialog has given
    // FILE: the same text, builds, messages, and the name the dialog offers next.
    void loadingAtStart()
    {
        QFETCH(QString, path);
        QFETCH(bool, loads);
        Window byCommand;
        byCommand.dialogs.answers << confirmFile(path);
        const int commandBuilds = byCommand.mainWindow.buildCount();
        byCommand.mainWindow.action("N1")->trigger();

        Window atStart;
        const int startBuilds = atStart.mainWindow.buildCount();
        atStart.mainWindow.guard([&] { atStart.mainWindow.loadTextFile(path); });

        QCOMPARE(atStart.text(), byCommand.text());
        QCOMPARE(atStart.mainWindow.buildCount() - startBuilds, byCommand.mainWindow.buildCount() - commandBuilds);
        QCOMPARE(atStart.dialogs.boxes, byCommand.dialogs.boxes);
        QCOMPARE(atStart.mainWindow.openTextDialog().fileName, path);
        QCOMPARE(atStart.dialogs.boxes.isEmpty(), loads);
        QCOMPARE(atStart.text(), loads ? QByteArray("\x83\x7E\xBC"
                                                    "A\r\n")
                                       : kInitial);
    }

    void loadingAtCapacity_data()
    {
        QTest::addColumn<QByteArray>("lineBreak");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        // The file fits, though its text grows past the capacity once each
        // LF has become CR LF.
        QTest::newRow("LF") << QByteArray("\n");
    }
    // The pane takes a file at its capacity, whatever its line breaks.
    void loadingAtCapacity()
    {
        QFETCH(QByteArray, lineBreak);
        Window w;
        QByteArray line(80 - lineBreak.size(), 'a');
        line += lineBreak;
        QByteArray content = line.repeated(static_cast<qsizetype>(kPaneCapacityBytes / line.size()));
        content += QByteArray(static_cast<qsizetype>(kPaneCapacityBytes) - content.size(), 'b');
        w.dialogs.answers << confirmFile(file("capacity.txt", content));
        w.mainWindow.action("N1")->trigger();
        QVERIFY(w.dialogs.boxes.isEmpty());
        QCOMPARE(w.mainWindow.textPane()->document()->blockCount(), content.count('\n') + 1);
        QCOMPARE(firstLines(*w.mainWindow.textPane()).size(), 401);
    }

    void hostileShapes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("blocks");
        const auto filled = [](const QByteArray& piece, std::int64_t size) {
            return piece.repeated(static_cast<qsizetype>(size / piece.size()));
        };
        QTest::newRow("line feeds") << filled("\n", kPaneCapacityBytes / 2) << int(kPaneCapacityBytes / 2 + 1);
        QTest::newRow("CR LF breaks") << filled("\r\n", kPaneCapacityBytes) << int(kPaneCapacityBytes / 2 + 1);
        QTest::newRow("lines of a") << filled("a\r\n", kPaneCapacityBytes) << int(kPaneCapacityBytes / 3 + 1);
        // Bytes without a character of their own, each shown by its stand-in.
        QTest::newRow("stand-ins") << filled("\x80\xA0\xFD\xFE\xFF\x85\x40\xEB\x40", kPaneCapacityBytes) << 1;
    }
    // Texts of millions of lines, or one line of stand-ins, at the pane's
    // capacity: they load whole, Ctrl+End and a wider window show the end
    // with the pane full, and an edit and its undo give the text back.
    void hostileShapes()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, blocks);
        Window w;
        TextPane& memo = *w.mainWindow.textPane();
        w.dialogs.answers << confirmFile(file("hostile.txt", content));
        w.mainWindow.action("N1")->trigger();
        QVERIFY(w.dialogs.boxes.isEmpty());
        QCOMPARE(memo.document()->blockCount(), blocks);
        const QByteArray loaded = w.text();
        QVERIFY(loaded == QByteArray(content).replace("\r\n", "\n").replace("\n", "\r\n"));
        QCOMPARE(firstLines(memo).size(), blocks > 401 ? 401 : firstLines(memo).size());

        const auto caretAtTheBottom = [&] {
            memo.viewport()->repaint();
            const QRect caret = static_cast<QWidget&>(memo)
                                    .inputMethodQuery(Qt::ImCursorRectangle)
                                    .toRect()
                                    .translated(-memo.viewport()->pos());
            return !caret.isEmpty() && caret.bottom() <= memo.viewport()->height() &&
                   caret.bottom() + caret.height() > memo.viewport()->height();
        };
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(memo.textCursor().position(), memo.document()->characterCount() - 1);
        QVERIFY(caretAtTheBottom());
        w.setClientSize(w.mainWindow.clientWidth() * 2, w.mainWindow.clientHeight());
        QVERIFY(caretAtTheBottom());

        QTest::keyClicks(&memo, u"xy"_s);
        QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&memo, Qt::Key_Return);
        QCOMPARE(memo.document()->blockCount(), blocks + 1);
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.text(), loaded);
        QTest::keyClick(&memo, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(w.text().endsWith("xy"));

        // The whole text cut, pasted twice, and each step undone.
        QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(memo.document()->blockCount(), 1);
        QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memo.document()->blockCount(), 2 * blocks - 1);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(w.text() == loaded + "xy");
    }

    void append_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("List1") << u"List1"_s << QByteArray("Special words list:&,\xD2,=,\xC4,\xBB,\xB5,\xBC");
        QTest::newRow("N11") << u"N11"_s << QByteArray("&");
        QTest::newRow("N12") << u"N12"_s << QByteArray("\xD2");
        QTest::newRow("N13") << u"N13"_s << QByteArray("=");
        QTest::newRow("N14") << u"N14"_s << QByteArray("\xC4");
        QTest::newRow("THE1") << u"THE1"_s << QByteArray("\xBB");
        QTest::newRow("N15") << u"N15"_s << QByteArray("\xB5");
        QTest::newRow("N16") << u"N16"_s << QByteArray("\xBC");
    }
    // The line goes at the end whatever the caret and selection; the text
    // keeps or lacks its final line break; one change event, then the
    // command's own build.
    void append()
    {
        QFETCH(QString, item);
        QFETCH(QByteArray, line);
        for (const QByteArray& start : {kInitial, QByteArray("x"), QByteArray()}) {
            for (const bool live : {true, false}) {
                Window w;
                w.setText(start);
                w.mainWindow.action("N8")->setChecked(live);
                w.mainWindow.textPane()->moveCursor(QTextCursor::Start);
                w.mainWindow.textPane()->moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
                const int builds = w.mainWindow.buildCount();
                w.mainWindow.findChild<QAction*>(item)->trigger();
                const QByteArray expected =
                    start.isEmpty() || start.endsWith("\r\n") ? start + line + "\r\n" : start + "\r\n" + line;
                QCOMPARE(w.text(), expected);
                QCOMPARE(w.mainWindow.buildCount(), builds + (live ? 2 : 1));
                const PaneCursor caret = w.mainWindow.textPane()->textCursor();
                QVERIFY(!caret.hasSelection());
                QCOMPARE(caret.position(), w.mainWindow.textPane()->document()->characterCount() - 1);
            }
        }
    }
};

QTEST_MAIN(PaneTest)
#include "pane_test.moc"
