#pragma once
// The screen on which the user gives a buddy a remark (a private display name) of at most 20 UTF-16
// units. The buddy is read from the IM model each time; a changed, valid remark is stored in the
// user-information cache and sent to the service before the screen leaves, by the return key or by going
// back. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

class ImUserInfo;

class RemarkViewController : public platform::ViewController, public Kivo2NavigationHooks {
 public:
  static constexpr size_t kMaxRemarkUnits = 20;
  static constexpr const char* kTitle = "修改备注";
  static constexpr const char* kPromptFormat = "给%@起个备注";
  static constexpr const char* kTooLongText = "备注超长，需20字以内";

  RemarkViewController();
  ~RemarkViewController() override;
  std::string className() const override { return "RemarkViewController"; }

  int32_t uid() const { return uid_; }
  void setUid(int32_t uid) { uid_ = uid; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;
  bool willPerformPopAction() override;

  // The return key: checks, saves a changed remark and leaves.
  void textFieldEndEditing();
  // Fills the prompt and the field from the buddy.
  void reset();
  // Stores the remark in the buddy's record and the cache, then sends it to the service.
  void updateRemark(const std::string& remark);

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<platform::TextField> textField;

 private:
  std::shared_ptr<ImUserInfo> buddy() const;
  // True when the field's text is within the limit; otherwise the message is shown.
  bool checkLength() const;
  // Saves the field's text when it differs from the buddy's remark.
  void saveIfChanged();

  int32_t uid_ = 0;
  bool keyboardRaised_ = false;
};
