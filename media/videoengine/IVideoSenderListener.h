#pragma once

namespace videosdk {

// The encoder's side of the sender: told when the last packet of a frame is done, so that it goes on.
class IVideoSenderListener {
 public:
  virtual ~IVideoSenderListener() = default;
  virtual void onSendDone(bool done) = 0;
};

}  // namespace videosdk
