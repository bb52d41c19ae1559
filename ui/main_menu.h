#pragma once
// The main menu, built from one table of items.

namespace mira {

class TForm1;

// Fills form.MainMenu1 and the form's item pointers, in display order.
void buildMainMenu(TForm1& form);

}  // namespace mira
