/*
 * Gives the rich-text widgets a provider to call at any time: each accessor returns a reference to
 * the one set, or else to a fallback that does nothing or knows only the default bubble. The VIP
 * face model has no such fallback.
 */
#include "ui/widgets/richtext/RichTextProviders.h"

#include "platform/core/Singletons.h"

namespace {

class DefaultBubbles : public MessageBubbleProvider {
 public:
  // Even "0", the id the default bubble itself carries, is unknown here, so callers need
  // getDefaultMessageBubble() for it.
  std::shared_ptr<const MessageBubble> getMessageBubbleWithBubbleId(const std::string&) override {
    return nullptr;
  }
  std::shared_ptr<const MessageBubble> getDefaultMessageBubble() override { return bubble_; }

 private:
  std::shared_ptr<const MessageBubble> bubble_ = std::make_shared<MessageBubble>();
};

class NoVoice : public VoicePlaybackProvider {
 public:
  bool startPlayingVoiceMsg(const std::shared_ptr<ImMessage>&, const std::string&) override { return false; }
};

class NoScreens : public VipFaceScreensProvider {
 public:
  std::shared_ptr<platform::ViewController> makeVipFaceRootController() override { return nullptr; }
  std::shared_ptr<platform::View> makeNotVipTipView(const std::shared_ptr<platform::Image>&) override {
    return nullptr;
  }
};

class RawCallRecords : public CallRecordProvider {
 public:
  std::optional<std::string> displayText(const std::string&) override { return std::nullopt; }
  std::shared_ptr<platform::Image> icon(const std::string&) override { return nullptr; }
};

// The fallback is built on first use and is not part of RichTextProviders, so resetSharedObject()
// leaves it alone. The reference does not own a provider that was set: a later setter call may
// destroy it, so fetch it anew for each use.
template <class T, class D>
T& orDefault(const std::shared_ptr<T>& p) {
  static D fallback;
  return p ? *p : fallback;
}

}  // namespace

RichTextProviders& RichTextProviders::sharedObject() {
  return platform::SharedObject<RichTextProviders>::get("RichTextProviders");
}

void RichTextProviders::resetSharedObject() { platform::SharedObject<RichTextProviders>::reset(); }

MessageBubbleProvider& RichTextProviders::bubbles() {
  return orDefault<MessageBubbleProvider, DefaultBubbles>(bubbles_);
}
VoicePlaybackProvider& RichTextProviders::voice() {
  return orDefault<VoicePlaybackProvider, NoVoice>(voice_);
}
VipFaceScreensProvider& RichTextProviders::vipFaceScreens() {
  return orDefault<VipFaceScreensProvider, NoScreens>(screens_);
}
CallRecordProvider& RichTextProviders::callRecords() {
  return orDefault<CallRecordProvider, RawCallRecords>(callRecords_);
}
