// The own live broadcast: the start and its answer, pause, resume and stop, the camera preview with the
// watermark, the programme upload, the camera, the title, the video room, punishments and the notices that
// end the live.
#include <limits>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/ui/Controls.h"
#include "service/channel/ChannelModel.h"

namespace {

platform::Value number(int64_t v) { return platform::Value(static_cast<long long>(v)); }

// The watermark drawn into the broadcast: a bundled image in the upper right corner.
constexpr const char* kWatermarkImage = "live_watermark";
constexpr int32_t kWatermarkCorner = 1;
constexpr float kWatermarkMargin = 8;

}  // namespace

// Turns the front end's result into the number told to the screens. 0 means started, and
// onVideoStartAck takes it as its sign of success.
uint32_t ChannelModel::postedLiveStartResult(std::optional<int32_t> ackResult) {
  using Ack = KvProtos::VideoStartAck;
  if (!ackResult) return kLiveStartFailed;
  switch (*ackResult) {
    case Ack::RESULT_STARTED:
      return 0;
    case Ack::RESULT_NO_VIDEO_ROOM:
      return kLiveStartNeedsRoom;
    case Ack::RESULT_MICQUEUE_IN_THE_WAY:
      return kLiveStartMicqueueOccupied;
    case Ack::RESULT_PERMISSION_FROZEN:
      return kLiveStartFrozen;
    case Ack::RESULT_CREATE_ROOM_FAILED:
      return kLiveStartCreateFailed;
    case Ack::RESULT_STORAGE_FULL:
      return kLiveStartStorageFull;
    // These two codes are passed on as they came; a code without a case of its own becomes the
    // general failure.
    case Ack::RESULT_FAILURE_1:
    case Ack::RESULT_FAILURE_2:
      return uint32_t(*ackResult);
    default:
      return kLiveStartFailed;
  }
}

// Reads the decimal digits at the front of the id and stops at the first other character: "1203_7"
// gives 1203, while "x12" and an empty string give nothing.
std::optional<uint32_t> ChannelModel::appIdOfProgramId(const std::string& programId) {
  uint64_t value = 0;
  size_t digits = 0;
  for (char c : programId) {
    if (c < '0' || c > '9') break;
    value = value * 10 + uint64_t(c - '0');
    // The limit is tested after each digit, so the value fits 32 bits before the next
    // multiplication and the 64-bit arithmetic cannot overflow. "4294967295" is accepted,
    // "4294967296" gives nothing.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return uint32_t(value);
}

// ---------------------------------------------------------------------------------------------------------
// Start, stop, pause and resume.

void ChannelModel::videoLiveStart(const std::shared_ptr<VideoLiveInfo>& info, const std::string& ticket,
                                  bool kickAllMicqueue) {
  platform::assertMainThread();
  if (ticket.empty()) {
    logError("ChannelModel::videoLiveStart", "live start without a ticket, not sent");
    return;
  }
  quitChannel();
  // A live that runs, is paused or still waits for its answer is ended first. This has to come
  // before requestedLive_ and liveStartPending_ are set below, because endOwnLive clears both.
  if (liveState_ != kLiveNone || liveStartPending_) endOwnLive();
  core_->setLiveVideo(true);
  std::optional<std::string> programId;
  std::optional<uint32_t> top, sub, room;
  if (info) {
    // Empty and zero fields are left out of the request instead of being sent as values.
    if (!info->programId.empty()) programId = info->programId;
    if (info->topSid != 0) top = info->topSid;
    if (info->subSid != 0) sub = info->subSid;
    if (info->bindRoomId != 0) room = info->bindRoomId;
  }
  if (!core_->wrapper().sendVideoStartReq(programId, top, sub, room, ticket, kickAllMicqueue)) {
    logError("ChannelModel::videoLiveStart", "live start request not sent");
    return;
  }
  // The request is remembered for onVideoStartAck, which takes the room id from it because the new
  // live record does not get one from the answer. Both fields are set only after the send, so a
  // failed send leaves no start pending.
  requestedLive_ = info;
  liveStartPending_ = true;
}

void ChannelModel::onVideoStartAck(const KvProtos::VideoStartAck& m) {
  platform::assertMainThread();
  // videoLiveStop and endOwnLive clear this flag, so an answer that arrives after the user has
  // given up the start does not bring the live up.
  if (!liveStartPending_) {
    logInfo("ChannelModel::onVideoStartAck", "live start answer without a start under way, ignored");
    return;
  }
  liveStartPending_ = false;
  const uint32_t result =
      postedLiveStartResult(m.has_result() ? std::optional<int32_t>(m.result()) : std::nullopt);
  if (result == 0) {
    auto live = std::make_shared<VideoLiveInfo>();
    live->topSid = m.sid();
    live->subSid = m.subsid();
    live->bindRoomId = requestedLive_ ? requestedLive_->bindRoomId : 0;
    live->programId = m.program_id();
    live->maxViewerCount = m.max_viewer_count();
    live->liveRoomType = m.live_room_type();
    // The app id of the answer wins. If it is 0 the leading digits of the program id serve: app id
    // 0 with program "1203_7" gives 1203. Without digits the id stays 0.
    live->appId = m.app_id() != 0 ? m.app_id() : appIdOfProgramId(live->programId).value_or(0);
    // The live record and state are set before the join, so whatever joinChannel calls already
    // finds a running live.
    videoLiveInfo_ = live;
    liveState_ = kLiveLiving;
    // The live's channel becomes the current one, entered as a live-video session.
    if (live->topSid != 0 &&
        joinChannel(live->topSid, live->subSid, ChannelCore::kDefaultJoinTimeout, false, true))
      core_->setLiveVideo(true);
  } else {
    logInfo("ChannelModel::onVideoStartAck", "live start refused: %d (told %u)",
            m.has_result() ? int(m.result()) : -1, result);
  }
  // Success and refusal meet here: the remembered request is dropped and the result is posted once
  // for the answer.
  requestedLive_.reset();
  platform::Value::Dictionary info;
  info[kChannelVideoLiveStartResultParamResult] = number(result);
  post(kChannelVideoLiveStartResultNotification, platform::Value(std::move(info)));
}

// Clears the live without leaving the channel or touching the core's live-video flag;
// videoLiveStart, which calls this, takes care of both itself, and videoLiveStop is the way out
// that does everything.
void ChannelModel::endOwnLive() {
  core_->wrapper().sendVideoStopReq();
  if (auto session = core_->channelSession()) session->videoRecordUploadStop();
  liveState_ = kLiveNone;
  liveStartPending_ = false;
  videoLiveInfo_.reset();
  requestedLive_.reset();
}

void ChannelModel::videoLiveStop() {
  platform::assertMainThread();
  // A start that still waits for its answer can be stopped as well.
  if (liveState_ == kLiveNone && !liveStartPending_) return;
  core_->wrapper().sendVideoStopReq();
  if (auto session = core_->channelSession()) session->videoRecordStop();
  // The state is cleared before quitChannel, so whatever leaving the channel sets off no longer
  // finds a live.
  liveState_ = kLiveNone;
  liveStartPending_ = false;
  videoLiveInfo_.reset();
  requestedLive_.reset();
  quitChannel();
  core_->setLiveVideo(false);
}

void ChannelModel::videoLivePause() {
  platform::assertMainThread();
  if (liveState_ != kLiveLiving) return;
  // Pausing stops the recording on the device but sends no stop request and keeps videoLiveInfo_,
  // so videoLiveResume can go on with the same live.
  if (auto session = core_->channelSession()) session->videoRecordStop();
  liveState_ = kLivePaused;
}

std::shared_ptr<VideoView> ChannelModel::videoLiveResume(platform::Size size, int32_t mediaQuality) {
  platform::assertMainThread();
  if (liveState_ != kLivePaused) return nullptr;
  std::shared_ptr<VideoView> view;
  // The state changes only when the preview has come up. After a failure the live stays paused and
  // the caller can try again.
  if (!startPreview(size, mediaQuality, &view)) return nullptr;
  liveState_ = kLiveLiving;
  return view;
}

// ---------------------------------------------------------------------------------------------------------
// Camera, preview and the programme upload.

bool ChannelModel::startPreview(platform::Size size, int32_t mediaQuality, std::shared_ptr<VideoView>* view) {
  // The caller's view is cleared first, so a failure further down does not leave an older view in
  // his hands.
  view->reset();
  auto session = core_->channelSession();
  if (!session) return false;
  *view = session->videoRecordStartWithSize(size, 0, mediaQuality);
  if (!*view) return false;
  WatermarkInfo watermark;
  watermark.watermark = platform::imageNamed(kWatermarkImage);
  watermark.marginType = kWatermarkCorner;
  watermark.margin = platform::Point{kWatermarkMargin, kWatermarkMargin};
  if (!watermark.watermark || !session->setVideoWatermark(&watermark))
    logError("ChannelModel::startPreview", "video watermark not set");
  // A missing image or a refused watermark is logged and no more; the preview still counts as
  // started.
  return true;
}

std::shared_ptr<VideoView> ChannelModel::createVideoPreview(platform::Size size, int32_t mediaQuality) {
  platform::assertMainThread();
  std::shared_ptr<VideoView> view;
  // The returned flag can be dropped here, because the view is null exactly when startPreview
  // fails. The live state is not changed by a mere preview.
  startPreview(size, mediaQuality, &view);
  return view;
}

bool ChannelModel::startVideoRecord() {
  platform::assertMainThread();
  auto session = core_->channelSession();
  if (!videoLiveInfo_ || !session) return false;
  // The digits of the program id are tried again for a record whose app id is 0; if they give
  // nothing either, the upload is not started.
  const uint32_t appId = videoLiveInfo_->appId != 0 ? videoLiveInfo_->appId
                                                    : appIdOfProgramId(videoLiveInfo_->programId).value_or(0);
  if (appId == 0) {
    logError("ChannelModel::startVideoRecord", "live without a video app id, not recorded");
    return false;
  }
  return session->videoRecordUploadStartWithAppId(appId, videoLiveInfo_->programId,
                                                  videoLiveInfo_->liveRoomType);
}

void ChannelModel::stopVideoRecord() {
  platform::assertMainThread();
  // Ends the upload alone: the live state stays as it is and the front end is not told by this
  // method.
  if (auto session = core_->channelSession()) session->videoRecordUploadStop();
}

bool ChannelModel::switchCamera(int32_t position) {
  platform::assertMainThread();
  auto session = core_->channelSession();
  // Position 1 is passed on as true and any other value as false. Without a session the answer is
  // false.
  return session && session->switchCamera(position == 1);
}

bool ChannelModel::setCameraFlashlightMode(int32_t mode) {
  platform::assertMainThread();
  auto session = core_->channelSession();
  return session && session->setCameraFlashlightMode(mode);
}

int32_t ChannelModel::getLivingVideoSignalStrength() {
  platform::assertMainThread();
  auto session = core_->channelSession();
  // 0 also stands for no live, no app id and no session.
  if (!videoLiveInfo_ || videoLiveInfo_->appId == 0 || !session) return 0;
  return session->getSignalStrengthOfAppId(videoLiveInfo_->appId);
}

// ---------------------------------------------------------------------------------------------------------
// Title, video room and punishments.

void ChannelModel::updateVideoLiveDescription(const std::string& title,
                                              const std::optional<std::string>& tag) {
  platform::assertMainThread();
  auto info = curChannelInfo();
  // A title equal to the present name is not sent, and no result notification follows from it.
  if (!info || info->name() == title) return;
  if (!core_->wrapper().sendUpdateVideoDescriptionReq(title, tag)) {
    logError("ChannelModel::updateVideoLiveDescription", "title change not sent");
    return;
  }
  // The new title shows at once, before the answer. The channel's id and its old name are kept so
  // that a refusal can be undone, and the old name must be read before setName overwrites it.
  descriptionSid_ = info->sid();
  descriptionOldName_ = info->name();
  info->setName(title);
}

void ChannelModel::onUpdateVideoDescriptionAck(const KvProtos::UpdateVideoDescriptionAck& m) {
  platform::assertMainThread();
  // An answer without its result is a failure.
  const uint32_t result = m.has_result() ? uint32_t(m.result()) : 1;
  // The old name goes back to the channel where the change was made, which need not be the current
  // one any more. An id of 0 means no change is waiting, and then no name is touched.
  if (result != 0 && descriptionSid_ != 0) {
    if (auto info = getChannelInfo(descriptionSid_)) info->setName(descriptionOldName_);
  }
  descriptionSid_ = 0;
  descriptionOldName_.reset();
  platform::Value::Dictionary info;
  info[kUpdateVideoLiveDescriptionResultParamResult] = number(result);
  postWithoutSender(kUpdateVideoLiveDescriptionResultNotification, platform::Value(std::move(info)));
}

// The return value tells only whether the request went out; the room itself arrives in
// onQueryVideoRoomAck.
bool ChannelModel::queryVideoRoom() { return core_->wrapper().sendQueryVideoRoomReq(); }

// As with the query, true means sent, and the outcome arrives in onBindVideoRoomAck.
bool ChannelModel::bindVideoRoom(uint32_t topSid) { return core_->wrapper().sendBindVideoRoomReq(topSid); }

void ChannelModel::onQueryVideoRoomAck(const KvProtos::QueryVideoRoomAck& m) {
  platform::assertMainThread();
  platform::Value::Dictionary info;
  // An answer without its result is told as 1, so the screens do not take it for a success.
  info[kQueryVideoRoomResultParamResult] = number(m.has_result() ? int64_t(m.result()) : 1);
  info[kQueryVideoRoomResultParamTopSid] = number(m.sid());
  post(kQueryVideoRoomResultNotification, platform::Value(std::move(info)));
}

void ChannelModel::onBindVideoRoomAck(const KvProtos::BindVideoRoomAck& m) {
  platform::assertMainThread();
  platform::Value::Dictionary info;
  // The same rule as for the query: a missing result becomes 1.
  info[kBindVideoRoomResultParamResult] = number(m.has_result() ? int64_t(m.result()) : 1);
  info[kBindVideoRoomResultParamTopSid] = number(m.sid());
  post(kBindVideoRoomResultNotification, platform::Value(std::move(info)));
}

void ChannelModel::onVideoPunishNotify(const KvProtos::VideoPunishNotify& m) {
  platform::assertMainThread();
  if (!m.has_type()) {
    logError("ChannelModel::onVideoPunishNotify", "punishment without its type, dropped");
    return;
  }
  platform::Value::Dictionary info;
  info[kChannelVideoPunishParamType] = number(m.type());
  // The message key is absent when the notice has no message, so receivers must not count on it;
  // the type and the must-stop flag are both set.
  if (m.has_message()) info[kChannelVideoPunishParamMessage] = platform::Value(m.message());
  info[kChannelVideoPunishParamMustStop] = platform::Value(m.must_stop());
  post(kChannelVideoPunishNotification, platform::Value(std::move(info)));
}

// ---------------------------------------------------------------------------------------------------------
// Notices that end the live.

void ChannelModel::onOwnLiveQueueNotice(uint32_t reason, uint32_t uid, std::optional<uint32_t> adminUid) {
  // The speaker queue handlers pass on whichever user their notice names, and this lets through
  // only the own user during a running live. The test for 0 keeps a notice without a user from
  // matching an own uid of 0.
  if (liveState_ != kLiveLiving || uid == 0 || uid != myUid()) return;
  platform::Value::Dictionary info;
  info[kVideoLiveTerminateParamTerminateReason] = number(reason);
  if (adminUid) info[kVideoLiveTerminateParamAdminUid] = number(*adminUid);
  // This only tells the screens. The live state stays as it is until videoLiveStop or another
  // start changes it.
  postWithoutSender(kVideoLiveTerminateNotification, platform::Value(std::move(info)));
}

void ChannelModel::onOwnLiveLinkBroken() {
  // A paused live is told about the broken link as well, unlike the queue notices above, which
  // need a running one.
  if (liveState_ == kLiveNone) return;
  postWithoutSender(kVideoLiveLinkBrokenNotification);
}

void ChannelModel::onChannelVideoLinkDisconnected() { onOwnLiveLinkBroken(); }
