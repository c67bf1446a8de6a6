#pragma once
// The channel search screen: the user types a channel number to join it or a name to search channels, picks from
// his keyword history, or switches to the my-channel tab.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"
#include "ui/widgets/TavoRefreshTableHeaderView.h"

class ChannelCategoryController;
class ChannelListeningBarController;
class LiveModel;

// The user default holding the tab last chosen on the channel search: 0 search, 1 my channels.
inline constexpr const char* kChannelSearchTabIndexKey = "ChannelSearchTabIndex";

// How often one screen asks for a logo whose file still holds no picture: downloads that are answered with
// something that is not a picture must not be asked for again without end.
class ChannelLogoRequests {
 public:
  static constexpr int kMaxRequestsPerLogo = 3;
  // Whether the logo may be asked for once more; counts the request when it may.
  bool mayRequest(const std::string& url);
  int requestsOf(const std::string& url) const;

 private:
  std::map<std::string, int> counts_;
};

// A row of the keyword history: the keyword and an icon telling a channel number from a name.
class ChannelHistoryCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "ChannelHistoryCell";
  static constexpr const char* kNumberImage = "icon_pindao_sousuopindao.png";
  static constexpr const char* kNameImage = "icon_new_search_lishi.png";
  ChannelHistoryCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
  std::string className() const override { return "ChannelHistoryCell"; }
  void setKeyword(const std::string& keyword);
  const std::string& iconName() const { return iconName_; }

  std::shared_ptr<platform::Label> asidLabel;
  std::shared_ptr<platform::ImageView> icon;

 private:
  std::string iconName_;
};

// A row of the search results: logo, number, name with the keyword marked, and the listening icon for the
// channel the user is in. The logo is the downloaded file of its address, asked for when missing; the row
// redraws when the channel model reports the download.
class ChannelSearchCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "ChannelSearchCell";
  static constexpr float kNameWidth = 240;
  static constexpr float kIconGap = 4;

  ChannelSearchCell();
  ~ChannelSearchCell() override;
  std::string className() const override { return "ChannelSearchCell"; }

  void setChannelInfo(const std::shared_ptr<ChannelSearchInfo>& info);
  const std::shared_ptr<ChannelSearchInfo>& myChannelInfo() const { return myChannelInfo_; }
  void refreshView();
  void highlightKeywords(const std::optional<std::string>& keyword);
  void setLogoRequests(std::shared_ptr<ChannelLogoRequests> requests) { logoRequests_ = std::move(requests); }
  // The logo's file now shown ("" for the default logo).
  const std::string& logoPath() const { return logoPath_; }

  std::shared_ptr<platform::ImageView> channelIcon;
  std::shared_ptr<platform::Label> asidLabel;
  std::shared_ptr<platform::Label> descriptionLabel;
  std::shared_ptr<platform::Label> keywordsLabel;
  std::shared_ptr<platform::ImageView> listeningIcon;
  std::shared_ptr<platform::Label> onlineCountLabel;
  std::shared_ptr<platform::ImageView> onlineCountImg;

 private:
  bool showLocalLogo();
  std::shared_ptr<ChannelSearchInfo> myChannelInfo_;
  std::shared_ptr<ChannelLogoRequests> logoRequests_;
  std::string logoPath_;
};

// The channel search: a channel number typed and confirmed joins that channel; other text searches channel
// names ten at a time, with more fetched by pulling up at the end of the list. The keyword history is shown
// filtered by the input while no results are. The second tab is the my-channel page.
class ChannelSearchViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::TextFieldDelegate,
                                    public TavoRefreshTableHeaderDelegate,
                                    public Kivo2NavigationHooks {
 public:
  static constexpr const char* kTitle = "查找频道或直播间";
  static constexpr const char* kSearchingText = "正在搜索频道...";
  static constexpr const char* kResultCountFormat = "找到相关结果%d个";
  static constexpr const char* kFailedText = "频道搜索失败！";
  static constexpr const char* kNoMatchText = "没有找到指定的频道，请重新输入搜索条件";
  static constexpr const char* kTimeoutText = "频道搜索超时！";
  static constexpr const char* kFooterReleaseText = "松开获取更多...";
  static constexpr const char* kFooterLoadingText = "正在获取更多...";
  static constexpr const char* kFooterPullText = "获取更多...";
  static constexpr const char* kDeleteTitle = "删除";
  static constexpr double kSearchTimeout = 10;
  static constexpr int kPageLength = 10;
  static constexpr float kResultRowHeight = 64;
  static constexpr float kKeywordRowHeight = 36;
  static constexpr float kSearchBarHeight = 52;
  static constexpr float kFooterHeight = 65;
  static constexpr double kHeaderAnimationDuration = 0.2;
  static constexpr double kTabAnimationDuration = 0.3;
  static constexpr float kSearchTabArrowX = 40;
  static constexpr float kMineTabArrowX = 200;
  static constexpr int kResultJoinSource = 4;
  static constexpr int kTypedNumberJoinSource = 101;
  static constexpr int kKeywordNumberJoinSource = 102;

  // The screen over the application's live model.
  ChannelSearchViewController();
  explicit ChannelSearchViewController(std::shared_ptr<LiveModel> liveModel);
  ~ChannelSearchViewController() override;
  std::string className() const override { return "ChannelSearchViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Actions of the layout.
  void onSearchTextEditingChanged();
  void onSwitchToSearch();
  void onSwitchToMine();
  void onLeftButtonPressed();

  void searchChannels(const std::string& keyword);
  void joinChannel(int32_t sid);
  void refreshSearchView();
  void onSearchTimeout();
  void handleSearchChannelResult(const platform::Notification& notification);
  void showFooterView();
  void hideFooterView();

  // Whether formatting the keyword's integer value gives back exactly the keyword.
  static bool isChannelNumber(const std::string& keyword);

  // State, for the tests and the layout.
  const std::vector<std::shared_ptr<ChannelSearchInfo>>& channelArray() const { return channelArray_; }
  const std::vector<std::string>& keywordsArray() const { return keywordsArray_; }
  const std::string& inputKeyword() const { return inputKeyword_; }
  const std::optional<std::string>& searchingKeyword() const { return searchingKeyword_; }
  int searchedTotalCount() const { return searchedTotalCount_; }
  bool isSearching() const { return isSearching_; }
  bool isHeaderShown() const { return headerShown_; }
  ChannelCategoryController* myChannelViewController() const { return myChannelViewController_.get(); }
  ChannelListeningBarController* channelListeningBarController() const { return channelListeningBarController_.get(); }
  platform::ProgressHud* waitingViewController() const { return waitingViewController_.get(); }
  TavoRefreshTableHeaderView* fetchMoreFooterView() const { return fetchMoreFooterView_.get(); }
  const std::shared_ptr<ChannelLogoRequests>& logoRequests() const { return logoRequests_; }

  // Outlets of the layout.
  std::shared_ptr<platform::View> mainPane;
  std::shared_ptr<platform::TextField> searchTextField;
  std::shared_ptr<platform::ImageView> textFiledFrameView;
  std::shared_ptr<platform::TableView> contentTableView;
  std::shared_ptr<platform::View> tableHeaderView;
  std::shared_ptr<platform::Label> contentLabel;
  std::shared_ptr<platform::Button> searchChannelButton;
  std::shared_ptr<platform::Button> myChannelButton;
  std::shared_ptr<platform::ImageView> tabIndicatorArrow;
  std::shared_ptr<platform::View> myChannelView;

  // Table.
  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  void willDisplayCell(platform::TableView& table, platform::TableViewCell& cell,
                       const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView& table,
                                                                    const platform::IndexPath& indexPath) override;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& indexPath) override;
  void commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;

  // Search field.
  bool textFieldShouldReturn(platform::TextField& field) override;

  // Fetch-more footer.
  void tavoRefreshTableHeaderDidTriggerRefresh(TavoRefreshTableHeaderView& view) override;
  bool tavoRefreshTableHeaderDataSourceIsLoading(TavoRefreshTableHeaderView&) override { return false; }

  // Navigation: the swipe back needs nothing of this screen (the keyboard is already put away).
  void willBeginRightSlidingBack() override {}

 private:
  void filterKeywordsByInput(const std::string& input);
  void setHeaderShown(bool shown);
  void showProgress();
  void hideProgress();
  void cancelSearchTimeout();
  void scheduleSearchTimeout();
  void sendSearch(const std::string& keyword, int index);
  void endFooterLoading();
  bool footerTakesScrolling(const platform::ScrollView& scrollView) const;
  void closeKeyboard();
  void onChannelJoined();
  void onChannelQuited();
  void tellNavigationItemChanged();

  std::shared_ptr<LiveModel> liveModel_;
  std::vector<std::shared_ptr<ChannelSearchInfo>> channelArray_;
  std::vector<std::string> keywordsArray_;
  std::string inputKeyword_;
  std::optional<std::string> searchingKeyword_;
  int searchedTotalCount_ = 0;
  bool isSearching_ = false;
  // The request outstanding is a further page (its time-out ends the footer's loading).
  bool fetchingMore_ = false;
  bool headerShown_ = false;
  // The field could not take the keyboard while the view was loaded outside a window.
  bool keyboardPending_ = false;
  std::shared_ptr<ChannelCategoryController> myChannelViewController_;
  std::shared_ptr<ChannelListeningBarController> channelListeningBarController_;
  std::shared_ptr<platform::ProgressHud> waitingViewController_;
  std::shared_ptr<TavoRefreshTableHeaderView> fetchMoreFooterView_;
  std::shared_ptr<ChannelLogoRequests> logoRequests_ = std::make_shared<ChannelLogoRequests>();
};
