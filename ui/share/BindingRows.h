#pragma once
// The page and the share-target cards that the two social-account binding screens draw their lists with.
#include <memory>

#include "platform/ui/View.h"

// What the two binding screens draw their list of share targets with: the light grey page filling the
// screen, and one target's card on it (white, rounded, its name on the left at `nameTop`).
std::shared_ptr<platform::View> bindingListPage();
std::shared_ptr<platform::View> bindingRowCard(const platform::Rect& frame, const char* title, float nameTop);
