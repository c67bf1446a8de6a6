#pragma once
// The user's own live broadcast screen, in landscape: he starts, pauses and stops his live with the camera preview
// and sees the audience's counts, viewers, chat and gifts.
#include <cstdint>
#include <functional>
#include <memory>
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
#include "service/share/WeiboShareEngine.h"

class AlertView;
class ChannelModel;
class ChannelText;
class ChannelUserInfo;
class MyChannelInfo;
class PropsGiftInfo;
class VideoView;
class UserInfo;

// The own live broadcast in landscape: the start request to the channel service behind a curtain, the
// channel choice when the service asks for one, the mic-queue question, the camera preview, the recorded
// programme with its one-second tick, its stop and the two endings, pause and resume around the background,
// and every failure the service reports, each of which leaves the screen. It also shows the live room's
// audience: counts, viewers, chat and props gifts. Everything live goes through the channel model of the
// composition root. The broadcast shell hosts it; leaving pops the top screen of the application's stack.
// Main thread only.
class LiveBroadcastViewController : public platform::ViewController,
                                    private platform::AlertViewDelegate,
                                    private platform::AnimationDelegate,
                                    private platform::TableViewDataSource,
                                    private platform::TableViewDelegate,
                                    private WeiboShareDelegate {
 public:
  // Alert tags.
  static constexpr int kAlertStopLong = 101;
  static constexpr int kAlertPunished = 102;
  static constexpr int kAlertMobileData = 103;
  static constexpr int kAlertKickMicQueue = 104;
  static constexpr int kAlertStopShort = 105;
  static constexpr double kStartTimeout = 20.0;
  static constexpr double kMyChannelTimeout = 10.0;
  static constexpr double kResumeDelay = 0.5;
  static constexpr int kMediaQuality = 1;
  static constexpr uint32_t kShortLiveSeconds = 60;     // a programme this long or shorter is not kept
  static constexpr uint32_t kAudienceQueryPeriod = 50;  // seconds between user list and count queries
  static constexpr uint32_t kHideControlsAfter = 3;
  static constexpr int kMaxViewMessageTimes = 3;
  static constexpr int kOwnedChannelRole = 255;
  static constexpr float kChannelRowHeight = 45;
  // The curtain's halves when open.
  static constexpr float kCurtainOpenX = 333;
  static constexpr const char* kCurtainAnimation = "curtain open";
  // Audience lists.
  static constexpr size_t kMaxChatLines = 20;
  static constexpr size_t kMaxGiftNotices = 40;
  static constexpr uint32_t kTopTextRedrawSeconds = 3;
  static constexpr double kRefreshHoldDelay = 3.0;
  static constexpr double kGiftRedrawInterval = 2.0;
  static constexpr float kViewerRowHeight = 28;
  static constexpr float kGiftRowHeight = 40;
  static constexpr int kGiftItemTag = 300;
  static constexpr int kChatCellTag = 200;
  static constexpr int kHighlightSteps = 7;
  static constexpr int kHighlightDone = 9;
  static constexpr int kHighlightMaxRuns = 3;  // runs over all broadcasts
  static constexpr uint32_t kHighlightMaxOnline = 20;
  static constexpr const char* kHighlightAnimation = "hightFlash";
  // The guest's nickname, and what the viewer list shows for it.
  static constexpr const char* kGuestNickname = "\x01";
  static constexpr const char* kGuestDisplayName = "手机Kivo游客";

  // User defaults.
  static constexpr const char* kStartButtonShownKey = "LiveChannelStartButtonShown";
  static constexpr const char* kMaxViewMessageShowTimesKey = "LiveChannelMaxViewMessageShowTimes";
  static constexpr const char* kHighlightShowTimesKey = "LiveChannelHighlistButtonShowTimes";

  // Opens the photo wall and works of a user, pushed animated; the application installs it where that
  // screen is built. A broadcast kept as a work opens the own wall after it stops.
  using WorksWallOpener = std::function<void(const std::shared_ptr<UserInfo>& owner)>;
  static void setWorksWallOpener(WorksWallOpener opener);
  // Images.
  static constexpr const char* kStopImageOn = "luxiangzhong_btn.png";
  static constexpr const char* kStopImageOff = "luxiang_btn_normal.png";
  static constexpr const char* kChannelChosenImage = "xuanzhong_selected.png";
  static constexpr const char* kChannelUnchosenImage = "xuanzhong_normal.png";

  LiveBroadcastViewController();
  ~LiveBroadcastViewController() override;
  std::string className() const override { return "LiveBroadcastViewController"; }

  // Landscape-left only.
  static constexpr int kLandscapeLeftMask = 16;
  int supportedInterfaceOrientations() const { return kLandscapeLeftMask; }
  platform::InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
    return platform::InterfaceOrientation::LandscapeLeft;
  }
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override {
    return o == platform::InterfaceOrientation::LandscapeLeft;
  }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // Called by the shell when it goes away; before a return to the root.
  void closeByParent();
  void beforePopToRoot();

  // User actions.
  void onCloseButtonClicked();
  void onStartRecordButtonClicked();
  void onStopRecordButtonClicked();
  void handleTap();
  void extendGiftTable();
  void extendTextTable();
  void extendFriendView();
  void touchedScreen();
  void handleTableTap();

  // State seen by the shell and by tests.
  uint32_t recordTimeLong() const { return recordTimeLong_; }
  int topOnlineCount() const { return topOnlineCount_; }
  void setTopOnlineCount(int count);
  int openLiveStatus() const { return openLiveStatus_; }
  bool bondingWaitAck() const { return bondingWaitAck_; }
  const std::vector<std::shared_ptr<MyChannelInfo>>& myChannel() const { return myChannel_; }
  AlertView* currentAlert() const { return currentAlert_.get(); }
  const std::vector<std::shared_ptr<ChannelUserInfo>>& watchList() const { return watchList_; }
  const std::vector<std::shared_ptr<ChannelText>>& channelText() const { return channelText_; }
  const std::vector<std::shared_ptr<PropsGiftInfo>>* giftList() const {
    return giftList_ ? &*giftList_ : nullptr;
  }
  // Reading clears it.
  bool giftListUpdated();
  uint32_t textUpdatedTime() const { return textUpdatedTime_; }
  int friendHighlightTimer() const { return friendhighlightTimer_; }
  // The chat strip's newest line, once made.
  platform::Label* channelTopText() const { return channelTopText_.get(); }

  // The one-second tick of a running programme.
  void timeOut();
  // The gift list's periodic redraw.
  void handleGiftTableReloadingTask();

  // ---- Sharing and invitations
  // The share text (full-width colon before the address) and the images of the four social buttons.
  static constexpr const char* kShareFormat = "我正在使用##手机Kivo##现场直播，快来围观我吧。直播链接：%@";
  static constexpr const char* kShareImage = "bg_pindao_ziyou.png";
  static constexpr const char* kInviteAct = "sjkivomuster";
  // The share text with the live's address.
  static std::string shareText(const std::string& shareUrl);
  void callFriendPressed();
  void closeCallFriendPanePressed();
  void sinaWeiboShare();
  void tencentWeiboShare();
  void qZoneWeiboShare();
  void renrenWeiboShare();
  void smsInvite();
  void inviteOnlineFriend();
  void refreshWeiboButton();
  std::shared_ptr<platform::View> callFriendPanel;
  std::shared_ptr<platform::View> callFriendPane;
  std::shared_ptr<platform::Button> callFriendButton;
  std::shared_ptr<platform::Button> smsButton;
  std::shared_ptr<platform::Button> sinaWeiboButton;
  std::shared_ptr<platform::Button> tercentWeiboBtn;
  std::shared_ptr<platform::Button> QQZoneWeiboBtn;
  std::shared_ptr<platform::Button> renrenWeiboBtn;

  // ---- Controls
  // Camera and flash, each changing its buttons only when the channel model takes the switch; the network
  // indicator refreshed every few seconds while the live information shows; the title row and its editing.
  static constexpr double kNetworkRefreshInterval = 5.0;
  static constexpr size_t kMinTitleLength = 2;  // in UTF-16 units, as the service counts the title
  static constexpr size_t kMaxTitleLength = 40;
  static constexpr float kTitleRowWidth = 280;
  static constexpr const char* kTitleLengthWarning = "直播名称长度应该是2到40个字符";
  void onFrontCamareButtonClicked();
  void onRearCameraButtonClicked();
  void onFlashCloseButtonClicked();
  void onFlashAutoButtonClicked();
  void onFlashOpenButtonClicked();
  // The indicator's picture for a network kind (0 none, 1 Wi-Fi, 2 mobile data) and strength; none: null.
  static const char* networkStatusImageName(int networkState, int strength);
  // Whether the indicator must be redrawn; reading it clears it.
  bool networkStatusChanged();
  bool networkStatusRefreshing() const { return networkStatusRefreshingTaskId_ != nullptr; }
  void handleNetworkStatusRefreshingTask();
  const std::string& oldTitleText() const { return oldTitleText_; }
  std::shared_ptr<platform::Button> flashAutoButton;
  std::shared_ptr<platform::ImageView> liveInfoBgImg;
  std::shared_ptr<platform::ImageView> wifiStatusImg;
  std::shared_ptr<platform::ImageView> titleBgImg;
  std::shared_ptr<platform::Label> channelIDLabel;
  std::shared_ptr<platform::TextField> titleLabel;

  // Outlets connected by the layout.
  std::shared_ptr<platform::View> curtainView;
  std::shared_ptr<platform::ImageView> curtainLeft;
  std::shared_ptr<platform::ImageView> curtainRight;
  std::shared_ptr<platform::ActivityIndicatorView> curtainIndicator;
  platform::View* contentView = nullptr;  // assigned: the preview's container
  std::shared_ptr<platform::View> titleView;
  std::shared_ptr<platform::Label> channelNameLabel;
  std::shared_ptr<platform::Button> closeButton;
  platform::Button* startRecordButton = nullptr;  // assigned
  platform::Button* stopRecordButton = nullptr;   // assigned
  std::shared_ptr<platform::View> cameraView;
  std::shared_ptr<platform::View> flashLightView;
  std::shared_ptr<platform::Button> frontCameraButton;
  std::shared_ptr<platform::Button> rearCameraButton;
  std::shared_ptr<platform::Button> flashOpenButton;
  std::shared_ptr<platform::Button> flashCloseButton;
  std::shared_ptr<platform::View> liveInfoView;
  std::shared_ptr<platform::Label> liveInfoLabel;
  std::shared_ptr<platform::View> uploadBtnTipsView;
  std::shared_ptr<platform::View> bondingChannelView;
  std::shared_ptr<platform::TableView> bondingChannelTable;
  // The bottom bar and its panels.
  std::shared_ptr<platform::View> bottomView;
  std::shared_ptr<platform::View> giftFolderView;
  class LiveGiftItemView* latestGiftItemView = nullptr;  // assigned
  std::shared_ptr<platform::View> textFolderView;
  std::shared_ptr<platform::View> topChannelTextView;
  std::shared_ptr<platform::Label> topTextSpeaker;
  std::shared_ptr<platform::View> flowerAndOnlineView;
  std::shared_ptr<platform::Label> onlineNumberLabel;
  std::shared_ptr<platform::Label> flowerNumberLabel;
  std::shared_ptr<platform::View> leftBottomSepLine;
  std::shared_ptr<platform::View> rightBottomSepLine;
  std::shared_ptr<platform::Button> giftButton;
  std::shared_ptr<platform::Button> textButton;
  std::shared_ptr<platform::Button> friendButton;
  std::shared_ptr<platform::View> giftView;
  std::shared_ptr<platform::TableView> giftTableView;
  std::shared_ptr<platform::ImageView> giftBgImg;
  std::shared_ptr<platform::View> textView;
  std::shared_ptr<platform::TableView> textTableView;
  std::shared_ptr<platform::ImageView> textBgImg;
  std::shared_ptr<platform::View> friendView;
  std::shared_ptr<platform::TableView> friendTableView;
  std::shared_ptr<platform::ImageView> friendBgImg;
  std::shared_ptr<platform::ImageView> friendHighlightImg;
  std::shared_ptr<platform::Button> screenButton;

 private:
  ChannelModel* channelModel() const;
  platform::AlertViewDelegate* alertDelegate() { return this; }
  std::string webToken() const;
  void observe();
  void sendStart(const std::shared_ptr<class VideoLiveInfo>& info, bool kickAllMicqueue);
  void scheduleStartTimeout();

  // Start and curtain.
  void onVideoLiveStartResult(const platform::Value& info);
  void startVideoTimeout();
  void startCurtainAnimation();
  void curtainOpened();
  void animationDidStop(const std::string& name, bool finished, void* context) override;
  void removeBondingChannelView();
  void checkAndBindChannel();
  void reloadMyChannelsByArray();
  void queryMyChannelTimeout();
  void showSelectChannel();
  void showKickMicQueue();
  void addVideoView();
  void addPreview(const std::shared_ptr<VideoView>& preview);

  // Programme.
  void startLiveBroadcast();
  void stopLiveBroadcast();
  void stopLiveBroadcastAndBackToFriendTab();
  void stopVideoRecord();
  void stopOneSecondTimer();
  void showAlert(std::shared_ptr<AlertView> alert);
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  // Leaving, pause and resume.
  void dismissSelf();
  void letScreenSleep();
  void restoreStatusBar();
  void pauseVideo();
  void resumeVideoLater();
  void resumeVideo();

  // Service notices.
  void onChannelCanTakeMicChanged();
  void onVideoPunishNotify(const platform::Value& info);
  void onVideoLiveTerminated(const platform::Value& info);
  void onVideoLiveLinkBroken();
  void handleLoginStateChange();
  void onIncomingCall();
  void onDidEnterBackground();
  void onDidBecomeActive();

  // Audience, chat and gifts.
  void updateOnlineNumAndFlower();
  void channelOnlineInfoChanged();
  void takeWatchList();
  void onChannelTextChanged();
  void updateChannelText();
  void updateTopChannelText();
  void refreshChannelTextTableView();
  void delayEnableTextRefresh();
  void unlockGiftTableView();
  void onPropsGiftNotify(const platform::Value& info);
  void refreshGiftViews();
  void closeTableView();
  void refreshBottomAndTableViewFrame();
  void resetChatThrottle();
  void startFriendHighlight();
  void stopFriendHighlight(bool resetCount);
  void hightFlashStep();
  void animationHightImage();
  void stopGiftTask();

  // Tables.
  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override;
  float heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  int openLiveStatus_ = 0;
  std::vector<std::shared_ptr<MyChannelInfo>> myChannel_;
  bool bondingWaitAck_ = false;
  uint32_t recordTimeLong_ = 0;
  uint32_t hideButtonTimer_ = 0;
  int topOnlineCount_ = 0;
  std::shared_ptr<AlertView> currentAlert_;
  bool oneSecondTimerRunning_ = false;

  std::vector<std::shared_ptr<ChannelUserInfo>> watchList_;
  bool watchListTaken_ = false;
  std::vector<std::shared_ptr<ChannelText>> channelText_;
  std::optional<std::vector<std::shared_ptr<PropsGiftInfo>>> giftList_;
  std::shared_ptr<platform::Label> channelTopText_;
  uint32_t textUpdatedTime_ = 0;
  bool delayUpdateText_ = false;
  bool forbiddenRefreshChannelText_ = false;
  bool textNotShownExist_ = false;
  bool giftListUpdated_ = false;
  bool giftTableViewLocked_ = false;
  int friendhighlightTimer_ = 0;
  bool giftTaskRunning_ = false;

  std::shared_ptr<platform::TapGestureRecognizer> tapRecognizer_;
  std::vector<std::shared_ptr<platform::TapGestureRecognizer>> tableTapRecognizers_;

  // ---- Sharing and invitations
  void observeSharing();
  void bondWeiboWithType(int type);
  void shareToWeibo(int type);
  void backFromBondingPage();
  void LogInFinished(int type) override;
  void LoginErrWithReuslt(const std::optional<platform::Error>& result, int type) override;
  void SendWeibFinished(int type) override;

  // ---- Controls
  // The title field's delegate, kept apart so that the screen's own bases stay as they are.
  class TitleFieldDelegate : public platform::TextFieldDelegate {
   public:
    explicit TitleFieldDelegate(LiveBroadcastViewController& screen) : screen_(screen) {}
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

   private:
    LiveBroadcastViewController& screen_;
  };
  void observeControls();
  void setLiveInfoViewHidden(bool hidden);
  void stopNetworkStatusRefreshing();
  void fetchNetworkStatus();
  void refreshNetworkStatus();
  void updateChannelName();
  void selectRearCameraAndFlashOff();
  bool titleFieldShouldBeginEditing(platform::TextField& field);
  bool titleFieldShouldReturn(platform::TextField& field);
  void updateVideoLiveDescriptionNotification(const platform::Value& info);
  void switchToWaitingView(const std::string& text, float yOffset);
  void switchToWaitingView(const std::string& text);
  void hideWaitingView();
  int networkState_ = 0;
  int networkSignalStrength_ = 0;
  bool networkStatusChanged_ = false;
  std::shared_ptr<class TimerUtilsTaskIdInfo> networkStatusRefreshingTaskId_;
  std::string oldTitleText_;
  std::shared_ptr<platform::ProgressHud> hud_;
  TitleFieldDelegate titleFieldDelegate_{*this};
};
