#pragma once
// The start-up step of the application model that makes the live model and hooks it up to the channel room and the
// status-bar notices.
#include <cstdint>
#include <memory>

class LiveCore;
class LiveModel;
class LiveShowCore;

// The composition root's step that makes the live model: the model over the web client and the live-notice
// core, with the two things it asks of the screens filled in (the live the channel room shows, and
// status-bar notices), and the channel room's recommendation request pointed at it. The channel room's side
// is the hook-up the application's delegate registers in ScreenMakers.
namespace LiveModelSetup {

// The thumbnail size the web client asks for: 240 on a screen at least 568 points tall, else 120.
int32_t liveImageTypeForScreenHeight(double points);

// Creates the application's one live model over both cores (which must outlive it) and hooks it up.
std::shared_ptr<LiveModel> createHookedLiveModel(LiveCore& liveCore, LiveShowCore& liveShowCore);

}  // namespace LiveModelSetup
