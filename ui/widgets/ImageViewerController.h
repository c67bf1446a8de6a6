#pragma once
// The full-screen picture viewer: the user opens a chat or plug-in picture, zooms it with two fingers and taps to
// close.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

// A full-screen viewer of a picture on black: the picture fits the screen, two fingers zoom it (up to
// three times) and a tap closes the viewer.
class ImageViewerController : public platform::ViewController, private platform::ScrollViewDelegate {
 public:
  static std::shared_ptr<ImageViewerController> initWithImage(std::shared_ptr<platform::Image> image);
  // An animated picture's data: its frames play in turn (a still picture shows as it is).
  static std::shared_ptr<ImageViewerController> initWithGif(const platform::Bytes& data);
  ~ImageViewerController() override;
  std::string className() const override { return "ImageViewerController"; }

  platform::ScrollView* scrollView();
  platform::ImageView* imageView();
  float zoomScale();
  static constexpr float kMaximumZoomScale = 3;

  void loadView() override;
  void viewWillAppear(bool animated) override;

  ImageViewerController(std::vector<std::shared_ptr<platform::Image>> frames, double frameDuration);

 private:
  platform::View* viewForZoomingInScrollView(platform::ScrollView& scrollView) override;
  void pinched(platform::PinchGestureRecognizer& pinch);
  void close();

  std::vector<std::shared_ptr<platform::Image>> frames_;
  double duration_;
  std::shared_ptr<platform::ScrollView> scroll_;
  std::shared_ptr<platform::ImageView> image_;
  std::shared_ptr<platform::PinchGestureRecognizer> pinch_;
  std::shared_ptr<platform::TapGestureRecognizer> tap_;
  float pinchStartScale_ = 1;
};
