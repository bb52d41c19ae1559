// SPDX-License-Identifier: MIT
// The baseline of the window's start-up: a plain Qt Widgets window showing a
// label. Prints the monotonic clock in nanoseconds once the label has been
// painted, and quits (see bench/window_start.py).

#include <QApplication>
#include <QLabel>

#include "first_paint.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("ミラネクト"));
    mira::bench::FirstPaint watch([] { return true; });
    label.installEventFilter(&watch);
    label.show();
    return QApplication::exec();
}
