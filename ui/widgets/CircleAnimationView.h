#pragma once
// A round pie-slice progress picture, as the channel room's input bar shows the growing flower and the wait for
// the microphone.
#include <string>

#include "platform/ui/View.h"

// A round progress picture: the background image in a centred circle and, over it, the foreground image
// clipped to a pie slice that starts at twelve o'clock and runs clockwise over mPercent of the circle.
class CircleAnimationView : public platform::View {
 public:
  using View::View;
  std::string className() const override { return "CircleAnimationView"; }

  const std::string& backgroundImageName() const { return backgroundImageName_; }
  void setBackgroundImageName(std::string name);
  const std::string& foregroundImageName() const { return foregroundImageName_; }
  void setForegroundImageName(std::string name);
  // 0 to 100; values outside are held at the nearest end.
  int mPercent() const { return percent_; }
  void setMPercent(int percent);

  // The slice's angles in radians as the drawing context counts them (0 along +x, growing clockwise on
  // the screen): from twelve o'clock, -pi/2, to -pi/2 + 2 pi mPercent / 100.
  static float sliceStartAngle() { return -kHalfPi; }
  float sliceEndAngle() const;
  // The centred circle the pictures are drawn in.
  platform::Rect circleRect() const;

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  // Its pictures are clipped to the circle and the slice.
  bool clipsToCurve() const override { return true; }

 private:
  static constexpr float kHalfPi = 1.57079632679489662f;
  std::string backgroundImageName_;
  std::string foregroundImageName_;
  int percent_ = 0;
};
