#pragma once
// The room's free-talk speaker list, showing everyone who speaks at once in a free-talk sub-channel as they come
// and go.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/types/channel/ChannelFreeStyleSpeakingUserInfo.h"

// The list of everyone speaking at once in a free-talk sub-channel, one 41-point row each, growing upwards
// from a fixed bottom with animated rows as speakers come and go. VIPs' names are red. Main thread only.
class ChannelSpeakerListViewController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public platform::AnimationDelegate {
 public:
  using Entries = std::vector<std::shared_ptr<ChannelFreeStyleSpeakingUserInfo>>;
  static constexpr float kRowHeight = 41;
  static constexpr float kTableBottom = 164;
  static constexpr double kRowAnimationSeconds = 0.3;
  static constexpr const char* kResizeAnimation = "Curl";

  // The rows a change of the list from `before` to `after` deletes (indexes in `before`, from the last) and
  // inserts (indexes in `after`, from the first); entries are told apart by uid.
  struct RowChanges {
    std::vector<int> deleted;
    std::vector<int> inserted;
  };
  static RowChanges rowChanges(const Entries& before, const Entries& after);
  // The table's y and height for a number of rows (growing upwards from the fixed bottom), and how long the
  // change from one table frame to another is animated.
  static std::pair<float, float> tableSpanForRows(size_t rows);
  static double resizeDuration(const platform::Rect& from, const platform::Rect& to);

  ChannelSpeakerListViewController();
  ~ChannelSpeakerListViewController() override;
  std::string className() const override { return "ChannelSpeakerListViewController"; }

  void viewDidLoad() override;
  // Takes a fresh snapshot of the speakers and shows it.
  void resetView();
  void resetTableFrame();

  const Entries& speakerArray() const { return speakerArray_; }
  const std::map<uint32_t, uint32_t>& vipInfo() const { return vipInfo_; }

  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }

  // Outlets connected by the layout.
  std::shared_ptr<platform::TableView> speakerTableView;

 private:
  void observe();
  void snapshot();
  void onSpeakerListChanged();
  void refreshVipInfo();
  void onUserInfoChanged(const platform::Value& info);

  Entries speakerArray_;
  std::map<uint32_t, uint32_t> vipInfo_;
};
