#pragma once
// The channel room's speaker-queue panel: the user sees who waits for the microphone and joins or leaves the queue.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The speaker queue of a speaker-queue sub-channel: the queued users in order (the first holds the
// microphone) with their speaking and shared-microphone marks, and the one button with which the user joins
// or leaves the queue, titled with the action or the reason it is refused. The queue is read afresh from
// the channel model at every reload; the view keeps only the speaking flags and VIP grades it was told.
// Main thread only.
class ChannelMicqueueViewController : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
 public:
  static constexpr const char* kJoinTitle = "我要排麦";
  static constexpr const char* kLeaveTitle = "我要下麦";
  static constexpr const char* kClosedTitle = "管理员禁止排麦";
  static constexpr const char* kNoGuestsTitle = "禁止游客抢麦";
  static constexpr const char* kNoNetworkWarning = "当前没有网络";
  static constexpr const char* kJoinFailedWarning = "排麦失败";
  static constexpr const char* kLeaveFailedWarning = "下麦失败";
  static constexpr double kJoinReenableDelay = 3.0;
  static constexpr float kTallScreenExtraHeight = 88;
  // The speaking flags are thinned out beyond this many.
  static constexpr size_t kSpeakerStateLimit = 30;
  static constexpr const char* kEnableSelector = "delayEnableJoinMicBtn";

  ChannelMicqueueViewController();
  ~ChannelMicqueueViewController() override;
  std::string className() const override { return "ChannelMicqueueViewController"; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  void didReceiveMemoryWarning() override;

  void refreshStatusLabel();
  void micButtonPressed();
  void delayEnableJoinMicBtn();

  bool getSpeakerUserState(uint32_t uid) const;
  bool isInMultiMic(uint32_t uid) const;
  bool hasMultiMicList() const;
  void cleanSpeakerUserList();

  const std::map<uint32_t, uint32_t>& vipInfo() const { return vipInfo_; }
  const std::map<uint32_t, bool>& speakerUserStates() const { return speakerUserStateDict_; }

  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  // Outlets connected by the layout.
  std::shared_ptr<platform::TableView> micqueueTableView;
  std::shared_ptr<platform::Button> micButton;
  std::shared_ptr<platform::ImageView> micIconOnButton;
  std::shared_ptr<platform::View> btnBackgroundView;

 private:
  void observe();
  void setTitle(const char* title);
  void onChannelMicqueueChanged();
  void onChannelMicqueueSelfJoin();
  void onUserInfoChanged(const platform::Value& info);
  void onUserSpeakingChanged(const platform::Value& info);
  void reload();

  std::map<uint32_t, bool> speakerUserStateDict_;
  std::map<uint32_t, uint32_t> vipInfo_;
};
