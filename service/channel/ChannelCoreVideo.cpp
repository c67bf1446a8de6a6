// The channel core's part in the channel's video: the media session's video events go to the owner, and a
// request for fresh video proxies goes to the front end.
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/channel/ChannelCore.h"

void ChannelCore::onChannelSessionVideoLinkConnected() {
  platform::assertMainThread();
  logInfo("ChannelCore::onChannelSessionVideoLinkConnected", "video link of %u connected", storage_.topSid);
}

void ChannelCore::onChannelSessionVideoLinkDisconnected() {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelVideoLinkDisconnected();
}

void ChannelCore::onChannelSessionVideoStreamStartedOfUserGroupId(uint64_t userGroupId,
                                                                  const std::vector<uint64_t>& streamIds) {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelVideoStreamStarted(userGroupId, streamIds);
}

void ChannelCore::onChannelSessionVideoStreamStoppedOfUserGroupId(uint64_t userGroupId,
                                                                  const std::vector<int64_t>& streamIds) {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelVideoStreamStopped(userGroupId, streamIds);
}

void ChannelCore::onChannelSessionVideoStreamNotifyOfUserGroupId(uint64_t userGroupId,
                                                                 const std::vector<uint64_t>& streamIds) {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelVideoStreamNotify(userGroupId, streamIds);
}

void ChannelCore::onRefetchVideoProxyInfo(uint32_t appId) {
  platform::assertMainThread();
  if (!wrapper_->sendGetSessionVideoInfo(appId))
    logError("ChannelCore::onRefetchVideoProxyInfo", "video proxy request for app %u not sent", appId);
}
