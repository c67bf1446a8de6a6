#pragma once
// The channel room, the screen of a joined voice channel: the user listens, chats, sends flowers and gifts, and
// speaks or queues for the microphone, laid out by the sub-channel's speaking style.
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
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "ui/channel/ChannelGiftViewController.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelPauseViewController.h"
#include "ui/channel/ChannelTextCell.h"
#include "ui/channel/EntActivityViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

class AlertView;
class ChannelGuideController;
class ChannelMicqueueViewController;
class ChannelSpeakerListViewController;
class ChannelSpeakerViewController;
class AlertView;
class ChannelText;
class ConsumeInfo;
class InputChannelMessageView;
class KNChannelSendTicketView;
class PaymentConfirmController;
class PropsGiftInfo;
namespace platform {
class Timer;
}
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
                              public ChannelInputViewDelegate,
                              public platform::TextFieldDelegate,
                              public platform::AlertViewDelegate,
                              public platform::ActionSheetDelegate,
                              public ChannelGiftViewDelegate,
                              public EntActivityViewDelegate {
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

  // ---- Input, menus and switching
  static constexpr float kTitleBarHeight = 44;
  static constexpr float kInputLineHeight = 40;
  // How far past the end of the chat the switch panel must be pulled to stay up.
  static constexpr float kSwitchPanePull = 44;
  static constexpr double kTitleBarSeconds = 0.5;
  static constexpr double kMenuSeconds = 0.5;
  static constexpr double kSwitchPaneSeconds = 0.2;
  static constexpr double kTextRefreshDelay = 3.0;
  static constexpr const char* kShowMenuAnimation = "showMenuview";
  static constexpr const char* kHideMenuAnimation = "showMenu";
  // The room's sheets: the two sleep-mode sheets and the listening-mode sheet are told apart by their titles.
  static constexpr const char* kSleepTimeSheetTitle = "到达设定的时间后将自动退出频道";
  static constexpr const char* kSleepActiveSheetPrefix = "睡眠模式已开启";
  static constexpr const char* kListenModeSheetPrefix = "选择省流量模式";
  static constexpr const char* kComplainSheetTitle = "请选择举报类型";
  // Bits of the heartbeat's mode: text off, voice off, video opened by the video button, listening paused.
  static constexpr int32_t kModeTextOff = 1;
  static constexpr int32_t kModeVoiceOff = 2;
  static constexpr int32_t kModeVideoOpened = 4;
  static constexpr int32_t kModeListenPaused = 8;
  // The click reports of the favourite entry and of a channel ticket tapped in the chat.
  static constexpr const char* kClickAddFavorite = "0x10000866";
  static constexpr const char* kClickRemoveFavorite = "0x10000867";
  static constexpr const char* kClickChannelTicket = "0x10000877";

  // Text input and the keyboard.
  void onInputRequestNotification();
  void showInputView();
  void keyboardWasShown(const platform::Notification& n);
  void keyboardWasHidden(const platform::Notification& n);
  bool textFieldShouldReturn(platform::TextField& field) override;
  void hideKeyboard();
  // The title bar shown and hidden by taps on the background, except that a tap on the auxiliary video
  // surface swaps the two videos instead (nullptr: no touch to look at).
  void imageBgPressed(const platform::GestureRecognizer* tap);
  void statusBarHideShowAnimationEnd();
  bool statusBarHidden() const { return statusBarHidden_; }
  // The menu.
  void titlePressed();
  void showMenuView();
  void hideMenuView();
  // The switch panel pulled up from the end of the chat, and the steps through the switch list.
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) override;
  void showSwitchChannelPanel();
  void hideSwitchChannelPanel();
  void onHidePaneClicked() { hideSwitchChannelPanel(); }
  bool switchPanelUp() const { return needSwitchChannelController_; }
  void nextChannelPressed();
  void previousChannelPressed();
  void updateSwitchChannelButton();
  void clearPreviousChannelUiStatus();
  // Favourites, and the pages and sheets opened from the menu.
  void onFavoriteChannelPressed();
  void updateFavoriteChannelButton();
  void onLoginSucceeded();
  void onFavoriteChannelRemoteLoaded();
  void onChannelUserPressed();
  void onSubChannelPressed();
  void complainButtonPressed();
  // Every sheet of the room ends here.
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  // Taps in the chat: a channel ticket joins its channel, a long number opens the number menu.
  void channelTextCellDidClickChannelTicket(ChannelTextCell& cell, const std::string& ticket) override;
  void channelTextCellDidClickedURL(ChannelTextCell& cell, const std::string& url) override;
  void showOperationMenu();
  const std::string& trackingURL() const { return trackingURL_; }
  // The room never turns with the phone: the full-screen video's turning follows the orientation readings.
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return false; }
  // The latest sheet of each kind: listening mode, sleep mode (made by their menu entries), complaint and
  // the number menu.
  std::shared_ptr<platform::ActionSheet> currentActionSheet;
  std::shared_ptr<platform::ActionSheet> sleepActionSheet;
  std::shared_ptr<platform::ActionSheet> complainActionSheet;
  std::shared_ptr<platform::ActionSheet> urlActionSheet;
  std::shared_ptr<platform::Button> complainButton;
  std::shared_ptr<platform::Button> hideKeyboardButton() const { return hideKeyboardButton_; }
  std::shared_ptr<platform::Button> hiddenSwitchPane() const { return hiddenSwitchPane_; }

  // ---- Pause, sleep, exit and notices
  // The kinds of alert the room keeps are told apart by the alert's tag; these two are made here.
  static constexpr int64_t kFlowWarningAlertTag = 61441;  // mobile data before video
  static constexpr int64_t kKickedAlertTag = 61444;       // the channel entered from a computer
  static constexpr const char* kChannelBgAnimation = "channelBgAnimation";
  static constexpr double kChannelBgAnimationSeconds = 0.5;
  // Listening: the listening-mode sheet, pausing and resuming.
  void onPauseListen();
  void doPauseListen();
  void onChannelPauseViewResumeChannelClicked() override;
  // Back to the previous screen from the pause view; the channel stays joined and paused.
  void onChannelPauseViewBackClicked() override;
  // The sleep-mode sheet: the times on offer, or the way out of sleep mode.
  void onSleepMode();
  // Quits the channel and leaves the room.
  void onExitChannel();
  void onJoinChannelReject();
  // The account entered the channel on a computer, which took this client's place.
  void onChannelKicked();
  void onSleepModeTimeout();
  // The channel, or the show running in it, offered on the share screen (nothing for a guest).
  void onRecordAndShare();
  // The anchor: the first queued user with video.
  uint32_t getAnchorUserId() const;
  bool hasCouldPlayedVideo() const;
  int getAnchorVideoStatus() const;
  // Opens the video, first asking whether to spend mobile data on it unless the user has answered that.
  void openVideoWithDataFlowInquery();
  // The anchor's video while the room is covered or in the background.
  void pauseVideo();
  void resumeVideo();
  bool isVideoPaused() const { return videoPaused_; }
  void videoQueuePosChanged(const platform::Value& info);
  void channelOnlineUserCountChanged();
  // Every alert whose delegate is the room comes here; its tag tells the kind.
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  const std::shared_ptr<AlertView>& alertView() const { return alertView_; }
  // Back to the previous screen, the channel staying joined.
  void backPressed();

  // ---- Flowers, gifts and activity
  // Alert tags of this topic, told apart by the room's alert dispatch.
  static constexpr int64_t kNoEnoughMoneyAlertTag = 61442;
  static constexpr int64_t kConsumeConfirmAlertTag = 61443;
  static constexpr int64_t kGuestAlertTag = 61445;
  static constexpr const char* kBigFlowerImage = "icon_channel_bigrose.PNG";
  static constexpr const char* kFlowerBunchImage = "icon_channel_huashua.png";
  static constexpr const char* kShowFlowerAnimation = "showFlowerAnimation";
  static constexpr const char* kShowBabyFlowerAnimation = "showBabyFlowerAnimation";
  static constexpr double kFlowerFlightSeconds = 0.5;
  static constexpr float kFlowerSize = 70;
  static constexpr double kGiftViewSeconds = 0.3;
  static constexpr double kGiftFlashInterval = 0.1;
  static constexpr double kActivityResizeSeconds = 0.25;
  // Received gifts of more than this many play in a banner.
  static constexpr uint32_t kLargeGiftCount = 9;
  bool isGuest();
  void flowerButtonPressed() override;
  void onFlowerSendSuccess(const platform::Point& start);
  void showFlowerAnimation();
  void hideLargeFlowerInCenterWhenAnimationDone();
  void showBabyFlower();
  void showBabyFlowerAnimation();
  void onFlowerDragRefresh(const platform::Value& position);
  void onFlowerDragEnd();
  void giftButtonPressed() override;
  void initGiftView();
  void showGiftView();
  void hideGiftView();
  void hideGiftViewBtnPressed();
  void hideGiftViewWithAnimation() override;
  void onChannelGiftUpdated();
  void onChannelGiftRemoved();
  void sendGiftWithType(int type, int count) override;
  void didSendGiftResult(const platform::Value& info);
  void alertNoEnoughMoney();
  void consumeConfirm(const platform::Value& info);
  void didPaymentConfirmResult(const platform::Value& info);
  void alertCancelViewWithTitle(const std::string& title, const std::string& message);
  // The click of one of this topic's alerts (by tag); false for an alert of another topic.
  bool giftAlertClickedButtonAtIndex(AlertView& alert, int index);
  void onReceiveChannelGift(const platform::Value& info);
  // Starts the banner timer and makes the banners; stopGiftFlash ends the timer.
  void initGiftFlash();
  void stopGiftFlash();
  void showSendGiftFlash();
  void bringGiftViewToFront();
  void onEntActivityEnabled();
  void onEntActivityRemoved();
  void createEntActivityView();
  void removeEntActivityView();
  void resizeEntActivityView();
  void resizeActivityView() override;
  void showActContent(const std::string& text) override;
  // The state of this topic, for the other topics and for tests.
  const std::vector<std::shared_ptr<PropsGiftInfo>>& ticketWillSend() const { return ticketWillSend_; }
  const std::shared_ptr<ConsumeInfo>& confirmInfo() const { return confirmInfo_; }
  const std::shared_ptr<platform::Button>& hideGiftViewButton() const { return hideGiftViewButton_; }
  const std::shared_ptr<platform::Timer>& giftFlashTimer() const { return timerRefleshGift_; }
  std::shared_ptr<platform::ImageView> flowerViewInCenter;
  std::shared_ptr<platform::ImageView> flowerViewToMikeBaby;
  std::shared_ptr<platform::ImageView> flowerViewOnDrag;
  std::shared_ptr<KNChannelSendTicketView> knChannelSendTicketViewUp;
  std::shared_ptr<KNChannelSendTicketView> knChannelSendTicketViewDown;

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
  std::shared_ptr<VideoView> videoView;
  // The video and lock buttons, and the channel model's release of its video view.
  void videoBtnPressed();
  void lockRotatePressed();
  void onVideoViewReleased();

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

  // ---- Input, menus and switching
  void observeInputAndMenus();
  void closeMenuAtOnce();
  void scheduleHideStatus();
  void onListenModeSheetClicked(platform::ActionSheet& sheet, int index);
  void toggleText();
  void toggleVoice();
  void stepChannel(bool started);
  bool keyboardLayout_ = false;  // laid out around the keyboard
  std::shared_ptr<platform::Button> hiddenSwitchPane_;
  std::string trackingURL_;

  // ---- Pause, sleep, exit and notices
  void retitleSleepActionSheet(const std::string& left);
  void dismissSheet(std::shared_ptr<platform::ActionSheet>& sheet);
  void animateListeningViews(bool paused);
  // The kept alert and sheets go with the room, without answers.
  void dismissKeptAlerts();
  static bool closesVideoToPause();
  std::shared_ptr<AlertView> alertView_;  // the one alert the room keeps at a time

  // ---- Flowers, gifts and activity
  class GiftAnimationRelay;
  class GiftAlertRelay;
  void initGifts();
  void observeGifts();
  void releaseGifts();
  void showKeptAlert(std::shared_ptr<AlertView> alert);
  bool giftViewOnScreen() const;
  std::vector<std::shared_ptr<PropsGiftInfo>> ticketWillSend_;
  std::shared_ptr<ConsumeInfo> confirmInfo_;
  std::shared_ptr<platform::Timer> timerRefleshGift_;
  PaymentConfirmController* paymentConfirmController_ = nullptr;
  std::shared_ptr<GiftAnimationRelay> giftAnimations_;
  std::shared_ptr<GiftAlertRelay> giftAlerts_;

  // ---- Video
  void wireVideoButtons();
  void placeChatBelowVideo();
  void placeSpeakerRowForVideo();
  void relayRootView();
  void setFullScreenStatusBar();
  int videoRotationCode() const;
  void addVideoTouchButton();
};
