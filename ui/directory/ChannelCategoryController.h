#pragma once
// The channel search's my-channel page: the user rejoins a recently visited channel or one of his guild and favourite
// channels, deletes history entries or leaves a guild; with the channel rows it shares.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/storage/channel/MyChannelInfo.h"

inline constexpr const char* kChannelItemLayout = "ChannelTableViewItem";
inline constexpr const char* kHistoryHeaderLayout = "HistoryHeaderView";
inline constexpr const char* kChannelDefaultLogoImage = "icon_channel_pindao_default.png";
inline constexpr const char* kCommonBackgroundImage = "common_background.png";
// The folder kind of downloaded channel logos.
inline constexpr int kChannelLogoDirectoryKind = 12;

// The row colours of the channel lists (out of 255): the channel the user is in, numbers and counts, names.
platform::Color channelRowOrange();
platform::Color channelRowBlue();
platform::Color channelRowGrey();

// One row of the visit history or of the user's channels: logo, short number, name, online count and the
// small icon left of the name (listening, role or favourite star). Logos come only from their local files.
class ChannelItemContentView : public platform::View {
 public:
  static constexpr float kNameAreaWidth = 230;
  static constexpr float kIconGap = 4;
  static constexpr const char* kListeningImage = "icon_pindao_list_shouting.png";
  static constexpr const char* kFavoriteImage = "icon_channel_shoucang.png";

  explicit ChannelItemContentView(const platform::Rect& frame);
  std::string className() const override { return "ChannelItemContentView"; }

  void setChannelInfo(const std::shared_ptr<MyChannelInfo>& info);
  const std::shared_ptr<MyChannelInfo>& channelInfo() const { return channelInfo_; }
  void refreshViewWithData();
  bool isCurrentChannel() const;
  void setSelectState(bool selected);
  std::string onlineCountText() const;
  // While the row shows its delete button the name gives up room to it; ending the editing gives it back.
  void narrowNameBy(float points);
  void restoreNameWidth();
  // The picture name shown by the small icon ("" when hidden), and the logo's file ("" for the default).
  const std::string& iconName() const { return iconName_; }
  const std::string& logoPath() const { return logoPath_; }

  // Outlets of the layout.
  std::shared_ptr<platform::View> contentView;
  std::shared_ptr<platform::ImageView> imageView;
  std::shared_ptr<platform::Label> idLabel;
  std::shared_ptr<platform::Label> descriptionLabel;
  std::shared_ptr<platform::Label> countLabel;
  std::shared_ptr<platform::ImageView> countImg;
  std::shared_ptr<platform::ImageView> listeningIcon;

 private:
  void applyColours(bool selected);
  std::shared_ptr<MyChannelInfo> channelInfo_;
  std::string iconName_;
  std::string logoPath_;
  float narrowedBy_ = 0;
};

// A table cell holding one ChannelItemContentView, which follows the cell's selection and highlight.
class ChannelItemCell : public platform::TableViewCell {
 public:
  explicit ChannelItemCell(std::string reuseIdentifier);
  std::string className() const override { return "ChannelItemCell"; }
  void setSelected(bool selected, bool animated) override;
  void setHighlighted(bool highlighted, bool animated) override;
  // The first ChannelItemContentView among the content view's subviews.
  ChannelItemContentView* itemContentView() const;
};

// The header of a section: background and title.
class HistoryHeaderView : public platform::View {
 public:
  using platform::View::View;
  std::string className() const override { return "HistoryHeaderView"; }
  std::shared_ptr<platform::ImageView> bgImage;
  std::shared_ptr<platform::Label> typeTitle;
};

// The my-channel page of the channel search: the channels visited last (section 0) and the user's guild and
// favourite channels (section 1). A tap joins the channel; a history entry can be deleted and a guild a
// member belongs to can be left. It shows the category model's lists and stores nothing itself.
class ChannelCategoryController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public platform::ActionSheetDelegate {
 public:
  static constexpr float kRowHeight = 65;
  static constexpr float kPlaceholderHeight = 240;
  static constexpr float kHeaderHeight = 54;
  static constexpr float kHistoryNarrowing = 30;
  static constexpr float kMyChannelNarrowing = 60;
  static constexpr int kHistoryJoinSource = 103;
  static constexpr int kMyChannelJoinSource = 104;
  static constexpr const char* kHistoryCellIdentifier = "channelItemCell";
  static constexpr const char* kMyChannelCellIdentifier = "MyChannelItemCell";
  static constexpr const char* kHistoryTitle = "最常访问";
  static constexpr const char* kMyChannelTitle = "我的频道";
  static constexpr const char* kDeleteTitle = "删除";
  static constexpr const char* kQuitGuildTitle = "退出公会";
  static constexpr const char* kQuitGuildSheetTitle = "退出公会后，将会失去在该公会里的身份和相应权利";
  static constexpr const char* kQuitGuildConfirm = "确定退出";

  ChannelCategoryController();
  ~ChannelCategoryController() override;
  std::string className() const override { return "ChannelCategoryController"; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void refreshViewByLocalData();
  void queryFavoritesAndGuilds();
  void reloadMyChannelsByArray();

  const std::vector<std::shared_ptr<MyChannelInfo>>& historyChannelAry() const { return historyChannelAry_; }
  const std::vector<std::shared_ptr<MyChannelInfo>>& favAndGuildAry() const { return favAndGuildAry_; }
  platform::ActionSheet* currentSheet() const { return currentSheet_.get(); }

  // Outlets of the layout.
  std::shared_ptr<platform::TableView> myTableView;
  std::shared_ptr<platform::TableViewCell> meNoChannelTableCell;

  // Table.
  int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  float heightForHeaderInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& table, int section) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView& table,
                                                                    const platform::IndexPath& indexPath) override;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& indexPath) override;
  void commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;
  void willBeginEditingRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  void didEndEditingRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

  // Action sheet.
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

 private:
  std::shared_ptr<MyChannelInfo> recordAt(const platform::IndexPath& indexPath) const;
  bool isEditable(const platform::IndexPath& indexPath) const;
  ChannelItemContentView* contentViewAt(const platform::IndexPath& indexPath) const;

  std::vector<std::shared_ptr<MyChannelInfo>> historyChannelAry_;
  std::vector<std::shared_ptr<MyChannelInfo>> favAndGuildAry_;
  std::shared_ptr<platform::ActionSheet> currentSheet_;
  std::optional<platform::IndexPath> narrowedRow_;
};
