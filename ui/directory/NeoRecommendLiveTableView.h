#pragma once
// The programme timeline of a recommended-programme category in the live world: the user sees what is on air and
// when the others start, joins a programme's channel and subscribes to one.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "service/live/LiveModel.h"
#include "ui/directory/RecommendChannelTableView.h"
#include "ui/widgets/HttpImageView.h"

// The programme timeline of a recommended-programme category: the programmes on air (or the next one to
// start) as large picture rows, then one row per start time with the programmes starting then, drawn along
// a vertical time line, each with its repeat days and its subscribe button.

// The repeat days of a programme as shown: "每天", or "每周" with the days Monday to Sunday ("1,3,5" reads
// 每周一、三、五). Parts that are no day from 0 (Sunday) to 6 are ignored.
std::string programmeRepeatText(const std::optional<std::string>& cycleDate);

// The time a slot row shows for its start time: the first two ":"-separated parts ("20:30:00" → "20:30").
std::string programmeSlotTimeText(const std::string& fromTime);

class NeoRecommendFocalizeProgrammeCell;
class NeoRecommendProgrammeCell;

class NeoRecommendFocalizeProgrammeCellDelegate {
 public:
  virtual ~NeoRecommendFocalizeProgrammeCellDelegate() = default;
  virtual void neoRecommendFocalizeProgrammeCellDidTouched(NeoRecommendFocalizeProgrammeCell& cell) = 0;
};

// A picture row: the programme's picture and name; the stub of the time line under the last one.
class NeoRecommendFocalizeProgrammeCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "NeoRecommendFocalizeProgrammeCell";
  static constexpr float kHeight = 155;

  NeoRecommendFocalizeProgrammeCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
  std::string className() const override { return "NeoRecommendFocalizeProgrammeCell"; }

  void setProgramme(const std::shared_ptr<NeoRecommendProgramInfo>& programme);
  std::shared_ptr<NeoRecommendProgramInfo> programme() const { return programme_.lock(); }
  // The tap control's action: tells the delegate.
  void onItemClicked();
  platform::ImageView* timelineImageView() const { return timelineImageView_.get(); }
  NeoRecommendFocalizeProgrammeCellDelegate* delegate() const { return delegate_; }
  void setDelegate(NeoRecommendFocalizeProgrammeCellDelegate* delegate) { delegate_ = delegate; }

  // Set by the layout.
  std::shared_ptr<HttpImageView> programmePostImageView;
  std::shared_ptr<platform::Label> programmeNameLabel;
  std::shared_ptr<platform::ImageView> timelineImageView_;
  std::shared_ptr<platform::Button> tapControl;

 private:
  std::weak_ptr<NeoRecommendProgramInfo> programme_;
  NeoRecommendFocalizeProgrammeCellDelegate* delegate_ = nullptr;
};

// The subscribe controls of one programme in a slot row: the button with its title, the subscriber count
// with its icon, "已订阅" when subscribed and a spinner while a request runs. While placed it observes the
// programme's "sub" and "subNum", which the live model changes after an answer.
class ProgrammeItem {
 public:
  static constexpr float kBandHeight = 60;
  static constexpr const char* kSubscribeTitle = "订阅";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kSubscribedText = "已订阅";

  ProgrammeItem();
  ~ProgrammeItem();
  ProgrammeItem(const ProgrammeItem&) = delete;
  ProgrammeItem& operator=(const ProgrammeItem&) = delete;

  // Places the controls into the row at `topBase` for the programme, and carries out a guest's pending
  // subscription of it.
  void layoutInCell(NeoRecommendProgrammeCell& cell, float topBase,
                    const std::shared_ptr<NeoRecommendProgramInfo>& programme);
  void removeFromCell();
  void onOperationButton();
  void doSubscribe();
  void doCancelSubscribe();
  void setProgrammeSubscribeState(int state);
  uint32_t categoryId() const { return categoryId_; }
  void setCategoryId(uint32_t id) { categoryId_ = id; }

  const std::shared_ptr<NeoRecommendProgramInfo>& programme() const { return programme_; }
  platform::Button* operationButton() const { return operationButton_.get(); }
  platform::Label* operationTitleLabel() const { return operationTitleLabel_.get(); }
  platform::ImageView* headerImageView() const { return headerImageView_.get(); }
  platform::Label* subscribeNumberLabel() const { return subscribeNumberLabel_.get(); }
  platform::Label* subscribedLabel() const { return subscribedLabel_.get(); }
  platform::ActivityIndicatorView* subscribingSpinner() const { return subscribingSpinner_.get(); }

  // The programme a guest tried to subscribe to, carried out when it is laid out again (after the login's
  // reload). One for the process.
  static std::optional<int64_t> pendingSubscribeAid() { return pendingSubscribeAid_; }
  static void setPendingSubscribeAid(std::optional<int64_t> aid) { pendingSubscribeAid_ = aid; }

 private:
  void observedChange(const std::string& key, NeoRecommendProgramInfo& programme);
  void showRequesting(bool requesting);
  bool requesting() const;

  std::shared_ptr<NeoRecommendProgramInfo> programme_;
  NeoRecommendProgramInfo::ObserverId observerId_ = 0;
  LiveModel* model_ = nullptr;
  float layoutTopBase_ = 0;
  uint32_t categoryId_ = 0;
  std::shared_ptr<platform::Button> operationButton_;
  std::shared_ptr<platform::Label> operationTitleLabel_;
  std::shared_ptr<platform::ImageView> headerImageView_;
  std::shared_ptr<platform::Label> subscribeNumberLabel_;
  std::shared_ptr<platform::Label> subscribedLabel_;
  std::shared_ptr<platform::ActivityIndicatorView> subscribingSpinner_;
  inline static std::optional<int64_t> pendingSubscribeAid_;
};

// A slot row: the time line, the boxed start time, the bubble with the names and repeat days of the
// programmes starting then (60 points each), and their subscribe controls. It draws itself.
class NeoRecommendProgrammeCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "NeoRecommendProgrammeCell";
  static constexpr const char* kTimelineImage = "wonderworld_newrecommend_timeline.png";
  static constexpr const char* kBubbleImage = "wonderworld_newrecommend_liveitem_bubble";
  static constexpr float kTruncatedTimelineHeight = 57;
  static constexpr const char* kTimeFontName = "Helvetica-Light";

  NeoRecommendProgrammeCell();
  ~NeoRecommendProgrammeCell() override;
  std::string className() const override { return "NeoRecommendProgrammeCell"; }

  // The row's height for that many programmes.
  static float heightForProgrammeCount(size_t count) { return ProgrammeItem::kBandHeight * count + 12; }

  void setProgrammes(const std::vector<std::shared_ptr<NeoRecommendProgramInfo>>& programmes,
                     const std::string& fromTime) EXCLUDES(mutex_);
  void setCategoryId(uint32_t id) { categoryId_ = id; }
  uint32_t categoryId() const { return categoryId_; }
  void setShouldTruncateTimeline(bool truncate) {
    shouldTruncateTimeline_ = truncate;
    setNeedsDisplay();
  }
  bool shouldTruncateTimeline() const { return shouldTruncateTimeline_; }
  void setLiveModel(LiveModel* model) { model_ = model; }
  LiveModel* liveModel() const { return model_; }
  std::string time() const EXCLUDES(mutex_);
  const std::vector<std::shared_ptr<ProgrammeItem>>& programmeItems() const { return programmeItemArray_; }

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override EXCLUDES(mutex_);

 private:
  // Guards what drawing reads: the programmes and the time shown.
  mutable platform::Mutex mutex_;
  std::vector<std::shared_ptr<NeoRecommendProgramInfo>> programmes_ GUARDED_BY(mutex_);
  std::string time_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<ProgrammeItem>> programmeItemArray_;
  uint32_t categoryId_ = 0;
  bool shouldTruncateTimeline_ = false;
  LiveModel* model_ = nullptr;
};

// The timeline list: a live list over the live model's programmes of one category.
class NeoRecommendLiveTableView : public RecommendChannelTableView, public NeoRecommendFocalizeProgrammeCellDelegate {
 public:
  using Timeline = LiveModel::Timeline;

  NeoRecommendLiveTableView(const platform::Rect& frame, std::shared_ptr<LiveModel> model);
  ~NeoRecommendLiveTableView() override;
  std::string className() const override { return "NeoRecommendLiveTableView"; }

  void setup() override;
  void setLiveCategory(const std::shared_ptr<LiveCategory>& category);
  void refresh() override;
  // The live model's held programmes of the category (8001, 9001, 10001), else nothing.
  std::optional<Timeline> cachedDataWithCategoryId(uint32_t categoryId) const;
  void arrangeProgrammes(const Timeline& programmes);

  void onProgrammeInfoLoaded(const platform::Notification& notification);
  void onLoginEvent(const platform::Notification& notification);

  const std::shared_ptr<LiveCategory>& liveCategory() const { return liveCategory_; }
  const Timeline& focalizeProgrammes() const { return focalizeProgrammeArray_; }
  const std::map<std::string, Timeline>& programmeDictionaryByTime() const { return programmeDictionaryByTime_; }
  const std::vector<std::string>& sortedKeys() const { return sortedKeyArray_; }
  LiveModel& liveModel() const { return *model_; }

  int numberOfRowsInSection(platform::TableView&, int) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;

  void neoRecommendFocalizeProgrammeCellDidTouched(NeoRecommendFocalizeProgrammeCell& cell) override;

 private:
  void reloadRows();
  int32_t parentCategoryId() const;

  std::shared_ptr<LiveModel> model_;
  std::shared_ptr<LiveCategory> liveCategory_;
  Timeline focalizeProgrammeArray_;
  std::map<std::string, Timeline> programmeDictionaryByTime_;
  std::vector<std::string> sortedKeyArray_;
  // The next request is sent past the model's freshness rule (the reload after a login).
  bool enforceNextRefresh_ = false;
};
