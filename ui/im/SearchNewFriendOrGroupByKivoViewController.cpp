/*
 * Looks up a user or a group by number and starts adding the one found; searchType_ decides which,
 * and with it the title, the notifications observed and the branch taken when searching and
 * adding. A search enters through the field, the button or searchWithID, passes the login check in
 * doSearch and goes to ImModel or QunModel. The answers come back as notifications, whose handlers
 * store them in queriedImUserInfo_, queriedPolicy_ or queriedQunInfo_ and show either the prompt
 * line or the result panel. The add step works from these stored answers, so they are cleared
 * before a new query is sent. A search asked for before the view has loaded is held until
 * viewDidLoad.
 */
#include "ui/im/SearchNewFriendOrGroupByKivoViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/text/Utf16.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "ui/im/AddBuddyViewController.h"
#include "ui/im/BuddyQueryResultTexts.h"
#include "ui/shell/KivoURLParser.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "utils/files/FileUtils.h"

using platform::Color;
using platform::Rect;
using Screen = SearchNewFriendOrGroupByKivoViewController;

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Gives null both for a value that holds no object and for an object of another type, so the
// handlers need a single null check on what a notification carries.
template <class T>
std::shared_ptr<T> objectOf(const platform::Value& value) {
  return value.isObject() ? std::dynamic_pointer_cast<T>(value.asObject()) : nullptr;
}

// The texts that look like a number but are none anyone has.
bool isReservedText(const std::string& text) { return text == "1" || text == "0" || text == "1*"; }

// The integer value of a text as a number field reads it: leading blanks, an optional sign, the digits
// that follow; 0 when there are none.
int64_t integerValue(const std::string& text) {
  // Parsing stops at the first character that is no digit and ignores the rest: " -12x" gives -12,
  // "42abc" gives 42 and "abc" gives 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Keeps a long row of digits from overflowing. Twenty nines stop after the thirteenth digit,
    // at 9999999999999, which is still far above any 32-bit number and so cannot equal one by
    // accident.
    if (value > (int64_t{1} << 40)) break;
  }
  return negative ? -value : value;
}

// A number to search: a decimal whole number up to 4294967295.
std::optional<uint32_t> searchNumber(const std::string& text) {
  auto id = KivoURLParser::idFromString(text);
  // Negative values have to go before the cast below, which would turn -1 into 4294967295.
  if (!id || *id < 0) return std::nullopt;
  return static_cast<uint32_t>(*id);
}

std::shared_ptr<platform::Label> label(const Rect& frame, float size, const Color& color) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  return l;
}

std::shared_ptr<platform::Button> button(const Rect& frame, const std::string& title, const char* background) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  // The image is stretched from its middle, so its edges keep their shape at any button width.
  // Without the image the button still works, with its title alone.
  if (auto image = platform::imageNamed(background))
    b->setBackgroundImage(image->stretchableImage(static_cast<int>(image->size().width / 2),
                                                  static_cast<int>(image->size().height / 2)),
                          platform::ControlStateNormal);
  return b;
}

}  // namespace

// Goes through setSearchType so that title and observers are set from the start. The outlets do
// not exist yet, which is why reloadUIWithSearchType checks the field for null and viewDidLoad
// calls it again.
Screen::SearchNewFriendOrGroupByKivoViewController(uint32_t searchType) { setSearchType(searchType); }

Screen::~SearchNewFriendOrGroupByKivoViewController() {
  // The observers registered in observeMode and the text field's delegate both refer to this
  // object, so both links are cut before it goes away.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (inputTextField) inputTextField->setDelegate(nullptr);
}

// ---- Mode

void Screen::setSearchType(uint32_t type) {
  // Setting the current type again changes nothing, which keeps the observers from being
  // registered twice.
  if (type == searchType_) return;
  searchType_ = type;
  reloadUIWithSearchType();
  // The handlers of the previous mode are dropped before those of the new one are added; otherwise
  // a group answer could still fill the panel while users are searched. This removes every
  // observation of this object, so one added elsewhere would have to be renewed here.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  observeMode();
}

void Screen::observeMode() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // The registered block copies the member pointer and this, so it stays valid after the helper
  // and its arguments are gone.
  auto on = [&](const char* name, void (Screen::*handler)(const platform::Notification&)) {
    center.addObserver(this, name, [this, handler](const platform::Notification& n) { (this->*handler)(n); });
  };
  if (searchType_ == kSearchGroups) {
    on(kQunSearchResultNotification, &Screen::onQueriedGroupInfo);
    on(kJoinQunRequestResultNotification, &Screen::onJoinGroupRequestResult);
  } else if (searchType_ == kSearchUsers) {
    on(kImUserInfoQueriedNotification, &Screen::onQueriedImUserInfoByImid);
    on(kImBuddyConfirmationPolicyQueriedNotification, &Screen::onQueriedImBuddyConfirmationPolicy);
    on(kUserPortraitDownloadedNotification, &Screen::onDownlowdedUserPortrait);
    on(kUserPortraitQueriedNotification, &Screen::onUserPortraitQueried);
  }
}

void Screen::reloadUIWithSearchType() {
  const char* title = nullptr;
  const char* placeholder = nullptr;
  if (searchType_ == kSearchUsers) {
    title = "add_friend";
    placeholder = "enter_kivo_number_to_search";
  } else if (searchType_ == kSearchGroups) {
    title = "add_group";
    placeholder = "enter_group_number_to_search";
  }
  // A type that is neither users nor groups gets an empty title and placeholder, and observeMode
  // registers nothing for it.
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(title ? L(title) : std::string());
  if (inputTextField) inputTextField->setPlaceholder(placeholder ? L(placeholder) : std::string());
}

// ---- View

void Screen::loadView() {
  auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 480 - 20 - 44));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  inputBackgroundImageView = std::make_shared<platform::ImageView>(Rect(10, 15, 230, 40));
  inputBackgroundImageView->setImage(platform::imageNamed("profile_input_bg.png"));
  inputTextField = std::make_shared<platform::TextField>(Rect(18, 20, 214, 30));
  inputTextField->font = platform::Font::systemFontOfSize(16);
  inputTextField->keyboardType = platform::KeyboardType::NumberPad;
  searchButton = button(Rect(248, 15, 62, 40), L("search"), "btn_blue.png");
  promptLabel = label(Rect(10, 70, 300, 40), 15, Color::white(0.3f));
  promptLabel->setNumberOfLines(2);
  promptLabel->setTextAlignment(platform::TextAlignment::Center);
  promptLabel->setHidden(true);
  // Shares its origin with promptLabel, so the two must not be visible together; prompt and
  // showPanel keep to that. Both start hidden.
  queriedBriefInfoView = std::make_shared<platform::View>(Rect(10, 70, 300, 110));
  queriedBriefInfoView->setBackgroundColor(Color::whiteColor());
  queriedBriefInfoView->layer().cornerRadius = 5;
  queriedBriefInfoView->setHidden(true);
  queriedPortraitImageView = std::make_shared<platform::ImageView>(Rect(10, 10, 50, 50));
  queriedMainTextLabel = label(Rect(70, 12, 220, 22), 16, Color::white(30.0f / 255));
  queriedAssistTextLabel = label(Rect(70, 38, 220, 20), 13, Color::white(100.0f / 255));
  // Covers the upper 66 points of the panel, while addButton starts at 70, so the two touch areas
  // do not overlap.
  showDetailInfoButton = std::make_shared<platform::Button>(Rect(0, 0, 300, 66));
  addButton = button(Rect(10, 70, 280, 32), L("add"), "btn_blue.png");
  // The order is the stacking order: the detail button goes in first and lies behind the portrait
  // and the labels.
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           showDetailInfoButton, queriedPortraitImageView, queriedMainTextLabel, queriedAssistTextLabel, addButton})
    queriedBriefInfoView->addSubview(v);
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           inputBackgroundImageView, inputTextField, searchButton, promptLabel, queriedBriefInfoView})
    root->addSubview(v);
  searchButton->addTarget(this, platform::Selector("onSearchButtonClicked", [this] { onSearchButtonClicked(); }),
                          platform::ControlEventTouchUpInside);
  addButton->addTarget(this, platform::Selector("onAddButtonClicked", [this] { onAddButtonClicked(); }),
                       platform::ControlEventTouchUpInside);
  showDetailInfoButton->addTarget(
      this, platform::Selector("onShowDetailButtonClicked", [this] { onShowDetailButtonClicked(); }),
      platform::ControlEventTouchUpInside);
  inputTextField->addTarget(this, platform::Selector("inputFieldChange", [this] { inputFieldChange(); }),
                            platform::ControlEventEditingChanged);
  setView(root);
}

void Screen::viewDidLoad() {
  if (inputBackgroundImageView && inputBackgroundImageView->image()) {
    auto image = inputBackgroundImageView->image();
    inputBackgroundImageView->setImage(image->stretchableImage(20, static_cast<int>(image->size().height / 2)));
  }
  if (inputTextField) inputTextField->setDelegate(this);
  // Repeated here because the placeholder could not be set while the field did not exist.
  reloadUIWithSearchType();
  if (auto background = platform::imageNamed("common_background.png"))
    view()->setBackgroundColor(Color::withPatternImage(background));
  // Sets the search button's first state: disabled while the field is empty.
  inputFieldChange();
  // Has to be set before the held search runs, or searchWithID would only put it off again.
  canPerformSearch_ = true;
  if (delaySearch_ && delaySearchID_) searchWithID(*delaySearchID_);
}

void Screen::viewDidAppear(bool) {
  // The input takes the keyboard once the screen is in the window (it has none while loading).
  if (!keyboardRaised_ && inputTextField) {
    // Set once and never reset here, so coming back from a pushed screen does not raise the
    // keyboard again.
    keyboardRaised_ = true;
    inputTextField->becomeFirstResponder();
  }
}

// From here on searchWithID holds its number again until the next viewDidLoad.
void Screen::viewDidUnload() { canPerformSearch_ = false; }

// ---- Searching

void Screen::searchWithID(const std::string& number) {
  // Without a loaded view there is no field to fill and no place for the answer. One number is
  // held, so a second call before loading replaces the first.
  if (!canPerformSearch_) {
    delaySearch_ = true;
    delaySearchID_ = number;
    return;
  }
  delaySearch_ = false;
  if (inputTextField) inputTextField->setText(number);
  // Enabled directly, since the number is put in by code and not typed.
  if (searchButton) searchButton->setEnabled(true);
  doSearch();
}

void Screen::onSearchButtonClicked() { doSearch(); }

void Screen::inputFieldChange() {
  if (searchButton) searchButton->setEnabled(inputTextField && !inputTextField->text().empty());
}

// Measures the text as it would be after the edit, in UTF-16 units, and not the replacement alone.
// In a full field, two selected characters can therefore still be replaced by two others, while
// adding one is refused.
bool Screen::shouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                           const std::string& replacement) {
  if (&field != inputTextField.get()) return false;
  return utf16Length(platform::replaceRange(field.text(), range, replacement)) <= kMaxInputLength;
}

bool Screen::textFieldShouldReturn(platform::TextField& field) {
  if (&field != inputTextField.get()) return false;
  field.resignFirstResponder();
  doSearch();
  return true;
}

// Hides the result panel as well, so a message about a failed or refused step also takes away the
// add button of the earlier result.
void Screen::prompt(const std::string& text) {
  if (queriedBriefInfoView) queriedBriefInfoView->setHidden(true);
  if (promptLabel) {
    promptLabel->setText(text);
    promptLabel->setHidden(false);
  }
}

void Screen::showPanel() {
  if (promptLabel) promptLabel->setHidden(true);
  if (queriedBriefInfoView) queriedBriefInfoView->setHidden(false);
}

void Screen::doSearch() {
  // The previous user's answers go first, even when the search then stops at an empty field or a
  // missing login, so that nothing can be added from them.
  queriedImUserInfo_ = nullptr;
  queriedPolicy_ = nullptr;
  // The answer handlers put in a default picture or logo only when the image view is empty; a
  // picture left from the last search would otherwise stay beside the new result.
  if (queriedPortraitImageView) queriedPortraitImageView->setImage(nullptr);
  const std::string text = inputTextField ? inputTextField->text() : std::string();
  if (text.empty()) return;
  auto& auth = AuthModel::sharedObject();
  // Being logged in is not enough: the login type has to be LoginTypeUser as well.
  if (!auth.loggedIn() || auth.loginType() != LoginTypeUser) {
    prompt(L("operate_after_login"));
    return;
  }
  if (searchType_ == kSearchUsers)
    doSearchFriend(text);
  else if (searchType_ == kSearchGroups)
    doSearchGroup(text);
}

void Screen::doSearchFriend(const std::string& text) {
  // Reserved texts are answered here, before any query is sent.
  if (isReservedText(text)) {
    prompt(L("search_new_friend_no_kivoid"));
    return;
  }
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  // Compares by value and not as text, so the own number is also recognised with a leading zero or
  // sign: "0101003" matches 101003. The check is skipped while the own information or its imid is
  // not known.
  if (me && me->imid() && integerValue(text) == static_cast<int64_t>(*me->imid())) {
    prompt(L("search_new_friend_self_search"));
    return;
  }
  auto number = searchNumber(text);
  if (!number) {
    prompt(L("search_new_friend_no_kivoid"));
    return;
  }
  // The prompt stays until an answer replaces it; there is no time limit here.
  prompt(L("search_new_friend_searching"));
  queriedImUserInfo_ = nullptr;
  queriedPolicy_ = nullptr;
  if (im) im->queryImUserInfoByImid(*number);
}

void Screen::doSearchGroup(const std::string& text) {
  // Reserved texts and texts that are no number share one message, so both become an empty number.
  auto number = isReservedText(text) ? std::nullopt : searchNumber(text);
  if (!number) {
    prompt(L("search_new_group_no_groupid"));
    return;
  }
  prompt(L("search_new_friend_searching"));
  // Cleared only once a query is about to go out. onJoinGroupRequestResult ignores results as long
  // as no group is stored.
  queriedQunInfo_ = nullptr;
  if (auto quns = QunModel::sharedObject()) quns->searchQunInfoByNumber(*number);
}

// ---- User answers

std::optional<uint32_t> Screen::queriedUid() const {
  if (!queriedImUserInfo_ || !queriedImUserInfo_->baseInfo()) return std::nullopt;
  return queriedImUserInfo_->baseInfo()->uid();
}

void Screen::onQueriedImUserInfoByImid(const platform::Notification& n) {
  const int64_t result = n.userInfo[kImRequestKeyResult].asInt(-1);
  // With -1 as the fallback, a notification without a result counts as a failure and not as
  // success.
  if (result != 0) {
    queriedImUserInfo_ = nullptr;
    prompt(L(userInfoResultKey(result)));
    return;
  }
  // The panel is not opened here. It waits for the confirmation policy, without which adding
  // cannot go on; meanwhile the portrait is already being fetched.
  queriedImUserInfo_ = objectOf<ImUserInfo>(n.userInfo[kImRequestKeyUserInfo]);
  auto base = queriedImUserInfo_ ? queriedImUserInfo_->baseInfo() : nullptr;
  auto users = UserInfoModel::sharedObject();
  if (!base || !users) return;
  // A known remote address is downloaded directly. Otherwise the portrait is queried by uid first,
  // and onUserPortraitQueried starts the download when that answer comes.
  auto portrait = base->portrait();
  if (portrait && !portrait->remoteUrl().value_or("").empty())
    users->downloadUserPortrait(base);
  else if (base->uid())
    users->queryUserPortrait({*base->uid()});
}

void Screen::onQueriedImBuddyConfirmationPolicy(const platform::Notification& n) {
  const int64_t result = n.userInfo[kImRequestKeyResult].asInt(-1);
  if (result != 0) {
    prompt(L(policyResultKey(result)));
    return;
  }
  queriedPolicy_ = objectOf<ImBuddyConfirmationPolicy>(n.userInfo[kImRequestKeyPolicy]);
  // Keeps the user stored by the earlier answer and takes the one sent along with the policy only
  // when there is none.
  if (!queriedImUserInfo_) queriedImUserInfo_ = objectOf<ImUserInfo>(n.userInfo[kImRequestKeyUserInfo]);
  if (!queriedPolicy_) {
    prompt(L("QueryImBuddyConfirmationPolicyResultUnknownError"));
    return;
  }
  auto base = queriedImUserInfo_ ? queriedImUserInfo_->baseInfo() : nullptr;
  if (queriedMainTextLabel) queriedMainTextLabel->setText(base ? base->nickName().value_or("") : "");
  if (queriedAssistTextLabel) queriedAssistTextLabel->setText(base ? base->signature().value_or("") : "");
  // The portrait may have arrived before the policy; the default picture is used only if it has
  // not. A missing user or a gender that is absent or 0 selects the second image.
  if (queriedPortraitImageView && !queriedPortraitImageView->image())
    queriedPortraitImageView->setImage(platform::imageNamed(
        base && base->gender().value_or(0) != 0 ? "male_kivo_bear.png" : "female_kivo_bear.png"));
  showPanel();
}

void Screen::onUserPortraitQueried(const platform::Notification& n) {
  const auto uid = queriedUid();
  if (!uid) return;
  const auto& list = n.userInfo[kUserInfoKeyUserList];
  if (!list.isArray()) return;
  // The list can hold other users, so only an entry with the uid of the user found starts the
  // download, and the first match ends the loop.
  for (const auto& v : list.asArray())
    if (auto user = objectOf<UserInfo>(v); user && user->uid() == uid) {
      if (auto users = UserInfoModel::sharedObject()) users->downloadUserPortrait(queriedImUserInfo_->baseInfo());
      return;
    }
}

void Screen::onDownlowdedUserPortrait(const platform::Notification& n) {
  auto user = objectOf<UserInfo>(n.userInfo[kUserInfoKeyUser]);
  const auto uid = queriedUid();
  // Portraits are also announced for users other than the one searched; without the uid comparison
  // their picture would appear in this panel. Unlike the default picture, a matching portrait
  // replaces what is shown.
  if (!user || !uid || user->uid() != uid || !queriedPortraitImageView) return;
  auto portrait = user->portrait();
  const std::string file = portrait ? portrait->localFile().value_or("") : "";
  // A missing file leaves the current picture in place instead of blanking it.
  if (!file.empty() && FileUtils::isFileExists(file))
    queriedPortraitImageView->setImage(platform::Image::imageWithContentsOfFile(file));
}

// ---- Group answers

void Screen::onQueriedGroupInfo(const platform::Notification& n) {
  auto qun = objectOf<QunInfo>(n.userInfo[kQunSearchResultQunInfoKey]);
  // A group without an id, or with id 0, is treated as not found.
  if (!qun || qun->qunId().value_or(0) == 0) {
    prompt(L("QueryGroupInfoResultNonexistent"));
    return;
  }
  queriedQunInfo_ = qun;
  if (queriedMainTextLabel) queriedMainTextLabel->setText(qun->name().value_or(""));
  if (queriedAssistTextLabel) queriedAssistTextLabel->setText(qun->creatorName().value_or(""));
  if (queriedPortraitImageView && !queriedPortraitImageView->image())
    if (auto quns = QunModel::sharedObject()) queriedPortraitImageView->setImage(quns->getLogoImageForQun(qun));
  showPanel();
}

void Screen::onJoinGroupRequestResult(const platform::Notification& n) {
  const auto& id = n.userInfo[kJoinQunRequestResultQunIdKey];
  const auto& result = n.userInfo[kJoinQunRequestResultKey];
  if (id.isNull() || result.isNull() || !queriedQunInfo_) return;
  // The result may belong to a join request for another group, so it counts only when its id
  // equals that of the group stored here.
  if (static_cast<int64_t>(queriedQunInfo_->qunId().value_or(0)) != id.asInt()) return;
  // A group without a stored mode gets -1, which matches none of the modes tested below.
  const int64_t mode = queriedQunInfo_->authPrivilege().value_or(-1);
  switch (result.asInt()) {
    case 0:
      // What result 0 means depends on the mode. With mode 0 or 3 the user is told he has joined
      // and the screen closes; with mode 1, for example, he is told that the request was sent and
      // the screen stays.
      if (mode == 0 || mode == 3) {
        MessageBox::show(L("AddGroupSuccess"));
        if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
      } else {
        MessageBox::show(L("AddGroupRequestHasBeenSent"));
      }
      break;
    case 2:
      // Result 2 has a message for mode 3 alone; with any other mode it passes silently.
      if (mode == 3) MessageBox::error(L("AddGroupResultNeedSomeMajia"));
      break;
    default:
      MessageBox::error(L("AddGroupError_SendRequestFailed"));
      break;
  }
}

// ---- Adding

void Screen::onAddButtonClicked() {
  if (searchType_ == kSearchUsers)
    doAddFriend();
  else if (searchType_ == kSearchGroups)
    doAddGroup();
}

void Screen::onShowDetailButtonClicked() {
  // After a group search there is no stored user, since doSearch cleared it, so a tap on the panel
  // does nothing.
  if (auto uid = queriedUid())
    if (auto* navigator = ShellNavigator::current()) navigator->showFriendOrStrangerInfoByUid(*uid);
}

void Screen::doAddFriend() {
  auto im = ImModel::sharedObject();
  // A search also finds existing buddies and shows them in the panel, so the check is made when
  // adding. If ImModel is not available the check is skipped.
  if (auto uid = queriedUid(); im && uid && im->isFriendUid(*uid)) {
    prompt(L("error_add_buddy_in_buddylist"));
    return;
  }
  AddBuddyViewController::addBuddy(queriedImUserInfo_, queriedPolicy_);
}

void Screen::doAddGroup() {
  if (!queriedQunInfo_ || !queriedQunInfo_->qunId()) return;
  auto quns = QunModel::sharedObject();
  // Groups the user already belongs to are turned away before the mode is looked at.
  if (quns && quns->findQunInfo(queriedQunInfo_->qunId())) {
    prompt(L("AddGroupResultAlreadyInGroup"));
    return;
  }
  // An absent mode is kept apart from the value 0, which would join at once.
  const auto mode = queriedQunInfo_->authPrivilege();
  if (!mode) {
    prompt(L(" AddGroupError_FetchAuthModeFailed"));
    return;
  }
  switch (*mode) {
    // Modes 0 and 3 need no text from the user, so the request goes out directly; its outcome
    // arrives in onJoinGroupRequestResult.
    case 0:
    case 3:
      MessageBox::show(L("AddGroupSubmittingRequest"));
      if (quns) quns->joinQun(queriedQunInfo_, "");
      break;
    case 1: {
      auto join = std::make_shared<AddGroupViewController>();
      // The request is not sent yet: the entered text comes back through addGroupViewController,
      // which sends it.
      join->setDelegate(this);
      if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(join, true);
      break;
    }
    case 2:
      MessageBox::error(L("AddGroupError_DisallowAnyone"));
      break;
    default:
      break;
  }
}

void Screen::addGroupViewController(AddGroupViewController& screen, const std::string& text) {
  // Cuts the link back to this object before the screen is popped, so it cannot report here again.
  screen.setDelegate(nullptr);
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(&screen, true);
  // The stored group is checked again, because it may have changed while the text was being
  // entered; the text is sent only if a group with mode 1 is still there.
  if (queriedQunInfo_ && queriedQunInfo_->qunId() && queriedQunInfo_->authPrivilege() == std::optional<int64_t>(1))
    if (auto quns = QunModel::sharedObject()) quns->joinQun(queriedQunInfo_, text);
}
