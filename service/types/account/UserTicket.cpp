#include "service/types/account/UserTicket.h"

#include "platform/core/Clock.h"

bool UserTicket::isValid() const {
  double sinceReference = platform::Clock::current().sinceReferenceDate();
  // Cut to an unsigned 32-bit whole second, as the expiry was made.
  auto now = static_cast<uint32_t>(static_cast<int64_t>(sinceReference));
  return now < expire();
}
