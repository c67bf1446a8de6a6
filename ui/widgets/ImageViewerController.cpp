#include "ui/widgets/ImageViewerController.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "ui/widgets/GifDecoder.h"

ImageViewerController::ImageViewerController(std::vector<std::shared_ptr<platform::Image>> frames,
                                             double frameDuration)
    : frames_(std::move(frames)), duration_(frameDuration) {}

std::shared_ptr<ImageViewerController> ImageViewerController::initWithImage(
    std::shared_ptr<platform::Image> image) {
  std::vector<std::shared_ptr<platform::Image>> frames;
  if (image) frames.push_back(std::move(image));
  return std::make_shared<ImageViewerController>(std::move(frames), 0);
}

std::shared_ptr<ImageViewerController> ImageViewerController::initWithGif(const platform::Bytes& data) {
  if (auto gif = decodeGif(data)) return std::make_shared<ImageViewerController>(gif->frames, gif->duration);
  return initWithImage(platform::Image::imageWithData(data));
}

ImageViewerController::~ImageViewerController() {
  if (scroll_) scroll_->setDelegate(nullptr);
  if (pinch_) pinch_->removeTarget(this);
  if (tap_) tap_->removeTarget(this);
}

void ImageViewerController::loadView() {
  platform::Rect screen = platform::Screen::mainScreen().bounds();
  auto root = std::make_shared<platform::View>(screen);
  root->setBackgroundColor(platform::Color::black());
  scroll_ = std::make_shared<platform::ScrollView>(root->bounds());
  scroll_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  scroll_->minimumZoomScale = 1;
  scroll_->maximumZoomScale = kMaximumZoomScale;
  scroll_->showsHorizontalScrollIndicator = false;
  scroll_->showsVerticalScrollIndicator = false;
  scroll_->setDelegate(this);
  // One finger moves a zoomed picture; two fingers are the pinch's.
  scroll_->panGestureRecognizer()->maximumNumberOfTouches = 1;
  root->addSubview(scroll_);

  image_ = std::make_shared<platform::ImageView>(scroll_->bounds());
  image_->setContentMode(platform::ContentMode::ScaleAspectFit);
  // The screen it is shown on may give it less than the whole screen (under a navigation bar): the
  // picture fits, and is centred in, what the viewer is given.
  image_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  if (!frames_.empty()) image_->setImage(frames_.front());
  if (frames_.size() > 1) {
    image_->setAnimationImages(frames_);
    image_->animationDuration = duration_;
    image_->startAnimating();
  }
  scroll_->addSubview(image_);
  scroll_->setContentSize(image_->bounds().size);

  pinch_ = std::make_shared<platform::PinchGestureRecognizer>();
  pinch_->addTarget(this, [this](platform::GestureRecognizer& r) {
    pinched(static_cast<platform::PinchGestureRecognizer&>(r));
  });
  scroll_->addGestureRecognizer(pinch_);
  tap_ = std::make_shared<platform::TapGestureRecognizer>();
  tap_->addTarget(this, [this](platform::GestureRecognizer&) { close(); });
  scroll_->addGestureRecognizer(tap_);
  setView(root);
}

void ImageViewerController::viewWillAppear(bool) {
  if (scroll_->zoomScale() == 1) scroll_->setContentSize(scroll_->bounds().size);
}

platform::ScrollView* ImageViewerController::scrollView() {
  view();
  return scroll_.get();
}

platform::ImageView* ImageViewerController::imageView() {
  view();
  return image_.get();
}

float ImageViewerController::zoomScale() { return scrollView()->zoomScale(); }

platform::View* ImageViewerController::viewForZoomingInScrollView(platform::ScrollView&) {
  return image_.get();
}

void ImageViewerController::pinched(platform::PinchGestureRecognizer& pinch) {
  switch (pinch.state()) {
    case platform::GestureState::Began:
      pinchStartScale_ = scroll_->zoomScale();
      [[fallthrough]];
    case platform::GestureState::Changed:
      scroll_->setZoomScale(pinchStartScale_ * pinch.scale());
      break;
    default:
      break;
  }
}

void ImageViewerController::close() {
  if (presentingViewController()) {
    dismissViewControllerAnimated(true);
  } else if (auto* nav = navigationController(); nav && nav->topViewController() == this) {
    nav->popViewControllerAnimated(true);
  }
}
