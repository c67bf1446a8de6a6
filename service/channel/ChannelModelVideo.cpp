// Watching the channel's video: the video applications of the current sub-channel with their proxies, the
// streams the front end and the media session announce, each user's video status, the video view and the
// video queue.
#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/channel/ChannelModel.h"
#include "service/statistics/StatisticModel.h"

namespace {

platform::Value number(int64_t v) { return platform::Value(static_cast<long long>(v)); }

uint32_t subChannelOf(uint64_t userGroupId) { return uint32_t(userGroupId >> 32); }

// A missing ISP type becomes 0 and missing UDP ports an empty list. The cast to int32_t keeps the
// address's 32 bits, so a high address comes out negative.
std::vector<MediaProxyInfo> proxiesOf(const KvProtos::SessionVideoInfoChanged& m) {
  std::vector<MediaProxyInfo> out;
  for (const auto& server : m.video_proxies()) {
    MediaProxyInfo info;
    info.ipv4 = static_cast<int32_t>(server.ipv4());
    info.ispType = server.has_isp_type() ? static_cast<int32_t>(server.isp_type()) : 0;
    for (uint32_t port : server.tcp_ports().port()) info.tcpPorts.push_back(port);
    if (server.has_udp_ports())
      for (uint32_t port : server.udp_ports().port()) info.udpPorts.push_back(port);
    out.push_back(std::move(info));
  }
  return out;
}

// Ports compare as ordered lists, so the same ports in another order make another proxy; ispType
// is left out, so a proxy that differs only there counts as one already held.
bool sameProxy(const MediaProxyInfo& a, const MediaProxyInfo& b) {
  return a.ipv4 == b.ipv4 && a.tcpPorts == b.tcpPorts && a.udpPorts == b.udpPorts;
}

}  // namespace

// Clears the queue position as well and posts nothing, unlike onVideoSubChannelChanged, which
// keeps the position. With it reset, the next queue notice is announced even if it repeats the
// last position.
void ChannelModel::resetVideoWatching() {
  videoApps_.clear();
  videoStreams_.clear();
  userVideos_.clear();
  videoStatuses_.clear();
  videoQueuePosition_.reset();
}

// Video applications and streams belong to one sub-channel.
void ChannelModel::onVideoSubChannelChanged() {
  videoApps_.clear();
  videoStreams_.clear();
  userVideos_.clear();
  if (!videoStatuses_.empty()) {
    videoStatuses_.clear();
    post(kChannelVideoStatusChangedNotification);
  }
}

std::optional<uint64_t> ChannelModel::videoUserGroupId(uint32_t appId) const {
  platform::assertMainThread();
  auto it = videoApps_.find(appId);
  if (it == videoApps_.end()) return std::nullopt;
  return it->second.userGroupId;
}

// ---------------------------------------------------------------------------------------------------------
// The video view and the streams shown in it.

std::shared_ptr<VideoView> ChannelModel::createVideoViewWithSize(platform::Size size, int32_t rotationAngle) {
  platform::assertMainThread();
  auto session = core_->channelSession();
  return session ? session->createVideoViewWithSize(size, rotationAngle) : nullptr;
}

void ChannelModel::releaseVideoView() {
  platform::assertMainThread();
  if (auto session = core_->channelSession()) session->releaseVideoView();
  post(kVideoViewReleasedNotification);
}

// Starts loading a stream in one of the two views. The status goes to kLoading here and to
// kPlaying once onChannelVideoStreamStarted reports the first picture; the record in
// videoStatuses_ is what lets that report through.
void ChannelModel::openVideo(const std::optional<VideoInfo>& info, bool inPrimaryView) {
  platform::assertMainThread();
  if (!info || info->isEmpty()) return;
  // A stream of another sub-channel is never opened here, whatever its ids say.
  if (sid() == 0 || subChannelOf(info->userGroupId()) != sid()) {
    logInfo("ChannelModel::openVideo", "stream %s is not of sub-channel %u, not opened",
            info->description().c_str(), sid());
    return;
  }
  const uint32_t uid = info->getUid();
  auto& status = videoStatuses_[uid];
  if (!status) status = std::make_shared<ChannelUserVideoStatus>();
  auto session = core_->channelSession();
  if (!session) return;
  const std::optional<VideoInfo> shown =
      inPrimaryView ? session->primaryVideoInfo() : session->auxiliaryVideoInfo();
  // Opening what the view already shows is skipped, unless its status is kNone, in which case the
  // stream is opened again.
  if (shown && *shown == *info && status->videoStatus != ChannelUserVideoStatus::kNone) return;
  session->openVideo(&*info, inPrimaryView);
  autoPlayVideo_ = true;
  setVideoStatus(uid, ChannelUserVideoStatus::kLoading);
}

// Closes the user's video in whichever view shows it. The user's status is dropped and announced
// even if neither did; the statistics hear of a stop only when something was closed.
void ChannelModel::closeVideoOfUid(uint32_t uid) {
  platform::assertMainThread();
  if (uid == 0) return;
  autoPlayVideo_ = false;
  bool closed = false;
  uint32_t appId = 0;
  if (auto session = core_->channelSession()) {
    // Both views are asked before either is closed, so closing the first cannot change what is
    // found in the second. If both show the user, one stop is reported, under the second one's app
    // id.
    for (const auto& shown : {session->primaryVideoInfo(), session->auxiliaryVideoInfo()}) {
      if (!shown || shown->isEmpty() || shown->getUid() != uid) continue;
      session->closeVideo(&*shown);
      appId = shown->getAppId();
      closed = true;
    }
  }
  // Without this record, a started report still on its way is ignored by
  // onChannelVideoStreamStarted.
  videoStatuses_.erase(uid);
  post(kChannelVideoStatusChangedNotification);
  if (closed) StatisticModel::sharedObject().channelVideoStopForSid(int32_t(topSid()), int32_t(appId));
}

std::optional<VideoInfo> ChannelModel::getVideoInfoByUid(uint32_t uid) const {
  platform::assertMainThread();
  auto it = userVideos_.find(uid);
  if (it == userVideos_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<ChannelUserVideoStatus> ChannelModel::getChannelUserVideoStatus(uint32_t uid) const {
  platform::assertMainThread();
  auto it = videoStatuses_.find(uid);
  return it == videoStatuses_.end() ? nullptr : it->second;
}

// The app ids are collected before the session pauses, while the views still tell what they show,
// and one stop is reported per occupied view. Statuses stay as they are.
void ChannelModel::pauseVideo() {
  platform::assertMainThread();
  auto session = core_->channelSession();
  if (!session) return;
  // What the surfaces showed is let go of before the pause.
  std::vector<uint32_t> apps;
  for (const auto& shown : {session->primaryVideoInfo(), session->auxiliaryVideoInfo()})
    if (shown && !shown->isEmpty()) apps.push_back(shown->getAppId());
  session->pauseVideo();
  for (uint32_t appId : apps)
    StatisticModel::sharedObject().channelVideoStopForSid(int32_t(topSid()), int32_t(appId));
}

void ChannelModel::resumeVideo() {
  platform::assertMainThread();
  if (auto session = core_->channelSession()) session->resumeVideo();
}

// Changes the existing record in place, so a pointer handed out earlier by
// getChannelUserVideoStatus shows the new status too; a user without a record gets one.
void ChannelModel::setVideoStatus(uint32_t uid, int32_t status) {
  auto& record = videoStatuses_[uid];
  if (!record) record = std::make_shared<ChannelUserVideoStatus>();
  record->videoStatus = status;
  post(kChannelVideoStatusChangedNotification);
}

// ---------------------------------------------------------------------------------------------------------
// Streams.

bool ChannelModel::recordVideoStreams(uint32_t appId, const std::vector<uint64_t>& streamIds) {
  // Both announcement paths end here. Widening comes before the shift, since shifting a 32-bit
  // value by 32 is undefined; sub-channel 5 with application 3 gives 21474836483, from which
  // subChannelOf gets 5 back.
  const uint64_t userGroupId = uint64_t(sid()) << 32 | appId;
  auto& seen = videoStreams_[appId];
  bool added = false;
  for (uint64_t id : streamIds) {
    if (id == 0 || !seen.insert(id).second) continue;
    // The upper half of a stream id is the user: 0x0000000700000001 belongs to uid 7. A user's
    // newer stream replaces the earlier one.
    userVideos_[uint32_t(id >> 32)] = VideoInfo(id, userGroupId);
    added = true;
  }
  return added;
}

void ChannelModel::onSessionVideoStreamNotify(const KvProtos::SessionVideoStreamNotify& m) {
  platform::assertMainThread();
  // The test for zero matters outside a sub-channel: there sid() is 0 too and the ids would match.
  if (!m.has_subsid() || m.subsid() == 0 || m.subsid() != sid()) {
    logInfo("ChannelModel::onSessionVideoStreamNotify", "streams of sub-channel %u while in %u, dropped",
            m.subsid(), sid());
    return;
  }
  std::map<uint32_t, std::vector<uint64_t>> byApp;
  for (const auto& stream : m.streams())
    if (stream.has_stream_id() && stream.has_app_id()) byApp[stream.app_id()].push_back(stream.stream_id());
  // Each application named is refreshed once.
  for (const auto& [appId, ids] : byApp)
    if (recordVideoStreams(appId, ids)) post(kChannelVideoStreamArrived);
}

// The lower half of the user group id is the app id and the upper half the sub-channel, so a late
// report from a sub-channel already left fails the check.
void ChannelModel::onChannelVideoStreamNotify(uint64_t userGroupId, const std::vector<uint64_t>& streamIds) {
  platform::assertMainThread();
  if (sid() == 0 || subChannelOf(userGroupId) != sid()) return;
  if (recordVideoStreams(uint32_t(userGroupId), streamIds)) post(kChannelVideoStreamArrived);
}

void ChannelModel::onChannelVideoStreamStarted(uint64_t userGroupId, const std::vector<uint64_t>& streamIds) {
  platform::assertMainThread();
  if (sid() == 0 || subChannelOf(userGroupId) != sid()) return;
  for (uint64_t id : streamIds) {
    // The first picture of a stream opened here; one reported after its video was closed (the report was
    // on its way from the media thread) brings no status back and plays nothing.
    const uint32_t uid = uint32_t(id >> 32);
    if (!videoStatuses_.count(uid)) {
      logInfo("ChannelModel::onChannelVideoStreamStarted", "stream %llu started after its video was closed",
              static_cast<unsigned long long>(id));
      continue;
    }
    setVideoStatus(uid, ChannelUserVideoStatus::kPlaying);
    StatisticModel::sharedObject().channelVideoStartForSid(int32_t(topSid()), int32_t(uint32_t(userGroupId)));
  }
}

void ChannelModel::onChannelVideoStreamStopped(uint64_t userGroupId, const std::vector<int64_t>& streamIds) {
  platform::assertMainThread();
  if (sid() == 0 || subChannelOf(userGroupId) != sid()) return;
  bool changed = false;
  // The erase stands before || so that it runs for every id; behind it, a first hit would leave
  // the remaining users' statuses in place.
  for (int64_t id : streamIds) changed = videoStatuses_.erase(uint32_t(uint64_t(id) >> 32)) != 0 || changed;
  if (changed) post(kChannelVideoStatusChangedNotification);
  StatisticModel::sharedObject().channelVideoStopForSid(int32_t(topSid()), int32_t(uint32_t(userGroupId)));
}

// ---------------------------------------------------------------------------------------------------------
// Video proxies of the applications.

void ChannelModel::onSessionVideoInfoChanged(const KvProtos::SessionVideoInfoChanged& m) {
  platform::assertMainThread();
  if (sid() == 0) return;
  const uint32_t appId = m.app_id();
  const bool newProtocol =
      m.has_config() && m.config().has_is_new_protocol() && m.config().is_new_protocol() != 0;
  const uint32_t videoGroupId =
      m.has_config() && m.config().has_video_group_id() ? m.config().video_group_id() : 0;
  // The message's own group id counts only under the new protocol; otherwise, or when it is 0, the
  // id is built from the current sub-channel and the application. Only an id taken from the
  // message can fail the check that follows.
  uint64_t userGroupId = newProtocol ? m.user_group_id() : 0;
  if (userGroupId == 0) userGroupId = uint64_t(sid()) << 32 | appId;
  if (subChannelOf(userGroupId) != sid()) {
    logInfo("ChannelModel::onSessionVideoInfoChanged", "video of sub-channel %u while in %u, dropped",
            subChannelOf(userGroupId), sid());
    return;
  }
  const uint32_t timestamp = m.timestamp();
  std::vector<MediaProxyInfo> proxies = proxiesOf(m);
  auto session = core_->channelSession();
  auto it = videoApps_.find(appId);
  if (it == videoApps_.end()) {
    if (m.type() != KvProtos::SessionVideoInfoChanged::TYPE_REPLACE) {
      logInfo("ChannelModel::onSessionVideoInfoChanged", "change %d for unknown video app %u, dropped",
              int(m.type()), appId);
      return;
    }
    VideoApp& app = videoApps_[appId];
    app.proxies = std::move(proxies);
    app.userGroupId = userGroupId;
    app.newProtocol = newProtocol;
    app.videoGroupId = videoGroupId;
    // The last two arguments stand in the opposite order to those of changeVideoProxyList below; a
    // group id and a flag can convert into each other silently, so a mix-up would compile.
    if (session)
      session->prepareVideoWithServerList(app.proxies, timestamp, appId, videoGroupId, newProtocol);
    return;
  }
  VideoApp& app = it->second;
  switch (m.type()) {
    case KvProtos::SessionVideoInfoChanged::TYPE_REPLACE:
      app.proxies = std::move(proxies);
      break;
    case KvProtos::SessionVideoInfoChanged::TYPE_ADD:
      // Each proxy is compared with the list as it grows, so a duplicate within the message is
      // dropped as well as one already held.
      for (auto& proxy : proxies) {
        auto same = [&](const MediaProxyInfo& held) { return sameProxy(held, proxy); };
        if (std::none_of(app.proxies.begin(), app.proxies.end(), same))
          app.proxies.push_back(std::move(proxy));
      }
      break;
    case KvProtos::SessionVideoInfoChanged::TYPE_REMOVE:
      // A proxy goes only if its address and both port lists match; naming one port of a proxy
      // that has two removes nothing.
      for (const auto& proxy : proxies) {
        auto same = [&](const MediaProxyInfo& held) { return sameProxy(held, proxy); };
        app.proxies.erase(std::remove_if(app.proxies.begin(), app.proxies.end(), same), app.proxies.end());
      }
      break;
  }
  app.userGroupId = userGroupId;
  app.newProtocol = newProtocol;
  app.videoGroupId = videoGroupId;
  // The session gets the new list before the entry may be erased, because app refers into that
  // entry.
  if (session) session->changeVideoProxyList(app.proxies, timestamp, appId, newProtocol, videoGroupId);
  // Only a removal that empties the list forgets the application; an empty replacement keeps it,
  // so a later addition is still accepted.
  if (m.type() == KvProtos::SessionVideoInfoChanged::TYPE_REMOVE && app.proxies.empty()) videoApps_.erase(it);
}

// Updates the two settings of a known application and leaves its proxies and group id alone. A
// setting missing from the notice falls back to false or 0 rather than keeping its old value; the
// session is not told here.
void ChannelModel::onSessionVideoConfigNotify(const KvProtos::SessionVideoConfigNotify& m) {
  platform::assertMainThread();
  auto it = videoApps_.find(m.app_id());
  if (!m.has_app_id() || it == videoApps_.end()) return;
  const bool hasConfig = m.has_config();
  it->second.newProtocol = hasConfig && m.config().has_is_new_protocol() && m.config().is_new_protocol() != 0;
  it->second.videoGroupId = hasConfig && m.config().has_video_group_id() ? m.config().video_group_id() : 0;
}

void ChannelModel::onVideoQueuePositionNotify(const KvProtos::VideoQueuePositionNotify& m) {
  platform::assertMainThread();
  if (!m.has_position() || !m.has_is_full()) {
    logError("ChannelModel::onVideoQueuePositionNotify",
             "video queue notice without position or fullness, dropped");
    return;
  }
  // An empty optional equals no position, so the first notice is announced even at position 0;
  // repeats are not.
  if (videoQueuePosition_ == m.position()) return;
  videoQueuePosition_ = m.position();
  platform::Value::Dictionary info;
  info[kChannelVideoQueuePositionParamPosition] = number(m.position());
  post(kChannelVideoQueuePositionNotification, platform::Value(std::move(info)));
}
