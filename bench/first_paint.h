// SPDX-License-Identifier: MIT
#pragma once
// What the start-up benchmark's programs share: the monotonic clock, and a
// watcher that prints it once the paint it waits for is on the screen, then
// quits (bench/window_start.py reads the figure).

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

namespace mira::bench {

inline long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Installed on a widget: at its first paint for which `wanted` holds.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool()> wanted) : wanted_(std::move(wanted)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_ && wanted_()) {
            seen_ = true;
            // Once this paint has been put on the screen.
            QTimer::singleShot(0, [] {
                std::printf("%lld\n", monotonicNanoseconds());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    std::function<bool()> wanted_;
    bool seen_ = false;
};

}  // namespace mira::bench
