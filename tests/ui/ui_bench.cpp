// SPDX-License-Identifier: MIT
// Texts of every shape and size in the pane: the time from a command or a
// keystroke to the picture painted (change event, the pane's own layout,
// reading the lines, build, copy to the drawing area, paint of the window).
//
// Shapes: lines80 (lines of 80 bytes with their break), paragraphs (lines of
// 2,000 bytes of words), japanese (lines of 2,000 bytes of kanji and kana, no
// space: a break point between any two characters), oneline (one line of
// ASCII letters without any break point); and the hostile ones: kanji (lines
// of 2,000 bytes through 2,820 different kanji, each glyph new to the face),
// breaks (nothing but line breaks), a-lines (lines of one "a"), standins (one
// line of bytes without a character of their own, each shown through its
// stand-in: 0x80, 0xA0, 0xFD to 0xFF, pairs code page 932 leaves unassigned),
// prose (one line of words and spaces, never a line break), japanese-line
// (one line of kanji and kana), symbols (one line through every character
// of code page 932 but the kanji: punctuation, symbols, the ideographic
// space, digits, full-width letters, kana, Greek, Cyrillic, box drawing,
// circled numbers), tabs-line (one line of words between tabs and spaces,
// which only Qt's layout wraps). And accents-line, one line of letters with combining
// accents, which only Qt's layout can wrap (text code page 932 cannot hold:
// set as the pane's Unicode text, for ctrl-end and resize only, and
// ctrl-end-settled: until the whole line is laid out from the event loop).
//
// first-keystroke is the first key after the load command, load-over-full a
// load of another text of the same size over a full pane (the same bytes but
// the last), cell-width the change to narrow cells and back.
//
// Under Xvfb with QT_QPA_PLATFORM=xcb the figures include the transfer of
// each picture to the X server.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <iterator>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "scripted_dialogs.h"
#include "text/cp932.h"
#include "ui/drawing_area.h"
#include "ui/pane_layout.h"

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

enum Shape : int {
    kLines80,
    kParagraphs,
    kJapanese,
    kOneLine,
    kKanji,
    kBreaks,
    kALines,
    kStandIns,
    kProse,
    kJapaneseLine,
    kSymbols,
    kTabsLine,
    kAccentsLine
};
constexpr const char* kShapeNames[] = {"lines80", "paragraphs", "japanese",    "oneline", "kanji",
                                       "breaks",  "a-lines",    "standins",    "prose",   "japanese-line",
                                       "symbols", "tabs-line",  "accents-line"};
constexpr int kShapes = static_cast<int>(std::size(kShapeNames));

// size bytes of text of the shape, in code page 932.
QByteArray textOfShape(Shape shape, std::int64_t size)
{
    static const QByteArray words = "the quick brown fox jumps over a lazy dog while seven wizards quietly hex ";
    // あいうえおかきくけこミラネクト文字変換漢字, two bytes each
    static const QByteArray kana =
        "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1"
        "\x83\x7E\x83\x89\x83\x6C\x83\x4E\x83\x67\x95\xB6\x8E\x9A\x95\xCF\x8A\xB7\x8A\xBF\x8E\x9A";
    QByteArray line;
    switch (shape) {
    case kLines80: line = words.repeated(2).left(78) + "\r\n"; break;
    case kParagraphs: line = words.repeated(2000 / words.size() + 1).left(1998) + "\r\n"; break;
    case kJapanese: line = kana.repeated(2000 / kana.size() + 1).left(1998) + "\r\n"; break;
    case kJapaneseLine: line = kana; break;
    case kOneLine:
        for (char c = 'a'; c <= 'z'; ++c)
            line += c;
        for (char c = 'A'; c <= 'Z'; ++c)
            line += c;
        break;
    case kKanji: {
        // The first level of kanji, lead bytes 0x89 to 0x97: all assigned.
        QByteArray all;
        for (int lead = 0x89; lead <= 0x97; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail)
                if (trail != 0x7F)
                    all.append(static_cast<char>(lead)).append(static_cast<char>(trail));
        for (qsizetype at = 0; at < all.size(); at += 1998)
            line += all.mid(at, 1998) + "\r\n";
        break;
    }
    case kBreaks: line = "\r\n"; break;
    case kALines: line = "a\r\n"; break;
    case kStandIns: line = "\x80\xA0\xFD\xFE\xFF\x85\x40\xEB\x40"; break;
    case kProse: line = words; break;
    case kSymbols:
        for (const int lead : {0x81, 0x82, 0x83, 0x84, 0x87})
            for (int trail = 0x40; trail <= 0xFC; ++trail)
                if (const std::u16string c =
                        decodeCp932(std::string{static_cast<char>(lead), static_cast<char>(trail)});
                    c.size() == 1 && !isByteStandIn(c[0]))
                    line.append(static_cast<char>(lead)).append(static_cast<char>(trail));
        break;
    case kTabsLine: line = "alpha\tbeta gamma\tdelta epsilon zeta\teta theta\tiota "; break;
    case kAccentsLine: break;
    }
    QByteArray text = line.repeated(static_cast<qsizetype>(size / line.size() + 1));
    text.truncate(static_cast<qsizetype>(size));
    if (text.endsWith('\r') ||
        ((shape == kJapanese || shape == kKanji || shape == kJapaneseLine || shape == kSymbols) &&
         (static_cast<unsigned char>(text.back()) & 0x80)))
        text.back() = 'x';  // no lone CR and no half of a character at the end
    return text;
}

// Everything that a change left to do, then the whole window painted, as
// the screen would receive it.
void paintWindow(Window& w)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    w.mainWindow.repaint();
    // Until the window system has taken it (a round trip to an X server).
    QGuiApplication::sync();
}

void peakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Times the load command of the file at path, from the menu to the window
// painted, in a new window holding before (when given) each time.
void timeLoads(benchmark::State& state, const QString& path, const QByteArray* before)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        if (before) {
            w->setText(*before);
            paintWindow(*w);
        }
        w->dialogs.answers << confirmFile(path);
        state.ResumeTiming();
        w->mainWindow.action("N1")->trigger();
        paintWindow(*w);
        state.PauseTiming();
        if (!w->dialogs.boxes.isEmpty())
            state.SkipWithError("the load failed");
        w.reset();
        state.ResumeTiming();
    }
    peakMemory(state);
}

// The load command with a text of the shape and size, from the menu to the
// window painted.
void BM_Load(benchmark::State& state, Shape shape, std::int64_t size)
{
    if (size > kPaneCapacityBytes) {
        state.SkipWithError("above the pane's capacity");
        return;
    }
    QTemporaryDir dir;
    timeLoads(state, writeFixture(dir, "load.txt", textOfShape(shape, size)), nullptr);
}

// The load command with a text of the shape and size over a pane that holds a
// text of the same length, the same but for its last byte, from the menu to
// the window painted.
void BM_LoadOverFull(benchmark::State& state, Shape shape, std::int64_t size)
{
    QTemporaryDir dir;
    QByteArray text = textOfShape(shape, size);
    const QString path = writeFixture(dir, "load.txt", text);
    text.back() = text.back() == 'y' ? 'z' : 'y';
    timeLoads(state, path, &text);
}

// The first key typed after the load command, at the caret the load left.
void BM_FirstKeystroke(benchmark::State& state, Shape shape, std::int64_t size)
{
    QTemporaryDir dir;
    const QString path = writeFixture(dir, "load.txt", textOfShape(shape, size));
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        w->dialogs.answers << confirmFile(path);
        w->mainWindow.action("N1")->trigger();
        paintWindow(*w);
        state.ResumeTiming();
        QTest::keyClick(w->mainWindow.textPane(), Qt::Key_A);
        paintWindow(*w);
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    peakMemory(state);
}

enum Where : int { kStart, kMiddle, kEnd };
constexpr const char* kWhereNames[] = {"start", "middle", "end"};

// A character typed and taken back at the place, each keystroke a live
// rebuild with the window painted.
void BM_Keystroke(benchmark::State& state, Where where, Shape shape, std::int64_t size)
{
    if (size > kPaneCapacityBytes) {
        state.SkipWithError("above the pane's capacity");
        return;
    }
    Window w;
    w.setText(textOfShape(shape, size));
    TextPane& memo = *w.mainWindow.textPane();
    PaneCursor caret = memo.textCursor();
    const int end = memo.document()->characterCount() - 1;
    caret.setPosition(where == kStart ? 0 : where == kMiddle ? end / 2 : end);
    memo.setTextCursor(caret);
    paintWindow(w);
    bool add = true;
    for (auto _ : state) {
        QTest::keyClick(&memo, add ? Qt::Key_A : Qt::Key_Backspace);
        paintWindow(w);
        add = !add;
    }
    peakMemory(state);
}

// A window holding the text of the shape and size, painted.
std::unique_ptr<Window> windowWith(Shape shape, std::int64_t size)
{
    auto w = std::make_unique<Window>();
    if (shape == kAccentsLine) {
        // Letters of two characters each, words of seven.
        QString text;
        text.reserve(static_cast<qsizetype>(size / 2));
        while (text.size() + 16 <= size / 2)
            text += u"e\u0301a\u0300o\u0302u\u0308i\u0301e\u0300o\u0302 "_s;
        w->mainWindow.textPane()->setPlainText(text);
    } else {
        w->setText(textOfShape(shape, size));
    }
    paintWindow(*w);
    return w;
}

// Ctrl+End from the start of a text whose lines were never laid out, the
// window painted; when settled, after the event loop has run until the
// pane's lines are all exact (a long line laid out from the event loop where
// a request would lay out too much through Qt's layout at once).
void BM_CtrlEnd(benchmark::State& state, Shape shape, std::int64_t size, bool settled)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto w = windowWith(shape, size);
        state.ResumeTiming();
        QTest::keyClick(w->mainWindow.textPane(), Qt::Key_End, Qt::ControlModifier);
        while (settled && !w->mainWindow.textPane()->paneLayout().settled())
            QCoreApplication::processEvents();
        paintWindow(*w);
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    peakMemory(state);
}

// A window made wider and narrower again with the caret at the end of the
// text: each resize lays the text out at a new width.
void BM_Resize(benchmark::State& state, Shape shape, std::int64_t size)
{
    auto w = windowWith(shape, size);
    QTest::keyClick(w->mainWindow.textPane(), Qt::Key_End, Qt::ControlModifier);
    paintWindow(*w);
    const int width = w->mainWindow.clientWidth();
    const int height = w->mainWindow.clientHeight();
    bool wide = true;
    for (auto _ : state) {
        w->setClientSize(wide ? width * 2 : width, height);
        paintWindow(*w);
        wide = !wide;
    }
    peakMemory(state);
}

// Narrow cells and wide again with the caret at the end of the text: each
// change lays the text out at a new width.
void BM_CellWidth(benchmark::State& state, Shape shape, std::int64_t size)
{
    auto w = windowWith(shape, size);
    QTest::keyClick(w->mainWindow.textPane(), Qt::Key_End, Qt::ControlModifier);
    paintWindow(*w);
    bool narrow = true;
    for (auto _ : state) {
        w->mainWindow.action(narrow ? "w_8" : "w_16")->trigger();
        paintWindow(*w);
        narrow = !narrow;
    }
    peakMemory(state);
}

// Page Down through a text from its start, a page a keystroke.
void BM_PageDown(benchmark::State& state, Shape shape, std::int64_t size)
{
    auto w = windowWith(shape, size);
    TextPane& memo = *w->mainWindow.textPane();
    for (auto _ : state) {
        QTest::keyClick(&memo, Qt::Key_PageDown);
        paintWindow(*w);
        if (memo.textCursor().atEnd()) {
            state.PauseTiming();
            memo.moveCursor(QTextCursor::Start);
            paintWindow(*w);
            state.ResumeTiming();
        }
    }
    peakMemory(state);
}

void registerShapes()
{
    std::vector<std::pair<std::string, std::int64_t>> sizes = {{"128KiB", std::int64_t{128} << 10},
                                                               {"1MiB", std::int64_t{1} << 20}};
    if (kPaneCapacityBytes > sizes.back().second)
        sizes.emplace_back("capacity", kPaneCapacityBytes);
    for (int s = 0; s < kShapes; ++s) {
        const auto shape = static_cast<Shape>(s);
        for (const auto& [sizeName, size] : sizes) {
            const std::string suffix = std::string("/") + kShapeNames[s] + "/" + sizeName;
            if (size == kPaneCapacityBytes) {
                benchmark::RegisterBenchmark(("ctrl-end" + suffix).c_str(), BM_CtrlEnd, shape, size, false)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(2);
                benchmark::RegisterBenchmark(("resize" + suffix).c_str(), BM_Resize, shape, size)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(4);
                benchmark::RegisterBenchmark(("cell-width" + suffix).c_str(), BM_CellWidth, shape, size)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(4);
            }
            if ((shape == kAccentsLine || shape == kTabsLine) && size == kPaneCapacityBytes)
                benchmark::RegisterBenchmark(("ctrl-end-settled" + suffix).c_str(), BM_CtrlEnd, shape, size, true)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1);
            if (shape == kAccentsLine)
                continue;
            benchmark::RegisterBenchmark(("load" + suffix).c_str(), BM_Load, shape, size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            if (size == kPaneCapacityBytes) {
                benchmark::RegisterBenchmark(("load-over-full" + suffix).c_str(), BM_LoadOverFull, shape, size)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("first-keystroke" + suffix).c_str(), BM_FirstKeystroke, shape, size)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(4);
            }
            benchmark::RegisterBenchmark(("page-down" + suffix).c_str(), BM_PageDown, shape, size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            for (int p = kStart; p <= kEnd; ++p)
                benchmark::RegisterBenchmark((std::string("keystroke-") + kWhereNames[p] + suffix).c_str(),
                                             BM_Keystroke, static_cast<Where>(p), shape, size)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        }
    }
}

// Types a character and takes it back, each a full live rebuild shown.
void BM_KeystrokeToPicture(benchmark::State& state)
{
    Window w;
    w.setClientSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TextPane& memo = *w.mainWindow.textPane();
    memo.moveCursor(QTextCursor::End);
    bool add = true;
    for (auto _ : state) {
        QTest::keyClick(&memo, add ? Qt::Key_A : Qt::Key_Backspace);
        w.mainWindow.drawingArea()->repaint();
        add = !add;
    }
    state.counters["picture_w"] = w.mainWindow.picture().width();
    state.counters["picture_h"] = w.mainWindow.picture().height();
}
BENCHMARK(BM_KeystrokeToPicture)->Args({688, 434})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The lines a build reads from a text of 200,000 lines.
void BM_FirstLinesOfLargeText(benchmark::State& state)
{
    Window w;
    QByteArray text;
    for (int i = 0; i < 200000; ++i)
        text += "line " + QByteArray::number(i) + " of a long text that wraps in the pane\r\n";
    w.setText(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.mainWindow.textPane()->displayLines.first(kMaxBuildLines));
    }
}
BENCHMARK(BM_FirstLinesOfLargeText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initializeApplication();
    registerShapes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
