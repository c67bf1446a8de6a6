#pragma once
// Told of every packet that leaves the plain send window (acknowledged, given up or dropped with its frames).
#include <memory>

namespace videosdk {

class PPackVideoStreamData;

class OnPacketSendDoneListener {
 public:
  virtual ~OnPacketSendDoneListener() = default;
  // Called while the window may hold its list lock: must not call back into the window.
  virtual void onPacketSendDone(const std::shared_ptr<PPackVideoStreamData>& packet) = 0;
};

}  // namespace videosdk
