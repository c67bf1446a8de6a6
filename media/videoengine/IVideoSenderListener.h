#pragma once
// The interface through which the video sender tells the encoder that a frame's packets have gone out, so that
// it goes on to the next frame.

namespace videosdk {

// The encoder's side of the sender: told when the last packet of a frame is done, so that it goes on.
class IVideoSenderListener {
 public:
  virtual ~IVideoSenderListener() = default;
  virtual void onSendDone(bool done) = 0;
};

}  // namespace videosdk
