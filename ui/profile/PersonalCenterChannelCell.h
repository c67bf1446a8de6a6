#pragma once
// The rows and header panels of the personal centre: a channel of the user's lists (tapped to join it) and its plain
// single-line rows.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class MyChannelInfo;

// One channel row of the personal centre: logo, name, short id, online count, and an icon column that marks
// the channel the user is in now, the user's role in it, or a favourite. The last row of a list shows the
// list's rounded footer; an empty list's one row shows a prompt instead of the channel.
class PersonalCenterChannelCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "PersonalCenterChannelCell";
  enum DisplayMode : unsigned { Middle = 0, Last = 1, EmptyPrompt = 2 };

  PersonalCenterChannelCell();
  std::string className() const override { return "PersonalCenterChannelCell"; }

  // The first object of the cell's layout when it is such a cell, else nullptr.
  static std::shared_ptr<PersonalCenterChannelCell> loadFromNib();
  // Run when the layout has connected the outlets.
  void awakeFromNib();

  // The channel shown; the record belongs to the screen's list.
  MyChannelInfo* referedChannelInfo() const { return referedChannelInfo_; }
  void setReferedChannelInfo(MyChannelInfo* channel);
  unsigned displayMode() const { return displayMode_; }
  void setDisplayMode(unsigned mode);
  void setEmptyPrompt(const std::string& text);

  // Whether the channel is the one the user is in now.
  bool isCurrentChannel() const;
  // "" below one user online, else the count.
  std::string onlineCountText() const;

  void layoutSubviews() override;
  void setHighlighted(bool highlighted, bool animated) override;

  std::shared_ptr<platform::View> separatorLine;
  std::shared_ptr<platform::ImageView> background;
  std::shared_ptr<platform::ImageView> footer;
  std::shared_ptr<platform::ImageView> highlightedImageBackground;
  std::shared_ptr<platform::Label> channelTitleLabel;
  std::shared_ptr<platform::Label> channelIDLabel;
  std::shared_ptr<platform::Label> channelUserCountLabel;
  std::shared_ptr<platform::ImageView> channelIconImageView;
  std::shared_ptr<platform::ImageView> channelOnlineIconImageView;
  std::shared_ptr<platform::ImageView> channelListeningOrRoleImageView;
  std::shared_ptr<platform::View> channelDetailView;
  std::shared_ptr<platform::Label> emptyPromptView;

  static constexpr float kTitleColumnWidth = 195;
  static constexpr const char* kCurrentIcon = "icon_pindao_list_shouting.png";
  static constexpr const char* kFavoriteIcon = "icon_channel_shoucang.png";
  static constexpr const char* kDefaultChannelImage = "channel_default_image.png";

 private:
  void performInitialization();
  void refreshView();

  MyChannelInfo* referedChannelInfo_ = nullptr;
  unsigned displayMode_ = Middle;
};

// A plain row of the personal centre whose highlight is a stretched picture.
class PersonalCenterSingleLineCell : public platform::TableViewCell {
 public:
  PersonalCenterSingleLineCell() = default;
  explicit PersonalCenterSingleLineCell(const std::string& reuseIdentifier)
      : TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {}
  std::string className() const override { return "PersonalCenterSingleLineCell"; }
  void setHighlighted(bool highlighted, bool animated) override;

  std::shared_ptr<platform::ImageView> background;
  std::shared_ptr<platform::ImageView> highlightedBackground;
};

// A panel of the personal centre's header that draws a grey hairline along its bottom edge.
class PersonalCenterBaseInformationView : public platform::View {
 public:
  explicit PersonalCenterBaseInformationView(const platform::Rect& frame = platform::Rect()) : View(frame) {}
  std::string className() const override { return "PersonalCenterBaseInformationView"; }
  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
};
