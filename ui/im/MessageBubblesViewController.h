#pragma once
// The chat-bubble style chooser: the user looks over the styles, free and VIP-only, and chooses the one his chat
// bubbles use.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/im/MessageBubblesTableViewCell.h"

// The chat-bubble style chooser: every style of the table, two to a row, the current one marked, free and
// VIP-only ones badged, the ones the user may not choose locked. Choosing an allowed style stores its id in
// the user's generic store behind the waiting overlay, resent silently after up to two refusals, with a
// 15 s time-out. Main thread only.
class MessageBubblesViewController : public platform::ViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate,
                                     public platform::AlertViewDelegate,
                                     public MessageBubblesTableViewCellDelegate {
 public:
  static constexpr double kSetBubbleTimeoutSeconds = 15;
  static constexpr int kRetryTimes = 3;
  static constexpr float kRowHeight = 105;
  static constexpr const char* kLayoutName = "MessageBubblesViewController";

  // Over the composition root's style model.
  MessageBubblesViewController();
  explicit MessageBubblesViewController(std::shared_ptr<MessageBubblesModel> model);
  ~MessageBubblesViewController() override;
  std::string className() const override { return "MessageBubblesViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  void messageBubblesTableViewCell(MessageBubblesTableViewCell& cell, const std::string& bubbleId) override;
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void onMoreInfomation();

  platform::TableView* contentTableView() const { return contentTableView_.get(); }
  platform::Button* forFurtherInformationButton() const { return forFurtherInformationButton_.get(); }
  platform::AlertView* currentAlertView() const { return currentAlertView_.get(); }
  bool isSettingBubble() const { return isSettingBubble_; }
  int retryTimes() const { return retryTimes_; }
  static void registerLayouts();

 private:
  void getMessageBubbles();
  void onSetMessageBubble(const platform::Value& userInfo);
  void onSetBubbleTimeout();
  void onUserInfoBubbleDataUpdateNotification();
  void endRequest();
  void reportEnd(int result);
  void openVipIntroduction();
  void dropTimer();
  void removeObservers();

  std::shared_ptr<MessageBubblesModel> model_;
  std::shared_ptr<platform::TableView> contentTableView_;
  std::shared_ptr<platform::Button> forFurtherInformationButton_;
  std::shared_ptr<platform::AlertView> currentAlertView_;
  std::vector<std::shared_ptr<const MessageBubble>> messageBubblesList_;
  std::optional<std::string> settingBubbleId_;
  std::shared_ptr<platform::Timer> timerSetBubble_;
  bool isSettingBubble_ = false;
  int retryTimes_ = kRetryTimes;
};
