// The layout resources of the "more" panels of another user's homepage: a dimmed full-screen background
// that dismisses the panel when tapped, and a column of buttons under the navigation bar's right end.
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Layouts.h"
#include "ui/profile/FriendOrStrangerPersonalCenterViewController.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;
// 416 points: the 480 point screen without the status bar (20) and the navigation bar (44).
constexpr float kHeight = 480 - 20 - 44;
constexpr float kButtonWidth = 130;
constexpr float kButtonHeight = 40;

// Panel must be a view constructible from a Rect, with onViewTapped() and doAction(unsigned). Each
// pair gives a selector name and a title. The position in the list is the number passed to
// doAction, so reordering the list changes what the buttons do.
template <class Panel>
platform::Layouts::Objects buildPanel(const std::vector<std::pair<const char*, std::string>>& buttons) {
  auto panel = std::make_shared<Panel>(Rect(0, 0, kWidth, kHeight));
  // The closures below are stored in the panel's own subviews. Capturing the shared pointer there
  // would make the panel own itself in a circle and never be freed, hence the plain pointer.
  Panel* raw = panel.get();
  // The background takes the dismissing tap; the buttons lie above it, not inside it.
  auto background = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  background->setBackgroundColor(Color::black().withAlpha(0.3f));
  background->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(raw, [raw](platform::GestureRecognizer&) { raw->onViewTapped(); });
  background->addGestureRecognizer(tap);
  background->setUserInteractionEnabled(true);
  panel->addSubview(background);
  // The left edge is 320 - 130 - 5 = 185, so 5 points stay free at the right. The height follows
  // the list: 160 for four buttons, 120 for three.
  auto column = std::make_shared<platform::View>(
      Rect(kWidth - kButtonWidth - 5, 0, kButtonWidth, kButtonHeight * static_cast<float>(buttons.size())));
  column->setBackgroundColor(Color::white(0.15f));
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto b = std::make_shared<platform::Button>(Rect(0, kButtonHeight * static_cast<float>(i), kButtonWidth, kButtonHeight));
    b->setTitle(buttons[i].second, platform::ControlStateNormal);
    b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
    b->setAccessibilityLabel(buttons[i].second);
    // Captured by value, so each button keeps its own number after the loop has moved on.
    const auto index = static_cast<unsigned>(i);
    b->addTarget(raw, platform::Selector(buttons[i].first, [raw, index] { raw->doAction(index); }),
                 platform::ControlEventTouchUpInside);
    column->addSubview(b);
  }
  panel->addSubview(column);
  return {panel};
}

}  // namespace

// The first name stands for both panels. The builders ignore the owner, since a panel handles its
// own taps.
void registerMoreActionLayouts() {
  if (platform::Layouts::has("FriendMoreActionView")) return;
  platform::Layouts::registerLayout("FriendMoreActionView", [](platform::Object*) {
    return buildPanel<FriendMoreActionView>({{"onStartChatPressed", "发起聊天"},
                                             {"onAlterRemarksPressed", "修改备注"},
                                             {"onDeleteFriendPressed", "删除好友"},
                                             {"onInformUserPressed", "举报"}});
  });
  platform::Layouts::registerLayout("StrangerMoreActionView", [](platform::Object*) {
    // The report button is number 2 here but 3 in the friend panel, under the same selector name,
    // so the two doAction methods cannot share one numbering.
    return buildPanel<StrangerMoreActionView>(
        {{"onAddFriendPressed", "加为好友"}, {"onBlackUserPressed", "加入黑名单"}, {"onInformUserPressed", "举报"}});
  });
}
