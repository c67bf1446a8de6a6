#include "testing/fakes/richtext/RichTextFakes.h"

#include "platform/ui/Controls.h"

namespace kivotest {

std::shared_ptr<const MessageBubble> FakeMessageBubbles::getMessageBubbleWithBubbleId(
    const std::string& bubbleId) {
  asked.push_back(bubbleId);
  auto it = bubbles.find(bubbleId);
  return it == bubbles.end() ? nullptr : it->second;
}

std::shared_ptr<platform::ViewController> FakeVipFaceScreens::makeVipFaceRootController() {
  ++controllersMade;
  auto controller = std::make_shared<platform::ViewController>();
  controller->setTitle("VIP faces");
  return controller;
}

std::shared_ptr<platform::View> FakeVipFaceScreens::makeNotVipTipView(
    const std::shared_ptr<platform::Image>& picture) {
  tipPictures.push_back(picture);
  auto tip = std::make_shared<platform::Label>(platform::Rect(40, 100, 240, 40));
  tip->setText("VIP only");
  tip->setAccessibilityLabel("NotVipTipView");
  return tip;
}

std::optional<std::string> FakeCallRecords::displayText(const std::string& markup) {
  auto it = texts.find(markup);
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<platform::Image> FakeCallRecords::icon(const std::string& markup) {
  if (!texts.count(markup)) return nullptr;
  return platform::Image::imageWithPixels(platform::Image::Format::Argb32, 16, 16,
                                          platform::Bytes(16 * 16 * 4, 0xC0));
}

RichTextFakes::RichTextFakes() {
  auto& p = RichTextProviders::sharedObject();
  p.setBubbles(bubbles);
  p.setVoice(voice);
  p.setVipFaceScreens(screens);
  p.setCallRecords(callRecords);
  VipStatus::install(vipStatus);
}

}  // namespace kivotest
