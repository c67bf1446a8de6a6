#pragma once
// Registration of the layout resources of the login, homepage, personal centre, photo and personal information
// screens and of the account and settings screens around them.
#include <cstddef>

// Registers the layout resources of the login, registration-result, password-change and terminal-management
// screens, of the terminal row cell and of the reminder, about, feedback and buddy-verification screens,
// unless they are registered.
void registerProfileLayouts();

// Registers the layouts of the homepage, its level view, album strip and works row, unless they are
// registered.
void registerHomepageLayouts();

// Registers the layouts of the personal centre and its channel row, unless they are registered.
void registerPersonalCentreLayouts();

// Registers the own homepage's check-in row (and the personal centre's layouts), unless registered.
void registerMyHomepageLayouts();

// Registers the layout resources of the photo viewer and the portrait editor, unless they are registered.
void registerPhotoLayouts();

// The background picture of a row of the saved-account panel: a single line for a single account; else
// the top for row 0, the bottom for the last account's row or for row 7, the middle for the others.
const char* selectUserRowBackground(size_t accounts, size_t row);

// Registers the layout resource of the personal information screen, unless it is registered.
void registerInformationLayouts();
