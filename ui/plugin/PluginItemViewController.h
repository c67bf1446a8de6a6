#pragma once
// The detail screen of one plug-in: the user reads its description, enables or stops it, clears its cached data or
// opens its message history.
#include <memory>
#include <string>

#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/plugin/PluginRecords.h"
#include "ui/plugin/PluginHttpImageView.h"

// The detail screen of one plug-in: its round logo and description, the enable or stop panel (by its
// subscription state), the clear of its cached data behind a confirmation, and the message history.
// Requests run under the progress indicator; every subscription change sets the panels again. Main thread
// only.
class PluginItemViewController : public platform::ViewController, private platform::ActionSheetDelegate {
 public:
  static constexpr const char* kLayoutName = "PluginItemViewController";
  static constexpr int32_t kEnterFromHistory = 1;

  PluginItemViewController();
  ~PluginItemViewController() override;
  std::string className() const override { return "PluginItemViewController"; }
  static void registerLayouts();

  // The model's own directory entry, so that its state changes are seen here.
  const std::shared_ptr<PluginItem>& pluginItem() const { return pluginItem_; }
  void setPluginItem(std::shared_ptr<PluginItem> item) { pluginItem_ = std::move(item); }

  void viewDidLoad() override;
  void updatePannel();
  void onLaunchButtonClicked();
  void onStopLaunchButtonClicked();
  void onClearCacheButtonClicked();
  void onViewHistoryButtonClicked();
  void onPluginSubscribeChanged(const platform::Notification& notification);
  void doClearCache();
  void showLoadingIndicator();
  void hideLoadingIndicator();

  platform::ActionSheet* actionSheet() const { return actionSheet_.get(); }
  platform::ProgressHud* progressView() const { return progressView_.get(); }

  // Outlets, filled by the layout.
  std::shared_ptr<platform::View> launchPanel;
  std::shared_ptr<platform::View> stopLaunchPanel;
  std::shared_ptr<PluginHttpImageView> logoImageView;
  std::shared_ptr<platform::TextView> description;
  std::shared_ptr<platform::Button> launchButton;
  std::shared_ptr<platform::Button> stopLaunchButton;
  std::shared_ptr<platform::Button> clearCacheButton;
  std::shared_ptr<platform::Button> viewHistoryButton;

 private:
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void didDismissWithButtonIndex(platform::ActionSheet& sheet, int index) override;

  std::shared_ptr<platform::ActionSheet> actionSheet_;
  std::shared_ptr<platform::ProgressHud> progressView_;
  std::shared_ptr<PluginItem> pluginItem_;
};
