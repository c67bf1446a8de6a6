#pragma once
// The group-join screen where the user writes the verification text a group's admission asks for.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

class AddGroupViewController;

// Who takes the verification text of a group join: it closes the screen and sends the request.
class AddGroupViewControllerDelegate {
 public:
  virtual ~AddGroupViewControllerDelegate() = default;
  virtual void addGroupViewController(AddGroupViewController& /*screen*/, const std::string& /*text*/) {}
};

// Collects the verification text for joining a group whose admission asks for one, and hands it to its
// delegate (not owned), which closes the screen. Main thread only.
class AddGroupViewController : public platform::ViewController, public platform::TextViewDelegate {
 public:
  // The text stays below this many bytes of UTF-8.
  static constexpr size_t kMaxTextBytes = 80;

  AddGroupViewController() = default;
  ~AddGroupViewController() override;
  std::string className() const override { return "AddGroupViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void onSubmitButtonPressed();
  // Hands the current text to the delegate; the screen stays until the delegate closes it.
  void doSubmitAndGoback();

  AddGroupViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(AddGroupViewControllerDelegate* delegate) { delegate_ = delegate; }

  // platform::TextViewDelegate
  bool shouldChangeTextInRange(platform::TextView& view, platform::Range range, const std::string& replacement) override;
  void textViewDidChange(platform::TextView& view) override;

  std::shared_ptr<platform::TextView> memoTextField;
  std::shared_ptr<platform::Label> memoTextPlaceholderLabel;
  std::shared_ptr<platform::Button> submitButton;

 private:
  AddGroupViewControllerDelegate* delegate_ = nullptr;
  bool keyboardRaised_ = false;
};
