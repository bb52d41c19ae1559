// SPDX-License-Identifier: MIT
// The window's start-up as a process, up to its first picture painted: the
// program's own start (main.cpp's steps), then, once the drawing area has
// painted a picture (with FILE, the file's picture), prints the monotonic
// clock in nanoseconds and quits. bench/window_start.py times it from the
// launch against bench/plain_window.cpp, a plain window showing a label.
//   miranekuto-window-start [FILE]

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <ctime>

#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/drawing_area.h"
#include "ui/main_window.h"

namespace {

// With MIRA_START_MARKS set, the clock at each step of the start, on standard error.
void mark(const char* step)
{
    static const bool on = qEnvironmentVariableIsSet("MIRA_START_MARKS");
    if (!on)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, step);
}

// Prints the clock right after the paint it waits for and quits.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const mira::DrawingArea& area) : area_(area) {}
    bool ready = true;  // false until the file is loaded

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            mark("a paint of the drawing area");
        if (event->type() == QEvent::Paint && ready && !area_.picture().isNull() && !seen_) {
            seen_ = true;
            // After this paint has been put on the screen.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    const mira::DrawingArea& area_;
    bool seen_ = false;
};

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
    mira::MainWindow form(*dialogs);
    mark("MainWindow");
    auto* area = form.findChild<mira::DrawingArea*>();
    if (!area)
        return 1;
    FirstPaint watch(*area);
    area->installEventFilter(&watch);
    form.show();
    mark("show");
    if (!file.isEmpty()) {
        watch.ready = false;
        const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
        QTimer::singleShot(0, &form, [&form, &watch, path] {
            mark("load starts");
            form.guard([&] { form.loadTextFile(path); });
            mark("loaded");
            watch.ready = true;
        });
    }
    return QApplication::exec();
}
