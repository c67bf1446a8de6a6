#pragma once
// The rows of the live lists: a live show (picture, name, category, viewers, time on air) and an upcoming programme
// with its subscribe button; and the Wi-Fi-only picture setting they obey.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "service/storage/live/LiveInfo.h"
#include "service/storage/live/ProgramInfo.h"
#include "ui/widgets/HttpImageView.h"

class LiveModel;

// The user default that keeps pictures from downloading off Wi-Fi (absent: downloads allowed).
inline constexpr const char* kUDKeyDownloadPicOnlyInWifi = "UD_KEY_DOWNLOAD_PIC_ONLY_IN_WIFI";
// The name shown for a live whose category has no name.
inline constexpr const char* kUnnamedLiveCategoryText = "稀奇";
inline constexpr const char* kLivePlaceholderImage = "bg_zhengzaijiazai";
inline constexpr const char* kProgramPlaceholderImage = "bg_zhengzaijiazai_large";

bool downloadPicOnlyInWifi();
// The name a live row gives a live's category: the model's name of that category or, for a sub-category,
// of the top category that holds it; "稀奇" while the categories are not known or the id names none.
std::string liveCategoryText(const LiveModel* model, const std::optional<int64_t>& cateId);
// "%d" of a number, "" for none.
std::string integerText(const std::optional<int64_t>& value);

// The row of a live show: picture, name (one or two lines), the category strip, viewers and minutes on air,
// and the recommended mark. Made from its layout.
class RecommendChannelTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "RecommendChannelTableViewCell";
  static constexpr size_t kChannelImageMapLimit = 200;
  static constexpr float kNameLineHeight = 20;
  static constexpr float kNameFontSize = 15;

  RecommendChannelTableViewCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
  std::string className() const override { return "RecommendChannelTableViewCell"; }

  // The model whose category names and channel image map the row reads.
  void setLiveModel(LiveModel* model) { liveModel_ = model; }
  void setShowCatView(bool show);
  bool showCatView() const { return showCatView_; }
  void setLiveInfo(const std::shared_ptr<LiveInfo>& info);
  const std::shared_ptr<LiveInfo>& liveInfo() const { return liveInfo_; }
  void setLiveImage();

  std::shared_ptr<platform::Label> liveTime;
  std::shared_ptr<platform::ImageView> recommendView;
  std::shared_ptr<platform::Label> catName;
  std::shared_ptr<platform::Label> anchorName;
  std::shared_ptr<platform::Label> onlineUserCount;
  std::shared_ptr<HttpImageView> httpImageView;
  std::shared_ptr<platform::View> catView;
  std::shared_ptr<platform::View> userCountAndLiveTimeView;

 private:
  void layoutStrips();
  bool showCatView_ = false;
  std::shared_ptr<LiveInfo> liveInfo_;
  LiveModel* liveModel_ = nullptr;
};

class RecommendChannelTableViewPreviewCell;

class PreviewCellDelegate {
 public:
  virtual ~PreviewCellDelegate() = default;
  virtual void didSubscribeButtonClicked(RecommendChannelTableViewPreviewCell& cell) = 0;
  virtual void didUnSubscribeButtonClicked(RecommendChannelTableViewPreviewCell& cell) = 0;
};

// The row of a programme: picture, name, date and time, description, subscriber count and the subscribe
// button (on air: the way into the show). Its content height shows the whole description.
class RecommendChannelTableViewPreviewCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "RecommendChannelTableViewPreviewCell";
  static constexpr float kPreviewViewCellHeight = 214;
  static constexpr float kDescriptionBase = 201;
  static constexpr float kDescriptionFontSize = 12;

  RecommendChannelTableViewPreviewCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
  std::string className() const override { return "RecommendChannelTableViewPreviewCell"; }

  void setLiveModel(LiveModel* model) { liveModel_ = model; }
  void setProgramInfo(const std::shared_ptr<ProgramInfo>& info);
  const std::shared_ptr<ProgramInfo>& programInfo() const { return programInfo_; }
  float contentHeight() const;
  void onSubscribeButtonClicked();
  // The description takes the height the row has beyond its fixed part.
  void layoutSubviews() override;
  PreviewCellDelegate* delegate() const { return delegate_; }
  void setDelegate(PreviewCellDelegate* delegate) { delegate_ = delegate; }

  std::shared_ptr<platform::ActivityIndicatorView> spinner;
  std::shared_ptr<HttpImageView> httpImageView;
  std::shared_ptr<platform::Label> subscribeTipEnter;
  std::shared_ptr<platform::Label> subscribeTip;
  std::shared_ptr<platform::Label> liveName;
  std::shared_ptr<platform::ImageView> subscribeStatusBg;
  std::shared_ptr<platform::Label> subscribeCount;
  std::shared_ptr<platform::Label> description;
  std::shared_ptr<platform::Label> liveTime;
  std::shared_ptr<platform::Label> liveDate;
  std::shared_ptr<platform::Button> subscribeButton;

 private:
  bool requesting() const;
  std::shared_ptr<ProgramInfo> programInfo_;
  PreviewCellDelegate* delegate_ = nullptr;
  LiveModel* liveModel_ = nullptr;
};
