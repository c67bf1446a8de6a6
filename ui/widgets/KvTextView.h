#pragma once
// The feedback screen's multi-line text view, where the user writes his feedback under a grey placeholder.
#include <string>

#include "platform/ui/TextInput.h"

// The multi-line text view of the feedback screen: while it holds no text it shows a grey placeholder.
class KvTextView : public platform::TextView {
 public:
  using TextView::TextView;
  std::string className() const override { return "KvTextView"; }

  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder);
  platform::Color placeholderColor = platform::Color::lightGray();
  bool isShowingPlaceholder() const { return text().empty() && !placeholder_.empty(); }

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  std::vector<std::string> visibleTexts() const override;

 private:
  std::string placeholder_;
};
