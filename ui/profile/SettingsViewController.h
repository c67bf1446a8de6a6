#pragma once
// The settings screen: the user opens reminders, buddy verification, phone-book matching, plug-ins, chat bubbles,
// account bindings, feedback and About, turns off pictures on mobile data, and logs out (a guest logs in).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SettingsViewController;

// One row of the settings list.
struct SettingItem {
  std::string title;
  std::shared_ptr<platform::Image> image;
  void (SettingsViewController::*actionSelector)() = nullptr;
  int tag = 0;
  bool isNew = false;
};

// The settings list for an account user (four groups ending with log out) or a guest (two groups ending
// with log in). The lists are rebuilt before each appearance, so the plug-in row and the "new" mark of the
// bubble row follow the current state; the picture-download switch is stored at once.
class SettingsViewController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
 public:
  explicit SettingsViewController(int loginType);
  std::string className() const override { return "SettingsViewController"; }

  // Row tags.
  enum Tag {
    kReminderTag = 1,
    kBuddyVerifyTag = 2,
    kMessageBubblesTag = 3,
    kDownloadPicTag = 4,
    kBindSocialNetTag = 5,
    kBindContactsTag = 6,
    kBindLiveChannelTag = 7,
    kFeedbackTag = 8,
    kAboutTag = 9,
    kCommentTag = 10,
    kAccountTag = 12,
    kPluginTag = 13,
  };
  static constexpr const char* kDownloadPicOnlyInWifiKey = "UD_KEY_DOWNLOAD_PIC_ONLY_IN_WIFI";
  static constexpr const char* kPhoneBookEnableKey = "PBK_ENABLE";
  static constexpr const char* kBubblesClickCode = "0x10001024";

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void didReceiveMemoryWarning() override;

  int numberOfSectionsInTableView(platform::TableView&) override { return static_cast<int>(settingDatas_.size()); }
  int numberOfRowsInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  const SettingItem* itemFromIndexPath(const platform::IndexPath& path) const;
  std::shared_ptr<platform::TableViewCell> loadSettingViewCell(int tag);
  bool isEnablePhonebookTipIcon() const;
  void onSwitchValueChanged(bool on);
  bool unloadImageOn3GMode() const { return unloadImageOn3GMode_; }

  void onPluginItemClicked();
  void onReminderItemClicked();
  void onBuddyVerifyItemClicked();
  void onMessageBubblesClicked();
  void onBindSocialNetItemClicked();
  void onBindContactsItemClicked();
  void onBindLiveChannelButtonPressed();
  void onFeedbackItemClicked();
  void onAboutItemClicked();
  void onCommentItemClicked();
  void onSwitchAccountItemClicked();
  void onGuestLoginItemClicked();

  // Outlets the layout connects.
  std::shared_ptr<platform::TableView> settingsTableView;

 private:
  void initSettingItem();
  void initGuestSettingItem();
  void openLogin(bool hideBack);
  int loginType_;
  std::map<int, std::vector<SettingItem>> settingDatas_;
  bool unloadImageOn3GMode_ = false;
};
