#pragma once
// The tab strip of sub-categories over a live world content screen, where the user switches between its pages, and
// the paging area under it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "service/storage/live/LiveCategory.h"

class LiveSubCategoryTabView;

class LiveSubCategoryTabViewDelegate {
 public:
  virtual ~LiveSubCategoryTabViewDelegate() = default;
  virtual void liveSubCategoryTabViewDidSelectedSubCategoryWithId(LiveSubCategoryTabView& /*strip*/,
                                                                 uint32_t /*categoryId*/) {}
};

// A strip of text tabs, one per category, with a mark under the chosen one. Short rows spread over the
// strip's 320 points; long ones scroll, and a chosen tab is scrolled fully into view. The delegate hears
// of a choice at once, the mark and the scroll follow on the next turn of the main queue.
class LiveSubCategoryTabView : public platform::View, public platform::ScrollViewDelegate {
 public:
  static constexpr uint32_t kNoSelection = UINT32_MAX;
  static constexpr float kStripWidth = 320;
  static constexpr float kMinTabWidth = 45;
  static constexpr double kMarkAnimationSeconds = 0.15;

  explicit LiveSubCategoryTabView(const platform::Rect& frame);
  ~LiveSubCategoryTabView() override;
  std::string className() const override { return "LiveSubCategoryTabView"; }

  void reloadWithSubCategoryList(const std::vector<std::shared_ptr<LiveCategory>>& list);
  void setSelectedCategoryId(uint32_t categoryId);
  void selectTabItem(platform::Button* button) { selectTabItem(button, true); }
  void selectTabItem(platform::Button* button, bool animation);
  static float calculateTextWidth(const std::optional<std::string>& text, const platform::Font& font);
  void removeAllTabs();
  void statisticGameSubType();

  LiveSubCategoryTabViewDelegate* delegate() const { return delegate_; }
  void setDelegate(LiveSubCategoryTabViewDelegate* delegate) { delegate_ = delegate; }
  uint32_t currentSelectedTag() const { return currentSelectedTag_; }
  platform::ScrollView* tabContainerView() const { return tabContainerView_.get(); }
  platform::ImageView* selectedIndicator() const { return tabSelectedIndicatorImageView_.get(); }
  // The tab of a category id, or nullptr.
  platform::Button* tabButton(uint32_t categoryId) const;

 private:
  void performInitialization();
  std::vector<std::shared_ptr<LiveCategory>> liveSubCategoryList_;
  std::map<uint32_t, std::shared_ptr<platform::Button>> tabButtonDictionary_;
  platform::Font liveTabFont_;
  std::shared_ptr<platform::ImageView> tabBackgroundImageView_;
  std::shared_ptr<platform::ImageView> tabSelectedIndicatorImageView_;
  std::shared_ptr<platform::ScrollView> tabContainerView_;
  uint32_t currentSelectedTag_ = kNoSelection;
  LiveSubCategoryTabViewDelegate* delegate_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The paging area under the strip: on its first page it leaves a swipe to the right to the views behind.
class LiveContentScrollView : public platform::ScrollView {
 public:
  using ScrollView::ScrollView;
  std::string className() const override { return "LiveContentScrollView"; }
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
};
