// SPDX-License-Identifier: MIT
#pragma once
// The main menu, built from one table of items.

namespace mira {

class MainWindow;

// Fills form.menuBar and the form's item pointers, in display order.
void buildMainMenu(MainWindow& form);

}  // namespace mira
