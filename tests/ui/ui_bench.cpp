// The time from a change of the text to the picture shown (change event,
// reading the lines, build, copy to the drawing area, paint), reading the
// lines of a large text, and loading a text at the pane's capacity.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "scripted_dialogs.h"
#include "ui/drawing_area.h"

using namespace mira;
using namespace mira::test;

namespace {

// Types a character and takes it back, each a full live rebuild shown.
void BM_KeystrokeToPicture(benchmark::State& state)
{
    Window w;
    w.setClientSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TMemo& memo = *w.form.Memo1;
    memo.moveCursor(QTextCursor::End);
    bool add = true;
    for (auto _ : state) {
        QTest::keyClick(&memo, add ? Qt::Key_A : Qt::Key_Backspace);
        w.form.drawingArea->repaint();
        add = !add;
    }
    state.counters["picture_w"] = w.form.WorkBitmap.Width();
    state.counters["picture_h"] = w.form.WorkBitmap.Height();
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
        benchmark::DoNotOptimize(w.form.Memo1->Lines.first(kMaxBuildLines));
    }
}
BENCHMARK(BM_FirstLinesOfLargeText)->Unit(benchmark::kMillisecond);

// Loading a text at the pane's capacity, with its two builds, as the
// command runs it; reports the process's peak memory.
void BM_LoadAtCapacity(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capacity.txt"));
    {
        // Lines of range(0) bytes with their break; 0: one line without any.
        QByteArray line(static_cast<qsizetype>(state.range(0) ? state.range(0) - 2 : kMemoCapacityBytes), 'a');
        if (state.range(0))
            line += "\r\n";
        QByteArray content = line.repeated(static_cast<qsizetype>(kMemoCapacityBytes / line.size()));
        content += QByteArray(static_cast<qsizetype>(kMemoCapacityBytes) - content.size(), 'b');
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            state.SkipWithError("cannot write the text");
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        w->dialogs.answers << confirmFile(path);
        state.ResumeTiming();
        w->form.N1->trigger();
        QCoreApplication::processEvents();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadAtCapacity)->Arg(80)->Arg(2)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initializeApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
