#pragma once

// Registers the layouts of the broadcast entry screens under their class names (once).
void registerLiveEntryLayouts();

// The row background and the row button's highlighted background of a binding row, by its place among
// `rows` rows; and whether the row gets the separator line below it.
struct BindRowImages {
  const char* background;
  const char* highlighted;
  bool separator;
};
BindRowImages bindRowImages(int row, int rows);
