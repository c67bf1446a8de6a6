// The broadcast screen the shell hosts: made in this one place.
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveBroadcastViewController.h"

HostedBroadcastScreen LiveBroadcastShell::makeBroadcastScreen() {
  return hostedBroadcastScreen(std::make_shared<LiveBroadcastViewController>());
}
