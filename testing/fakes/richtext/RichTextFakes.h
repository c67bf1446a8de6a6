#pragma once
// Fakes of the rich-text providers: bubble styles by id, voice playback and VIP status that record what they
// were asked, VIP face screens that make plain views, and call-record texts from a table.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "utils/smiley/SmileyUtil.h"

namespace kivotest {

class FakeMessageBubbles : public MessageBubbleProvider {
 public:
  std::shared_ptr<const MessageBubble> getMessageBubbleWithBubbleId(const std::string& bubbleId) override;
  std::shared_ptr<const MessageBubble> getDefaultMessageBubble() override { return defaultBubble; }
  void add(const MessageBubble& bubble) {
    bubbles[bubble.bubbleId] = std::make_shared<MessageBubble>(bubble);
  }

  std::shared_ptr<const MessageBubble> defaultBubble = std::make_shared<MessageBubble>();
  std::map<std::string, std::shared_ptr<const MessageBubble>> bubbles;
  std::vector<std::string> asked;
};

class FakeVoicePlayback : public VoicePlaybackProvider {
 public:
  bool startPlayingVoiceMsg(const std::shared_ptr<ImMessage>& message, const std::string& address) override {
    played.push_back({message, address});
    return true;
  }
  struct Play {
    std::shared_ptr<ImMessage> message;
    std::string address;
  };
  std::vector<Play> played;
};

class FakeVipStatus : public VipStatusProvider {
 public:
  bool isSignedInUserVip() override { return vip; }
  bool vip = false;
};

class FakeVipFaceScreens : public VipFaceScreensProvider {
 public:
  std::shared_ptr<platform::ViewController> makeVipFaceRootController() override;
  std::shared_ptr<platform::View> makeNotVipTipView(const std::shared_ptr<platform::Image>& picture) override;
  int controllersMade = 0;
  std::vector<std::shared_ptr<platform::Image>> tipPictures;
};

class FakeCallRecords : public CallRecordProvider {
 public:
  std::optional<std::string> displayText(const std::string& markup) override;
  std::shared_ptr<platform::Image> icon(const std::string& markup) override;
  std::map<std::string, std::string> texts;  // markup -> text shown
};

// Installs all of them (VIP status included) and keeps them for the test to inspect.
struct RichTextFakes {
  RichTextFakes();
  std::shared_ptr<FakeMessageBubbles> bubbles = std::make_shared<FakeMessageBubbles>();
  std::shared_ptr<FakeVoicePlayback> voice = std::make_shared<FakeVoicePlayback>();
  std::shared_ptr<FakeVipStatus> vipStatus = std::make_shared<FakeVipStatus>();
  std::shared_ptr<FakeVipFaceScreens> screens = std::make_shared<FakeVipFaceScreens>();
  std::shared_ptr<FakeCallRecords> callRecords = std::make_shared<FakeCallRecords>();
};

}  // namespace kivotest
