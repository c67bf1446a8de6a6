#include "ui/shell/navigation/Kivo2UnexpectedGuests.h"

#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"

namespace {

// Process state, like the platform's alert registry that holds the hook: both go together when the
// process state is reset.
struct GuestsState {
  bool installed = false;
};

}  // namespace

void Kivo2UnexpectedGuests::initialize() {
  auto& state = platform::SharedObject<GuestsState>::get("Kivo2UnexpectedGuests");
  if (state.installed) return;
  state.installed = true;
  platform::setAlertShowHook([](platform::View&) { unexpectedGuestSayHello(); });
}

void Kivo2UnexpectedGuests::unexpectedGuestSayHello() {
  platform::NotificationCenter::defaultCenter().post(kAnUnexpectedGuestIsAboutToAppearNotification);
}
