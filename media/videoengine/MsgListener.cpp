#include "media/videoengine/MsgListener.h"

#include "media/runtime/RuntimeLog.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

void MsgListener::setMsgHandler(std::function<void(int)> handler) {
  platform::MutexLock lock(mutex_);
  handler_ = std::move(handler);
}

void MsgListener::sendMsg(int code) {
  KIVO_RT_LOG('I', "### videosdk msg callback, code=%u", unsigned(code));
  std::function<void(int)> handler;
  {
    platform::MutexLock lock(mutex_);
    handler = handler_;
  }
  if (handler) handler(code);
}

}  // namespace videosdk
