// SPDX-License-Identifier: MIT
// The window's start-up as a process, up to its first picture painted: the
// program's own start (main.cpp's steps), then, once the drawing area has
// painted a picture (with FILE, the file's picture), prints the monotonic
// clock in nanoseconds and quits. bench/window_start.py times it from the
// launch against bench/plain_window.cpp, a plain window showing a label.
// With MIRA_START_MARKS set, the clock at each step goes to standard error.
//   miranekuto-window-start [FILE]

#include <QApplication>

#include "first_paint.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/drawing_area.h"
#include "ui/main_window.h"

namespace {

void mark(const char* step)
{
    static const bool on = qEnvironmentVariableIsSet("MIRA_START_MARKS");
    if (on)
        std::fprintf(stderr, "%lld %s\n", mira::bench::monotonicNanoseconds(), step);
}

}  // namespace

int main(int argc, char** argv)
{
    mark("main");
    QApplication application(argc, argv);
    mark("QApplication");
    const QStringList arguments = QCoreApplication::arguments();
    const QString file = arguments.size() > 1 ? arguments[1] : QString();
    mira::initializeApplication();
    mark("initializeApplication");
    const auto dialogs = mira::makeQtDialogs();
    mira::MainWindow window(*dialogs);
    mark("MainWindow");
    auto* area = window.findChild<mira::DrawingArea*>();
    if (!area)
        return 1;
    mira::bench::FirstPaint watch([&] {
        mark("a paint of the drawing area");
        return !area->picture().isNull();
    });
    area->installEventFilter(&watch);
    window.showWithFile(file);
    mark("shown");
    return QApplication::exec();
}
