#pragma once
// The live notices screen (my subscriptions): the user sees followed and subscribed lives on air and subscribed
// programmes, joins one's channel, or deletes a row to unfollow or unsubscribe.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "service/live/LiveRecords.h"
#include "ui/directory/RecommendChannelLiveLists.h"

inline constexpr const char* kMySubscribeTitle = "直播通知";
inline constexpr const char* kSubscribeCellLayout = "RecommendChannelTableViewSubscribeCell";

// Section 0: a live on air whose anchor the user follows or which the user subscribed to.
class RecommendChannelTableViewSubscribeLiveCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "RecommendChannelTableViewSubscribeLiveCell";
  RecommendChannelTableViewSubscribeLiveCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
  std::string className() const override { return "RecommendChannelTableViewSubscribeLiveCell"; }
  void setLiveModel(LiveModel* model) { liveModel_ = model; }
  void setLiveInfo(const std::shared_ptr<LiveInfo>& info);
  const std::shared_ptr<LiveInfo>& liveInfo() const { return liveInfo_; }

  std::shared_ptr<platform::Label> catName;
  std::shared_ptr<platform::Label> anchorName;
  std::shared_ptr<HttpImageView> httpImageView;
  std::shared_ptr<platform::ActivityIndicatorView> spinner;
  std::shared_ptr<platform::Label> liveTime;
  std::shared_ptr<platform::Label> onlineUserCount;

 private:
  std::shared_ptr<LiveInfo> liveInfo_;
  LiveModel* liveModel_ = nullptr;
};

// Sections 1 and 2: a subscribed programme, on air (the live badge) or to come (the preview badge).
class RecommendChannelTableViewSubscribeProgramCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "RecommendChannelTableViewSubscribeProgramCell";
  RecommendChannelTableViewSubscribeProgramCell()
      : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
  std::string className() const override { return "RecommendChannelTableViewSubscribeProgramCell"; }
  void setLiveModel(LiveModel* model) { liveModel_ = model; }
  void setPlaying(bool playing);
  void setProgramInfo(const std::shared_ptr<ProgramInfo>& info);
  const std::shared_ptr<ProgramInfo>& programInfo() const { return programInfo_; }

  std::shared_ptr<platform::ImageView> subcCount;
  std::shared_ptr<platform::ImageView> clock;
  std::shared_ptr<platform::ImageView> subcCount2;
  std::shared_ptr<platform::View> userCountAndLiveTimeView;
  std::shared_ptr<platform::Label> liveName;
  std::shared_ptr<HttpImageView> httpImageView;
  std::shared_ptr<platform::ActivityIndicatorView> spinner;
  std::shared_ptr<platform::Label> liveTime;
  std::shared_ptr<platform::Label> onlineUserCount;
  std::shared_ptr<platform::ImageView> live;
  // The badge's picture name, as last set.
  const std::string& badgeName() const { return badgeName_; }

 private:
  std::shared_ptr<ProgramInfo> programInfo_;
  LiveModel* liveModel_ = nullptr;
  std::string badgeName_;
};

// The lists of my subscriptions in three sections: the followed or subscribed lives on air, the subscribed
// programmes on air and those to come. Deleting a row unfollows the anchor or cancels the subscription.
class RecommendChannelTableSubscribeView : public RecommendChannelLiveListBase {
 public:
  using RecommendChannelLiveListBase::RecommendChannelLiveListBase;
  std::string className() const override { return "RecommendChannelTableSubscribeView"; }
  void setup() override;
  void refresh() override;
  void tableWillShow() override;
  void reset() override;
  void checkEmpty();

  const std::shared_ptr<MySubscriteData>& subscriteData() const { return subscriteData_; }
  int64_t myFollowCount() const { return myFollowCount_; }
  platform::View* noPlayingLive() const { return noPlayingLive_.get(); }
  void setNoPlayingLive(std::shared_ptr<platform::View> view) { noPlayingLive_ = std::move(view); }

  void onMySubscribeProgramLoaded(const platform::Notification& n);

  int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
  int numberOfRowsInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView&,
                                                                const platform::IndexPath& indexPath) override;
  void commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;

 private:
  std::shared_ptr<LiveInfo> liveAt(const platform::IndexPath& indexPath) const;
  std::shared_ptr<ProgramInfo> programAt(const platform::IndexPath& indexPath) const;
  void takeModelData();
  void countFollows();
  std::shared_ptr<MySubscriteData> subscriteData_;
  int64_t myFollowCount_ = 0;
  std::shared_ptr<platform::View> noPlayingLive_;
};

// The live notices screen: my subscriptions with the edit button.
class MySubscribeViewController : public platform::ViewController {
 public:
  explicit MySubscribeViewController(std::shared_ptr<LiveModel> model);
  std::string className() const override { return "MySubscribeViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void onEditButtonPressed();

  const std::shared_ptr<LiveModel>& liveModel() const { return model_; }
  std::shared_ptr<platform::Button> editButton;
  std::shared_ptr<RecommendChannelTableSubscribeView> tableViewSubscribe;

 private:
  std::shared_ptr<LiveModel> model_;
};
