#pragma once
// Stretches a button's background pictures from their caps, so one small picture serves the buttons of any size on
// many screens.
#include "platform/ui/Controls.h"

// Replaces the button's normal and highlighted background images by copies that stretch between a left
// cap of 18 and a top cap of 15 points, so one small picture serves buttons of any size.
void strengthBackgroundImage(platform::Button& button);

inline constexpr int kButtonBackgroundLeftCap = 18;
inline constexpr int kButtonBackgroundTopCap = 15;
