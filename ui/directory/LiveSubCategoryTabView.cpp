#include "ui/directory/LiveSubCategoryTabView.h"

#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/TextMetrics.h"
#include "service/statistics/StatisticModel.h"

using platform::Rect;

LiveSubCategoryTabView::LiveSubCategoryTabView(const Rect& frame) : View(frame) { performInitialization(); }

LiveSubCategoryTabView::~LiveSubCategoryTabView() {
  if (tabContainerView_) tabContainerView_->setDelegate(nullptr);
}

void LiveSubCategoryTabView::performInitialization() {
  currentSelectedTag_ = kNoSelection;
  liveTabFont_ = platform::Font::boldSystemFontOfSize(15);
  tabContainerView_ = std::make_shared<platform::ScrollView>();
  tabBackgroundImageView_ = std::make_shared<platform::ImageView>();
  tabSelectedIndicatorImageView_ = std::make_shared<platform::ImageView>();
  tabContainerView_->setContentSize(platform::Size{1, 1});
  tabContainerView_->setDelegate(this);
  tabContainerView_->showsHorizontalScrollIndicator = false;
  tabContainerView_->showsVerticalScrollIndicator = false;
  tabContainerView_->setFrame(bounds());
  tabBackgroundImageView_->setFrame(bounds());
  tabBackgroundImageView_->setImage(platform::imageNamed("recommendchannelview_tabbeijing"));
  tabSelectedIndicatorImageView_->setImage(platform::imageNamed("recommendchannelview_lansedibian"));
  setBackgroundColor(platform::Color::clear());
  addSubview(tabBackgroundImageView_);
  addSubview(tabContainerView_);
}

float LiveSubCategoryTabView::calculateTextWidth(const std::optional<std::string>& text, const platform::Font& font) {
  if (!text) return 0;
  return platform::TextMetrics::current().sizeOfText(*text, font).width;
}

void LiveSubCategoryTabView::removeAllTabs() {
  const auto subviews = tabContainerView_->subviews();
  for (const auto& v : subviews) v->removeFromSuperview();
}

platform::Button* LiveSubCategoryTabView::tabButton(uint32_t categoryId) const {
  auto it = tabButtonDictionary_.find(categoryId);
  return it == tabButtonDictionary_.end() ? nullptr : it->second.get();
}

void LiveSubCategoryTabView::reloadWithSubCategoryList(const std::vector<std::shared_ptr<LiveCategory>>& list) {
  const float h = frame().size.height;
  liveSubCategoryList_ = list;
  removeAllTabs();
  tabButtonDictionary_.clear();
  const size_t n = list.size();
  std::vector<float> widths;
  float sum = 0;
  for (const auto& c : list) {
    widths.push_back(calculateTextWidth(c->cateName(), liveTabFont_));
    sum += widths.back() + 10;
  }
  sum += 7.0f * static_cast<float>(n);
  const float extra = n > 0 && sum < kStripWidth ? (kStripWidth - sum) / static_cast<float>(n) : 0;
  float x = 0;
  std::shared_ptr<platform::Button> first;
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) {
      auto divider = std::make_shared<platform::ImageView>(Rect(x, (h - 20) / 2, 1, 20));
      divider->setImage(platform::imageNamed("topbar_devide_line"));
      tabContainerView_->addSubview(divider);
    }
    x += 4;
    const float width = std::max(kMinTabWidth, extra + widths[i] + 10);
    auto button = std::make_shared<platform::Button>(Rect(x, 0, width, h));
    const uint32_t id = static_cast<uint32_t>(list[i]->cateId().value_or(0));
    button->setTag(static_cast<int>(id));
    button->setTitle(list[i]->cateName().value_or(""), platform::ControlStateNormal);
    button->titleLabel()->setFont(liveTabFont_);
    button->setTitleColor(platform::Color::black(), platform::ControlStateNormal);
    platform::Button* raw = button.get();
    button->addTarget(this, platform::Selector("selectTabItem:", [this, raw] { selectTabItem(raw); }),
                      platform::ControlEventTouchUpInside);
    tabContainerView_->addSubview(button);
    tabButtonDictionary_[id] = button;
    if (!first) first = button;
    x += width + 3;
  }
  const float containerWidth = tabContainerView_->frame().size.width;
  const float contentWidth = x > containerWidth && x - containerWidth < 1 ? containerWidth : x;
  tabContainerView_->setContentSize(platform::Size{contentWidth, h});
  tabContainerView_->setContentOffset(platform::Point{0, 0});
  tabContainerView_->addSubview(tabSelectedIndicatorImageView_);
  if (first) selectTabItem(first.get(), false);
}

void LiveSubCategoryTabView::selectTabItem(platform::Button* button, bool animation) {
  if (!button) return;
  const uint32_t tag = static_cast<uint32_t>(button->tag());
  if (tag == currentSelectedTag_) return;
  currentSelectedTag_ = tag;
  statisticGameSubType();
  const Rect b = button->frame();
  const float titleWidth = calculateTextWidth(button->titleForState(platform::ControlStateNormal), liveTabFont_);
  const Rect mark(b.origin.x + b.size.width / 2 - titleWidth / 2 - 3, bounds().size.height - 5, titleWidth + 5, 3);
  const float offset = tabContainerView_->contentOffset().x;
  const float width = tabContainerView_->frame().size.width;
  const float content = tabContainerView_->contentSize().width;
  const float left = b.origin.x, right = b.origin.x + b.size.width;
  float target = offset;
  if (offset > left - 4) target = left - 4;
  else if (offset + width < right + 3) target = std::min(right + 3 - width, content - width);
  std::weak_ptr<bool> alive = alive_;
  platform::DispatchQueue::main()->async([this, alive, mark, target, animation] {
    if (alive.expired()) return;
    auto apply = [this, mark, target] {
      tabSelectedIndicatorImageView_->setFrame(mark);
      tabContainerView_->setContentOffset(platform::Point{target, 0});
    };
    if (animation) platform::Animations::animateWithDuration(kMarkAnimationSeconds, apply);
    else apply();
  });
  if (delegate_) delegate_->liveSubCategoryTabViewDidSelectedSubCategoryWithId(*this, currentSelectedTag_);
}

void LiveSubCategoryTabView::setSelectedCategoryId(uint32_t categoryId) {
  if (auto* button = tabButton(categoryId)) selectTabItem(button, true);
}

void LiveSubCategoryTabView::statisticGameSubType() {
  switch (currentSelectedTag_) {
    case 2004: case 2005: case 2006: case 2007:
      StatisticModel::sharedObject().openLiveCategoryContents(static_cast<int32_t>(currentSelectedTag_));
      break;
    default: break;
  }
}

bool LiveContentScrollView::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
  if (auto* pan = dynamic_cast<platform::PanGestureRecognizer*>(&recognizer)) {
    if (pan->translationInView(this).x > 0 && contentOffset().x == 0) return false;
  }
  return ScrollView::gestureRecognizerShouldBegin(recognizer);
}
