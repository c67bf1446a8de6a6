#pragma once
// The portrait editor: the user moves and pinches a picture behind the square frame and confirms to upload the crop
// as his new portrait.
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "ui/profile/ResizableImageView.h"

class SplashView2;

// The screen that crops a picture into a new portrait: the picture fills the square frame, the user moves
// and pinches it behind the frame, and confirming uploads exactly what the frame shows through the IM
// model under a waiting note. Success pops the screen; a failure, or no result within kUploadTimeout,
// leaves it open with the failure toast.
class PortraitEditorController : public platform::ViewController {
 public:
  PortraitEditorController();
  ~PortraitEditorController() override;
  std::string className() const override { return "PortraitEditorController"; }

  // The picture to crop; set before the screen loads.
  std::shared_ptr<platform::Image> editImage;
  void setEditImage(std::shared_ptr<platform::Image> image) { editImage = std::move(image); }

  // Outlets of the layout.
  std::shared_ptr<platform::ImageView> sourceImageView;
  std::shared_ptr<platform::View> clipView;
  std::shared_ptr<ResizableImageView> resizableImageView;
  std::shared_ptr<platform::ImageView> topAlphaImageView;
  std::shared_ptr<platform::ImageView> bottomAlphaImageView;
  std::shared_ptr<platform::View> bottomBar;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void didReceiveMemoryWarning() override;

  void onCancelButtonClicked();
  void onConfirmButtonClicked();
  void showWaitingNote();
  void hideWaitingNote();
  void exit();
  void onMyPortraitUploadResult(const platform::Value& userInfo);

  SplashView2* waitingNote() const { return waitingNote_.get(); }
  // The frame's content at one pixel a point: the portrait that confirming uploads.
  std::shared_ptr<platform::Image> framedPortrait() const;

  // The photo wall's upload time-out: the model reports nothing when an upload cannot start.
  static constexpr double kUploadTimeout = 15;
  static constexpr const char* kLayoutName = "PortraitEditorController";

 private:
  void onUploadTimedOut();
  std::unique_ptr<SplashView2> waitingNote_;
  std::shared_ptr<platform::Timer> uploadTimer_;
};
