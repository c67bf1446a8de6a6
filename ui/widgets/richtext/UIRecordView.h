#pragma once
// The overlay shown while the user records a voice message on the chat screen: volume meter and time recorded.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

// The overlay shown while a voice message is recorded: a microphone, a volume meter, "please talk" and the
// time recorded. It follows the IM model's recording progress by itself while it exists.
class UIRecordView : public platform::View {
 public:
  static constexpr int kVolumeLevels = 8;
  explicit UIRecordView(const platform::Rect& frame);
  ~UIRecordView() override;
  std::string className() const override { return "UIRecordView"; }

  // The time shown, "%02d:%02d".
  std::string timeText() const { return time_->text(); }
  // How many bars of the volume meter are lit.
  int volumeLevel() const { return level_; }
  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

 private:
  void onProgress(double seconds, double volume);

  std::shared_ptr<platform::Label> hint_;
  std::shared_ptr<platform::Label> time_;
  int level_ = 0;
};
