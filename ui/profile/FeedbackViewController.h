#pragma once
// The feedback screen of the settings: the user writes a free text and sends it, with the day's log unless he turns
// that off.
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/FeedbackModel.h"
#include "ui/widgets/KvTextView.h"

// Feedback: a free text sent to the feedback service with the day's log attached unless the user turns
// that off. The screen closes as soon as the text is handed over; the delegate reports the outcome.
class FeedbackViewController : public platform::ViewController {
 public:
  FeedbackViewController();
  ~FeedbackViewController() override;
  std::string className() const override { return "FeedbackViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void onSubmitButtonPressed();
  void onSelectLogButtonClicked();
  void onKeyboardWillShow(const platform::Value& userInfo);
  void updateSelectLogButton();

  bool sendLog() const { return sendLog_; }

  static constexpr const char* kLogSelectedImage = "icon_selfsetting_selected.png";
  static constexpr const char* kLogNotSelectedImage = "icon_selfsetting_noselected.png";
  // The status and navigation bars above the editor.
  static constexpr float kBarsHeight = 64;

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> submitButton;
  std::shared_ptr<platform::View> editView;
  std::shared_ptr<KvTextView> textView;
  std::shared_ptr<platform::Button> selectLogButton;
  std::shared_ptr<platform::View> logSelectView;

 private:
  bool sendLog_ = true;
  bool keyboardRaised_ = false;
  std::shared_ptr<FeedbackModel> feedbackModel_ = std::make_shared<FeedbackModel>();
};
