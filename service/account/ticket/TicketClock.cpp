#include "service/account/ticket/TicketClock.h"

#include "platform/core/Clock.h"
#include "platform/core/Singletons.h"

UAuthTicketClock& UAuthTicketClock::sharedObject() {
  return platform::SharedObject<UAuthTicketClock>::get("UAuthTicketClock");
}

void UAuthTicketClock::resetSharedObject() { platform::SharedObject<UAuthTicketClock>::reset(); }

void UAuthTicketClock::nextLocal(int64_t& seconds, int32_t& micros) {
  uauth_local_time(seconds, micros);
  // A reading not after the last one continues from the last one, so that no two authenticators carry the
  // same time. This includes a reading still in the second that a carry already left; a clock set back
  // by a second or more is followed.
  int64_t behind = (lastSeconds_ - seconds) * 1000000 + (lastMicros_ - micros);
  if (behind >= 0 && behind < 1000000) {
    seconds = lastSeconds_;
    micros = lastMicros_ + 1;
    if (micros >= 1000000) {
      ++seconds;
      micros = 0;
    }
  }
  lastSeconds_ = seconds;
  lastMicros_ = micros;
}

void uauth_local_time(int64_t& seconds, int32_t& micros) {
  int64_t wall = platform::Clock::current().wallMicros();
  seconds = wall / 1000000;
  int64_t rest = wall % 1000000;
  if (rest < 0) {
    --seconds;
    rest += 1000000;
  }
  micros = static_cast<int32_t>(rest);
}

int32_t uauth_set_time_offset(int64_t serverSeconds) {
  int64_t seconds = 0;
  int32_t micros = 0;
  uauth_local_time(seconds, micros);
  UAuthTicketClock::sharedObject().setOffset(serverSeconds - seconds);
  return 0;
}

int32_t uauth_time_now(int64_t& seconds, int32_t& micros) {
  auto& clock = UAuthTicketClock::sharedObject();
  clock.nextLocal(seconds, micros);
  seconds += clock.offset();
  return 0;
}
