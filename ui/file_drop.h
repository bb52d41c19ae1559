// SPDX-License-Identifier: MIT
#pragma once
// Files dropped on the window: one local file loads into the pane as the
// load command loads the file it is given; several files, a remote one or a
// folder are refused without a word. Text that is no file goes on to the
// widget as usual (the pane inserts it).

#include <QString>
#include <functional>
#include <initializer_list>

class QWidget;

namespace mira {

// Makes each target take drops; load runs from the event loop once a drop
// has ended, with the file's full path. The targets share one window.
void installFileDrop(std::initializer_list<QWidget*> targets, std::function<void(const QString& path)> load);

}  // namespace mira
