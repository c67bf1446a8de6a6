/*
 * Shows up to two video streams, one in a large primary area and one in a small auxiliary area,
 * each drawn by its own device. Connecting ties a stream to a device, and render then sends each
 * picture to the device whose stream ids match. The rotation angle decides whether the small area
 * sits in a corner or the two areas split the height, so connecting, disconnecting and resizing
 * all adjust frames. The devices' mutex is held both while a picture is drawn and while a device
 * is replaced, so neither happens during the other.
 */
#include "media/facade/VideoView.h"

#include "media/base/MediaLog.h"
#include "media/session/MediaJobSessionImp.h"
#include "platform/ui/Animation.h"

namespace {

// Angles 1 and 3 choose the split layout, with the auxiliary area as the lower half; any other
// value puts it in the corner.
bool isTurned(int32_t angle) { return angle == 1 || angle == 3; }

constexpr float kAuxiliaryMargin = 12;
constexpr float kAuxiliaryWidth = 107;
constexpr float kAuxiliaryHeight = 87;

}  // namespace

VideoView::VideoView(const platform::Rect& frame, int32_t rotateAngle) : platform::View(frame) {
  indicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::WhiteLarge);
  const platform::Size spinner = indicator_->frame().size;
  // The spinner sits 35 above the middle and the label 8 below the spinner. With a frame 480 high
  // and a spinner of 40, they start at 185 and 233.
  const float spinnerY = (frame.height() - spinner.height) / 2 - 35;
  indicator_->setFrame(platform::Rect((frame.width() - spinner.width) / 2, spinnerY, spinner.width, spinner.height));
  indicator_->setBackgroundColor(platform::Color::clear());
  indicator_->setHidden(true);
  addSubview(indicator_);

  waitingTextLabel_ =
      std::make_shared<platform::Label>(platform::Rect(0, spinnerY + spinner.height + 8, frame.width(), 30));
  waitingTextLabel_->setBackgroundColor(platform::Color::clear());
  waitingTextLabel_->setTextColor(platform::Color::whiteColor());
  waitingTextLabel_->setTextAlignment(platform::TextAlignment::Center);
  waitingTextLabel_->setFont(platform::Font::systemFontOfSize(16));
  waitingTextLabel_->setHidden(true);
  addSubview(waitingTextLabel_);

  setClipsToBounds(true);
  setBackgroundColor(platform::Color::clear());
  currentAngle_ = rotateAngle;
}

VideoView::~VideoView() {
  // Waits for a picture being drawn to finish before the devices go.
  platform::MutexLock hold(devicesMutex_);
  primaryVideoDevice_.reset();
  auxiliaryVideoDevice_.reset();
}

// For a 320 by 480 view the corner area is 107 by 87 at (12, 381), which leaves 12 below it.
// Turned, it is the lower half: 320 by 240 at (0, 240).
platform::Rect VideoView::auxiliaryFrame(platform::Size size, int32_t angle) {
  if (isTurned(angle)) return platform::Rect(0, size.height / 2, size.width, size.height / 2);
  return platform::Rect(kAuxiliaryMargin, size.height - kAuxiliaryHeight - kAuxiliaryMargin, kAuxiliaryWidth,
                        kAuxiliaryHeight);
}

// The device takes the current angle and its view, if it has one, goes on top of this one. It is
// not in a slot yet, so no lock is needed here.
std::unique_ptr<VirtualVideoDevice> VideoView::makeDevice(const platform::Rect& frame) {
  auto device =
      std::make_unique<VirtualVideoDevice>(platform::Screen::mainScreen().bounds().size, frame, currentAngle_);
  if (device->wrapperView()) addSubview(device->wrapperView());
  return device;
}

// Puts a device into a slot, or empties the slot when given null.
void VideoView::replaceDevice(std::unique_ptr<VirtualVideoDevice>* slot, std::unique_ptr<VirtualVideoDevice> device) {
  std::unique_ptr<VirtualVideoDevice> old;
  {
    platform::MutexLock hold(devicesMutex_);
    old = std::move(*slot);
    *slot = std::move(device);
    old.reset();  // released while no picture is drawn into it
  }
}

void VideoView::createPrimaryVideoView() {
  // Empties the slot first: the argument of the next call is built before that call runs, so the
  // old device would otherwise still exist while the new one is made.
  replaceDevice(&primaryVideoDevice_, nullptr);
  replaceDevice(&primaryVideoDevice_, makeDevice(platform::Rect(0, 0, bounds().width(), bounds().height())));
}

void VideoView::createAuxiliaryVideoView() {
  replaceDevice(&auxiliaryVideoDevice_, nullptr);
  replaceDevice(&auxiliaryVideoDevice_, makeDevice(auxiliaryFrame(bounds().size, currentAngle_)));
}

bool VideoView::shows(const VirtualVideoDevice* device, const VideoInfo& info) {
  return device && device->videoInfo() == info;
}

// Both ids must be set; a device that exists but has no stream does not count.
bool VideoView::showsAStream(const VirtualVideoDevice* device) {
  if (!device) return false;
  const VideoInfo info = device->videoInfo();
  return info.streamId() != 0 && info.userGroupId() != 0;
}

bool VideoView::hasPrimaryVideoViewConnectedVideoStream() const { return showsAStream(primaryVideoDevice_.get()); }

bool VideoView::hasAuxiliaryVideoViewConnectedVideoStream() const {
  return showsAStream(auxiliaryVideoDevice_.get());
}

bool VideoView::primaryVideoStarted() const {
  platform::MutexLock hold(devicesMutex_);
  return primaryVideoDevice_ && primaryVideoDevice_->videoStarted();
}

bool VideoView::auxiliaryVideoStarted() const {
  platform::MutexLock hold(devicesMutex_);
  return auxiliaryVideoDevice_ && auxiliaryVideoDevice_->videoStarted();
}

// No value means that there is no device; a device without a stream still answers with its info.
std::optional<VideoInfo> VideoView::primaryVideoInfo() const {
  platform::MutexLock hold(devicesMutex_);
  if (!primaryVideoDevice_) return std::nullopt;
  return primaryVideoDevice_->videoInfo();
}

std::optional<VideoInfo> VideoView::auxiliaryVideoInfo() const {
  platform::MutexLock hold(devicesMutex_);
  if (!auxiliaryVideoDevice_) return std::nullopt;
  return auxiliaryVideoDevice_->videoInfo();
}

void VideoView::connectVideo(const VideoInfo& info, bool toPrimaryView) {
  // An info with either id missing names no stream and is ignored.
  if (info.isEmpty()) return;
  if (toPrimaryView) {
    if (primaryVideoDevice_) primaryVideoDevice_->connectToVideoInfo(info);
    return;
  }
  if (!auxiliaryVideoDevice_) return;
  auxiliaryVideoDevice_->connectToVideoInfo(info);
  // In the split layout the primary area gives up its lower half to the new stream: with bounds of
  // 320 by 480 it shrinks to 320 by 240 at the top.
  if (isTurned(currentAngle_) && primaryVideoDevice_ && primaryVideoDevice_->wrapperView()) {
    const platform::Rect own = primaryVideoDevice_->wrapperView()->frame();
    changeViewAnimated(primaryVideoDevice_.get(), platform::Rect(own.x(), 0, own.width(), bounds().height() / 2));
  }
}

// Frees whichever area shows the stream. The primary area is kept in use: when it loses its
// stream, it takes over the auxiliary one, if there is one.
void VideoView::disconnectVideoViewFromVideoInfo(const VideoInfo& info) {
  const platform::Rect full(0, 0, bounds().width(), bounds().height());
  if (shows(primaryVideoDevice_.get(), info)) {
    primaryVideoDevice_->disconnectFromVideoStream();
    if (!hasAuxiliaryVideoViewConnectedVideoStream()) {
      // No stream is left in either area, so there is nothing to move or resize.
      setBackgroundColor(platform::Color::clear());
      return;
    }
    // The stream of the small area moves into the large one.
    primaryVideoDevice_->connectToVideoInfo(auxiliaryVideoDevice_->videoInfo());
    // Comes after the primary area has connected, because the info is read from this device.
    auxiliaryVideoDevice_->disconnectFromVideoStream();
    if (isTurned(currentAngle_)) changeViewAnimated(primaryVideoDevice_.get(), full);
  }
  if (shows(auxiliaryVideoDevice_.get(), info)) {
    auxiliaryVideoDevice_->disconnectFromVideoStream();
    // With the lower half free again, the primary area grows back to the full bounds.
    if (isTurned(currentAngle_) && primaryVideoDevice_) changeViewAnimated(primaryVideoDevice_.get(), full);
  }
}

void VideoView::switchVideoView() {
  if (!hasPrimaryVideoViewConnectedVideoStream() || !hasAuxiliaryVideoViewConnectedVideoStream()) return;
  // Both infos are copied before either device reconnects. Reading the primary's info after its
  // reconnect would hand the auxiliary its own stream back.
  const VideoInfo primary = primaryVideoDevice_->videoInfo();
  const VideoInfo auxiliary = auxiliaryVideoDevice_->videoInfo();
  primaryVideoDevice_->connectToVideoInfo(auxiliary);
  auxiliaryVideoDevice_->connectToVideoInfo(primary);
}

// May draw only under the lock, which keeps the chosen device alive until the picture is done. A
// picture whose ids match neither device is dropped.
void VideoView::render(MJSessionVideoRenderMsg* record) {
  if (!record) return;
  const VideoInfo info(record->streamId, record->userGroupId);
  platform::MutexLock hold(devicesMutex_);
  VirtualVideoDevice* primary = primaryVideoDevice_.get();
  VirtualVideoDevice* auxiliary = auxiliaryVideoDevice_.get();
  if (shows(auxiliary, info)) {
    // Until the large area draws its own stream, the small area's stream is shown there.
    if (primary && !primary->videoStarted())
      primary->render(record);
    else
      auxiliary->render(record);
  } else if (shows(primary, info)) {
    primary->render(record);
  }
}

void VideoView::pauseVideo() {
  if (primaryVideoDevice_) primaryVideoDevice_->pauseView();
  if (auxiliaryVideoDevice_) auxiliaryVideoDevice_->pauseView();
}

void VideoView::resumeVideo() {
  if (primaryVideoDevice_) primaryVideoDevice_->resumeView();
  if (auxiliaryVideoDevice_) auxiliaryVideoDevice_->resumeView();
}

void VideoView::resetStartState() {
  if (primaryVideoDevice_) primaryVideoDevice_->resetStartState();
  if (auxiliaryVideoDevice_) auxiliaryVideoDevice_->resetStartState();
}

void VideoView::releaseVideoView(const VideoInfo& info) {
  // Releases one device at most, looking at the primary first. The background is cleared even when
  // neither matches.
  if (shows(primaryVideoDevice_.get(), info))
    replaceDevice(&primaryVideoDevice_, nullptr);
  else if (shows(auxiliaryVideoDevice_.get(), info))
    replaceDevice(&auxiliaryVideoDevice_, nullptr);
  setBackgroundColor(platform::Color::clear());
}

void VideoView::startWaitingWithText(const std::string& text) {
  // The spinner's animation doubles as the waiting flag, so a second call while waiting keeps the
  // first text.
  if (indicator_->isAnimating()) return;
  setAlpha(0.7f);
  setBackgroundColor(platform::Color::black());
  indicator_->setHidden(false);
  waitingTextLabel_->setHidden(false);
  waitingTextLabel_->setText(text);
  indicator_->startAnimating();
}

void VideoView::stopWaiting() {
  // Without a wait under way the view's alpha is left as it is.
  if (!indicator_->isAnimating()) return;
  indicator_->stopAnimating();
  indicator_->setHidden(true);
  waitingTextLabel_->setHidden(true);
  setAlpha(1.0f);
}

void VideoView::changeSize(platform::Size size, int32_t rotateAngle) {
  if (!supportRotate()) return;
  currentAngle_ = rotateAngle;
  // Clear while the areas move; animationDidStop turns it black again if the primary video has
  // started.
  setBackgroundColor(platform::Color::clear());
  // The completion runs after the animation, when the view may be gone, so it holds only a weak
  // pointer. The animation closure captures locals by reference and therefore has to run before
  // this method returns.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  platform::Animations::animateWithDuration(
      0.5, 0, platform::AnimationOptionCurveEaseInOut,
      [&] {
        const bool turned = isTurned(rotateAngle);
        if (primaryVideoDevice_) {
          // The primary area gives up half the height only when a stream fills the other half.
          // Turned to 480 by 320, it gets 480 by 160 with an auxiliary stream and the full 320
          // without.
          const float height = turned && hasAuxiliaryVideoViewConnectedVideoStream() ? size.height / 2 : size.height;
          primaryVideoDevice_->rotateWithAngle(rotateAngle, platform::Rect(0, 0, size.width, height));
        }
        if (auxiliaryVideoDevice_) auxiliaryVideoDevice_->rotateWithAngle(rotateAngle, auxiliaryFrame(size, rotateAngle));
        // Only the size changes; the view keeps its place in its parent.
        const platform::Point origin = frame().origin;
        setFrame(platform::Rect(origin, size));
      },
      [weak](bool finished) {
        if (auto self = std::dynamic_pointer_cast<VideoView>(weak.lock())) self->animationDidStop(finished);
      });
}

// Ignores whether the animation ran to its end, so an interrupted one restores the background too.
void VideoView::animationDidStop(bool) {
  if (primaryVideoDevice_ && primaryVideoDevice_->videoStarted()) setBackgroundColor(platform::Color::black());
}

// Moves a device to a new frame at the unchanged angle, for when the other area gains or loses its
// stream.
void VideoView::changeViewAnimated(VirtualVideoDevice* device, const platform::Rect& frame) {
  if (!device) return;
  const int32_t angle = currentAngle_;
  platform::Animations::animateWithDuration(0.3, 0, platform::AnimationOptionCurveEaseInOut,
                                            [&] { device->rotateWithAngle(angle, frame); }, nullptr);
}
