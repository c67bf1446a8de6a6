/*
 * Keeps a list of phone calls behind one mutex and hands out copies of it. Callers refer to a call
 * by the ID string returned when it was placed.
 */
#include "platform/audio/CallCenter.h"

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform::audio {

CallCenter& CallCenter::sharedObject() { return SharedObject<CallCenter>::get("CallCenter"); }
void CallCenter::resetSharedObject() { SharedObject<CallCenter>::reset(); }

std::vector<PhoneCall> CallCenter::currentCalls() const {
  platform::MutexLock lock(mutex_);
  return calls_;
}

std::string CallCenter::placeCall(CallState state) {
  platform::MutexLock lock(mutex_);
  PhoneCall call{"call-" + std::to_string(next_++), state};
  calls_.push_back(call);
  return call.callID;
}

// An unknown ID changes nothing, and a call set to Disconnected stays in the list.
void CallCenter::setCallState(const std::string& callID, CallState state) {
  platform::MutexLock lock(mutex_);
  for (auto& c : calls_)
    if (c.callID == callID) c.state = state;
}

void CallCenter::removeAllCalls() {
  // The counter is left alone, so IDs are not reused: after call-1 and call-2 the next is call-3.
  platform::MutexLock lock(mutex_);
  calls_.clear();
}

}  // namespace platform::audio
