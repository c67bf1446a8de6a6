#pragma once
// The buddy-verification settings: the user chooses how others' buddy requests are handled (confirm, refuse, minimal
// experience or a question to answer) and sets the experience or question.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/im/core/ImBuddyConfirmationPolicy.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"
#include "ui/widgets/SplashView.h"

// How buddy requests from others are handled: confirm each, refuse all, a minimal experience or a
// question to answer. The screens edit the IM model's copy of the policy in place and mark it changed;
// when this screen goes away with a changed policy (it leaves the stack, or a sub-screen is pushed over
// it) it sends it, shows the saving note and waits up to kSaveTimeoutSeconds for the answer, then closes
// itself (with any screen over it).
class BuddyVerifySettingsViewController : public platform::ViewController {
 public:
  BuddyVerifySettingsViewController();
  ~BuddyVerifySettingsViewController() override;
  std::string className() const override { return "BuddyVerifySettingsViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void onCheckVerifyInfoItemClicked();
  void onRejectAllItemClicked();
  void onExpLimitItemClicked();
  void onAnswerQuestionItemClicked();
  void updatePolicyItemSelectStatus();
  void savePolicyChanges();
  void onSavePolicyChangeTimeout();
  void onPolicySaveResult(int64_t result);
  void exit();

  bool isSaving() const { return savePolicyChangeTimer_ != nullptr; }

  static constexpr double kSaveTimeoutSeconds = 5;
  static constexpr const char* kChosenIcon = "icon_selfsetting_dx.png";
  static constexpr const char* kNotChosenIcon = "icon_selfsetting_dx1.png";

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> checkVerifyInfoItemButton;
  std::shared_ptr<platform::Button> rejectAllItemButton;
  std::shared_ptr<platform::Button> expLimitItemButton;
  std::shared_ptr<platform::Button> answerQuestionItemButton;
  std::shared_ptr<platform::ImageView> checkVerifyInfoItemStatusIcon;
  std::shared_ptr<platform::ImageView> rejectAllItemStatusIcon;
  std::shared_ptr<platform::ImageView> expLimitItemStatusIcon;
  std::shared_ptr<platform::ImageView> answerQuestionItemStatusIcon;
  std::shared_ptr<platform::Label> expValueLabel;
  std::shared_ptr<platform::Label> questionLabel;

 private:
  void choose(int32_t type);
  void endSave();
  std::shared_ptr<platform::Timer> savePolicyChangeTimer_;
  std::unique_ptr<SplashView2> waitingNote_;
  // Held while a save is under way: the answer may come after the screen left the stack.
  std::shared_ptr<platform::ViewController> keepWhileSaving_;
};

// The minimal experience a requester needs.
class MinExpSettingViewController : public platform::ViewController,
                                    public Kivo2NavigationHooks,
                                    public platform::ActionSheetDelegate {
 public:
  MinExpSettingViewController();
  ~MinExpSettingViewController() override;
  std::string className() const override { return "MinExpSettingViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  bool willPerformPopAction() override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void exit();

  // Outlets the layout connects.
  std::shared_ptr<platform::TextField> minExpSettingTextField;

 private:
  bool keyboardRaised_ = false;
  std::shared_ptr<platform::ActionSheet> actionsheet_;
};

// The question a requester must answer, the expected answer and whether a correct answer still needs the
// user's confirmation.
class QuestionAnswerViewController : public platform::ViewController,
                                     public Kivo2NavigationHooks,
                                     public platform::ActionSheetDelegate,
                                     public platform::PickerViewDataSource,
                                     public platform::PickerViewDelegate {
 public:
  QuestionAnswerViewController();
  ~QuestionAnswerViewController() override;
  std::string className() const override { return "QuestionAnswerViewController"; }

  void viewDidLoad() override;
  bool willPerformPopAction() override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void exit();

  void onQuestionSelectButtonClicked();
  void onConfirmButtonClicked();
  void onCancelButtonClicked();
  void onCheckEvenCorrectAnswerButtonClicked();

  int numberOfComponentsInPickerView(platform::PickerView&) override { return 1; }
  int numberOfRowsInComponent(platform::PickerView&, int) override { return static_cast<int>(questionList_.size()); }
  std::string titleForRow(platform::PickerView&, int row, int) override;

  const std::vector<std::string>& questionList() const { return questionList_; }
  bool checkEvenCorrectAnswer() const { return checkEvenCorrectAnswer_; }
  bool isPickerShown() const;

  static constexpr double kPanelAnimationSeconds = 0.3;
  static constexpr const char* kCheckedImage = "icon_selfsetting_fx.png";
  static constexpr const char* kUncheckedImage = "icon_selfsetting_fx1.png";
  // What the question line says while no question is chosen.
  static constexpr const char* kQuestionHint = "请选择一个问题";

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> questionLabel;
  std::shared_ptr<platform::Label> questionHintLabel;
  std::shared_ptr<platform::Button> questionSelectButton;
  std::shared_ptr<platform::TextField> answerTextField;
  std::shared_ptr<platform::Button> checkEvenCorrectAnswerButton;
  std::shared_ptr<platform::View> questionSelectionListView;
  std::shared_ptr<platform::PickerView> questionPickerView;

 private:
  void updateCheckButton();
  void refreshQuestionHint();
  void slidePanel(bool up);
  void showSheet(const char* titleKey);
  std::vector<std::string> questionList_;
  bool checkEvenCorrectAnswer_ = true;
  bool questionSelected_ = false;
  std::shared_ptr<platform::ActionSheet> actionsheet_;
};
