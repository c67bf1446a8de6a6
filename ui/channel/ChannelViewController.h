#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelPauseViewController.h"
#include "ui/channel/ChannelTextCell.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

class ChannelGiftViewController;
class ChannelGuideController;
class ChannelMicqueueViewController;
class ChannelSpeakerListViewController;
class ChannelSpeakerViewController;
class AlertView;
class ChannelText;
class EntActivityViewController;
class InputChannelMessageView;
class VideoView;

// The channel room: the screen shown while the user is in a voice channel. It lays itself out by the
// current sub-channel's speaking style (free talk, chairman only, speaker queue), with the current speaker's
// panel or the free-talk list, the speaker queue, the input bar, the background picture and the chat table.
// It keeps no channel state of its own: every refresh reads the channel model afresh, and it learns of
// changes only through notifications. Main thread only.
class ChannelViewController : public platform::ViewController,
                              public Kivo2NavigationHooks,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public ChannelTextCellDelegate,
                              public ChannelPauseViewControllerDelegate,
                              public ChannelInputViewDelegate {
 public:
  // Speaking styles of a sub-channel.
  static constexpr int kStyleFree = 0;
  static constexpr int kStyleChairman = 1;
  static constexpr int kStyleMicqueue = 2;
  // The background pictures of the layouts; any other name is the path of a downloaded speaker photo.
  static constexpr const char* kFreeBackground = "bg_pindao_ziyou.png";
  static constexpr const char* kChairmanBackground = "bg_pindao_zhuxi.png";
  static constexpr const char* kEmptyQueueBackground = "bg_pindao_wumaipian.png";
  static constexpr const char* kDefaultMicBabyBackground = "live_channel_default_micbaby.jpg";
  static constexpr const char* kMenuBackground = "channel_menu_top_bg.png";
  static constexpr const char* kBgFadeAnimation = "bgFadeOutAnimation";
  static constexpr double kBgFadeSeconds = 0.5;
  static constexpr float kChatTop = 240;
  static constexpr float kQueueListAlpha = 0.85f;
  static constexpr double kHideStatusDelay = 3.0;
  // The chat table's height cache is emptied when it is older than this and holds more entries.
  static constexpr double kHeightCacheAge = 60;
  static constexpr size_t kHeightCacheSize = 200;
  static constexpr float kMissingRowHeight = 30;
  static constexpr const char* kChatCellIdentifier = "channelText";
  static constexpr int kChatCellTag = 100;

  ChannelViewController();
  ~ChannelViewController() override;
  std::string className() const override { return "ChannelViewController"; }

  // Navigation: the room hides the bar and refuses the back swipe.
  bool shouldHideNavigationBar() override { return true; }
  bool forbiddenRightSlidingBack() override { return true; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;

  // Structure.
  void addSubview(const std::shared_ptr<platform::View>& view);
  void refreshChannelData(bool first);
  void createViewForChannelInput();
  void createViewForFreeChannel();
  void createViewForChairmanChannel();
  void createViewForMicqueueChannel();
  void createViewForPause(bool showCancelSleepMode);
  void refreshFreeChannelStatusLabel();
  void refreshChairmanChannelStatusLabel();
  void refreshMicqueueChannelStatusLabel();
  void refreshTittleCount();
  void resizeChannelTextView();
  void setChannelTextViewFrame(const platform::Rect& frame);
  void onMicqueueSwitch();
  void delayHideStatus();

  // The background picture.
  void refreshMicBabyPhoto();
  void setBgImageWithoutAnimation(const std::string& name);
  void setBgImageWithAnimation(const std::string& name);
  void onBgFadeOutEnd();
  void onBgFadeInEnd();

  // Chat text.
  void onChannelTextChanged(const platform::Notification* n);
  void onVipEmotionDownloaded(const platform::Value& info);
  void moveChannelTextTableViewToBottomNoAnimate();
  void delayEnableTextRefresh();
  bool textRefreshHeld() const { return forbiddenRefreshChannelText_; }
  bool textNotShownExist() const { return textNotShownExist_; }
  const std::vector<std::shared_ptr<ChannelText>>& channelText() const { return channelText_; }
  const std::map<std::string, float>& messageHeights() const { return messageHeightDict_; }
  double lastTimeClearMessageHeights() const { return lastTimeClearMessageHeightDict_; }
  // The cache's last emptying, for the owner of the clock in tests of its upkeep.
  void setLastTimeClearMessageHeights(double t) { lastTimeClearMessageHeightDict_ = t; }

  // State read by the other topics and by tests.
  const std::string& currentBgUrl() const { return currentBgUrl_; }
  bool isBgAnimated() const { return bgAnimated_; }
  bool isFullScreenVideo() const { return fullScreenVideo_; }
  float channelTextOrginY() const { return channelTextOrginY_; }
  int normalChannelViewHeight() const { return normalChannelViewHeight_; }

  // Table data source and delegate (the chat table).
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  // ---- Video
  // The anchor's video (the first queued user with a stream) in the video view's primary surface, a second
  // queued user's in the auxiliary one; 320 x 240 over the top of the room in portrait, the whole screen in
  // landscape. Opening is automatic where allowed, closing follows the anchor's status.
  static constexpr const char* kVideoLoadingText = "视频加载中....";
  static constexpr const char* kVideoClosedPicture = "icon_pindao_shipinkai.png";  // video there, not open
  static constexpr const char* kVideoOpenPicture = "icon_pindao_shipinguan.png";
  static constexpr const char* kVideoHintPicture = "icon_pindao_shipin_light.png";
  static constexpr const char* kLockNormalPicture = "lock_normal.png";
  static constexpr const char* kLockPressedPicture = "lock_pressed.png";
  static constexpr const char* kUnlockNormalPicture = "unlock_normal.png";
  static constexpr const char* kUnlockPressedPicture = "unlock_pressed.png";
  static constexpr int kVideoBelowTag = 201;  // the portrait video goes just below the view of this tag
  static constexpr float kVideoWidth = 320;
  static constexpr float kVideoHeight = 240;
  static constexpr double kStatusBarShownSeconds = 3.0;
  static constexpr double kLockShownSeconds = 2.0;
  static constexpr double kHintFadeSeconds = 0.5;
  static constexpr double kHintStepSeconds = 0.6;
  static constexpr double kFullScreenFollowDelay = 0.1;
  static constexpr double kOverlayFadeSeconds = 0.5;
  // The status bar in full screen and in portrait.
  static constexpr int kStatusBarStyleFullScreen = 1;
  static constexpr int kStatusBarStylePortrait = 2;
  static constexpr int kStatusBarAnimationSlide = 2;

  void createVideoView();
  void resizeVideoView();
  void openVideo();
  void closeVideo();
  void tryOpenVideo();
  void tryCloseVideo();
  void stopVideoOnly();
  void removeVideoViewAndCloseVideo();
  void switchFullScreen();
  void switchAfterDelay();
  void exitFullScreen();
  void onVideoViewTouched();
  void hideStatusBar();
  void setLockRotateButtonPos();
  void hideLockRotate();
  void refreshVideoBtnState();
  void changeImgToHighlight();
  void changeImgToNormal();
  void onNetworkStateChangeBetweenWifiAnd3G();
  void onChannelVideoStreamArrived();
  void onChannelMediaOpened();
  void onChannelVideoStatusChanged();
  void onUiDeviceChangedNotification();
  void onUIApplicationDidEnterBackgroundNotification();
  void onUIApplicationWillEnterForegroundNotification();
  bool isVideoPaused() const { return videoPaused_; }
  std::shared_ptr<VideoView> videoView;
  // Used by the video and declared here until the notices and menu topics bring theirs: the anchor
  // queries, the mobile-data question, pausing and resuming, the video and lock buttons, the release of
  // the channel's video view (ChannelViewControllerVideoHooks.cpp).
  uint32_t getAnchorUserId() const;
  bool hasCouldPlayedVideo() const;
  int getAnchorVideoStatus() const;
  void openVideoWithDataFlowInquery();
  void pauseVideo();
  void resumeVideo();
  void videoBtnPressed();
  void lockRotatePressed();
  void onVideoViewReleased();
  const std::shared_ptr<AlertView>& keptAlert() const { return alertView_; }

  // Views of the layout.
  std::shared_ptr<platform::View> channelView;
  std::shared_ptr<platform::View> titleBgView;
  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<platform::Label> channelUserCountLabel;
  std::shared_ptr<platform::ImageView> channelCountImg;
  std::shared_ptr<platform::ImageView> bgImage;
  std::shared_ptr<platform::ImageView> bgMaskImage;
  std::shared_ptr<platform::Button> imageButton;
  std::shared_ptr<platform::TableView> channelTextTableView;
  std::shared_ptr<platform::View> videoBtnView;
  std::shared_ptr<platform::Button> videoBtn;
  std::shared_ptr<platform::ImageView> videoStateImage;
  std::shared_ptr<platform::ImageView> videoAnimationImage;
  std::shared_ptr<platform::Button> lockRotate;
  std::shared_ptr<platform::View> textDisableIconView;
  std::shared_ptr<platform::View> sleepModeIconView;
  std::shared_ptr<platform::Label> sleepModeLabel;
  std::shared_ptr<platform::Button> sleepButton;
  std::shared_ptr<platform::Button> suspendButton;
  std::shared_ptr<platform::Button> quitChannelButton;
  std::shared_ptr<platform::Button> switchChannelButton;
  std::shared_ptr<platform::View> menuView;
  std::shared_ptr<platform::ImageView> menuBgImage;
  std::shared_ptr<platform::Button> hideMenuViewButton;
  std::shared_ptr<platform::Button> previousChannel;
  std::shared_ptr<platform::Button> nextChannelBtn;
  std::shared_ptr<platform::Button> favoriteChannelButton;
  std::shared_ptr<platform::Button> friendsButton;
  std::shared_ptr<platform::View> channelSwitchPane;

  // Child screens and views, made on demand.
  std::shared_ptr<ChannelSpeakerViewController> currentSpeakerView;
  std::shared_ptr<ChannelSpeakerListViewController> speakerListView;
  std::shared_ptr<ChannelMicqueueViewController> micqueueViewController;
  std::shared_ptr<ChannelInputViewController> inputButtonViewController;
  std::shared_ptr<ChannelPauseViewController> channelPauseViewController;
  std::shared_ptr<ChannelGuideController> channelGuideController;
  std::shared_ptr<InputChannelMessageView> inputView;
  std::shared_ptr<ChannelGiftViewController> channelGiftViewController;
  std::shared_ptr<EntActivityViewController> entActivityViewController;

 private:
  void observe();
  void unobserve();
  void releaseLayoutViews();
  int currentStyle() const;
  void showSpeaker(uint32_t uid);
  std::string statusText(int style) const;
  void onSubChannelChanged(const platform::Notification& n);
  void onSubchannelDetailChanged(const platform::Value& info);
  void onChannelCanTakeMicChanged();
  void onChannelUserSpeakingChanged();
  void onChannelMicqueueChanged();
  void onChannelFreeTalkUserListChanged();
  void onUserPhotoFetched();
  void onSleepModeNotification(const platform::Value& info);
  void onApplicationDidEnterBackground();
  void onApplicationDidBecomeActive();
  void scrollChatToRow(int row);
  void scheduleTextRefresh(double seconds);

  std::vector<std::shared_ptr<ChannelText>> channelText_;
  bool channelTextTaken_ = false;
  std::map<std::string, float> messageHeightDict_;
  double lastTimeClearMessageHeightDict_ = 0;
  bool forbiddenRefreshChannelText_ = false;
  bool textNotShownExist_ = false;
  float channelTextOrginY_ = kChatTop;
  bool fullScreenVideo_ = false;
  bool videoPaused_ = false;
  bool statusBarHidden_ = false;
  int normalChannelViewHeight_ = 0;
  std::string currentBgUrl_;
  bool bgAnimated_ = false;
  bool getFirstMicqueue_ = false;
  bool needSwitchChannelController_ = false;
  std::shared_ptr<platform::Button> hideKeyboardButton_;
  std::shared_ptr<platform::Button> hideGiftViewButton_;
  std::shared_ptr<platform::TapGestureRecognizer> imageButtonTapRecognizer_;
  std::vector<std::shared_ptr<platform::Object>> ticketWillSend_;

  // ---- Video
  void wireVideoButtons();
  void placeChatBelowVideo();
  void relayRootView();
  void setFullScreenStatusBar();
  int videoRotationCode() const;
  void addVideoTouchButton();
  void onFlowWarningClicked(int index, bool continueWatching);
  std::shared_ptr<AlertView> alertView_;  // the one alert the room keeps at a time
};
