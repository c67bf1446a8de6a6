/*
 * Draws a voice bubble and starts playback when a touch is released inside it. The owner supplies
 * label, address and message; play updates the message's state and hands message and address to
 * the shared voice provider, whose answer it returns.
 */
#include "ui/widgets/richtext/UIAudioPlayer.h"

#include "platform/ui/GraphicsContext.h"
#include "service/types/im/ImMessage.h"
#include "ui/widgets/richtext/RichTextProviders.h"

UIAudioPlayer::UIAudioPlayer(const platform::Rect& frame) : View(frame) {
  setAccessibilityLabel("voice");
  // Clear and not opaque, so what lies behind shows around the rounded corners.
  setBackgroundColor(platform::Color::clear());
  setOpaque(false);
}

void UIAudioPlayer::setLabel(const std::string& label) {
  label_ = label;
  setNeedsDisplay();
}

bool UIAudioPlayer::play() {
  // Only the unplayed state moves on, and it does so before playback starts, whatever the provider
  // then answers. Without a message the address alone is passed on.
  if (message_ && message_->msgState() == ImMessageStateReadVoiceUnplayed)
    message_->setMsgState(ImMessageStateRead);
  // Counts attempts, including those the provider turns down.
  ++played_;
  return RichTextProviders::sharedObject().voice().startPlayingVoiceMsg(message_, address_);
}

void UIAudioPlayer::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  const platform::Rect b = bounds();
  context.setFillColor(platform::Color::rgba(0.30f, 0.62f, 0.95f));
  context.beginPath();
  context.addRoundedRect(b.insetBy(1, 1), 8);
  context.fillPath();
  // A speaker mark: a box and two arcs.
  context.setFillColor(platform::Color::whiteColor());
  const float cy = b.height() / 2;
  context.fillRect(platform::Rect(10, cy - 4, 5, 8));
  context.setStrokeColor(platform::Color::whiteColor());
  context.setLineWidth(2);
  for (float r : {7.0f, 12.0f}) {
    context.beginPath();
    // Each arc spans 0.7 radians, about 40 degrees, to either side of the horizontal, opening to
    // the right of the box.
    context.addArc(platform::Point{13, cy}, r, -0.7f, 0.7f, true);
    context.strokePath();
  }
  if (!label_.empty()) {
    context.setFillColor(platform::Color::whiteColor());
    // Starts right of the speaker mark and stops 4 points short of the edge: a width of 120 leaves
    // 84 for the text.
    context.drawText(label_, platform::Rect(32, cy - 9, b.width() - 36, 18),
                     platform::Font::systemFontOfSize(14), platform::LineBreakMode::TruncateTail,
                     platform::TextAlignment::Left);
  }
}

std::vector<std::string> UIAudioPlayer::visibleTexts() const {
  if (label_.empty()) return {};
  return {label_};
}

void UIAudioPlayer::touchesBegan(const platform::TouchSet&, const platform::Event&) {}

void UIAudioPlayer::touchesEnded(const platform::TouchSet& touches, const platform::Event&) {
  // Sliding off the view before letting go cancels the tap; only the first touch is looked at.
  if (touches.empty() || !bounds().contains(touches.front()->locationInView(this))) return;
  play();
}
