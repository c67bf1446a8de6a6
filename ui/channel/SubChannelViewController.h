#pragma once
// The sub-channel list of the joined channel: the user opens its sections and moves to another sub-channel, giving
// a password where one is asked.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/types/channel/ChannelBaseInfo.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

// One section of the sub-channel list: a channel of the top level (or the top channel itself) and whether
// its sub-channels are shown.
struct SubChannelUiInfo {
  std::shared_ptr<ChannelBaseInfo> channelInfo;
  bool sectionOpen = false;
};

// The channel tree of the joined top channel, on which the user moves to another sub-channel: section 0 the
// top channel, then one section per sub-channel, whose own sub-channels an opened section lists. Entering a
// channel checks the permission, asks for a password where one is needed (using a remembered one first),
// sends the change and reports its result; a password is remembered only after it let the user in.
// Main thread only.
class SubChannelViewController : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public platform::AlertViewDelegate,
                                 public Kivo2NavigationHooks {
 public:
  static constexpr int kPasswordAlertTag = 2011;
  static constexpr int kPasswordFieldTag = 2012;
  static constexpr const char* kEnterButton = "进入";
  // Below this major system version the prompt carries a text field of its own.
  static constexpr int kSecurePromptSystemVersion = 6;
  static constexpr double kFieldFocusDelay = 0.5;

  SubChannelViewController();
  ~SubChannelViewController() override;
  std::string className() const override { return "SubChannelViewController"; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  bool forbiddenRightSlidingBack() override { return true; }

  void updateChannelInfoArray();
  void JoinChannel(uint32_t sid, bool hasPassword, bool checkExistPassword);
  void JoinChannelWithPassword(const std::string& password);
  void showPasswordAlertView();
  void showSecurePasswordAlertView();
  void showCustomPasswordAlertView();
  void onCloseButtonPressed();

  // The user-count text of a header or row.
  static std::string countText(uint32_t count);

  const std::vector<SubChannelUiInfo>& channelInfoArray() const { return channelInfoArray_; }
  platform::AlertView* currentAlert() const { return currentAlert_.get(); }

  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView, int section) override;
  float heightForHeaderInSection(platform::TableView& tableView, int section) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  // Outlets connected by the layout.
  std::shared_ptr<platform::TableView> subChannelList;
  std::shared_ptr<platform::Button> closeButton;

 private:
  void observe();
  void scrollToFocus(int focusSection, std::optional<int> focusRow);
  void onSectionOpenOrClose(const platform::Value& info);
  void onSectionSelected(const platform::Value& info);
  void joinChannelResult(const platform::Value& info);
  std::shared_ptr<ChannelBaseInfo> childAt(int section, int row) const;

  std::vector<SubChannelUiInfo> channelInfoArray_;
  uint32_t curJoinChannelSid_ = 0;
  std::optional<std::string> passwordWhenEnterSubChannel_;
  uint32_t sidWhenEnterSubChannel_ = 0;
  bool enterChannelUsingExistPassword_ = false;
  std::shared_ptr<platform::AlertView> currentAlert_;
  float headerHeight_ = 0;
};
