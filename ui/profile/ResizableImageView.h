#pragma once
// The touch surface of the portrait editor, on which the user drags and pinches the picture under the crop frame.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

// The touch surface of the portrait editor: one finger drags the picture view (`scaleImageView`) under the
// crop frame (`clipView`), two fingers pinch it, and on release it springs back into bounds in one short
// animation. Touch positions are read in this view's superview; the picture's frame is taken to lie in that
// same space, and of the crop frame only its size counts (its origin is that space's origin).
class ResizableImageView : public platform::ImageView {
 public:
  explicit ResizableImageView(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "ResizableImageView"; }

  std::shared_ptr<platform::ImageView> scaleImageView;
  std::shared_ptr<platform::View> clipView;
  // The area the editor shows the picture in.
  platform::Size imageDisplayAreaSize() const { return displayArea_; }
  void setImageDisplayAreaSize(platform::Size size) { displayArea_ = size; }

  // The capture of the picture and the first scaling, at the first touch while none is captured.
  void initialize();

  void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
  void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
  void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;

  // ---- Geometry, each a pure function of its arguments
  static float distanceFrom(platform::Point a, platform::Point b);
  // A pinch step `scaling` kept so that the picture (of size `picture`) stays between half and eight
  // times the crop width and at least half the crop height; the height rule wins a conflict.
  static float adjustScaling(float scaling, platform::Size crop, platform::Size picture);
  // The frame scaled by `scaling` about `centre`.
  static platform::Rect scaleImageFromFrame(const platform::Rect& frame, float scaling, platform::Point centre);
  // A dragged frame kept covering at least a quarter of the crop frame on each axis.
  static platform::Rect adjustDragToFrame(const platform::Rect& frame, platform::Size crop);
  // A released frame that covers a view of size `view` on an axis, or is centred on it where it is smaller.
  static platform::Rect adjustScaledImageFrame(const platform::Rect& frame, platform::Size view);
  // The scalings a released picture of size `picture` may keep: it fills the display width, and at most
  // four times that, unless it would then be lower than `minHeight`, which wins.
  struct ScalingLimits {
    float lower = 0;
    float upper = 0;
  };
  static ScalingLimits releaseLimits(platform::Size picture, float displayWidth, float minHeight);

  // Working state, read by tests.
  float lastScaling() const { return lastScaling_; }
  float pinchBase() const { return pinchBase_; }
  platform::Point dragStart() const { return dragStart_; }
  bool hasSourceImage() const { return sourceImage_ != nullptr; }

  static constexpr float kPortraitMinHeight = 320;
  static constexpr float kMaxDragStep = 60;
  static constexpr double kSpringBackDuration = 0.3;
  static constexpr const char* kSpringBackAnimation = "ScaleImage";

 private:
  void setPictureFrame(const platform::Rect& frame, const char* failureText);
  std::shared_ptr<platform::Image> sourceImage_;
  platform::Point dragStart_;
  float lastScaling_ = 0;
  float pinchBase_ = 0;
  float minHeight_ = kPortraitMinHeight;
  platform::Size displayArea_;
};
