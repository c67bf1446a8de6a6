#pragma once
// The telephony call centre: the phone calls in progress. Tests place, connect and end calls.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace platform::audio {

enum class CallState { Dialing, Incoming, Connected, Disconnected };

struct PhoneCall {
  std::string callID;
  CallState state = CallState::Dialing;
};

class CallCenter {
 public:
  static CallCenter& sharedObject();
  static void resetSharedObject();

  std::vector<PhoneCall> currentCalls() const;
  // Test hooks.
  std::string placeCall(CallState state);
  void setCallState(const std::string& callID, CallState state);
  void removeAllCalls();

 private:
  mutable platform::Mutex mutex_;
  std::vector<PhoneCall> calls_ GUARDED_BY(mutex_);
  int next_ GUARDED_BY(mutex_) = 1;
};

}  // namespace platform::audio
