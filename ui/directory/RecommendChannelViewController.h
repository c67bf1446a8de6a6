#pragma once
// A tabbed screen of live lists and the education service's course pages, under a header with the listening
// bar of the current channel (or, outside a channel, the button that starts the user's own live broadcast),
// a channel-search entry and a live-category entry. Dragging a list up slides the header away, dragging it
// down brings it back. No container of the application shows it yet: a host screen creates it and calls its
// category operations.
// It stays as a finished screen for that host; the gallery presents it meanwhile.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Alerts.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "service/storage/live/LiveCategory.h"
#include "ui/directory/EducationPages.h"
#include "ui/directory/LiveCenterViewController.h"
#include "ui/directory/RecommendChannelLiveLists.h"
#include "ui/directory/RecommendChannelTablePreviewView.h"
#include "ui/shell/AlertView.h"

class ChannelListeningBarController;

// What a live-category list asks of the screen that shows the chosen category.
class LiveCategoryViewDelegate {
 public:
  virtual ~LiveCategoryViewDelegate() = default;
  virtual void didSelectCategory(const std::shared_ptr<LiveCategory>& /*category*/) {}
  virtual void showMainPage() {}
  virtual void showEducationPage() {}
};

class RecommendChannelViewController : public platform::ViewController,
                                       public RecommendChannelTableViewDelegate,
                                       public LiveCategoryViewDelegate,
                                       public platform::WebViewDelegate,
                                       public platform::AlertViewDelegate,
                                       public platform::AnimationDelegate {
 public:
  static constexpr const char* kLayoutName = "RecommendChannelViewController";
  static constexpr const char* kMoveHeaderAnimation = "moveheader";
  static constexpr double kMoveHeaderSeconds = 0.4;
  static constexpr double kTriangleSeconds = 0.1;
  // The create-your-room question and the guide's user default are the live hall's.
  static constexpr int kCreateLiveAlertTag = LiveCenterViewController::kCreateBroadcastRoomAlertTag;
  static constexpr int32_t kOwnerRole = 255;
  static constexpr const char* kShowMyChannelGuideViewKey = LiveCenterViewController::kShowMyChannelGuideViewKey;
  static constexpr const char* kCreateLiveMessage = LiveCenterViewController::kCreateBroadcastRoomMessage;

  RecommendChannelViewController();
  ~RecommendChannelViewController() override;
  std::string className() const override { return "RecommendChannelViewController"; }
  static void registerLayouts();

  void loadView() override;
  void viewDidLoad() override;
  void didReceiveMemoryWarning() override;

  // ---- Tabs.
  void onTabButtonClicked(platform::Button* button);
  void selectTabButton(platform::Button* button);
  void selectTableView(RecommendChannelTableView* table);
  void selectWebView(platform::WebView* webView);
  void reloadCurrentTable();
  static std::string getTicket() { return EducationPages::getTicket(); }

  // ---- The category list's operations.
  void didSelectCategory(const std::shared_ptr<LiveCategory>& category) override;
  void showMainPage() override;
  void showEducationPage() override;

  // ---- The lists' drags: the sliding header.
  void tableViewDidPanned(RecommendChannelTableView& table, float offset) override;
  void animationDidStop(const std::string& name, bool finished, void* context) override;

  // ---- Buttons.
  void onSearchButtonClicked();
  void onCategoryButtonClicked();
  void onBroadcastButtonClicked();
  void onScanButtonClicked() {}
  void myChannelGuideButtonPressed();
  void hideMyChannelGuideView();
  void switchToLiveView();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  // ---- Course pages and events.
  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;
  void onChannelJoined();
  void onChannelQuited();
  void OnUserAccountChange();
  void onLoggedin();

  // ---- Outlets of the layout.
  std::shared_ptr<RecommendChannelTableHottestView> tableViewHottest;
  std::shared_ptr<RecommendChannelTablePreviewView> tableViewPreview;
  std::shared_ptr<RecommendChannelTableTabView> tableViewForTab;
  std::shared_ptr<RecommendChannelTableTabNewestView> tableViewForTabNewest;
  std::shared_ptr<platform::WebView> webViewForTab1;
  std::shared_ptr<platform::WebView> webViewForTab2;
  std::shared_ptr<platform::Button> btnHottest;
  std::shared_ptr<platform::Button> btnPreview;
  std::shared_ptr<platform::Button> btnCurrentTab;
  std::shared_ptr<platform::Button> btnCurrentTabNewest;
  std::shared_ptr<platform::Button> btnEducationLeft;
  std::shared_ptr<platform::Button> btnEducationRight;
  std::shared_ptr<platform::ImageView> triangle;
  std::shared_ptr<platform::View> headerView;
  std::shared_ptr<platform::View> tabView;
  std::shared_ptr<platform::Button> btnBroadcast;
  std::shared_ptr<platform::Button> findChannelView;
  std::shared_ptr<platform::Button> categoryButton;
  std::shared_ptr<platform::View> myChannelGuideView;

  ChannelListeningBarController* channelListeningBarController() const {
    return channelListeningBarController_.get();
  }
  platform::Button* selectedTabButton() const { return selectedTabButton_; }
  platform::View* selectedTable() const { return selectedTable_; }
  AlertView* currentAlert() const { return currentAlert_.get(); }
  ZFBWebViewController* webViewController() const { return links_.payPage(); }
  bool isAnimating() const { return isAnimating_; }
  float offsetSize() const { return offsetSize_; }
  float offsetSizeForPreViewTable() const { return offsetSizeForPreViewTable_; }

 private:
  RecommendChannelTableView* tableOf(platform::Button* button) const;
  std::vector<platform::Button*> allTabButtons() const;
  std::vector<platform::View*> allContents() const;
  void showButtons(bool main, bool category, bool education);

  std::shared_ptr<ChannelListeningBarController> channelListeningBarController_;
  platform::Button* selectedTabButton_ = nullptr;
  platform::View* selectedTable_ = nullptr;
  std::shared_ptr<AlertView> currentAlert_;
  bool isAnimating_ = false;
  float offsetSize_ = 0;
  float offsetSizeForPreViewTable_ = 0;
  EducationLinkRules links_;
};
