// Steps of the room's video, menu and activity code that the pause, exit and notice paths take. The room
// has no video view, menu handling or activity page of its own yet, so these do only what those paths need
// without them: there is no video to open, close or leave full screen, no activity page to remove, and the
// back step leaves the screen with the channel still joined.
#include "platform/core/RunLoop.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/shell/ShellNavigator.h"

void ChannelViewController::tryOpenVideo() {}
void ChannelViewController::tryCloseVideo() {}
void ChannelViewController::stopVideoOnly() {}
void ChannelViewController::openVideo() {}
void ChannelViewController::removeVideoViewAndCloseVideo() {}
void ChannelViewController::exitFullScreen() {}

void ChannelViewController::backPressed() {
  tryCloseVideo();
  unobserve();
  platform::RunLoop::main().cancelPerforms(this);
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}
