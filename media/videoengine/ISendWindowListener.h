#pragma once
// What the TCP-friendly send windows need of the encoder: a key-frame request (made or withdrawn) and a
// wake-up of its encode thread once the queue has room again. Called under the window's locks: the encoder
// must not call back into the window.
namespace videosdk {

class ISendWindowListener {
 public:
  virtual ~ISendWindowListener() = default;
  virtual void requestKeyFrame(bool request) = 0;
  virtual void wake() = 0;
};

}  // namespace videosdk
