#include "ui/widgets/ButtonBackground.h"

void strengthBackgroundImage(platform::Button& button) {
  for (uint32_t state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
    // Only the state's own picture: a highlighted state without one keeps falling back to normal.
    auto image = button.backgroundImageForState(state);
    if (!image || (state != platform::ControlStateNormal &&
                   image == button.backgroundImageForState(platform::ControlStateNormal)))
      continue;
    button.setBackgroundImage(image->stretchableImage(kButtonBackgroundLeftCap, kButtonBackgroundTopCap),
                              state);
  }
}
