#pragma once
// The channel room's current-speaker panel: the user sees who holds the microphone, follows him, opens his profile,
// opens the speaker queue or answers an invitation to share the microphone.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

class LiveModel;

// Posted (no sender) when the user taps the speaker panel's queue button; the room opens or closes the
// speaker queue on it.
inline constexpr const char* kMicqueueSwitchNotification = "MicqueueSwitchNotification";

// The current-speaker panel of the channel room: one person's picture, name, flowers and remaining time, or
// a status line when nobody holds the microphone. It follows or unfollows the person shown, opens his
// profile, asks the room for the speaker queue and answers an invitation to share the microphone. The room
// decides what it shows; the counts and the chorus mark are read from the channel model. Main thread only.
class ChannelSpeakerViewController : public platform::ViewController, public platform::AlertViewDelegate {
 public:
  static constexpr const char* kLoadingName = "正在加载中...";
  static constexpr const char* kDefaultFaceImage = "icon_huiyin_face40.png";
  static constexpr const char* kSpeakingMaskImage = "icon_pindao_shuohua_mask.png";
  static constexpr const char* kMicqueueArrowImage = "icon_pindao_maixu_xiala.png";
  static constexpr const char* kAdminControlText = "管理员控麦中";
  static constexpr const char* kChorusInviteFormat = "%s 邀请你同Ta一起连麦";
  static constexpr const char* kChorusRefuse = "拒绝";
  static constexpr const char* kChorusAgree = "同意";
  static constexpr const char* kChorusAgreeClick = "0x10000881";
  static constexpr const char* kChorusRefuseClick = "0x10000880";
  static constexpr int kChorusAlertTag = 100;
  static constexpr int kFollowStatisticType = 1;
  // Error codes of the follow answers: too many followed, and already (un)followed, which count as success.
  static constexpr int64_t kFollowTooMany = -99;
  static constexpr int64_t kAlreadyFollowed = -100;
  static constexpr int64_t kAlreadyUnfollowed = -101;

  ChannelSpeakerViewController();
  ~ChannelSpeakerViewController() override;
  std::string className() const override { return "ChannelSpeakerViewController"; }

  void viewDidLoad() override;

  // What the room shows: a person (name nil while unknown, picture path nil for the default face) or a
  // status line.
  void updateWithName(const std::optional<std::string>& name, const std::optional<std::string>& url, uint32_t uid,
                      bool isVip);
  void updateViewStatus(const std::string& text);
  void updateCurrentSpeakerMask(bool speaking);
  void updateFlowerAndTimeVisibility(bool visible);
  void updateMicqueueBtn(bool enabled);
  void updateFlowerAndTimeCount();

  // Actions wired by the layout.
  void followSpeakerPressed();
  void showSpeakerDetail();
  void showMicqueuPressed();

  // The live model that follows and unfollows; the room gives the application's. Without one no follow
  // request is sent.
  void setLiveModel(std::shared_ptr<LiveModel> model) { liveModel_ = std::move(model); }

  uint32_t uid() const { return uid_; }
  platform::AlertView* multiMicAlert() const { return multiMicAlert_.get(); }

  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  // Outlets connected by the layout.
  std::shared_ptr<platform::View> iconViewGroup;
  std::shared_ptr<platform::ImageView> iconImage;
  std::shared_ptr<platform::Button> speakingBtn;
  std::shared_ptr<platform::Label> nameLabel;
  std::shared_ptr<platform::Label> statusLabel;
  std::shared_ptr<platform::ImageView> flowerImage;
  std::shared_ptr<platform::Label> flowerLabel;
  std::shared_ptr<platform::ImageView> timeImage;
  std::shared_ptr<platform::Label> timeLabel;
  std::shared_ptr<platform::Label> multiMicLabel;
  std::shared_ptr<platform::ImageView> btnImage;
  std::shared_ptr<platform::Button> micqueueBtn;
  std::shared_ptr<platform::Button> followSpeakerButton;

 private:
  void observe();
  void updateMultiMicLabel();
  void updateFlowerCount();
  void updateTimeCount(bool fromNotification);
  void layoutFlowerAndTime();
  bool isAdminControlled() const;
  void onFollowStatus(const platform::Value& info);
  void onFollowResult(const platform::Value& info);
  void onCancelFollowResult(const platform::Value& info);
  void onChorusInvite();

  uint32_t uid_ = 0;
  std::shared_ptr<platform::AlertView> multiMicAlert_;
  std::shared_ptr<LiveModel> liveModel_;
};
