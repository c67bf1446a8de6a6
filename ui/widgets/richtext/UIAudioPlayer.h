#pragma once
// The voice view of a chat bubble, which the user taps to play a voice message.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

class ImMessage;

// The voice view of a chat bubble: a speaker mark and the voice message's label. Tapping it plays the voice:
// a voice message not yet played (state 101) becomes read (102), then the voice provider plays it.
class UIAudioPlayer : public platform::View {
 public:
  explicit UIAudioPlayer(const platform::Rect& frame);
  std::string className() const override { return "UIAudioPlayer"; }
  static constexpr float kWidth = 120;
  static constexpr float kHeight = 36;

  void setLabel(const std::string& label);
  const std::string& label() const { return label_; }
  void setVoiceAddress(std::string address) { address_ = std::move(address); }
  const std::string& voiceAddress() const { return address_; }
  void setMessage(std::shared_ptr<ImMessage> message) { message_ = std::move(message); }
  const std::shared_ptr<ImMessage>& message() const { return message_; }

  // Starts playing; answers what the voice provider answers.
  bool play();
  int timesPlayed() const { return played_; }

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  std::vector<std::string> visibleTexts() const override;
  void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
  void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;

 private:
  std::string label_;
  std::string address_;
  std::shared_ptr<ImMessage> message_;
  int played_ = 0;
};
