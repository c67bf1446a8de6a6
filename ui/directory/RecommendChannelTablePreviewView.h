#pragma once
// The live previews list: upcoming programmes the user reads, unfolding a row for its whole description, and
// subscribes to.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/directory/RecommendChannelLiveLists.h"

// The upcoming programmes, each with its subscribe button; a tap on a row shows its whole description
// and the next tap folds it again.
class RecommendChannelTablePreviewView : public RecommendChannelLiveListBase, public PreviewCellDelegate {
 public:
  using RecommendChannelLiveListBase::RecommendChannelLiveListBase;
  std::string className() const override { return "RecommendChannelTablePreviewView"; }
  void setup() override;
  void refresh() override;
  // Also drops the programmes and the expanded rows.
  void reset() override;
  void tableWillShow() override { reloadRows(); }
  void checkEmpty();

  const std::vector<std::shared_ptr<ProgramInfo>>& programList() const { return programList_; }
  const std::map<platform::IndexPath, float>& cellHeightDic() const { return cellHeightDic_; }
  platform::View* emptyView() const { return empty_.get(); }

  void onPreviewProgramLoaded(const platform::Notification& notification);
  void OnProgramSubscribed(const platform::Notification& notification);
  void OnProgramUnSubscribed(const platform::Notification& notification);

  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(programList_.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;

  void didSubscribeButtonClicked(RecommendChannelTableViewPreviewCell& cell) override;
  void didUnSubscribeButtonClicked(RecommendChannelTableViewPreviewCell& cell) override;

 private:
  void takePrograms();
  std::vector<std::shared_ptr<ProgramInfo>> programList_;
  std::map<platform::IndexPath, float> cellHeightDic_;
  std::shared_ptr<platform::View> empty_;
};
