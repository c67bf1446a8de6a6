// The layouts of the room's overlays: what each shows and where, with outlets and actions connected to the
// owner.
#include "ui/channel/ChannelRoomLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "ui/channel/ChannelGuideController.h"
#include "ui/channel/ChannelPauseViewController.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;

template <class Owner>
void connect(platform::Control& control, Owner* owner, const char* name, void (Owner::*action)()) {
  control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                    platform::ControlEventTouchUpInside);
}

// The pause cover: the paused time in the middle, resume below it, back at the top left. The room sizes the
// view to its own.
platform::Layouts::Objects buildPause(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, 460));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::rgba(0.08f, 0.1f, 0.14f, 0.92f));
  auto label = std::make_shared<platform::Label>(Rect(20, 170, 280, 30));
  label->setFont(platform::Font::systemFontOfSize(18));
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setAutoresizingMask(platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
  root->addSubview(label);
  auto resume = std::make_shared<platform::Button>(Rect(85, 220, 150, 40));
  resume->setTitle("继续收听", platform::ControlStateNormal);
  resume->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  resume->setBackgroundImage(platform::imageNamed(ChannelPauseViewController::kResumeButtonImage),
                             platform::ControlStateNormal);
  resume->setBackgroundImage(platform::imageNamed(ChannelPauseViewController::kResumeButtonPressedImage),
                             platform::ControlStateHighlighted);
  resume->setAutoresizingMask(platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
  root->addSubview(resume);
  auto back = std::make_shared<platform::Button>(Rect(8, 8, 60, 32));
  back->setTitle("返回", platform::ControlStateNormal);
  back->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  root->addSubview(back);
  if (auto* pause = dynamic_cast<ChannelPauseViewController*>(owner)) {
    pause->timeIntervalLabel = label;
    pause->resumeChannelButton = resume;
    connect(*resume, pause, "onResumeChannelButtonClicked", &ChannelPauseViewController::onResumeChannelButtonClicked);
    connect(*back, pause, "onBackButtonClicked", &ChannelPauseViewController::onBackButtonClicked);
    pause->setView(root);
  }
  return {root};
}

// The guide: its picture on a button covering the screen below the status bar; a tap anywhere dismisses it.
platform::Layouts::Objects buildGuide(platform::Object* owner, float height, const char* picture) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  root->setBackgroundColor(Color::clear());
  auto background = std::make_shared<platform::Button>(Rect(0, 0, kWidth, height));
  background->setBackgroundImage(platform::imageNamed(picture), platform::ControlStateNormal);
  background->setAccessibilityLabel("ChannelGuide");
  root->addSubview(background);
  if (auto* guide = dynamic_cast<ChannelGuideController*>(owner)) {
    connect(*background, guide, "onBgButtonClicked", &ChannelGuideController::onBgButtonClicked);
    guide->setView(root);
  }
  return {root};
}

}  // namespace

void registerChannelRoomLayouts() {
  if (platform::Layouts::has("ChannelPauseViewController")) return;
  platform::Layouts::registerLayout("ChannelPauseViewController", buildPause);
  platform::Layouts::registerLayout("ChannelGuideController",
                                    [](platform::Object* owner) { return buildGuide(owner, 460, "channel_guide.png"); });
  platform::Layouts::registerLayout(std::string("ChannelGuideController") + platform::kTallScreenLayoutSuffix,
                                    [](platform::Object* owner) {
                                      return buildGuide(owner, 548, "channel_guide_320_568.png");
                                    });
}
