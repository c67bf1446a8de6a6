/*
 * Runs two linked screens: the phone step checks a number, keeps the resend countdown and creates
 * the code step; the code step shows that countdown and reports a resend tap back through its
 * delegate. Each screen registers a layout that builds its controls and hands them over with
 * setOutlets, after which viewDidLoad styles and binds them. Each step also has a wait timer that
 * takes the overlay down at its limit. Timers, observers and the delegate hold plain pointers to
 * the screens, so the destructors must undo them.
 */
#include "ui/shop/KNAuthenticationViewControllers.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Layouts.h"
#include "ui/shop/ShopScreenKit.h"
#include "ui/widgets/MessageBox.h"
#include "utils/text/Utf16.h"
#include "utils/timer/TimerUtils.h"

namespace {

constexpr const char* kPhoneLayout = "KNAuthenticationViewController";
constexpr const char* kCodeLayout = "KNAuthCodeViewController";
constexpr const char* kVerifying = "正在验证...";

std::shared_ptr<platform::View> rootView() {
  // The frame is a starting size; the flexible mask lets the view follow its container.
  auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(platform::Color::white(0.95f));
  return root;
}

std::shared_ptr<platform::TextField> inputField(float y, const std::string& placeholder) {
  auto field = std::make_shared<platform::TextField>(platform::Rect(20, y, 280, 36));
  field->borderStyle = platform::TextBorderStyle::RoundedRect;
  field->keyboardType = platform::KeyboardType::NumberPad;
  field->font = platform::Font::systemFontOfSize(16);
  field->setPlaceholder(placeholder);
  field->setBackgroundColor(platform::Color::whiteColor());
  return field;
}

// The button is usable exactly while the field holds text.
void bindButtonToField(const void* owner, platform::TextField& field, platform::Button& button) {
  // The action keeps plain pointers, so field and button must live equally long; each screen holds
  // both as outlets. A shared pointer to the field inside its own action would keep it alive for
  // good.
  platform::TextField* f = &field;
  platform::Button* b = &button;
  field.addTarget(owner, platform::Selector("textChanged", [f, b] { b->setEnabled(!f->text().empty()); }),
                  platform::ControlEventEditingChanged);
  // Sets the starting state, since no editing event has come yet; an empty field starts with a
  // disabled button.
  b->setEnabled(!f->text().empty());
}

void styleBarButton(platform::Button& button, const std::string& title) {
  button.setBackgroundImage(platform::imageNamed(shopui::kButtonBackground), platform::ControlStateNormal);
  button.setTitle(title, platform::ControlStateNormal);
  button.setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  button.titleLabel()->setFont(platform::Font::systemFontOfSize(14));
}

}  // namespace

// ---- The phone step.

void KNAuthenticationViewController::registerLayouts() {
  // A second registration is skipped, so each constructor can call this without a check of its
  // own.
  if (platform::Layouts::has(kPhoneLayout)) return;
  platform::Layouts::registerLayout(kPhoneLayout, [](platform::Object* owner) {
    auto root = rootView();
    auto field = inputField(24, "手机号码");
    root->addSubview(field);
    // The button is not added to the root: viewDidLoad places it in the navigation bar, and it is
    // returned beside the root as an object of its own.
    auto button = std::make_shared<platform::Button>(
        platform::Rect(0, 0, shopui::kBarButtonWidth, shopui::kBarButtonHeight));
    // An owner of another type still gets the objects, but without outlets or actions.
    if (auto* screen = dynamic_cast<KNAuthenticationViewController*>(owner)) {
      screen->setView(root);
      screen->setOutlets(field, button);
      button->addTarget(screen, platform::Selector("onNextStepButtonPressed:", [screen] { screen->onNextStepButtonPressed(); }),
                        platform::ControlEventTouchUpInside);
      auto tap = std::make_shared<platform::TapGestureRecognizer>();
      tap->addTarget(screen, [screen](platform::GestureRecognizer&) { screen->backgroudClicked(); });
      root->addGestureRecognizer(tap);
    }
    return platform::Layouts::Objects{root, button};
  });
}

// The base receives just the layout's name, so the layout has to be registered before the view is
// first loaded.
KNAuthenticationViewController::KNAuthenticationViewController() : ViewController(kPhoneLayout) { registerLayouts(); }

// The timer actions and the observer capture this, and the code step may still be held by the
// navigation after this screen is gone. Clearing its delegate keeps a later resend tap from
// calling a destroyed object.
KNAuthenticationViewController::~KNAuthenticationViewController() {
  phoneNumber_.reset();
  stopTimers();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (knAuthCodeViewController_) knAuthCodeViewController_->setDelegate(nullptr);
}

void KNAuthenticationViewController::setOutlets(std::shared_ptr<platform::TextField> inputPNumber,
                                                std::shared_ptr<platform::Button> nextStepButton) {
  inputPNumber_ = std::move(inputPNumber);
  nextStepButton_ = std::move(nextStepButton);
}

// Needs the outlets, which it uses without null checks, so the layout must have called setOutlets
// first.
void KNAuthenticationViewController::viewDidLoad() {
  styleBarButton(*nextStepButton_, "下一步");
  shopui::setRightItem(*this, nextStepButton_);
  shopui::setTitleView(*this, shopui::localized("kn_authentication"));
  bindButtonToField(this, *inputPNumber_, *nextStepButton_);
  // Leaves without animation when the finish notice arrives. The capture of this is ended by
  // removeObserver in the destructor.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kKNAuthenticationFinishNotification, [this](const platform::Notification&) { shopui::pop(this, false); });
}

// Coming back from the code step drops it, so that the next press can build a new one. The
// countdown is left running.
void KNAuthenticationViewController::viewWillAppear(bool) {
  if (knAuthCodeViewController_) knAuthCodeViewController_->setDelegate(nullptr);
  knAuthCodeViewController_.reset();
  // The press that opened the code step disabled the button, and no editing event follows the
  // return to enable it again.
  if (!inputPNumber_->text().empty()) nextStepButton_->setEnabled(true);
}

bool KNAuthenticationViewController::validatePhoneNumber(const std::optional<std::string>& text) {
  // An empty optional or a wrong length ends the test early, so front() is not reached on an empty
  // string. The length is counted in UTF-16 units, not bytes.
  return text && utf16Length(*text) == 11 && text->front() == '1';
}

void KNAuthenticationViewController::onNextStepButtonPressed() {
  inputPNumber_->resignFirstResponder();
  // Disabled first, so that a second tap cannot start the step again while this one is handled.
  nextStepButton_->setEnabled(false);
  const std::string number = inputPNumber_->text();
  if (!validatePhoneNumber(number)) {
    MessageBox::error("输入正确的手机号码！");
    nextStepButton_->setEnabled(true);
    return;
  }
  // The same number with a countdown still running opens the code step and leaves the countdown as
  // it is. For example, a first press sets time_ to 120; a press with that number at 90 goes to
  // the code step, while another number starts again at 120. Before the first valid press
  // phoneNumber_ is empty and equals no text.
  if (phoneNumber_ == number && time_ != 0) {
    // A code step that already exists is not pushed a second time.
    if (knAuthCodeViewController_) return;
    knAuthCodeViewController_ = std::make_shared<KNAuthCodeViewController>();
    knAuthCodeViewController_->setDelegate(this);
    shopui::push(knAuthCodeViewController_);
    knAuthCodeViewController_->setPhoneTipText(*phoneNumber_);
    return;
  }
  // The count and the number are set together, because the test above reads them as a pair on the
  // next press.
  time_ = kCountdown;
  phoneNumber_ = number;
  sendAuthCodeToPhone();
  shopui::showWaiting(kVerifying);
  nextWaitTime_ = 0;
  TimerUtils::startRepeatTimer(kWaitTick, this, platform::Selector("handleWaitTimer", [this] { handleWaitTimer(); }));
}

// Starts the resend countdown again. The request that sends the code belongs to the verification
// service, which this build does not have.
void KNAuthenticationViewController::sendAuthCodeToPhone() {
  // Ends the earlier countdown first, so that after a resend no old timer goes on lowering time_
  // and the new one begins with a full tick.
  TimerUtils::stopRepeatTimer(kCountdownTick, this);
  TimerUtils::startRepeatTimer(kCountdownTick, this, platform::Selector("handleTimer:", [this] { handleTimer(); }));
}

void KNAuthenticationViewController::handleWaitTimer() {
  nextWaitTime_ += static_cast<float>(kWaitTick);
  // Counts seconds rather than ticks: 20 ticks of 1.5 make 30. Ending this wait does not touch the
  // countdown, which is a separate timer.
  if (nextWaitTime_ >= kWaitLimit) {
    TimerUtils::stopRepeatTimer(kWaitTick, this);
    shopui::hideWaiting();
    MessageBox::error("系统错误");
  }
}

void KNAuthenticationViewController::handleTimer() {
  // From 120, the 120th tick brings the count to 0 and unlocks the resend button; the tick after
  // that finds 0 and stops the timer. The count therefore does not go below 0.
  if (time_ <= 0)
    TimerUtils::stopRepeatTimer(kCountdownTick, this);
  else
    --time_;
  if (knAuthCodeViewController_) {
    // The order matters: setTime writes the title with the number, and at 0 showResendBtnIfNeed
    // replaces "(0)" with the plain title.
    knAuthCodeViewController_->setTime(time_);
    knAuthCodeViewController_->showResendBtnIfNeed(time_ == 0);
  }
}

// Called by the code step through the delegate. phoneNumber_ stays, so the restarted countdown
// still belongs to the same number.
void KNAuthenticationViewController::resendAuthCode() {
  time_ = kCountdown;
  sendAuthCodeToPhone();
}

void KNAuthenticationViewController::backgroudClicked() { inputPNumber_->resignFirstResponder(); }

void KNAuthenticationViewController::stopTimers() {
  TimerUtils::stopRepeatTimer(kCountdownTick, this);
  TimerUtils::stopRepeatTimer(kWaitTick, this);
}

// Stops the timers and takes the overlay down before the pop, so that no tick or overlay carries
// over to the screen below.
void KNAuthenticationViewController::onLeftButtonPressed() {
  stopTimers();
  shopui::hideWaiting();
  shopui::pop(this, true);
}

// ---- The code step.

void KNAuthCodeViewController::registerLayouts() {
  if (platform::Layouts::has(kCodeLayout)) return;
  platform::Layouts::registerLayout(kCodeLayout, [](platform::Object* owner) {
    auto root = rootView();
    auto tips = std::make_shared<platform::Label>(platform::Rect(20, 16, 280, 22));
    tips->setFont(platform::Font::systemFontOfSize(14));
    root->addSubview(tips);
    auto field = inputField(44, "验证码");
    root->addSubview(field);
    auto resend = std::make_shared<platform::Button>(platform::Rect(20, 92, 280, 36));
    resend->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
    root->addSubview(resend);
    // Like the phone step's button, this one goes to the navigation bar and not into the root.
    auto complete = std::make_shared<platform::Button>(
        platform::Rect(0, 0, shopui::kBarButtonWidth, shopui::kBarButtonHeight));
    if (auto* screen = dynamic_cast<KNAuthCodeViewController*>(owner)) {
      screen->setView(root);
      screen->setOutlets(field, tips, resend, complete);
      complete->addTarget(screen, platform::Selector("onCompleteButtonPressed:", [screen] { screen->onCompleteButtonPressed(); }),
                          platform::ControlEventTouchUpInside);
      resend->addTarget(screen, platform::Selector("resendClicked:", [screen] { screen->resendClicked(); }),
                        platform::ControlEventTouchUpInside);
      field->addTarget(screen, platform::Selector("doneKeydown:", [screen] { screen->doneKeydown(); }),
                       platform::ControlEventEditingDidEndOnExit);
      auto tap = std::make_shared<platform::TapGestureRecognizer>();
      // Lets touches go on to the controls, so that a tap on the resend button closes the keyboard
      // and still counts as a press.
      tap->setCancelsTouchesInView(false);
      tap->addTarget(screen, [screen](platform::GestureRecognizer&) { screen->backgroundClicked(); });
      root->addGestureRecognizer(tap);
    }
    return platform::Layouts::Objects{root, complete};
  });
}

KNAuthCodeViewController::KNAuthCodeViewController() : ViewController(kCodeLayout) { registerLayouts(); }

// The wait timer's action captures this and must not outlive the screen.
KNAuthCodeViewController::~KNAuthCodeViewController() {
  TimerUtils::stopRepeatTimer(kWaitTick, this);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void KNAuthCodeViewController::setOutlets(std::shared_ptr<platform::TextField> authCodeInput,
                                          std::shared_ptr<platform::Label> labelPhoneTips,
                                          std::shared_ptr<platform::Button> btnResend,
                                          std::shared_ptr<platform::Button> completeButton) {
  authCodeInput_ = std::move(authCodeInput);
  labelPhoneTips_ = std::move(labelPhoneTips);
  btnResend_ = std::move(btnResend);
  completeButton_ = std::move(completeButton);
}

void KNAuthCodeViewController::viewDidLoad() {
  styleBarButton(*completeButton_, "完成");
  shopui::setRightItem(*this, completeButton_);
  shopui::setTitleView(*this, shopui::localized("kn_authentication"));
  bindButtonToField(this, *authCodeInput_, *completeButton_);
  btnResend_->setTitle("重发验证码", platform::ControlStateNormal);
  // Starts locked; the phone step's countdown unlocks it on reaching 0.
  showResendBtnIfNeed(false);
}

void KNAuthCodeViewController::setPhoneTipText(const std::string& number) {
  view();  // the labels come with the layout
  phoneNum_ = number;
  labelPhoneTips_->setText("验证码已发送到" + number);
}

void KNAuthCodeViewController::setTime(int seconds) {
  // Loads the layout if needed, since the countdown may call before the screen has been shown.
  view();
  time_ = seconds;
  btnResend_->setTitle(shopui::format("重发验证码 (%d)", seconds), platform::ControlStateNormal);
}

// The button stays visible either way; the flag switches its colour and whether it takes touches.
// With false the title is left alone, so the number written by setTime remains.
void KNAuthCodeViewController::showResendBtnIfNeed(bool show) {
  view();
  if (show) {
    btnResend_->setTitle("重发验证码", platform::ControlStateNormal);
    btnResend_->setTitleColor(platform::Color::black(), platform::ControlStateNormal);
  } else {
    btnResend_->setTitleColor(platform::Color::gray(), platform::ControlStateNormal);
  }
  btnResend_->setUserInteractionEnabled(show);
}

// Locks the button at once instead of waiting for the next tick. The title stays blank until the
// restarted countdown's first tick, which writes 119.
void KNAuthCodeViewController::resendClicked() {
  btnResend_->setUserInteractionEnabled(false);
  btnResend_->setTitle("", platform::ControlStateNormal);
  authCodeInput_->resignFirstResponder();
  if (delegate_) delegate_->resendAuthCode();
}

void KNAuthCodeViewController::backgroundClicked() { authCodeInput_->resignFirstResponder(); }

// Reached from the bar button and from the keyboard's done key. A repeated press restarts the wait
// from 0, hence the stop before the start.
void KNAuthCodeViewController::onCompleteButtonPressed() {
  authCodeInput_->resignFirstResponder();
  shopui::showWaiting(kVerifying);
  waitTime_ = 0;
  TimerUtils::stopRepeatTimer(kWaitTick, this);
  TimerUtils::startRepeatTimer(kWaitTick, this, platform::Selector("handleWaitTimer", [this] { handleWaitTimer(); }));
}

void KNAuthCodeViewController::handleWaitTimer() {
  ++waitTime_;
  // Equality is enough because the count rises by one and the timer stops here: 30 ticks of one
  // second.
  if (waitTime_ == kWaitLimit) {
    stopWaiting();
    MessageBox::error("验证码发送超时");
  }
}

void KNAuthCodeViewController::stopWaiting() {
  TimerUtils::stopRepeatTimer(kWaitTick, this);
  shopui::hideWaiting();
}

// The overlay is not part of this screen's own view, so it has to be taken down when the screen
// goes.
void KNAuthCodeViewController::viewWillDisappear(bool) { stopWaiting(); }
