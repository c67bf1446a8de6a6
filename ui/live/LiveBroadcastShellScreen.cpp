// The broadcast screen the shell hosts: made in this one place.
#include "platform/core/Log.h"
#include "ui/live/LiveBroadcastShell.h"

HostedBroadcastScreen LiveBroadcastShell::makeBroadcastScreen() {
  logError("LiveBroadcastShell::makeBroadcastScreen", "LiveBroadcastViewController is not built; a blank screen stands in");
  return {std::make_shared<platform::ViewController>(), nullptr};
}
