/*
 * Lets the user choose how buddy requests are confirmed, on a list of four kinds and two
 * sub-screens for the minimal experience and the question with its answer. The three screens edit
 * one policy object held by ImModel and raise a changed flag there instead of saving at once. A
 * sub-screen writes its input in willPerformPopAction, which returns false while a sheet asks
 * whether to discard an incomplete entry. The list sends the policy when it disappears with the
 * flag raised, then waits under a note until the result notification or a timer ends the save and
 * pops the screen.
 */
#include "ui/profile/BuddyVerifySettingsViewController.h"

#include <cctype>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImProfileNotifications.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// The IM model's shared policy (never null while the model lives).
std::shared_ptr<ImBuddyConfirmationPolicy> policy() {
  // Without a model there is no policy either, so callers test the result before using it.
  auto im = ImModel::sharedObject();
  return im ? im->myBuddyConfirmationPolicy() : nullptr;
}

// An edit has to end with this call: the list sends nothing on disappearing while the flag is
// down.
void markChanged() {
  if (auto im = ImModel::sharedObject()) im->setMyBuddyConfirmationPolicyChanged(true);
}

void popScreen(platform::ViewController* screen) {
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(screen, true);
}

// Caps of half the width and height keep the corners in shape and stretch the middle. An image of
// 20 by 10 gets caps of 10 and 5. A missing button or image is skipped.
void stretchBackground(platform::Button* button) {
  if (!button) return;
  if (auto image = button->backgroundImageForState(platform::ControlStateNormal))
    button->setBackgroundImage(image->stretchableImage(image->size().width / 2, image->size().height / 2),
                               platform::ControlStateNormal);
}

// The leading digits of a text (after blanks), 0 when there are none; large values stop growing.
uint32_t leadingNumber(const std::string& text) {
  // "12ab" gives 12, " 7" gives 7 and "abc" gives 0. The cast to unsigned char matters because
  // isspace is undefined for negative values, which bytes of non-ASCII text can be.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checked after each digit, so the value is at most UINT32_MAX before the next step and value
    // * 10 + 9 cannot overflow 64 bits.
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The policy list.

BuddyVerifySettingsViewController::BuddyVerifySettingsViewController() {
  registerProfileLayouts();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kImUpdateMyBuddyConfirmationPolicyResultNotification, [this](const platform::Notification& n) {
        // A notification without a result reads as -1, which counts as a failure because 0 alone
        // means success.
        onPolicySaveResult(n.userInfo[kImUpdateMyBuddyConfirmationPolicyResultKey].asInt(-1));
      });
}

// The observer and the timer both call back through a raw this, so both are cut off before the
// object goes away.
BuddyVerifySettingsViewController::~BuddyVerifySettingsViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (savePolicyChangeTimer_) savePolicyChangeTimer_->invalidate();
}

void BuddyVerifySettingsViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("buddy_verify"));
  for (auto* button : {checkVerifyInfoItemButton.get(), rejectAllItemButton.get(), expLimitItemButton.get(),
                       answerQuestionItemButton.get()})
    stretchBackground(button);
  updatePolicyItemSelectStatus();
}

// Coming back from a sub-screen lands here, and the kind or value may have been changed there.
void BuddyVerifySettingsViewController::viewWillAppear(bool) { updatePolicyItemSelectStatus(); }

void BuddyVerifySettingsViewController::viewWillDisappear(bool) {
  // Also when a sub-screen is pushed over it: a policy changed here goes out before the sub-screen edits.
  auto im = ImModel::sharedObject();
  // With an untouched policy the screen leaves at once, without a request or a waiting note.
  if (im && im->myBuddyConfirmationPolicyChanged()) savePolicyChanges();
}

void BuddyVerifySettingsViewController::updatePolicyItemSelectStatus() {
  auto p = policy();
  if (!p) return;
  // A policy without a type is shown as the verify kind.
  const int32_t type = p->type().value_or(ImBuddyConfirmationVerify);
  // Both texts are filled whatever the kind, and the last two lines decide which one is visible. A
  // value that is not set leaves the label's text as it was.
  if (expValueLabel && p->minimalExperience()) expValueLabel->setText(std::to_string(*p->minimalExperience()));
  if (questionLabel && p->question()) questionLabel->setText(*p->question());
  const std::pair<platform::ImageView*, int32_t> icons[] = {
      {checkVerifyInfoItemStatusIcon.get(), ImBuddyConfirmationVerify},
      {rejectAllItemStatusIcon.get(), ImBuddyConfirmationRejectAll},
      {expLimitItemStatusIcon.get(), ImBuddyConfirmationExperience},
      {answerQuestionItemStatusIcon.get(), ImBuddyConfirmationQuestion}};
  // Each icon is set on every call, so the mark also leaves the row chosen before. A type outside
  // these four would leave all rows unmarked.
  for (const auto& [icon, kind] : icons)
    if (icon) icon->setImage(platform::imageNamed(kind == type ? kChosenIcon : kNotChosenIcon));
  if (expValueLabel) expValueLabel->setHidden(type != ImBuddyConfirmationExperience);
  if (questionLabel) questionLabel->setHidden(type != ImBuddyConfirmationQuestion);
}

// Tapping the stored kind again does nothing, so it causes no save. If no type is stored, the
// verify row already looks chosen, but tapping it still stores the type and raises the flag, since
// an empty optional differs from a value.
void BuddyVerifySettingsViewController::choose(int32_t type) {
  auto p = policy();
  if (!p || p->type() == std::optional<int32_t>(type)) return;
  p->setType(type);
  markChanged();
  updatePolicyItemSelectStatus();
}

void BuddyVerifySettingsViewController::onCheckVerifyInfoItemClicked() { choose(ImBuddyConfirmationVerify); }
void BuddyVerifySettingsViewController::onRejectAllItemClicked() { choose(ImBuddyConfirmationRejectAll); }

// Opening the sub-screen does not change the kind yet. The sub-screen sets it once a usable number
// has been entered, so turning back with discard leaves the earlier choice.
void BuddyVerifySettingsViewController::onExpLimitItemClicked() {
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(std::make_shared<MinExpSettingViewController>(), true);
}

// As with the experience row, the kind changes only when the question and answer are accepted.
void BuddyVerifySettingsViewController::onAnswerQuestionItemClicked() {
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(std::make_shared<QuestionAnswerViewController>(), true);
}

// Starts a save and the wait for its outcome. The timer doubles as the sign that this screen has a
// save running.
void BuddyVerifySettingsViewController::savePolicyChanges() {
  if (auto im = ImModel::sharedObject()) im->updateMyBuddyConfirmationPolicy();
  if (savePolicyChangeTimer_) savePolicyChangeTimer_->invalidate();
  // The screen holds a reference to itself, because it may be leaving the navigator just now and
  // its destructor would cut off the observer and the timer. Both ways of ending the save move
  // this reference out again; otherwise the screen would never be freed.
  keepWhileSaving_ = sharedController();
  savePolicyChangeTimer_ = platform::Timer::scheduled(kSaveTimeoutSeconds, false, [this] { onSavePolicyChangeTimeout(); });
  // A save started during another one replaces the note, so two are not left on screen.
  if (waitingNote_) waitingNote_->hide();
  waitingNote_ = std::make_unique<SplashView2>(L("saving_settings"));
  waitingNote_->show();
}

// Resetting the timer pointer, beyond invalidating it, is what makes onPolicySaveResult ignore
// later answers.
void BuddyVerifySettingsViewController::endSave() {
  if (savePolicyChangeTimer_) savePolicyChangeTimer_->invalidate();
  savePolicyChangeTimer_.reset();
  if (waitingNote_) waitingNote_->hide();
  waitingNote_.reset();
}

// Shows the outcome and closes the screen. After a time-out the timer is gone, so a late answer is
// dropped here without a second message.
void BuddyVerifySettingsViewController::onPolicySaveResult(int64_t result) {
  // Answers to saves of another screen (or of none) are not this screen's to show.
  if (!savePolicyChangeTimer_) return;
  // The local takes over the self-reference, so the screen lives to the end of this method even if
  // exit drops the last other one, and is released afterwards.
  auto keep = std::move(keepWhileSaving_);
  endSave();
  if (result == 0)
    MessageBox::show(L("self_buddy_verify_set_succeed"));
  else
    MessageBox::error(L("self_buddy_verify_set_failed"));
  exit();
}

// Ends the wait as an answer would, but with a warning. The edited values are not rolled back in
// the model.
void BuddyVerifySettingsViewController::onSavePolicyChangeTimeout() {
  auto keep = std::move(keepWhileSaving_);
  endSave();
  MessageBox::warning(L("get_self_buddy_verify_settings_timeout"));
  exit();
}

void BuddyVerifySettingsViewController::exit() { popScreen(this); }

// ---------------------------------------------------------------------------------------------------------
// The minimal experience.

MinExpSettingViewController::MinExpSettingViewController() { registerProfileLayouts(); }

MinExpSettingViewController::~MinExpSettingViewController() {
  if (minExpSettingTextField) minExpSettingTextField->resignFirstResponder();
}

void MinExpSettingViewController::viewDidLoad() {
  auto p = policy();
  // A minimum that was stored earlier is offered for editing; without one the field keeps its
  // layout text.
  if (minExpSettingTextField && p && p->minimalExperience())
    minExpSettingTextField->setText(std::to_string(*p->minimalExperience()));
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("buddy_verify"));
}

void MinExpSettingViewController::viewDidAppear(bool) {
  // The field takes the keyboard once the screen is in the window (it has none while loading).
  if (!keyboardRaised_ && minExpSettingTextField) {
    // Raised on the first appearance only, so showing the screen again leaves the keyboard as it
    // is.
    keyboardRaised_ = true;
    minExpSettingTextField->becomeFirstResponder();
  }
}

// Decides whether the screen may close: true lets it go, false keeps it open under the sheet. A
// usable number is written to the policy here, at the moment of leaving.
bool MinExpSettingViewController::willPerformPopAction() {
  if (!minExpSettingTextField) return true;
  minExpSettingTextField->resignFirstResponder();
  const uint32_t value = leadingNumber(minExpSettingTextField->text());
  // Zero stands for an empty field, for text without leading digits and for a typed 0, so a
  // minimum of 0 cannot be stored here.
  if (value == 0) {
    // Discard takes the sheet's cancel position, which is why clickedButtonAtIndex leaves the
    // screen on the cancel index.
    actionsheet_ = std::make_shared<platform::ActionSheet>(L("min_exp_has_not_set"), this, L("discard"), L("continue_setting"));
    actionsheet_->showInView(view().get());
    return false;
  }
  auto p = policy();
  if (!p) return true;
  // The number and the kind must both match for nothing to be saved. A stored 10 under the
  // reject-all kind, confirmed as 10, still switches the kind.
  if (p->minimalExperience() == std::optional<uint32_t>(value) &&
      p->type() == std::optional<int32_t>(ImBuddyConfirmationExperience))
    return true;
  p->setType(ImBuddyConfirmationExperience);
  p->setMinimalExperience(value);
  markChanged();
  return true;
}

void MinExpSettingViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  // The sheet is the caller here and actionsheet_ owns it. The local copy keeps it alive until
  // this method returns, although the member is cleared first.
  auto keep = actionsheet_;
  actionsheet_.reset();
  if (index == sheet.cancelButtonIndex())
    exit();
  else if (minExpSettingTextField)
    minExpSettingTextField->becomeFirstResponder();
}

void MinExpSettingViewController::exit() { popScreen(this); }

// ---------------------------------------------------------------------------------------------------------
// The question and answer.

QuestionAnswerViewController::QuestionAnswerViewController() {
  registerProfileLayouts();
  // The order here is the order of the picker's rows, 0 to 3.
  questionList_ = {L("question_what_is_my_hometown"), L("question_what_is_my_role_in_game"),
                   L("question_what_is_my_real_name"), L("question_what_is_my_phonenumber")};
  auto p = policy();
  // Confirming even a correct answer is the default when the policy says nothing about it.
  checkEvenCorrectAnswer_ = p && p->confirmEvenAnswerCorrect() ? *p->confirmEvenAnswerCorrect() : true;
  questionSelected_ = false;
}

QuestionAnswerViewController::~QuestionAnswerViewController() {
  if (answerTextField) answerTextField->resignFirstResponder();
}

void QuestionAnswerViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("buddy_verify"));
  stretchBackground(questionSelectButton.get());
  updateCheckButton();
  auto p = policy();
  if (p && questionLabel && p->question()) questionLabel->setText(*p->question());
  if (p && answerTextField && p->answer()) answerTextField->setText(*p->answer());
  // Has to follow the question text, since the hint depends on whether that label is empty.
  refreshQuestionHint();
  if (questionPickerView) {
    questionPickerView->setDataSource(this);
    questionPickerView->setDelegate(this);
    questionPickerView->reloadAllComponents();
  }
  // The picker panel waits below the bottom of the view.
  if (questionSelectionListView) {
    platform::Rect frame = questionSelectionListView->frame();
    frame.origin.y = view()->bounds().height();
    questionSelectionListView->setFrame(frame);
  }
}

// A row outside the list gives an empty text, so a picker reporting -1 clears the question label
// instead of reading past the list.
std::string QuestionAnswerViewController::titleForRow(platform::PickerView&, int row, int) {
  return row >= 0 && row < static_cast<int>(questionList_.size()) ? questionList_[static_cast<size_t>(row)] : std::string();
}

void QuestionAnswerViewController::refreshQuestionHint() {
  // The hint is hidden only when there is a question label with text in it.
  if (questionHintLabel) questionHintLabel->setHidden(questionLabel && !questionLabel->text().empty());
}

void QuestionAnswerViewController::updateCheckButton() {
  if (checkEvenCorrectAnswerButton)
    checkEvenCorrectAnswerButton->setImage(platform::imageNamed(checkEvenCorrectAnswer_ ? kCheckedImage : kUncheckedImage),
                                           platform::ControlStateNormal);
}

// The panel counts as shown when its lower edge is inside the view, with half a point allowed for
// rounding. In a view 480 high, a panel of 200 ends at 480 when up and at 680 when down. The cast
// is needed because view() is not const.
bool QuestionAnswerViewController::isPickerShown() const {
  return questionSelectionListView && isViewLoaded() &&
         questionSelectionListView->frame().maxY() <= const_cast<QuestionAnswerViewController*>(this)->view()->bounds().height() + 0.5f;
}

// Moves the panel between two places measured from the view's bottom: with a height of 480 and a
// panel of 200, y is 280 when up and 480 when down. Sliding to the place it already has changes
// nothing. The block holds its own reference to the panel.
void QuestionAnswerViewController::slidePanel(bool up) {
  if (!questionSelectionListView) return;
  auto panel = questionSelectionListView;
  const float bottom = view()->bounds().height();
  platform::Animations::animateWithDuration(kPanelAnimationSeconds, 0, platform::AnimationOptionCurveEaseInOut,
                                            [panel, bottom, up] {
                                              platform::Rect frame = panel->frame();
                                              frame.origin.y = up ? bottom - frame.height() : bottom;
                                              panel->setFrame(frame);
                                            },
                                            nullptr);
}

void QuestionAnswerViewController::onQuestionSelectButtonClicked() {
  // The keyboard goes first, as it would otherwise share the bottom of the screen with the panel.
  if (answerTextField) answerTextField->resignFirstResponder();
  slidePanel(true);
}

void QuestionAnswerViewController::onConfirmButtonClicked() {
  slidePanel(false);
  if (questionPickerView && questionLabel) {
    const int row = questionPickerView->selectedRowInComponent(0);
    questionLabel->setText(titleForRow(*questionPickerView, row, 0));
  }
  refreshQuestionHint();
  // Stays true from here on and lets the screen close even though the policy has no stored
  // question yet. The chosen text itself is stored on leaving.
  questionSelected_ = true;
}

void QuestionAnswerViewController::onCancelButtonClicked() { slidePanel(false); }

void QuestionAnswerViewController::onCheckEvenCorrectAnswerButtonClicked() {
  // Changes the screen's own copy only; the policy gets it in willPerformPopAction.
  checkEvenCorrectAnswer_ = !checkEvenCorrectAnswer_;
  updateCheckButton();
}

void QuestionAnswerViewController::showSheet(const char* titleKey) {
  actionsheet_ = std::make_shared<platform::ActionSheet>(L(titleKey), this, L("discard"), L("continue_setting"));
  actionsheet_->showInView(view().get());
}

// Checks the entry, then copies just the differing parts into the policy. The flag is raised if
// anything differs, so leaving an unchanged screen causes no save.
bool QuestionAnswerViewController::willPerformPopAction() {
  if (answerTextField) answerTextField->resignFirstResponder();
  auto p = policy();
  if (!p) return true;
  // A question stored earlier is enough; picking one again is not required.
  if (!questionSelected_ && p->question().value_or("").empty()) {
    showSheet("question_has_not_set");
    return false;
  }
  const std::string answer = answerTextField ? answerTextField->text() : std::string();
  if (answer.empty()) {
    showSheet("answer_has_not_set");
    return false;
  }
  const std::string question = questionLabel ? questionLabel->text() : std::string();
  bool changed = false;
  if (p->question() != std::optional<std::string>(question)) {
    p->setQuestion(question);
    changed = true;
  } else {
    // With the same question, a different kind still counts as a change. Going from reject-all
    // back to an unchanged question and answer therefore reaches setType below.
    changed = p->type() != std::optional<int32_t>(ImBuddyConfirmationQuestion);
  }
  if (p->answer() != std::optional<std::string>(answer)) {
    p->setAnswer(answer);
    changed = true;
  }
  // An unset value differs from both true and false, so the default is written out the first time.
  // The early return is reached only if question, kind, answer and this switch all match.
  if (p->confirmEvenAnswerCorrect() != std::optional<bool>(checkEvenCorrectAnswer_)) {
    p->setConfirmEvenAnswerCorrect(checkEvenCorrectAnswer_);
    changed = true;
  } else if (!changed) {
    return true;
  }
  p->setType(ImBuddyConfirmationQuestion);
  markChanged();
  return true;
}

void QuestionAnswerViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  // Keeps the calling sheet alive until the method ends, as on the experience screen. Continuing
  // just closes the sheet; the keyboard is not raised, since the question may be what is missing.
  auto keep = actionsheet_;
  actionsheet_.reset();
  if (index == sheet.cancelButtonIndex()) exit();
}

void QuestionAnswerViewController::exit() { popScreen(this); }
