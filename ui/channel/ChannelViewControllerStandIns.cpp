// The room's back step: the video closes and the screen goes, with the channel still joined.
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/shell/ShellNavigator.h"


void ChannelViewController::backPressed() {
  platform::assertMainThread();
  tryCloseVideo();
  unobserve();
  platform::RunLoop::main().cancelPerforms(this);
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}
