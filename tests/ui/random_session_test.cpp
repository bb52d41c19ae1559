// SPDX-License-Identifier: MIT
// A long random session: one window driven through thousands of seeded
// random steps (typing, pasting, resizing, every menu command with its
// dialogs answered at random from a pool of good and bad files). After each
// step the picture must have the drawing area's size and every error box
// must show one of the program's own messages.
//
// MIRA_SESSION_STEPS and MIRA_SESSION_SEED choose the run; every failure and
// crash names its seed and step, so the same two values replay it.

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
#include <vector>

#include "raster/bmp_reader.h"
#include "base/error.h"
#include "scripted_dialogs.h"
#include "support/bmp_builder.h"
#include "text/cp932.h"
#include "text/text_file.h"
#include "ui/drawing_area.h"

// Present in sanitized builds only (weak, so that other builds link without
// it): called when a sanitizer ends the process.
#pragma weak __sanitizer_set_death_callback

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

// The step running, for the crash report: written by the loop, read by the
// signal handler and the sanitizers' death callback.
char gWhere[256] = "random session: before the first step\n";

// Writes gWhere to standard error with a bare write() call, so it can run inside a signal handler
// or a sanitizer's death callback; the returned byte count is deliberately ignored.
void reportWhere() { [[maybe_unused]] auto n = ::write(2, gWhere, std::strlen(gWhere)); }

// Prints which step was running, then lets the signal end the process as it would have without
// this handler.
void onFatalSignal(int sig)
{
    reportWhere();
    // Restores the default action first, so the raise below terminates the process with the same
    // signal instead of re-entering this handler.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The result a load of a pool file must have: Either marks files the reader may accept or reject,
// so the checks after a load only forbid the contradicting result.
enum class Outcome { Opens, Fails, Either };

// One candidate answer for a file dialog, with the outcome the checks demand when the step loads
// it.
struct PoolFile {
    QString path;
    Outcome outcome;
    // Only meaningful when outcome is Opens; stepPicture compares the loaded tile against it.
    QSize size;  // of a picture that opens
};

QByteArray asBytes(const test::Bytes& b)
{
    // Copies test::buildBmp's byte vector into a QByteArray of the same length for writing to
    // disk.
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// A picture's headers (with a palette of paletteEntries colours) and its data.
QByteArray bmpWith(qint32 w, qint32 h, int bpp, quint32 compression, quint32 paletteEntries, const QByteArray& data)
{
    // imageSize is taken from the data actually given, so truncated or oversized data is described
    // as such in the headers.
    test::BmpLayout layout;
    layout.width = w;
    layout.height = h;
    layout.bpp = static_cast<std::uint16_t>(bpp);
    layout.compression = compression;
    layout.imageSize = static_cast<quint32>(data.size());
    layout.colorsUsed = paletteEntries;
    std::vector<Pixel> palette;
    // Palette colours come from the index times a constant, kept to 24 bits: entry 1 is 0x3F1D2B
    // and entry 2 is 0x7E3A56, so neighbouring indices get distinct colours.
    for (quint32 i = 0; i < paletteEntries; ++i)
        palette.push_back((i * 0x3F1D2Bu) & 0xFFFFFF);
    layout.palette = test::colours(palette);
    layout.data.assign(data.begin(), data.end());
    return asBytes(test::buildBmp(layout));
}
// An uncompressed picture with a pattern of every colour the depth has.
QByteArray bmpFile(int w, int h, int bpp, bool topDown = false)
{
    // Rows are padded to a multiple of 4 bytes: 13 pixels at 1 bit round up to 4 bytes, and 3
    // pixels at 24 bits take 9 bytes plus 3 of padding for a 12-byte stride.
    const int stride = ((w * bpp + 31) / 32) * 4;
    QByteArray data;
    for (int y = 0; y < h; ++y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            // A value that varies with both x and y, so pixels differ across rows and columns and
            // a shifted or flipped decode shows.
            const auto v = static_cast<quint32>(x * 7 + y * 13 + x * y);
            // Sub-byte depths pack pixels from the most significant bit down.
            if (bpp < 8) {
                const int bit = x * bpp;
                const auto mask = static_cast<quint32>((1 << bpp) - 1);
                // The shift places pixel x inside its byte: at 4 bits, x 0 lands in the high
                // nibble (shift 4) and x 1 in the low nibble (shift 0).
                row[bit / 8] = static_cast<char>(row[bit / 8] | static_cast<char>((v & mask) << (8 - bpp - bit % 8)));
            } else {
                // Multi-byte pixels get one byte per k, each a different multiple of v, so the
                // channels do not repeat one another.
                for (int k = 0; k < bpp / 8; ++k)
                    row[x * bpp / 8 + k] = static_cast<char>((v * (static_cast<quint32>(k) + 3u) * 29u) & 0xFF);
            }
        }
        data += row;
    }
    // Indexed depths get a full palette (2 entries at 1 bit, 16 at 4, 256 at 8); 16, 24 and 32
    // bits get none.
    const quint32 palette = bpp <= 8 ? (1u << bpp) : 0;
    // A negative height in the headers marks rows stored top row first.
    return bmpWith(w, topDown ? -h : h, bpp, 0, palette, data);
}

// An RLE8 picture: each row one run per colour band.
QByteArray rle8File(int w, int h, bool overflow = false)
{
    QByteArray data;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 4) {
            // Each encoded run covers up to 4 pixels; with overflow 200 is added to every count,
            // so a 10-pixel row encodes runs of 204, 204 and 202 and the row holds far more pixels
            // than its width.
            data.append(static_cast<char>(std::min(4, w - x) + (overflow ? 200 : 0)));
            // The run's colour index changes with x and y, so the bands differ from row to row.
            data.append(static_cast<char>((x + y) & 0xFF));
        }
        // Two zero bytes end each row in RLE8.
        data.append('\0').append('\0');
    }
    // A zero followed by 1 ends the picture; compression 1 with a 256-entry palette declares RLE8.
    data.append('\0').append('\1');
    return bmpWith(w, h, 8, 1, 256, data);
}

// The start of the text every About box shows, used to tell an About box from an unexpected one.
QString applicationVersionPrefix() { return applicationTitle() + u"|ミラネクト文字変換ツール"_s; }

}  // namespace

// Drives one Window through seeded random steps, checking the pane, the drawing area, the dialogs
// and the error boxes after each.
class RandomSessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Files the text-load step may answer its dialog with; valid save targets are appended after
    // the pool is built.
    std::vector<PoolFile> texts_;
    // Files the picture steps may answer with; an entry for a save target turns into Opens once a
    // save succeeds.
    std::vector<PoolFile> pictures_;
    struct SaveTarget {
        QString path;
        bool valid;
    };
    // Paths the save step answers with: valid ones lie in an existing folder, the others must fail
    // without touching what is there.
    std::vector<SaveTarget> saves_;

    // Every random choice draws from this engine, seeded once in session(), so one seed and step
    // count replay the same sequence of steps.
    std::mt19937_64 rng_;
    Window* w_ = nullptr;
    // The first failed check of the running step; session() fails the test once it is set.
    QString problem_;
    // Descriptions of the last 15 steps, printed with a failure.
    std::deque<QString> recent_;
    QString step_;  // what the running step does
    int stepNumber_ = 0;
    bool trace_ = false;
    // Whether the pane holds an uncommitted input-method composition; key, paste and edit steps
    // end it before acting.
    bool composing_ = false;

    // A value in 0..n-1; n must not be zero.
    quint64 below(quint64 n) { return rng_() % n; }
    // Inclusive on both ends: between(1, 3) is below(3) + 1, one of 1, 2 or 3.
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<quint64>(hi - lo) + 1)); }
    bool chance(int percent) { return below(100) < static_cast<quint64>(percent); }
    template <class T>
    T& pick(std::vector<T>& v)
    {
        // The vector must not be empty.
        return v[static_cast<std::size_t>(below(v.size()))];
    }

    // Names the step before it acts, so a trace shows the step that crashed.
    void describe(const QString& what)
    {
        step_ = what;
        if (trace_) {
            std::printf("%d: %s\n", stepNumber_, qPrintable(what));
            // Flushed at once, so the last traced line is printed even if the step then crashes.
            std::fflush(stdout);
        }
    }

    void expect(bool ok, const QString& what)
    {
        // Later failures in the same step are dropped, so the report names the first thing that
        // went wrong.
        if (!ok && problem_.isEmpty())
            problem_ = what;
    }

    // The first error box since from that is not a build's: with an empty
    // tile picture in use every build shows one, after the command's own.
    QString commandError(qsizetype from) const
    {
        // The box a build shows when an empty tile picture is in use; it is skipped so it is not
        // mistaken for the command's own error.
        const QString byBuild = ScriptedDialogs::errorBox(QString::fromUtf8(msg::kDivisionByZero));
        for (qsizetype i = from; i < w_->dialogs.boxes.size(); ++i)
            if (w_->dialogs.boxes[i] != byBuild)
                return w_->dialogs.boxes[i];
        return {};
    }

    QString file(const QString& name, const QByteArray& content)
    {
        // A failed write ends the whole run, since every later check would rest on the fixture.
        QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write the fixture");
        return path;
    }

    void makePool()
    {
        // "folder" is used as a path that names a directory, which every load and save must
        // reject.
        QDir(dir_.path()).mkdir(u"folder"_s);
        QDir(dir_.path()).mkdir(u"saved"_s);
        const QString folder = dir_.filePath(u"folder"_s);
        // Never created, so loads of it must fail.
        const QString missing = dir_.filePath(u"missing.bmp"_s);

        // Each picture with the outcome a load must have; files whose acceptance depends on the
        // reader's limits are marked Either.
        pictures_ = {
            {file(u"1bit.bmp"_s, bmpFile(13, 5, 1)), Outcome::Opens, {13, 5}},
            {file(u"4bit.bmp"_s, bmpFile(7, 3, 4)), Outcome::Opens, {7, 3}},
            {file(u"8bit.bmp"_s, bmpFile(17, 9, 8)), Outcome::Opens, {17, 9}},
            {file(u"16bit.bmp"_s, bmpFile(5, 4, 16)), Outcome::Opens, {5, 4}},
            {file(u"24bit.bmp"_s, bmpFile(3, 3, 24)), Outcome::Opens, {3, 3}},
            {file(u"24bit-top-down.bmp"_s, bmpFile(6, 2, 24, true)), Outcome::Opens, {6, 2}},
            {file(u"32bit.bmp"_s, bmpFile(1, 1, 32)), Outcome::Opens, {1, 1}},
            {file(u"large.bmp"_s, bmpFile(300, 200, 24)), Outcome::Opens, {300, 200}},
            {file(u"rle8.bmp"_s, rle8File(10, 6)), Outcome::Opens, {10, 6}},
            {file(u"empty.bmp"_s, {}), Outcome::Opens, {0, 0}},
            {file(u"rle8-overflow.bmp"_s, rle8File(10, 6, true)), Outcome::Either, {}},
            {file(u"zero-width.bmp"_s, bmpWith(0, 5, 24, 0, 0, {})), Outcome::Either, {}},
            {file(u"cut-header.bmp"_s, QByteArray("BM\x10\0\0\0", 6)), Outcome::Fails, {}},
            {file(u"cut-pixels.bmp"_s, bmpFile(10, 10, 24).left(80)), Outcome::Either, {}},
            {file(u"bad-depth.bmp"_s, bmpWith(4, 4, 7, 0, 0, QByteArray(64, 'x'))), Outcome::Fails, {}},
            {file(u"huge.bmp"_s, bmpWith(100000, 100000, 24, 0, 0, {})), Outcome::Fails, {}},
            {file(u"not-a-picture.bmp"_s, QByteArray("plain text, long enough to hold the headers of a picture\r\n")),
             Outcome::Fails,
             {}},
            {missing, Outcome::Fails, {}},
            {folder, Outcome::Fails, {}},
        };

        // A line with ASCII and non-ASCII bytes, repeated until it reaches the pane's capacity.
        QByteArray full;
        while (full.size() < kPaneCapacityBytes)
            full += "abcdefghij \x83\x7E\x83\x89 0123456789 kana \xB1\xB2 end\r\n";
        // Exactly kPaneCapacityBytes long, so this file must load and the same bytes plus one more
        // must not.
        const QByteArray atCapacity = full.left(static_cast<qsizetype>(kPaneCapacityBytes));
        texts_ = {
            {file(u"crlf.txt"_s, "first\r\nsecond\r\n"), Outcome::Opens, {}},
            {file(u"lf.txt"_s, "one\ntwo\n\nfour"), Outcome::Opens, {}},
            {file(u"cr.txt"_s, "one\rtwo\r\rfour\r"), Outcome::Opens, {}},
            {file(u"odd.txt"_s, "\x80|\xA0|\xFD\xFE\xFF|\x81 |\x82\x0A|\x81\r|\x88\x9F|\xB1|\x81"), Outcome::Opens, {}},
            {file(u"zero.txt"_s, QByteArray("ab\ncd\0ef\n\0", 11)), Outcome::Opens, {}},
            {file(u"japanese.txt"_s, "\x83\x7E\x83\x89\x83\x6C\x83\x4E\x83\x67\r\n\x95\xB6\x8E\x9A\r\n"),
             Outcome::Opens,
             {}},
            {file(u"hard-line.txt"_s, QByteArray(6000, 'x')), Outcome::Opens, {}},
            {file(u"empty.txt"_s, {}), Outcome::Opens, {}},
            {file(u"at-capacity.txt"_s, atCapacity), Outcome::Opens, {}},
            {file(u"above-capacity.txt"_s, atCapacity + "x"), Outcome::Fails, {}},
            {pictures_[2].path, Outcome::Opens, {}},
            {missing, Outcome::Fails, {}},
            {folder, Outcome::Fails, {}},
        };

        // "b" has no extension; the last three name a folder that does not exist, an existing
        // folder, and the save folder itself.
        saves_ = {
            {dir_.filePath(u"saved/a.bmp"_s), true},
            {dir_.filePath(u"saved/b"_s), true},
            {dir_.filePath(u"no-such-folder/c.bmp"_s), false},
            {folder, false},
            {dir_.filePath(u"saved"_s), false},
        };
        // What was saved can be loaded back, as a picture or as text.
        for (const SaveTarget& s : saves_) {
            // Nothing exists at a valid target until a save succeeds, so a picture load must fail
            // at first, while the text load may go either way.
            if (s.valid) {
                pictures_.push_back({s.path, Outcome::Fails, {}});
                texts_.push_back({s.path, Outcome::Either, {}});
            }
        }
    }

    // The error boxes the step may show: each of the program's messages, the
    // two about files naming the path the step answered.
    QStringList allowedErrors(const QString& path) const
    {
        // Boxes are compared in the form ScriptedDialogs::errorBox gives them, as they are
        // recorded.
        QStringList out;
        const auto add = [&out](const std::string& message) {
            out << ScriptedDialogs::errorBox(QString::fromUtf8(message));
        };
        for (const char* m : {msg::kInvalidBitmap, msg::kStreamReadError, msg::kStreamWriteError, msg::kDivisionByZero,
                              msg::kOutOfResources, msg::kPaneLimit})
            add(m);
        if (!path.isEmpty()) {
            // The path in the local 8-bit encoding, formatted into the two file messages for
            // comparison with the boxes shown.
            const std::string local = QFile::encodeName(path).toStdString();
            add(formatMessage(msg::kCannotOpenFile, local));
            add(formatMessage(msg::kCannotCreateFile, local));
        }
        return out;
    }

    // Several rounds, so events posted while handling earlier ones are delivered before the checks
    // run.
    static void flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Text of the chosen kind, count characters.
    QString randomText(int count, bool breaks)
    {
        // Every printable ASCII character from space to tilde.
        static const QString ascii = [] {
            QString s;
            for (char16_t c = 0x20; c < 0x7F; ++c)
                s += QChar(c);
            return s;
        }();
        static const QString japanese = u"あいうえおかきくけこミラネクト文字変換漢字ー、。「」・〜＆＝∞°"_s;
        static const QString halfWidth = u"ｱｲｳｴｵﾐﾗﾈｸﾄｰﾞﾟ｡｢｣･"_s;
        static const QString foreign = u"äöü€한글ßŒ\u00A0\u2028\u3000\uFFFD"_s;
        // Includes U+2029, a paragraph separator the pane must accept like the other line breaks.
        static const QStringList lineBreaks = {u"\n"_s, u"\r\n"_s, u"\r"_s, u"\u2029"_s};
        QString out;
        int run = 0;  // characters since the last space or break
        for (int i = 0; i < count; ++i) {
            // With breaks, 4 in 100 characters are line breaks; the rest are mostly ASCII, then
            // Japanese, half-width and other scripts, in the proportions set by the thresholds
            // below.
            const quint64 kind = below(100);
            if (breaks && kind < 4) {
                out += lineBreaks[static_cast<qsizetype>(below(4))];
                run = 0;
                continue;
            }
            const QString& set = kind < 55 ? ascii : kind < 80 ? japanese : kind < 92 ? halfWidth : foreign;
            const QChar c = set[static_cast<qsizetype>(below(static_cast<quint64>(set.size())))];
            // Qt lays out a line without break opportunities in quadratic
            // time; the pane's capacity bounds loads, this bounds pastes.
            if (run > 5000 && c != u' ') {
                out += u' ';
                run = 0;
            }
            out += c;
            run = c == u' ' ? 0 : run + 1;
        }
        // An emoji is a surrogate pair in UTF-16, appended to one paste in 20.
        if (breaks && chance(5))
            out += u"😀"_s;
        return out;
    }

    // An input method keeps the keyboard and the mouse while it composes: the
    // pane sees keys, clicks and shortcuts only once the composition is
    // committed or cancelled. (Qt 6.4 crashes on keys sent to a pane in the
    // middle of a composition, which no input method does.) Menu commands,
    // resizes and builds may still come in the middle of one.
    void endComposition()
    {
        // Nothing to end unless a composition is open.
        if (!composing_)
            return;
        composing_ = false;
        QInputMethodEvent end;
        // 70 in 100 commit one to four characters; an event with no commit string cancels the
        // composition.
        if (chance(70))
            end.setCommitString(randomText(between(1, 4), false));
        QCoreApplication::sendEvent(w_->mainWindow.textPane(), &end);
    }

    void typeText(const QString& text)
    {
        TextPane* memo = w_->mainWindow.textPane();
        for (const QChar c : text) {
            // Key_unknown with the character as text makes the pane insert text it cannot match to
            // any key code, as for characters from no plain key.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(memo, &press);
            QCoreApplication::sendEvent(memo, &release);
        }
    }

    void stepType()
    {
        endComposition();
        const QString text = randomText(between(1, 12), false);
        describe(u"type "_s + text);
        // The Latin-1 and UTF-8 forms match only for pure ASCII, so only ASCII text goes through
        // QTest::keyClicks; any other text is sent as key events carrying it.
        if (chance(50) && text.toLatin1() == text.toUtf8())
            QTest::keyClicks(w_->mainWindow.textPane(), text);
        else
            typeText(text);
    }

    void stepInputMethod()
    {
        TextPane* memo = w_->mainWindow.textPane();
        // 0–3 starts or replaces a composition, 4–7 commits, 8–9 cancels; with no composition open
        // it always composes, so commit and cancel only follow an open one.
        const quint64 how = below(10);
        if (how < 4 || !composing_) {
            const QString pre = randomText(between(1, 6), false);
            describe(u"compose "_s + pre);
            // A pre-edit event with no attributes, as an input method sends while the user
            // composes.
            QInputMethodEvent compose(pre, {});
            QCoreApplication::sendEvent(memo, &compose);
            composing_ = true;
        } else if (how < 8) {
            const QString text = randomText(between(1, 6), false) + (chance(20) ? u"😀"_s : QString());
            describe(u"commit "_s + text);
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(memo, &commit);
            composing_ = false;
        } else {
            describe(u"cancel the composition"_s);
            QInputMethodEvent cancelled;
            QCoreApplication::sendEvent(memo, &cancelled);
            composing_ = false;
        }
    }

    void stepKeys()
    {
        endComposition();
        static const Qt::Key keys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return,   Qt::Key_Left,
                                       Qt::Key_Right,     Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Home,
                                       Qt::Key_End,       Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Tab};
        const Qt::Key key = keys[below(std::size(keys))];
        Qt::KeyboardModifiers mods = Qt::NoModifier;
        if (chance(25))
            mods |= Qt::ShiftModifier;
        if (chance(15))
            mods |= Qt::ControlModifier;
        // Usually 1 to 3 presses, one time in five a burst of 4 to 40.
        const int times = chance(80) ? between(1, 3) : between(4, 40);
        // Key and modifiers are shown in hex, as Qt's enum values are written.
        describe(u"key %1 × %2 (modifiers %3)"_s.arg(int(key), 0, 16).arg(times).arg(int(mods), 0, 16));
        for (int i = 0; i < times; ++i)
            QTest::keyClick(w_->mainWindow.textPane(), key, mods);
    }

    void stepPaste()
    {
        endComposition();
        const quint64 size = below(100);
        // 70 in 100 pastes are short (up to 200 characters), 25 mid-sized, 5 large (up to 40000).
        const int count = size < 70 ? between(1, 200) : size < 95 ? between(200, 5000) : between(5000, 40000);
        const QString text = randomText(count, true);
        describe(u"paste %1 characters"_s.arg(text.size()));
        QGuiApplication::clipboard()->setText(text);
        // Half go through the Ctrl+V shortcut, half call paste() directly, so both paths are
        // exercised.
        if (chance(50))
            QTest::keyClick(w_->mainWindow.textPane(), Qt::Key_V, Qt::ControlModifier);
        else
            w_->mainWindow.textPane()->paste();
    }

    void stepEdit()
    {
        endComposition();
        TextPane* memo = w_->mainWindow.textPane();
        const bool keys = chance(50);
        // Undo takes two of the six cases, so undo runs twice as often as each other edit.
        switch (below(6)) {
        case 0:
            describe(u"select all"_s);
            keys ? QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier) : memo->selectAll();
            break;
        case 1:
            describe(u"cut"_s);
            keys ? QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier) : memo->cut();
            break;
        case 2:
            describe(u"copy"_s);
            keys ? QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier) : memo->copy();
            break;
        case 3:
        case 4:
            describe(u"undo"_s);
            keys ? QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier) : memo->undo();
            break;
        default:
            describe(u"redo"_s);
            keys ? QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier) : memo->redo();
            break;
        }
    }

    void stepClear()
    {
        endComposition();
        describe(u"select all and delete"_s);
        w_->mainWindow.textPane()->selectAll();
        QTest::keyClick(w_->mainWindow.textPane(), Qt::Key_Delete);
    }

    void stepResize()
    {
        // Sizes include zero, tiny, very large, and one side only a few pixels, besides ordinary
        // ones from the default case.
        QSize s;
        switch (below(6)) {
        case 0: s = {0, 0}; break;
        case 1: s = {between(1, 40), between(1, 40)}; break;
        case 2: s = {3000, 2000}; break;
        case 3:
            s = chance(50) ? QSize(between(1, 8), between(500, 2000)) : QSize(between(500, 3000), between(1, 8));
            break;
        default: s = {between(100, 1400), between(60, 1000)}; break;
        }
        describe(u"resize to %1 × %2"_s.arg(s.width()).arg(s.height()));
        // Resizes come in the middle of a composition too, since they do not go through the pane's
        // input.
        w_->mainWindow.resize(s);
    }

    // What the checks after a step need to know of its dialogs: how many it
    // opens and the path it answered, which an error box may name.
    struct Expect {
        // The default of no dialogs and no path covers every step without a file or colour dialog.
        int dialogs = 0;
        QString path;
    };

    void stepLoadText(Expect& e)
    {
        MainWindow& f = w_->mainWindow;
        e.dialogs = 1;
        // 15 in 100 loads are cancelled, and the pane must then be unchanged.
        const PoolFile* p = chance(15) ? nullptr : &pick(texts_);
        describe(p ? u"N1 "_s + QFileInfo(p->path).fileName() : u"N1, cancelled"_s);
        // The answer is queued before the command runs; the scripted dialog consumes it when the
        // command opens it.
        w_->dialogs.answers << (p ? confirmFile(p->path) : cancel());
        if (p)
            e.path = p->path;
        const std::string before = f.textPane()->textBytes();
        // Boxes from here on belong to this command.
        const auto boxes = w_->dialogs.boxes.size();
        f.action("N1")->trigger();
        const QString error = commandError(boxes);
        const bool failed = !error.isEmpty();
        const std::string now = f.textPane()->textBytes();
        if (p && !failed) {
            expect(p->outcome != Outcome::Fails, u"a text that cannot load loaded"_s);
            // The file is read back with the pane's capacity, and what cutAtZero keeps of it must
            // be exactly the pane's bytes.
            const std::string text = readTextFile(QFile::encodeName(p->path).toStdString(), kPaneCapacityBytes);
            expect(now == std::string(cutAtZero(text)), u"the pane does not hold the file's bytes"_s);
        } else {
            // A failure is wrong only for a file that must open; either way the pane keeps what it
            // held.
            expect(!p || p->outcome != Outcome::Opens, u"a text that should load failed: "_s + error);
            expect(now == before, u"a cancelled or failed load changed the pane"_s);
        }
    }

    void stepSave(Expect& e)
    {
        e.dialogs = 1;
        // A cancelled save leaves e.path empty, so no message naming a path is allowed.
        if (chance(15)) {
            describe(u"N2, cancelled"_s);
            w_->dialogs.answers << cancel();
            w_->mainWindow.action("N2")->trigger();
            return;
        }
        const SaveTarget& t = pick(saves_);
        e.path = t.path;
        // Shown relative to the temporary folder; the + 1 skips the separator.
        describe(u"N2 "_s + t.path.mid(dir_.path().size() + 1));
        // The second argument of confirmFile is 0 or 1, chosen at random.
        w_->dialogs.answers << confirmFile(t.path, between(0, 1));
        const QFileInfo before(t.path);
        const bool existed = before.exists(), wasFolder = before.isDir();
        // -1 stands for "not a regular file", so folders and missing paths compare equal before
        // and after.
        const qint64 oldSize = before.isFile() ? before.size() : -1;
        // Taken before the save, since the file written must match the picture as it stood.
        const QSize image(w_->mainWindow.picture().width(), w_->mainWindow.picture().height());
        const auto boxes = w_->dialogs.boxes.size();
        w_->mainWindow.action("N2")->trigger();
        const QString error = commandError(boxes);
        const bool failed = !error.isEmpty();
        const QFileInfo after(t.path);
        if (t.valid) {
            expect(!failed, u"a save to a writable folder failed: "_s + error);
            // 54 bytes of headers plus 4 bytes per pixel, or no bytes for an empty picture: a 300
            // × 200 picture gives 54 + 240000 = 240054 bytes.
            const qint64 size = image.isEmpty() ? 0 : 54 + 4 * qint64{image.width()} * image.height();
            expect(after.isFile() && after.size() == size,
                   u"the saved file has %1 bytes, not %2"_s.arg(after.size()).arg(size));
            // Later picture loads of this path must now open with the saved size.
            for (PoolFile& p : pictures_)
                if (p.path == t.path)
                    p = {t.path, Outcome::Opens, image.isEmpty() ? QSize(0, 0) : image};
        } else {
            expect(failed, u"a save to an impossible target showed no error"_s);
            // A failed save must leave existence, folder-ness and size of the target as they were.
            expect(after.exists() == existed && after.isDir() == wasFolder &&
                       (after.isFile() ? after.size() : -1) == oldSize,
                   u"a failed save changed what stood at its path"_s);
        }
    }

    void stepColour(bool character)
    {
        MainWindow& f = w_->mainWindow;
        QAction* colorItem = character ? f.action("c_color") : f.action("b_color");
        QAction* pictureItem = character ? f.action("c_bmp") : f.action("b_bmp");
        const bool wasColor = colorItem->isChecked(), wasPicture = pictureItem->isChecked();
        const Color old = character ? f.charColor() : f.backColor();
        const bool confirm = chance(80);
        // Any 24-bit colour; one time in five the colour is pure black or white instead.
        Color c = static_cast<Color>(rng_() & 0xFFFFFF);
        if (chance(20))
            c = chance(50) ? clBlack : clWhite;
        describe((character ? u"c_color "_s : u"b_color "_s) + (confirm ? QString::number(c, 16) : u"cancelled"_s));
        w_->dialogs.answers << (confirm ? confirmColor(c) : cancel());
        colorItem->trigger();
        const Color now = character ? f.charColor() : f.backColor();
        // A confirmed dialog sets the new colour; a cancelled one keeps the old.
        expect(now == (confirm ? c : old), u"the colour is %1"_s.arg(now, 0, 16));
        // Confirming checks the colour mark and clears the picture mark; cancelling leaves both as
        // they were.
        expect(colorItem->isChecked() == (confirm || wasColor) && pictureItem->isChecked() == (!confirm && wasPicture),
               u"the fill marks are wrong after the colour dialog"_s);
    }

    void stepPicture(bool character, Expect& e)
    {
        MainWindow& f = w_->mainWindow;
        QAction* colorItem = character ? f.action("c_color") : f.action("b_color");
        QAction* pictureItem = character ? f.action("c_bmp") : f.action("b_bmp");
        // The reference is held across the command, so the size read afterwards is that of the
        // tile after the load.
        const Bitmap& tile = character ? f.charTile() : f.backTile();
        const bool wasColor = colorItem->isChecked(), wasPicture = pictureItem->isChecked();
        const QSize oldSize(tile.width(), tile.height());
        const bool confirm = chance(85);
        const PoolFile* p = confirm ? &pick(pictures_) : nullptr;
        describe((character ? u"c_bmp "_s : u"b_bmp "_s) + (p ? QFileInfo(p->path).fileName() : u"cancelled"_s));
        // The second argument of confirmFile is 0, 1 or 2, chosen at random.
        w_->dialogs.answers << (p ? confirmFile(p->path, between(0, 2)) : cancel());
        const auto boxes = w_->dialogs.boxes.size();
        pictureItem->trigger();
        e.dialogs = 1;
        if (p)
            e.path = p->path;
        const QString error = commandError(boxes);
        const bool loadFailed = !error.isEmpty();
        const QSize size(tile.width(), tile.height());
        if (p && !loadFailed) {
            expect(p->outcome != Outcome::Fails, u"a picture that cannot load loaded"_s);
            // Only Opens entries carry a known size; an Either file that loads may have any size.
            expect(p->outcome != Outcome::Opens || size == p->size,
                   u"the tile is %1 × %2"_s.arg(size.width()).arg(size.height()));
            expect(pictureItem->isChecked() && !colorItem->isChecked(), u"the marks did not switch to the picture"_s);
        } else {
            // Only a file marked Opens may not fail; a failed or cancelled load must leave tile
            // and marks as they were.
            expect(!p || p->outcome != Outcome::Opens, u"a good picture failed to load: "_s + error);
            expect(size == oldSize, u"a cancelled or failed load changed the tile"_s);
            expect(colorItem->isChecked() == wasColor && pictureItem->isChecked() == wasPicture,
                   u"a cancelled or failed load changed the marks"_s);
        }
    }

    void stepAppend()
    {
        MainWindow& f = w_->mainWindow;
        QAction* items[] = {f.action("List1"), f.action("N11"),  f.action("N12"), f.action("N13"),
                            f.action("N14"),   f.action("THE1"), f.action("N15"), f.action("N16")};
        // One of the eight commands, chosen evenly; none of them opens a dialog, so Expect stays
        // at its defaults.
        QAction* a = items[below(std::size(items))];
        describe(a->objectName());
        a->trigger();
    }

    void stepCloseOrShow()
    {
        MainWindow& f = w_->mainWindow;
        // A hidden window is only shown again by a later call to this step.
        if (f.isVisible()) {
            describe(u"N4 (close)"_s);
            f.action("N4")->trigger();
            expect(!f.isVisible(), u"N4 left the window shown"_s);
        } else {
            describe(u"show again"_s);
            f.show();
            // A window of no size is never exposed; the check does not need it to be.
            if (!f.size().isEmpty()) [[maybe_unused]]
                const bool exposed = QTest::qWaitForWindowExposed(&f, 2000);
        }
    }

    // One random step and the checks that follow it.
    void step()
    {
        MainWindow& f = w_->mainWindow;
        ScriptedDialogs& d = w_->dialogs;
        const auto boxes = d.boxes.size();
        const auto fileOpenings = d.fileOpenings.size();
        const auto colorOpenings = d.colorOpenings.size();
        const int builds = f.buildCount();
        Expect e;
        bool about = false;

        // Above 200000 characters the step only clears the pane, which keeps the text from growing
        // without bound over thousands of steps.
        if (f.textPane()->document()->characterCount() > 200000) {
            stepClear();
        } else {
            // Typing takes the first 12 in 100 and, in a window shown, what the other steps leave.
            const quint64 r = below(100);
            // While the window is hidden, 94–99 fall through to stepCloseOrShow, so a hidden
            // window is shown again in 7 of 100 steps.
            if (r < 12 || (r >= 94 && f.isVisible())) {
                stepType();
            } else if (r < 16) {
                stepInputMethod();
            } else if (r < 28) {
                stepKeys();
            } else if (r < 33) {
                stepPaste();
            } else if (r < 40) {
                stepEdit();
            } else if (r < 41) {
                stepClear();
            } else if (r < 49) {
                stepResize();
            } else if (r < 52) {
                describe(u"N5"_s);
                f.action("N5")->trigger();
            } else if (r < 58) {
                stepLoadText(e);
            } else if (r < 62) {
                stepSave(e);
            } else if (r < 66) {
                QAction* item = chance(50) ? f.action("w_8") : f.action("w_16");
                describe(item->objectName());
                item->trigger();
            } else if (r < 71) {
                // stepColour takes no Expect, so its one dialog is counted here.
                e.dialogs = 1;
                stepColour(chance(50));
            } else if (r < 78) {
                stepPicture(chance(50), e);
            } else if (r < 82) {
                describe(u"N8"_s);
                f.action("N8")->trigger();
            } else if (r < 92) {
                stepAppend();
            } else if (r < 93) {
                describe(u"About1"_s);
                about = true;
                f.action("About1")->trigger();
            } else {
                stepCloseOrShow();
            }
        }
        // Events the step posted are delivered before any check reads the window's state.
        flush();

        // Every dialog the command opens, and only those, took an answer.
        const auto opened = (d.fileOpenings.size() - fileOpenings) + (d.colorOpenings.size() - colorOpenings);
        // The count must match, and every queued answer must have been used.
        expect(opened == e.dialogs && d.answers.isEmpty(),
               u"%1 dialogs opened, %2 expected"_s.arg(opened).arg(e.dialogs));
        // Cleared so a leftover answer cannot answer the next step's dialog.
        d.answers.clear();

        // Every box is one of the program's own.
        const QStringList allowed = allowedErrors(e.path);
        // An out-of-resources box means the build left the picture unsized, so the size check is
        // skipped for this step.
        bool sizing = true;  // the last build sized the picture
        for (auto i = boxes; i < d.boxes.size(); ++i) {
            const QString& box = d.boxes[i];
            if (box.startsWith(u"error:"_s)) {
                expect(allowed.contains(box), u"an error box not of the program's own: "_s + box);
                if (box.contains(QString::fromUtf8(msg::kOutOfResources)))
                    sizing = false;
            } else {
                // A box that is not an error may only come from About1, and must start with the
                // About prefix.
                expect(about && box.startsWith(applicationVersionPrefix()), u"an unexpected box: "_s + box);
            }
        }
        // About1 must show exactly one box.
        expect(!about || d.boxes.size() == boxes + 1, u"About1 showed no box"_s);

        // The pane keeps its width rule; the picture fills the drawing area.
        const int cw = f.clientWidth(), ch = f.clientHeight();
        // The pane is four cells wide per whole cell of client width: a client width of 1000 and a
        // cell width of 16 give 62 × 4 = 248, so the pane stands at x 752.
        const int memo = cw / f.cellWidth() * 4;
        expect(f.textPane()->geometry() == QRect(cw - memo, 0, memo, ch),
               u"the pane stands at %1,%2 %3 × %4 in a client area of %5 × %6"_s.arg(f.textPane()->x())
                   .arg(f.textPane()->y())
                   .arg(f.textPane()->width())
                   .arg(f.textPane()->height())
                   .arg(cw)
                   .arg(ch));
        // Clamped at zero, for client areas too small to hold the pane.
        const QSize area(std::max(0, cw - f.textPane()->width()), std::max(0, ch));
        expect(f.drawingArea()->size() == area, u"the drawing area is not beside the pane"_s);
        if (sizing)
            expect(QSize(f.picture().width(), f.picture().height()) == area,
                   u"WorkBitmap is %1 × %2, the drawing area %3 × %4"_s.arg(f.picture().width())
                       .arg(f.picture().height())
                       .arg(area.width())
                       .arg(area.height()));

        // A build that showed no error shows its picture.
        if (f.buildCount() != builds && d.boxes.size() == boxes) {
            const Bitmap& b = f.picture();
            const QImage& shown = f.drawingArea()->picture();
            // An empty picture must show as a null image; otherwise the sizes must match and three
            // pixels, two corners and the centre, must agree with the alpha bits masked off.
            bool same = b.empty() ? shown.isNull() : shown.size() == QSize(b.width(), b.height());
            for (const QPoint p :
                 {QPoint(0, 0), QPoint(b.width() / 2, b.height() / 2), QPoint(b.width() - 1, b.height() - 1)})
                if (same && !b.empty())
                    same = (shown.pixel(p) & 0xFFFFFF) == b.pixel(p.x(), p.y());
            expect(same, u"the drawing area shows %1 × %2, not WorkBitmap's %3 × %4"_s.arg(shown.width())
                             .arg(shown.height())
                             .arg(b.width())
                             .arg(b.height()));
        }
    }

private slots:
    void initTestCase()
    {
        initializeApplication();
        // Closing the window with N4 must not quit the application, since later steps show it
        // again.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(dir_.isValid());
        makePool();
    }

    void session()
    {
        // 3000 steps and a fixed seed unless the environment chooses otherwise.
        const int steps =
            qEnvironmentVariableIsSet("MIRA_SESSION_STEPS") ? qEnvironmentVariableIntValue("MIRA_SESSION_STEPS") : 3000;
        const quint64 seed = qEnvironmentVariableIsSet("MIRA_SESSION_SEED")
                                 ? qEnvironmentVariable("MIRA_SESSION_SEED").toULongLong()
                                 : 20240501;
        // With MIRA_SESSION_TRACE set, describe() prints every step before it acts.
        trace_ = qEnvironmentVariableIsSet("MIRA_SESSION_TRACE");
        std::printf("random session: seed %llu, %d steps (MIRA_SESSION_SEED, MIRA_SESSION_STEPS)\n",
                    static_cast<unsigned long long>(seed), steps);
        std::fflush(stdout);
        rng_.seed(seed);

        // The sanitizers handle the fatal signals themselves and report more.
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(reportWhere);
        else
            for (const int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
                std::signal(sig, onFatalSignal);

        // The window under test with its scripted dialogs; w_ points at it only for the loop
        // below.
        Window w;
        w_ = &w;
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= steps; ++i) {
            // Written before the step runs, so a crash inside it reports this seed and step.
            std::snprintf(gWhere, sizeof gWhere, "random session: crashed at seed %llu, step %d\n",
                          static_cast<unsigned long long>(seed), i);
            stepNumber_ = i;
            step();
            // The step has just run, so step_ holds its description.
            recent_.push_back(QString::number(i) + u": "_s + step_);
            if (recent_.size() > 15)
                recent_.pop_front();
            if (!problem_.isEmpty()) {
                QString history;
                for (const QString& s : recent_)
                    history += u"\n  "_s + s;
                // QFAIL ends the test with the seed and step to replay, the first problem, and the
                // recent steps.
                QFAIL(qPrintable(u"seed %1, step %2: %3\nlast steps:%4"_s.arg(seed).arg(i).arg(problem_, history)));
            }
        }
        std::snprintf(gWhere, sizeof gWhere, "random session: after the last step\n");
        std::printf("random session: %d steps in %lld ms\n", steps, static_cast<long long>(clock.elapsed()));
        // Cleared before w goes out of scope.
        w_ = nullptr;

        // No temporary file of a save is left behind, whatever failed.
        for (const QString& folder : {dir_.path(), dir_.filePath(u"saved"_s)})
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QVERIFY2(!name.startsWith(u".miranekuto-"_s), qPrintable(name));
    }
};

// Builds the test's main function with a QApplication, as QTEST_MAIN does for a test using
// widgets.
QTEST_MAIN(RandomSessionTest)
#include "random_session_test.moc"
