/*
 * Places a picture behind a square frame, renders the frame's content on confirm and hands it to
 * the IM model, then waits for the outcome. That outcome comes either as a notification or from a
 * one-shot timer, and both paths take down the same waiting note. Loading sizes the picture to the
 * frame; appearing then centres the frame and fits the shades around it. The observer and the
 * timer hold a raw this, so the destructor has to detach both.
 */
#include "ui/profile/PortraitEditorController.h"

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CairoGraphicsContext.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImProfileNotifications.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/SplashView.h"
#include "utils/image/ImageUtils.h"

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

}  // namespace

PortraitEditorController::PortraitEditorController() : ViewController(kLayoutName) {
  registerPhotoLayouts();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kMyPortraitUploadResultNotification,
      [this](const platform::Notification& n) { onMyPortraitUploadResult(n.userInfo); });
}

PortraitEditorController::~PortraitEditorController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (uploadTimer_) uploadTimer_->invalidate();
  if (waitingNote_) waitingNote_->hide();
}

// Scales the picture to cover the frame and centres the overflow. The shorter side is matched to
// the frame: 1000 x 500 in a 320 x 320 frame becomes 640 x 320 at x = (320 - 640) / 2 = -160.
// Choosing the side by the picture's shape alone covers the frame only while the frame is square.
void PortraitEditorController::viewDidLoad() {
  const platform::Size size = view()->bounds().size;
  const float barHeight = bottomBar ? bottomBar->frame().size.height : 0;
  if (resizableImageView) resizableImageView->setImageDisplayAreaSize(platform::Size{size.width, size.height - barHeight});
  if (editImage) {
    const platform::Size picture = editImage->size();
    editImage = ImageUtils::resizeImage(editImage, static_cast<int>(picture.width), static_cast<int>(picture.height));
  }
  if (sourceImageView && clipView && editImage) {
    sourceImageView->setImage(editImage);
    const platform::Size picture = editImage->size();
    const platform::Size frame = clipView->frame().size;
    platform::Size shown = picture.width > picture.height
                               ? platform::Size{picture.width * frame.height / picture.height, frame.height}
                               : platform::Size{frame.width, picture.height * frame.width / picture.width};
    sourceImageView->setFrame(platform::Rect((frame.width - shown.width) / 2, (frame.height - shown.height) / 2,
                                             shown.width, shown.height));
  }
  if (clipView) {
    clipView->layer().borderColor = platform::Color::whiteColor();
    clipView->layer().borderWidth = 2;
  }
}

// With a 416-point view and a 54-point bar, 362 points are available, so a 320-point frame starts
// at 21 and ends at 341.
void PortraitEditorController::viewDidAppear(bool) {
  if (!clipView) return;
  const float available = view()->bounds().size.height - (bottomBar ? bottomBar->frame().size.height : 0);
  platform::Rect frame = clipView->frame();
  frame.origin.y = (available - frame.size.height) / 2;
  clipView->setFrame(frame);
  if (topAlphaImageView) {
    platform::Rect top = topAlphaImageView->frame();
    top.size.height = frame.origin.y;
    topAlphaImageView->setFrame(top);
  }
  if (bottomAlphaImageView) {
    platform::Rect bottom = bottomAlphaImageView->frame();
    // Read before the origin moves, because maxY depends on it; the shade's lower edge stays put
    // while its top meets the frame.
    const float bottomEdge = bottom.maxY();
    bottom.origin.y = frame.maxY();
    bottom.size.height = bottomEdge - bottom.origin.y;
    bottomAlphaImageView->setFrame(bottom);
  }
}

void PortraitEditorController::didReceiveMemoryWarning() {
  logInfo("PortraitEditorController::didReceiveMemoryWarning", "Portrait editor receives the memory warning.");
}

void PortraitEditorController::onCancelButtonClicked() { exit(); }

// Scale 1 makes a 320-point frame a 320-pixel image, whatever the screen's density.
std::shared_ptr<platform::Image> PortraitEditorController::framedPortrait() const {
  return clipView ? platform::renderViewToImage(*clipView, 1) : nullptr;
}

void PortraitEditorController::onConfirmButtonClicked() {
  if (!editImage) return;
  auto portrait = framedPortrait();
  showWaitingNote();
  // A second confirm restarts the wait; without this the earlier timer could end it too soon.
  if (uploadTimer_) uploadTimer_->invalidate();
  // Started before the upload and regardless of the model, so the note also goes away when there
  // is no model.
  uploadTimer_ = platform::Timer::scheduled(kUploadTimeout, false, [this] { onUploadTimedOut(); });
  if (auto model = ImModel::sharedObject()) model->uploadPortrait(portrait);
}

void PortraitEditorController::showWaitingNote() {
  // Drops an earlier note first, so repeated confirms leave one on screen.
  hideWaitingNote();
  waitingNote_ = std::make_unique<SplashView2>(L("uploading"));
  waitingNote_->show();
}

void PortraitEditorController::hideWaitingNote() {
  if (!waitingNote_) return;
  waitingNote_->hide();
  waitingNote_.reset();
}

void PortraitEditorController::exit() {
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

// The timer is stopped first so that a result in time can't be followed by the time-out's failure
// toast.
void PortraitEditorController::onMyPortraitUploadResult(const platform::Value& info) {
  if (uploadTimer_) {
    uploadTimer_->invalidate();
    uploadTimer_.reset();
  }
  hideWaitingNote();
  if (info[kMyPortraitUploadResultKey].asBool()) {
    MessageBox::show(L("portrait_upload_succeed"));
    exit();
  } else {
    MessageBox::error(L("portrait_upload_failed"));
  }
}

void PortraitEditorController::onUploadTimedOut() {
  // The timer doesn't repeat and has just fired, so it is released without being invalidated.
  uploadTimer_.reset();
  logError("PortraitEditorController::onUploadTimedOut", "No portrait upload result within %.0f s", kUploadTimeout);
  hideWaitingNote();
  MessageBox::error(L("portrait_upload_failed"));
}
