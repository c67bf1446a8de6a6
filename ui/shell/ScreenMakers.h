#pragma once
// The makers of the screen folders' objects that the composition root's start-up needs: registered by the
// application's delegate when it is made, before the composition root is built.
#include <functional>
#include <memory>

class LiveModel;
class VipFaceScreensProvider;

// What the composition root and its start-up steps make of the screen folders above them, which they do not
// include: the application's delegate registers the makers when it is made and clears them when it goes.
// Without a maker its part is left out: the smiley panel opens no VIP face screens, and the live model knows
// no channel room (no current live, and the room asks it for no recommendations). Main thread only.
struct ScreenMakers {
  // The smiley panel's VIP face screens: the catalogue and the tip for a user who is not a VIP.
  std::function<std::shared_ptr<VipFaceScreensProvider>()> vipFaceScreens;
  // Ties the new live model to the channel room: the live the room shows, and the room's recommendation
  // request for its switch list.
  std::function<void(const std::shared_ptr<LiveModel>&)> hookUpChannelRoom;

  // The one set the delegate registers.
  static ScreenMakers& registered() {
    static ScreenMakers makers;
    return makers;
  }
};
