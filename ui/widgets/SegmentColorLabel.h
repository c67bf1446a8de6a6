#pragma once
// A one-line label in two colours, as the speaker queue's rows show position and nickname.
#include <string>

#include "platform/ui/Controls.h"

// A one-line label in two colours: the text before startPos (characters) in the start colour and the
// rest, truncated at the tail, in the end colour, both vertically centred.
class SegmentColorLabel : public platform::Label {
 public:
  SegmentColorLabel();
  explicit SegmentColorLabel(const platform::Rect& frame);
  std::string className() const override { return "SegmentColorLabel"; }

  int startPos() const { return startPos_; }
  void setStartPos(int pos);
  const platform::Color& startColor() const { return startColor_; }
  void setStartColor(const platform::Color& color);
  const platform::Color& endColor() const { return endColor_; }
  void setEndColor(const platform::Color& color);

  // The two parts of the text, split at startPos (held within the text).
  std::pair<std::string, std::string> segments() const;
  // The dark colour texts start with.
  static platform::Color darkTextColor() { return platform::Color::white(0.2f); }

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

 private:
  int startPos_ = 0;
  platform::Color startColor_ = darkTextColor();
  platform::Color endColor_ = darkTextColor();
};
