#pragma once
// The live world's content screen of the recommended-programme categories, holding the programme timeline over the
// whole screen.
#include <memory>

#include "platform/ui/ViewController.h"
#include "service/live/LiveModel.h"
#include "ui/directory/NeoRecommendLiveTableView.h"
#include "ui/directory/RecommendChannelTableView.h"
#include "ui/directory/WonderWorldContentViewController.h"

// The live world's content screen of the recommended-programme categories: the programme timeline of the
// category's first sub-category (or of the category itself when it has none), over the whole screen. A
// drag of the list asks the live world for full-screen mode without moving the content (offset 0).
class WonderWorldNeoRecommendContentViewController : public platform::ViewController,
                                                     public WonderWorldContentViewControllerProtocol,
                                                     public RecommendChannelTableViewDelegate {
 public:
  static constexpr unsigned kFullScreenContentOffset = 0;

  // Without a model the application's live model is used.
  explicit WonderWorldNeoRecommendContentViewController(std::shared_ptr<LiveModel> model = nullptr);
  ~WonderWorldNeoRecommendContentViewController() override;
  std::string className() const override { return "WonderWorldNeoRecommendContentViewController"; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category) override;
  void tableViewDidPanned(RecommendChannelTableView& list, float offset) override;

  platform::View* contentContainer() const { return contentContainer_.get(); }
  NeoRecommendLiveTableView* neoRecommendTableView() const { return neoRecommendTableView_.get(); }

 private:
  std::shared_ptr<LiveModel> model_;
  std::shared_ptr<platform::View> contentContainer_;
  std::shared_ptr<NeoRecommendLiveTableView> neoRecommendTableView_;
};
