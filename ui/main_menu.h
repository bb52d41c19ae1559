// SPDX-License-Identifier: MIT
#pragma once
// The main menu, built from one table of items.

namespace mira {

class MainWindow;

// Fills the window's menu bar and its item pointers, in display order.
void buildMainMenu(MainWindow& window);

}  // namespace mira
