/*
 * Shows recording progress as a running time and a volume meter beside a microphone. The view is
 * driven by notifications: each one reaches onProgress, which rewrites the time label and stores
 * the level that drawRect uses for the bars.
 */
#include "ui/widgets/richtext/UIRecordView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "service/types/im/ImModelNotifications.h"
#include "ui/widgets/WidgetText.h"

UIRecordView::UIRecordView(const platform::Rect& frame) : View(frame) {
  setOpaque(false);
  // Black at 70 percent opacity, so the screen behind stays faintly visible.
  setBackgroundColor(platform::Color::white(0, 0.7f));
  layer().cornerRadius = 8;
  const platform::Rect b = bounds();
  // Both labels are placed from the bottom edge of the initial bounds, leaving the upper part to
  // drawRect.
  hint_ = std::make_shared<platform::Label>(platform::Rect(0, b.height() - 48, b.width(), 20));
  hint_->setText(widgetTextOr("please_talk", "please_talk"));
  hint_->setTextColor(platform::Color::whiteColor());
  hint_->setFont(platform::Font::systemFontOfSize(14));
  hint_->setTextAlignment(platform::TextAlignment::Center);
  addSubview(hint_);
  time_ = std::make_shared<platform::Label>(platform::Rect(0, b.height() - 26, b.width(), 20));
  time_->setText("00:00");
  time_->setTextColor(platform::Color::whiteColor());
  time_->setFont(platform::Font::systemFontOfSize(14));
  time_->setTextAlignment(platform::TextAlignment::Center);
  addSubview(time_);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kVoiceMessageRecordingProgressNotification, [this](const platform::Notification& n) {
        onProgress(n.userInfo[kVoiceMessageRecordingSecondsKey].asDouble(),
                   n.userInfo[kVoiceMessageRecordingVolumeKey].asDouble());
      });
}

// The handler captures this, so the registration must not outlast the view.
UIRecordView::~UIRecordView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void UIRecordView::onProgress(double seconds, double volume) {
  // Non-finite values are caught before the integer cast, which is undefined for them. The cap of
  // 5999 is 99:59, keeping minutes to two digits; 75.8 seconds becomes 75 and shows as 01:15.
  const int total = std::isfinite(seconds) ? static_cast<int>(std::clamp(seconds, 0.0, 5999.0)) : 0;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", total / 60, total % 60);
  time_->setText(text);
  const double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
  // Rounds to the nearest level, so full volume lights every bar and a very faint sound may light
  // none.
  level_ = static_cast<int>(std::lround(v * kVolumeLevels));
  setNeedsDisplay();
}

void UIRecordView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  const platform::Rect b = bounds();
  // The microphone: a rounded body, a stand and a foot.
  const float cx = b.width() / 2 - 14;
  context.setFillColor(platform::Color::whiteColor());
  context.beginPath();
  context.addRoundedRect(platform::Rect(cx - 10, 16, 20, 36), 10);
  context.fillPath();
  context.fillRect(platform::Rect(cx - 1.5f, 52, 3, 10));
  context.fillRect(platform::Rect(cx - 10, 62, 20, 3));
  // The volume meter: bars growing upward, the lit ones white.
  for (int i = 0; i < kVolumeLevels; ++i) {
    const float h = 3;
    // Bars rise by 5 points and widen by 2.5: bar 0 is 6 wide at y = 62, bar 3 is 13.5 wide at y =
    // 47. A level of 2 lights bars 0 and 1.
    const float y = 62 - i * (h + 2);
    const float w = 6 + i * 2.5f;
    context.setFillColor(i < level_ ? platform::Color::whiteColor() : platform::Color::white(1, 0.25f));
    context.fillRect(platform::Rect(cx + 20, y, w, h));
  }
}
