#pragma once
// What the rich-text widgets need from features built above them: chat-bubble styles, voice playback of the
// IM model, the VIP face screens, the call-record texts and the VIP face model. The application fills these
// at start-up; until then each answers its default (the default bubble, no playback, no catalogue screen,
// the raw call-record markup, no VIP faces). The VIP status of the user is VipStatus (utils/smiley).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Color.h"

namespace platform {
class View;
class ViewController;
}  // namespace platform
class ImMessage;
class VipFaceModel;

// A chat-bubble style: the name of its background pictures, the text colour and the padding around the text,
// with its kind and animation facts as the style table gives them. Styles are the same when their ids are.
struct MessageBubble {
  struct Range {
    uint32_t location = 0;
    uint32_t length = 0;
  };
  std::string bubbleId = "0";
  // 0 the default style, 1 free, 3 VIP only; any other kind is shown but cannot be chosen.
  int32_t bubbleType = 0;
  std::optional<double> frameCount;
  bool animated = false;
  Range animateRange;
  std::string bubbleName = "chat_bubble";
  platform::Color textColor = platform::Color::black();
  float headPadding = 12;
  float tailPadding = 8;
  float topPadding = 9;
  float bottomPadding = 9;
  float minHeight = 38;
  int stretchTopCapHeight = 20;
  int stretchLeftCapWidth = 18;

  bool operator==(const MessageBubble& other) const { return bubbleId == other.bubbleId; }
};

class MessageBubbleProvider {
 public:
  virtual ~MessageBubbleProvider() = default;
  // The style of an id, or nullptr when the id is unknown.
  virtual std::shared_ptr<const MessageBubble> getMessageBubbleWithBubbleId(const std::string& bubbleId) = 0;
  virtual std::shared_ptr<const MessageBubble> getDefaultMessageBubble() = 0;
};

class VoicePlaybackProvider {
 public:
  virtual ~VoicePlaybackProvider() = default;
  // Plays a voice message (the message when the view knows it, and the address of its voice file).
  virtual bool startPlayingVoiceMsg(const std::shared_ptr<ImMessage>& message,
                                    const std::string& address) = 0;
};

class VipFaceScreensProvider {
 public:
  virtual ~VipFaceScreensProvider() = default;
  // The VIP face catalogue screen, or nullptr when there is none.
  virtual std::shared_ptr<platform::ViewController> makeVipFaceRootController() = 0;
  // The tip shown to a user who is not VIP, with the picture of the face tapped; nullptr for none.
  virtual std::shared_ptr<platform::View> makeNotVipTipView(
      const std::shared_ptr<platform::Image>& picture) = 0;
};

class CallRecordProvider {
 public:
  virtual ~CallRecordProvider() = default;
  // The text shown for call-record markup, and its icon; nullopt / nullptr leave the markup as written.
  virtual std::optional<std::string> displayText(const std::string& markup) = 0;
  virtual std::shared_ptr<platform::Image> icon(const std::string& markup) = 0;
};

class RichTextProviders {
 public:
  static RichTextProviders& sharedObject();
  static void resetSharedObject();

  // Each setter takes nullptr to restore the default.
  void setBubbles(std::shared_ptr<MessageBubbleProvider> p) { bubbles_ = std::move(p); }
  void setVoice(std::shared_ptr<VoicePlaybackProvider> p) { voice_ = std::move(p); }
  void setVipFaceScreens(std::shared_ptr<VipFaceScreensProvider> p) { screens_ = std::move(p); }
  void setCallRecords(std::shared_ptr<CallRecordProvider> p) { callRecords_ = std::move(p); }
  void setVipFaceModel(std::shared_ptr<VipFaceModel> m) { vipFaceModel_ = std::move(m); }

  MessageBubbleProvider& bubbles();
  VoicePlaybackProvider& voice();
  VipFaceScreensProvider& vipFaceScreens();
  CallRecordProvider& callRecords();
  // The VIP face model, or nullptr.
  const std::shared_ptr<VipFaceModel>& vipFaceModel() const { return vipFaceModel_; }

 private:
  std::shared_ptr<MessageBubbleProvider> bubbles_;
  std::shared_ptr<VoicePlaybackProvider> voice_;
  std::shared_ptr<VipFaceScreensProvider> screens_;
  std::shared_ptr<CallRecordProvider> callRecords_;
  std::shared_ptr<VipFaceModel> vipFaceModel_;
};
