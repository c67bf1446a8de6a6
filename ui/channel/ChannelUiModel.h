#pragma once
// The screens' shared side of the channel service (room, application delegate, listening bar): joining, switching
// and leaving channels, sleep mode, role icons and the portraits the channel views may show.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/device/MotionManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"
#include "service/types/channel/ChannelUserInfo.h"
#include "service/storage/live/LiveInfo.h"
#include "ui/channel/ChannelUiNotifications.h"

class UserInfo;

// The screens' side of the channel service, shared by the room, the application delegate and the listening
// bar: it turns a wish to join a channel, go on to the next live show, go back or leave into requests to the
// channel model (each join with its 30 s time-out) and keeps the little state around them: the switch list
// of channels and recommended shows, the channel to return to after a tracked join, sleep mode and the
// mobile-data warning flag. It also tells the channel views which picture of a user they can show now,
// fetching what is missing in batches, names the role icons, and follows the accelerometer for the room's
// turning views. One instance for the process (sharedObject); main thread only.
class ChannelUiModel : public platform::Object {
 public:
  static constexpr int kJoinTimeout = 30;
  static constexpr double kRecommendRefreshInterval = 900;
  static constexpr double kSleepModeCheckInterval = 1.0;
  static constexpr double kQueryBatchDelay = 1.0;
  static constexpr double kAccelerometerUpdateInterval = 0.5;

  static ChannelUiModel& sharedObject();
  static void resetSharedObject();

  ChannelUiModel();
  ~ChannelUiModel() override;
  ChannelUiModel(const ChannelUiModel&) = delete;
  ChannelUiModel& operator=(const ChannelUiModel&) = delete;
  std::string className() const override { return "ChannelUiModel"; }

  uint32_t myUid() const;
  bool isGuest() const;
  // Opens the user's information screen through the application delegate.
  void switchToUserInfoView(uint32_t uid);

  // ---- Joins. Each asks the channel model with the 30 s time-out; a request it refuses at once is
  // announced as "ChannelJoinFailedNotification" with reason 1 on a later turn of the main loop. Outcomes
  // arrive as the channel model's notifications.
  void joinChannel(int32_t sid);
  // The same join, telling the service not to check for another client of the account in the channel.
  void joinChannelAndKickOtherClient(int32_t sid);
  // Joins the channel where a friend is, following him into his sub-channel.
  bool joinChannelWithSid(int32_t sid, int32_t uid);
  // Joins a live show of the live directory.
  void joinChannelLive(const std::shared_ptr<LiveInfo>& info);
  // Joins another channel, remembering the current one for restoreTrackedChannel.
  bool trackJoinChannel(uint32_t sid, uint32_t currentSid);
  void restoreTrackedChannel();

  // ---- The switch list: entry 0 the chosen channel or show, then the recommended shows.
  bool lastChannelJoinable() const { return currentChannelIndex_ != 0; }
  bool nextChannelJoinable() const { return currentChannelIndex_ + 1 < channelIdHistory_.size(); }
  bool joinLastChannel();
  bool joinNextChannel();
  // Goes back to the entry that was current before the last move (after a failed switch).
  bool restoreSwitchChannel();
  // The entry joined or being joined; nullptr past the end.
  std::shared_ptr<LiveInfo> getCurrentLiveInfo() const;
  void resetSwitchChannelInfo(const std::shared_ptr<LiveInfo>& info);
  // Asks for the shows recommended for the current entry; without one, stops the 900 s refresh.
  void updateLiveInfo();
  const std::vector<std::shared_ptr<LiveInfo>>& channelIdHistory() const { return channelIdHistory_; }
  uint32_t currentChannelIndex() const { return currentChannelIndex_; }
  uint32_t lastChannelIndex() const { return lastChannelIndex_; }
  uint32_t lastTrackSid() const { return lastTrackSid_; }
  // How the recommendations of a show (live id, channel, sub-channel) are asked for: the live model's
  // request, installed by whoever builds it. The answers come back as
  // "kRecommentLiveListReceivedNotification".
  using RecommendListRequest = std::function<void(int32_t liveId, int32_t sid, int32_t subSid)>;
  void setRecommendListRequest(RecommendListRequest request) { recommendListRequest_ = std::move(request); }

  // ---- Leaving: reports the stay, clears the statistics and the switch list and leaves; whether a channel
  // was joined.
  bool quitChannel();

  // ---- Sleep mode: leaves the channel once `seconds` have passed, posting the time left every second.
  void activeSleepMode(int32_t seconds);
  void cancelSleepMode();
  bool sleepModeActive() const { return sleepModeActive_; }
  double sleepModeStartTime() const { return sleepModeStartTime_; }
  double sleepModeTimeoutInterval() const { return sleepModeTimeoutInterval_; }

  // ---- Mobile-data warning: YES when video may open without warning the user about mobile data.
  bool getFlowRateWarningInformed() const { return flowRateWarningInformed_; }
  void setFlowRateWarningInformed() { flowRateWarningInformed_ = true; }

  // ---- Pictures: the local file a screen can show for the user now, or nothing after starting what will
  // produce one ("UserPhotoFetchedNotification" then says so). Never waits.
  std::optional<std::string> getSessionCardPhoto(uint32_t uid, bool localOnly);
  std::optional<std::string> getSingerPhoto(uint32_t uid, bool localOnly);
  std::optional<std::string> getAlbumPhoto(uint32_t uid, bool localOnly);
  std::optional<std::string> getPortraitPhoto(uint32_t uid, bool localOnly);
  // Session card, singer photo, album photo, then portrait.
  std::optional<std::string> getAnyPhoto(uint32_t uid);
  // Session card, singer photo, then album photo: the large picture of the speaker-queue holder.
  std::optional<std::string> getLocalMicqueueBigPhoto(uint32_t uid);
  // The user's signature, or nothing after asking for his information ("UserSignatureFetchedNotification").
  std::optional<std::string> getSignatureForUser(uint32_t uid);

  // ---- Role icons: numbers 1 to 22, odd for a non-zero gender, the next even one for gender 0.
  static int32_t getMajia24ImageCol(int32_t role, int32_t gender);
  // "majia_image_%d.png" of that number.
  static std::string getMajia24ImageByRole(int32_t role, bool gender);
  // The icon of the user's role in that channel.
  std::string maJiaImagePath(const std::shared_ptr<ChannelUserInfo>& user, uint32_t sid);

  // ---- Orientation of the room's turning views, from the accelerometer (1 portrait, 2 upside down, 3
  // landscape left, 4 landscape right).
  // NO when readings are already on.
  bool startAccelerometerUpdate();
  void stopAccelerometerUpdate();
  void pauseAccelerometerUpdate();
  void resumeAccelerometerUpdate();
  // One reading, in units of gravity.
  void accelerateWithX(double x, double y, double z);
  int32_t getCurrentOrientation() const { return currentOrientation_; }
  // What the turning views show: 1, 3 or 4.
  int32_t getCurrentDisplayOrientation() const { return currentDisplayOrientation_; }
  bool isRotateLock() const { return rotateLocked_; }
  void switchLockRotateState();
  // The transform a turning view applies; in portrait, the one it passes.
  platform::AffineTransform getCurrentTransform(const platform::AffineTransform& transform) const;
  // Puts the status bar back after full-screen video.
  void restoreStatusBar();

 private:
  // Uids waiting for the next batched query, those asked for and not yet delivered, and the one-shot timer
  // that sends the batch.
  struct Batch {
    std::set<uint32_t> pending;
    std::set<uint32_t> asked;
    std::shared_ptr<platform::Timer> timer;
    // Album and portrait downloads started here and not yet finished: an answer arriving meanwhile does
    // not start the same download again.
    std::set<uint32_t> fetching;
  };

  void observe();
  bool requestJoin(uint32_t sid, uint32_t subSid, bool checkOtherClient);
  void postJoinFail();
  void recommentLiveListGot(const platform::Notification& n);
  void sleepModeTimeout();
  void onChannelQuitNotification();
  void netWorkStateChanged();
  void onLogout();

  // Pictures.
  void arm(Batch& batch, void (ChannelUiModel::*fire)());
  void onLoginStateChanged(const platform::Notification& n);
  void askAgain(Batch& batch, void (ChannelUiModel::*fire)());
  void querySingerPhotoUrls(uint32_t uid);
  void queryChannelSessionCardUrl(uint32_t uid);
  void queryPortraitUrl(uint32_t uid);
  void queryAlbumPhotoUrls(uint32_t uid);
  void onStartSingerQuery();
  void onStartChannelSessionCardQuery();
  void onStartAlbumQuery();
  void onStartPortraitQuery();
  void onStartUserInfoQuery();
  void downloadPortrait(const std::shared_ptr<UserInfo>& user);
  void downloadUserAlbum(const std::shared_ptr<UserInfo>& user);
  void downloadAlbumPhoto(int64_t pictureId, const std::shared_ptr<UserInfo>& user);
  void downloadSingerPhotoFinished(const platform::Notification& n);
  void downloadChannelSessionCardFinished(const platform::Notification& n);
  void downloadAlbumPhotoFinished(const platform::Notification& n);
  void downloadPortraitPhotoFinished(const platform::Notification& n);
  void onUserInfoChanged(const platform::Notification& n);
  void postPhotoFetched(uint32_t uid, const std::string& path);

  // Orientation.
  void startReadings();

  // The switch list.
  std::vector<std::shared_ptr<LiveInfo>> channelIdHistory_;
  uint32_t currentChannelIndex_ = 0;
  uint32_t lastChannelIndex_ = 0;
  uint32_t lastTrackSid_ = 0;
  RecommendListRequest recommendListRequest_;

  int32_t oldNetWorkStatus_ = 0;
  bool flowRateWarningInformed_ = false;

  bool sleepModeActive_ = false;
  double sleepModeStartTime_ = 0;
  double sleepModeTimeoutInterval_ = 0;

  Batch sessionCards_;
  Batch singerPhotos_;
  Batch albumPhotos_;
  Batch portraits_;
  Batch userInfos_;

  std::unique_ptr<platform::MotionManager> motionManager_;
  int32_t currentOrientation_ = 0;
  int32_t currentDisplayOrientation_ = 0;
  bool rotateLocked_ = false;
};
