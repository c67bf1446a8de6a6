#pragma once
// Events of the video engine to the host, as small integer codes.
#include <functional>
#include <mutex>

#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

enum HostMessage : int {
  kMsgConnected = 0,
  kMsgDisconnected = 1,
  kMsgFirstRemotePicture = 2,
  kMsgP2pEstablished = 3,
  kMsgP2pClosed = 4,
  kMsgLowQuality = 5,
  kMsgNormalQuality = 6,
  kMsgReconnecting = 7,
  kMsgRegetAddresses = 8,
};

class MsgListener {
 public:
  // The host's callback; it is called on the engine's network and play threads.
  void setMsgHandler(std::function<void(int)> handler);
  // Logs the code and hands it to the host's callback, if one is set.
  void sendMsg(int code);

 private:
  platform::Mutex mutex_;
  std::function<void(int)> handler_ GUARDED_BY(mutex_);
};

}  // namespace videosdk
