/*
 * Builds the request form in code and runs it as a small state machine driven by notifications.
 * Whatever the opener stored (uid, imid, user, policy) decides in viewDidLoad which query starts
 * the chain, and each answer fills the next field until user and policy are both there and the
 * send button appears. Sending goes through ImModel, and its result comes back as a notification
 * that closes the screen or leaves it open. Each query or send registers its observer first, and
 * handlers remove it once their answer has come. The text views report to this class as delegate,
 * which enforces the length limits and turns a line break into a submission.
 */
#include "ui/im/AddBuddyViewController.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/types/im/BuddyRequest.h"
#include "service/types/im/ImModelNotifications.h"
#include "ui/im/BuddyQueryResultTexts.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

using platform::Color;
using platform::Rect;

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Gives null both for a value that holds no object and for an object of another type, so callers
// need a single null test.
template <class T>
std::shared_ptr<T> objectOf(const platform::Value& value) {
  return value.isObject() ? std::dynamic_pointer_cast<T>(value.asObject()) : nullptr;
}

// An unknown user and a user without base info both give nullopt. Two such results compare equal,
// which matters where onAddedBuddy compares uids.
std::optional<uint32_t> uidOf(const std::shared_ptr<ImUserInfo>& user) {
  if (!user || !user->baseInfo()) return std::nullopt;
  return user->baseInfo()->uid();
}


// Comparing optional with optional means a policy without a type is simply not a question; nothing
// is dereferenced.
bool isQuestion(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) {
  return policy && policy->type() == std::optional<int32_t>(ImBuddyConfirmationQuestion);
}

std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& text) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setText(text);
  l->setFont(platform::Font::systemFontOfSize(14));
  l->setTextColor(Color::white(0.3f));
  l->setBackgroundColor(Color::clear());
  return l;
}

// A placeholder line under an empty text view: it takes no touches, the text view above it does.
std::shared_ptr<platform::TextField> placeholder(const Rect& frame, const std::string& text) {
  auto f = std::make_shared<platform::TextField>(frame);
  f->setPlaceholder(text);
  f->font = platform::Font::systemFontOfSize(14);
  f->setUserInteractionEnabled(false);
  f->setBackgroundColor(Color::clear());
  return f;
}

// Works with or without a controller: if the object is another type, the views are still built and
// returned, but no outlet is filled and no action is attached.
platform::Layouts::Objects buildAddBuddy(platform::Object* o) {
  auto* owner = dynamic_cast<AddBuddyViewController*>(o);
  // The height comes to 416; the flexible mask lets the root follow the real size of its
  // container.
  auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 480 - 20 - 44));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.95f));
  auto heading = label(Rect(10, 10, 300, 22), L("add_buddy_verify_info"));
  heading->setNumberOfLines(2);
  auto memoHint = placeholder(Rect(16, 42, 290, 24), L("add_buddy_verify_info_placeholder"));
  auto memo = std::make_shared<platform::TextView>(Rect(10, 36, 300, 80));
  memo->font = platform::Font::systemFontOfSize(14);
  // The background has to be clear, because the hint lies beneath this view and would otherwise be
  // covered.
  memo->setBackgroundColor(Color::clear());
  auto remarkHeading = label(Rect(10, 126, 300, 22), L("add_buddy_remark"));
  auto remarkHint = placeholder(Rect(16, 158, 290, 24), L("add_buddy_remark_placeholder"));
  auto remark = std::make_shared<platform::TextView>(Rect(10, 152, 300, 36));
  remark->font = platform::Font::systemFontOfSize(14);
  remark->setBackgroundColor(Color::clear());
  // The order is the stacking order: each hint goes in before its text view, so the text view lies
  // on top and gets the touches.
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{heading, memoHint, memo, remarkHeading,
                                                                               remarkHint, remark})
    root->addSubview(v);
  auto submit = Kivo2NavigationBarButtonItem::textButton(L("send"), 56);
  if (owner) {
    owner->verifyInfoTitleLabel = heading;
    owner->memoTextView = memo;
    owner->memoTextField = memoHint;
    owner->remarkTextView = remark;
    owner->remarkTextField = remarkHint;
    owner->submitButton = submit;
    // The action holds a plain pointer to the controller, so it must not fire after the controller
    // is gone.
    submit->addTarget(owner, platform::Selector("onSubmitButtonPressed", [owner] { owner->onSubmitButtonPressed(); }),
                      platform::ControlEventTouchUpInside);
    owner->setView(root);
  }
  // The button is not a subview of the root; updateSubmitButton puts it into the navigation bar
  // when there is something to submit.
  return {root, submit};
}

}  // namespace

void AddBuddyViewController::registerLayouts() {
  // The check makes repeated calls harmless, as every constructor runs this.
  if (!platform::Layouts::has(kLayoutName)) platform::Layouts::registerLayout(kLayoutName, buildAddBuddy);
}

AddBuddyViewController::AddBuddyViewController() : platform::ViewController(kLayoutName) { registerLayouts(); }

AddBuddyViewController::~AddBuddyViewController() {
  // Observers and delegates refer to this object by plain pointer, so both are detached before it
  // goes; a text view may still be held by its parent view.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  for (auto* v : {memoTextView.get(), remarkTextView.get()})
    if (v) v->setDelegate(nullptr);
}

// ---- Entry points

std::shared_ptr<AddBuddyViewController> AddBuddyViewController::open(std::shared_ptr<AddBuddyViewController> screen) {
  // With no current navigator the screen is returned all the same, just not pushed.
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(screen, true);
  return screen;
}

std::shared_ptr<AddBuddyViewController> AddBuddyViewController::addBuddyWithUid(std::optional<uint32_t> uid) {
  if (!uid) {
    logAssert("AddBuddyViewController::addBuddyWithUid", "uid is nil.");
    return nullptr;
  }
  auto screen = std::make_shared<AddBuddyViewController>();
  // Must be set before the push, because viewDidLoad picks its query from the fields known at that
  // moment.
  screen->setBuddyUid(uid);
  return open(std::move(screen));
}

std::shared_ptr<AddBuddyViewController> AddBuddyViewController::addBuddyWithImid(std::optional<uint32_t> imid) {
  if (!imid) {
    logAssert("AddBuddyViewController::addBuddyWithImid", "imid is nil.");
    return nullptr;
  }
  auto screen = std::make_shared<AddBuddyViewController>();
  screen->setBuddyImid(imid);
  return open(std::move(screen));
}

std::shared_ptr<AddBuddyViewController> AddBuddyViewController::addBuddyWithImUserInfo(
    const std::shared_ptr<ImUserInfo>& user) {
  if (!user) {
    logAssert("AddBuddyViewController::addBuddyWithImUserInfo", "imUserInfo is nil.");
    return nullptr;
  }
  auto screen = std::make_shared<AddBuddyViewController>();
  screen->setBuddyInfo(user);
  return open(std::move(screen));
}

std::shared_ptr<AddBuddyViewController> AddBuddyViewController::addBuddy(
    const std::shared_ptr<ImUserInfo>& user, const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) {
  if (!policy || !policy->type()) return nullptr;
  if (*policy->type() == ImBuddyConfirmationExperience) {
    // An experience policy without a minimum is logged and then treated as passable, so the screen
    // opens.
    if (!policy->minimalExperience()) {
      logError("AddBuddyViewController::addBuddy", "Minimal experence is null!");
    } else {
      auto im = ImModel::sharedObject();
      auto me = im ? im->myInfo() : nullptr;
      // If the signed-in user's info or experience is missing, it counts as 0, which any minimum
      // above 0 refuses. Reaching the minimum exactly is enough: 5000 against 5000 opens, 4999
      // does not.
      const uint32_t experience = me ? me->experience().value_or(0) : 0;
      if (experience < *policy->minimalExperience()) {
        MessageBox::error(localizedFormat("add_buddy_min_exp_limit", std::to_string(*policy->minimalExperience())));
        return nullptr;
      }
    }
  } else if (*policy->type() == ImBuddyConfirmationRejectAll) {
    MessageBox::error(L("add_buddy_user_reject_all"));
    return nullptr;
  }
  auto screen = std::make_shared<AddBuddyViewController>();
  screen->setBuddyInfo(user);
  screen->setConfirmationPolicy(policy);
  return open(std::move(screen));
}

// ---- View

void AddBuddyViewController::styleTextView(platform::TextView* view) {
  if (!view) return;
  // The delegate link is what brings shouldChangeTextInRange and textViewDidChange into play;
  // without it there are no length limits and no submission by line break.
  view->setDelegate(this);
  view->layer().borderColor = Color::gray();
  view->layer().borderWidth = 1;
  view->layer().cornerRadius = 5;
  view->setContentInset({0, 0, 0, 0});
  view->setScrollEnabled(false);
  view->pagingEnabled = false;
  view->bounces = false;
  view->editable = true;
  view->setContentSize({300, view->contentSize().height});
}

void AddBuddyViewController::viewDidLoad() {
  platform::assertMainThread();
  styleTextView(memoTextView.get());
  styleTextView(remarkTextView.get());
  updateNavigationAndQueryInfo();
}

void AddBuddyViewController::viewDidAppear(bool) {
  platform::assertMainThread();
  // The message takes the keyboard once the screen is in the window (it has none while loading).
  if (!keyboardRaised_ && memoTextView) {
    // Set once and never cleared, so coming back to this screen does not raise the keyboard again.
    keyboardRaised_ = true;
    memoTextView->becomeFirstResponder();
  }
}

void AddBuddyViewController::viewDidUnload() {
  platform::assertMainThread();
  // Delegates are cleared before the pointers are dropped, since afterwards the views could no
  // longer be reached from here. Later code therefore tests the text views for null.
  for (auto* v : {memoTextView.get(), remarkTextView.get()})
    if (v) v->setDelegate(nullptr);
  memoTextView.reset();
  memoTextField.reset();
  remarkTextView.reset();
  remarkTextField.reset();
  // Drops every observer at once, so answers still on their way no longer reach this screen.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Registers under this object as the key, which is what lets removeObserver(this, name) find the
// entry again. The closure keeps a plain pointer, so the destructor's removal is required.
void AddBuddyViewController::observe(const char* name,
                                     void (AddBuddyViewController::*handler)(const platform::Notification&)) {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, name, [this, handler](const platform::Notification& n) { (this->*handler)(n); });
}

void AddBuddyViewController::showQuestion() {
  if (verifyInfoTitleLabel && confirmationPolicy_)
    verifyInfoTitleLabel->setText(localizedFormat("add_buddy_answer_question", confirmationPolicy_->question().value_or("")));
}

// Called after each answer, because user and policy may arrive in either order; the button shows
// only when both are present and is taken away otherwise.
void AddBuddyViewController::updateSubmitButton() {
  if (buddyInfo_ && confirmationPolicy_ && submitButton)
    navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(submitButton);
  else
    navigationItem().rightBarButtonItem = nullptr;
}

void AddBuddyViewController::updateNavigationAndQueryInfo() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("verifications_required"));
  // The tests run from the most complete knowledge to the least, so a screen given user and policy
  // asks nothing, and a known user is not looked up again by imid or uid.
  if (buddyInfo_ && confirmationPolicy_) {
    updateSubmitButton();
    if (isQuestion(confirmationPolicy_)) {
      showQuestion();
      if (memoTextField) memoTextField->setHidden(true);
    }
    return;
  }
  if (buddyInfo_) {
    // Observers are registered before the query, so that even an answer posted during the call is
    // caught.
    observe(kImBuddyConfirmationPolicyQueriedNotification, &AddBuddyViewController::onQueriedImBuddyConfirmationPolicy);
    if (auto im = ImModel::sharedObject()) im->queryImBuddyConfirmationPolicy(buddyInfo_);
  } else if (buddyImid_) {
    // Only the user is queried here. The policy answer is expected to follow from that same
    // look-up, hence the second observer without a query of its own.
    observe(kImUserInfoQueriedNotification, &AddBuddyViewController::onQueriedImUserInfoByImid);
    observe(kImBuddyConfirmationPolicyQueriedNotification, &AddBuddyViewController::onQueriedImBuddyConfirmationPolicy);
    if (auto im = ImModel::sharedObject()) im->queryImUserInfoByImid(buddyImid_);
  } else if (buddyUid_) {
    // The longest chain: the uid yields an imid through a user info change, onQueriedImId then
    // queries the user by that imid, and the policy follows as in the branch above.
    observe(kImUserInfoQueriedNotification, &AddBuddyViewController::onQueriedImUserInfoByImid);
    observe(kImBuddyConfirmationPolicyQueriedNotification, &AddBuddyViewController::onQueriedImBuddyConfirmationPolicy);
    observe(kUserInfoChangeNotification, &AddBuddyViewController::onQueriedImId);
    if (auto users = UserInfoModel::sharedObject()) users->queryUserImid({*buddyUid_});
  } else {
    logAssert("AddBuddyViewController::updateNavigationAndQueryInfo",
              "_buddyImid, _buddyInfo and confirmationPolicy are nil.");
  }
}

// ---- Answers

void AddBuddyViewController::onQueriedImUserInfoByImid(const platform::Notification& n) {
  platform::assertMainThread();
  // One answer is enough, so the observer goes before the result is examined, on success and
  // failure alike.
  platform::NotificationCenter::defaultCenter().removeObserver(this, kImUserInfoQueriedNotification);
  // A notification without a result code reads as -1 and so takes the failure path.
  const int64_t result = n.userInfo[kImRequestKeyResult].asInt(-1);
  if (result != 0) {
    buddyInfo_ = nullptr;
    goBackWithError(L(userInfoResultKey(result)));
    return;
  }
  // If the payload holds no such object the field stays null and the button hidden; the policy
  // answer can still supply the user.
  buddyInfo_ = objectOf<ImUserInfo>(n.userInfo[kImRequestKeyUserInfo]);
  updateSubmitButton();
}

void AddBuddyViewController::onQueriedImBuddyConfirmationPolicy(const platform::Notification& n) {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().removeObserver(this, kImBuddyConfirmationPolicyQueriedNotification);
  const int64_t result = n.userInfo[kImRequestKeyResult].asInt(-1);
  auto policy = objectOf<ImBuddyConfirmationPolicy>(n.userInfo[kImRequestKeyPolicy]);
  // A policy object is required as well: a result of 0 without one still closes the screen.
  if (result != 0 || !policy) {
    goBackWithError(L(policyResultKey(result)));
    return;
  }
  confirmationPolicy_ = policy;
  if (isQuestion(policy)) showQuestion();
  // Fills in the user only when none is known yet, so one from the opener or the look-up is not
  // replaced.
  if (!buddyInfo_) buddyInfo_ = objectOf<ImUserInfo>(n.userInfo[kImRequestKeyUserInfo]);
  updateSubmitButton();
}

void AddBuddyViewController::onQueriedImId(const platform::Notification& n) {
  platform::assertMainThread();
  // The change notices of every user pass here: only the one about this screen's uid counts, and once its
  // number has arrived the screen stops listening.
  const auto& list = n.userInfo[kImModelKeyUserList];
  std::shared_ptr<UserInfo> user;
  if (list.isArray())
    for (const auto& v : list.asArray())
      if (auto u = objectOf<UserInfo>(v); u && u->uid() == buddyUid_) {
        user = u;
        break;
      }
  // Not about this uid, so the observer stays and the screen goes on waiting.
  if (!user) return;
  // A missing imid and an imid of 0 are treated alike: there is no number to query with, so the
  // screen closes.
  if (user->imid().value_or(0) == 0) {
    goBackWithError(L("QueryImBuddyConfirmationPolicyResultUnknownError"));
    return;
  }
  // Removed before the next query, so a later change notice about the same user cannot start a
  // second look-up.
  platform::NotificationCenter::defaultCenter().removeObserver(this, kUserInfoChangeNotification);
  buddyImid_ = user->imid();
  if (auto im = ImModel::sharedObject()) im->queryImUserInfoByImid(buddyImid_);
}

// ---- Submitting

std::optional<uint32_t> AddBuddyViewController::peerUid() const { return uidOf(buddyInfo_); }

void AddBuddyViewController::onSubmitButtonPressed() {
  platform::assertMainThread();
  addBuddy();
}

void AddBuddyViewController::addBuddy() {
  // Nothing goes out before the user and the policy are known (the submit button is not shown then).
  if (!buddyInfo_ || !confirmationPolicy_) return;
  auto& auth = AuthModel::sharedObject();
  if (!auth.loggedIn() || auth.loginType() != LoginTypeUser) {
    MessageBox::warning(L("operate_after_login"));
    return;
  }
  auto im = ImModel::sharedObject();
  if (!im) return;
  MessageBox::show(L("addbuddy_submitting_authinfo"));
  // Removing first keeps one registration at most. After result 6 the observer is still active,
  // and submitting again would otherwise run onAddedBuddy twice for one answer.
  platform::NotificationCenter::defaultCenter().removeObserver(this, kOutgoingBuddyRequestResultNotification);
  observe(kOutgoingBuddyRequestResultNotification, &AddBuddyViewController::onAddedBuddy);
  const std::string remark = remarkTextView ? remarkTextView->text() : std::string();
  // The remark travels inside the user object, so it has to be set before the request is handed to
  // the model. An empty remark is written too.
  if (buddyInfo_->baseInfo()) buddyInfo_->baseInfo()->setRemark(remark);
  const std::string message = memoTextView ? memoTextView->text() : std::string();
  if (phoneNumber_)
    im->addPhoneBookBuddy(buddyInfo_, message, phoneNumber_);
  else
    im->addImBuddy(buddyInfo_, message);
}

void AddBuddyViewController::onAddedBuddy(const platform::Notification& n) {
  platform::assertMainThread();
  // An answer to a request for someone else (an earlier screen's) is not this screen's.
  auto request = objectOf<BuddyRequest>(n.userInfo[kImRequestKeyBuddyRequest]);
  // Leaves the observer in place, so this screen's own answer can still arrive. A notification
  // carrying no request object is not filtered out and counts as this screen's.
  if (request && uidOf(request->peerInfo()) != peerUid()) return;
  platform::NotificationCenter::defaultCenter().removeObserver(this, kOutgoingBuddyRequestResultNotification);
  switch (n.userInfo[kImRequestKeyResult].asInt(-1)) {
    case 1: {
      // Read again at acceptance, so an edit made while waiting is what gets stored; an empty
      // remark stores nothing.
      const std::string remark = remarkTextView ? remarkTextView->text() : std::string();
      auto users = UserInfoModel::sharedObject();
      if (!remark.empty() && users && peerUid()) users->updateRemark(static_cast<int32_t>(*peerUid()), remark);
      goBackWithMessage(L("AddImBuddyResultAccepted"));
      break;
    }
    case 4:
      goBackWithWarning(L("AddImBuddyResultNotMeetExperienceRequirement"));
      break;
    // The screen stays open for another try. The observer is already gone, and the next addBuddy
    // registers it again.
    case 5:
      MessageBox::warning(L("AddImBuddyResultWrongAnswer"));
      break;
    // The request is still pending and its final outcome comes under the same notification, so the
    // screen listens again.
    case 6:
      MessageBox::show(L("AddImBuddyResultAnswerRightWaitForConfirm"));
      observe(kOutgoingBuddyRequestResultNotification, &AddBuddyViewController::onAddedBuddy);
      break;
    // Takes every other code, including the -1 of a missing result, as a refusal.
    default:
      goBackWithWarning(L("AddImBuddyResultRejected"));
      break;
  }
}

void AddBuddyViewController::goBack() {
  // The pop can release the stack's hold on this screen, so callers do it as their last step and
  // touch no members afterwards.
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

void AddBuddyViewController::goBackWithMessage(const std::string& text) {
  platform::assertMainThread();
  MessageBox::show(text);
  goBack();
}

void AddBuddyViewController::goBackWithWarning(const std::string& text) {
  platform::assertMainThread();
  MessageBox::warning(text);
  goBack();
}

void AddBuddyViewController::goBackWithError(const std::string& text) {
  platform::assertMainThread();
  MessageBox::error(text);
  goBack();
}

// ---- Text rules

bool AddBuddyViewController::shouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                                     const std::string& replacement) {
  platform::assertMainThread();
  if (&view != memoTextView.get() && &view != remarkTextView.get()) return true;
  // Matches a lone line break only; pasted text that merely contains one goes on to the length
  // rules. Returning false keeps the break out of the text, even when addBuddy declines to send.
  if (replacement == "\n") {
    addBuddy();
    return false;
  }
  if (&view == memoTextView.get()) {
    // Deletion is let through before the size test, so text can always be shortened.
    if (replacement.empty()) return true;
    // Measures the text as it would be after the edit, in bytes: 76 bytes plus a three-byte
    // character gives 79 and passes, 77 plus the same gives 80 and is refused.
    return platform::replaceRange(view.text(), range, replacement).size() < kMaxMessageBytes;
  }
  // Looks at the length before the edit, so at 19 units a paste of any size is accepted. From 20
  // on, an edit must shrink the text: with 3 units selected, typing 2 passes and 3 is refused,
  // while a deletion counts as 0 and passes.
  if (utf16Length(view.text()) < kMaxRemarkLength) return true;
  return utf16Length(replacement) < range.length;
}

void AddBuddyViewController::textViewDidChange(platform::TextView& view) {
  platform::assertMainThread();
  // The hint is a separate field under the text view and does not react to typing by itself, so it
  // is shown or hidden here after each change.
  if (&view == memoTextView.get() && memoTextField) memoTextField->setHidden(!view.text().empty());
  if (&view == remarkTextView.get() && remarkTextField) remarkTextField->setHidden(!view.text().empty());
}
