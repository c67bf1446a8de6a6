/*
 * Builds a friend-assistant row in code, fills it from the object in request_ and carries out its
 * taps. The row's kind is the dynamic type of that object, and filling, both answer buttons and
 * the portrait tap branch on it alike; a PhoneBookMessage splits further by messageType. Setting a
 * request only stores it, so refreshData has to follow, and preferredHeight is meant to be read
 * after that, because the buttons get their place in the last step of the refresh. Portraits and
 * names that are not at hand are requested from the shared models, for a later refresh to pick up.
 */
#include "ui/im/AddBuddyRequestCustomCell.h"

#include "ui/im/BindMobileViewControllers.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/PhoneBookMessage.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/phonebook/PhoneBookContacts.h"
#include "service/types/im/BuddyRequest.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/QunAddRequestInfo.h"
#include "ui/im/AddBuddyViewController.h"
#include "ui/im/BindMobileViewControllers.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/StringSize.h"
#include "utils/date/DateUtils.h"
#include "utils/files/FileUtils.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kAgreeBackground = "btn_blue.png";
constexpr const char* kRejectBackground = "btn_red.png";
// What the requester's client adds at the end of a message when it found the user in its address book.
constexpr const char* kAddressBookMark = "\x01";

std::shared_ptr<platform::Label> label(const Rect& frame, float size) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setBackgroundColor(Color::clear());
  return l;
}

std::shared_ptr<platform::Button> button(const Rect& frame, const char* background) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateNormal);
  b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateHighlighted);
  return b;
}

// The caps are 12 points at the left and half the height at the top, so the rounded ends keep
// their shape when the button is wider than the picture. A missing picture stays null.
std::shared_ptr<platform::Image> stretched(const std::shared_ptr<platform::Image>& image) {
  return image ? image->stretchableImage(12, static_cast<int>(image->size().height / 2)) : nullptr;
}

std::string displayTime(int64_t seconds) { return DateUtils::getDisplayTime(static_cast<int32_t>(seconds), false); }

// Null when the request, its peer or the peer's base info is missing; callers treat the three
// cases alike, as a user not known.
std::shared_ptr<UserInfo> peerOf(const std::shared_ptr<BuddyRequest>& request) {
  auto peer = request ? request->peerInfo() : nullptr;
  return peer ? peer->baseInfo() : nullptr;
}

// A missing user, a missing gender and the value 0 choose the female picture, other values the
// male one.
const char* genderPortrait(const std::shared_ptr<UserInfo>& user) {
  return user && user->gender().value_or(0) != 0 ? AddBuddyRequestCustomCell::kMalePortrait
                                                 : AddBuddyRequestCustomCell::kFemalePortrait;
}

bool isFriend(std::optional<uint32_t> uid) {
  auto im = ImModel::sharedObject();
  return im && uid && im->isFriendUid(*uid);
}

// The contacts of the address book, or an empty list while none were read.
PhoneBookContactList contacts() {
  auto book = PhoneBookModel::sharedObject();
  auto all = book ? book->phoneBookContacts() : nullptr;
  return all ? all->phoneBookArray() : PhoneBookContactList{};
}

// Does nothing without a navigator or a screen, so callers can pass on a factory's result without
// testing it.
void push(const std::shared_ptr<platform::ViewController>& screen) {
  if (auto* navigator = ShellNavigator::current(); navigator && screen) navigator->pushViewController(screen, true);
}

void showPage(uint32_t uid) {
  if (auto* navigator = ShellNavigator::current()) navigator->showFriendOrStrangerInfoByUid(uid);
}

// A contact's recommendation is dismissed for good; the list learns it from the change notice.
void dismissContact(const std::shared_ptr<PhoneBookContact>& contact, platform::Object* sender) {
  if (!contact) return;
  // The status has to be set before the file is written, or the saved contact would keep its old
  // one, and the notice goes last so that observers find the contact already dismissed.
  contact->setRecommendStatus(2);
  if (auto book = PhoneBookModel::sharedObject()) book->saveContactsToFile();
  // shared_from_this needs a sender owned by a shared_ptr, which the cell is, as buildCell creates
  // it with make_shared. The pointer also keeps the cell alive during the post, should an observer
  // drop the row.
  platform::NotificationCenter::defaultCenter().post(
      kBuddyRequestChangeNotification, sender ? sender->shared_from_this() : nullptr, platform::Value());
}

// Returns the cell as the sole top-level object, which is the one loadFromLayout takes as the
// last. The frames are starting values: layoutRow later sets the title's width and the vertical
// place of the tip and the buttons.
platform::Layouts::Objects buildCell(platform::Object*) {
  auto cell = std::make_shared<AddBuddyRequestCustomCell>();
  cell->setFrame(Rect(0, 0, 320, 110));
  auto* content = cell->contentView();
  cell->userImageImageView = std::make_shared<platform::ImageView>(Rect(10, 10, 40, 40));
  cell->userImageImageView->layer().setMasksToBounds(true);
  auto portraitButton = std::make_shared<platform::Button>(Rect(10, 10, 40, 40));
  // The actions capture a raw pointer because the cell owns its buttons through the view tree: a
  // shared_ptr here would close a cycle and keep the cell from being freed. The pointer holds as
  // long as the button lives no longer than its cell.
  portraitButton->addTarget(cell.get(), platform::Selector("showUserInfo", [c = cell.get()] { c->showUserInfo(); }),
                            platform::ControlEventTouchUpInside);
  cell->nameLabel = label(Rect(60, 10, 150, 20), 15);
  // The title spans 60 to 210 and the time 200 to 310, so the two frames overlap by 10 points
  // until layoutRow fits the title to its text.
  cell->inviteTimeLabel = label(Rect(200, 10, 110, 20), 12);
  cell->inviteTimeLabel->setTextAlignment(platform::TextAlignment::Right);
  cell->inviteTimeLabel->setTextColor(Color::white(0.6f));
  auto message = std::make_shared<RichTextView>(250, 250, platform::Font::systemFontOfSize(14),
                                                Color::white(100.0f / 255));
  message->setFrame(Rect(60, 34, 250, 20));
  message->setLeftPadding(0);
  message->setRightPadding(0);
  message->setNoDefaultBackgroundImage(true);
  cell->inviteMsgLabel = message;
  cell->phoneBookUserTipLabel = label(Rect(60, 54, 250, 20), 12);
  cell->phoneBookUserTipLabel->setTextColor(Color::rgba(0.1f, 0.45f, 0.85f));
  cell->phoneBookUserTipLabel->setHidden(true);
  cell->agreeRejectButtonsView = std::make_shared<platform::View>(Rect(60, 54, 250, 40));
  cell->agreeButton = button(Rect(0, 6, 90, 28), kAgreeBackground);
  cell->rejectButton = button(Rect(100, 6, 90, 28), kRejectBackground);
  cell->agreeButton->addTarget(cell.get(), platform::Selector("okButtonPressed", [c = cell.get()] { c->okButtonPressed(); }),
                               platform::ControlEventTouchUpInside);
  cell->rejectButton->addTarget(cell.get(),
                                platform::Selector("ignoreButtonPressed", [c = cell.get()] { c->ignoreButtonPressed(); }),
                                platform::ControlEventTouchUpInside);
  cell->agreeRejectButtonsView->addSubview(cell->agreeButton);
  cell->agreeRejectButtonsView->addSubview(cell->rejectButton);
  // The order is the stacking order: the portrait button, which has no picture or title, must come
  // after the image view whose frame it shares, to lie on top of it.
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           cell->userImageImageView, portraitButton, cell->nameLabel, cell->inviteTimeLabel, cell->inviteMsgLabel,
           cell->phoneBookUserTipLabel, cell->agreeRejectButtonsView})
    content->addSubview(v);
  return {cell};
}

}  // namespace

void AddBuddyRequestCustomCell::registerLayouts() {
  // The test lets loadFromLayout call this for every row while the layout is registered once.
  if (!platform::Layouts::has(kLayoutName)) platform::Layouts::registerLayout(kLayoutName, buildCell);
}

AddBuddyRequestCustomCell::AddBuddyRequestCustomCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
}

std::shared_ptr<AddBuddyRequestCustomCell> AddBuddyRequestCustomCell::loadFromLayout() {
  registerLayouts();
  return platform::Layouts::last<AddBuddyRequestCustomCell>(platform::Layouts::loadNibNamed(kLayoutName, nullptr));
}

// ---- Filling

void AddBuddyRequestCustomCell::setButtonTitles(const std::string& agree, const std::string& reject) {
  for (uint32_t state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
    if (agreeButton) agreeButton->setTitle(agree, state);
    if (rejectButton) rejectButton->setTitle(reject, state);
  }
}

// The level counts from 0 to 255: 30 gives a white of about 0.12, nearly black, and 60 about 0.24,
// the paler title of a requester who is a friend already.
void AddBuddyRequestCustomCell::setTitleGrey(int level) {
  if (nameLabel) nameLabel->setTextColor(Color::white(static_cast<float>(level) / 255));
}

void AddBuddyRequestCustomCell::setMessage(const std::string& text) {
  if (inviteMsgLabel) inviteMsgLabel->setText(text);
}

void AddBuddyRequestCustomCell::refreshData() {
  platform::assertMainThread();
  if (rejectButton) {
    rejectButton->setBackgroundImage(stretched(rejectButton->backgroundImageForState(platform::ControlStateNormal)),
                                     platform::ControlStateNormal);
    rejectButton->setBackgroundImage(
        stretched(rejectButton->backgroundImageForState(platform::ControlStateHighlighted)),
        platform::ControlStateHighlighted);
  }
  if (agreeButton)
    agreeButton->setBackgroundImage(stretched(agreeButton->backgroundImageForState(platform::ControlStateNormal)),
                                    platform::ControlStateNormal);
  // A reused cell may still show the tip of its previous request. Hiding it first means that a tip
  // is visible after this only if refreshFriendRequest finds a reason for it.
  if (phoneBookUserTipLabel) phoneBookUserTipLabel->setHidden(true);
  if (std::dynamic_pointer_cast<BuddyRequest>(request_)) {
    refreshFriendRequest();
  } else if (std::dynamic_pointer_cast<QunAddRequestInfo>(request_)) {
    refreshQunRequest();
  } else if (auto message = std::dynamic_pointer_cast<PhoneBookMessage>(request_)) {
    if (message->messageType() == PhoneBookMessage::kBindPhoneNotice)
      refreshPhoneBookNotify();
    else if (message->messageType() == PhoneBookMessage::kRecommendedContact)
      refreshPhoneBookNewKivo(message);
  }
  // Has to come last: it measures the title and time just set and makes room for the tip only if
  // that is visible by now.
  layoutRow();
}

void AddBuddyRequestCustomCell::refreshFriendRequest() {
  platform::assertMainThread();
  auto request = std::dynamic_pointer_cast<BuddyRequest>(request_);
  auto peer = peerOf(request);
  if (!request) return;
  if (nameLabel) nameLabel->setText(peer ? peer->nickName().value_or("") : "");
  if (inviteTimeLabel)
    inviteTimeLabel->setText(request->requestTime() ? displayTime(static_cast<int64_t>(request->requestTime()->timeIntervalSince1970())) : "");
  if (userImageImageView) {
    auto image = getImageForUser(peer);
    userImageImageView->setImage(image ? image : platform::imageNamed(genderPortrait(peer)));
  }
  // The address-book mark is no part of what the requester wrote.
  std::string shown = request->verificationMsg().value_or("");
  // For example "验证:你好" followed by the mark loses the mark here and then everything up to the
  // first colon, which leaves "你好". A text without a colon is kept whole, and later colons stay.
  if (shown.size() >= 1 && shown.compare(shown.size() - 1, 1, kAddressBookMark) == 0) shown.pop_back();
  if (const auto colon = shown.find(':'); colon != std::string::npos) shown = shown.substr(colon + 1);
  const std::optional<uint32_t> uid = peer ? peer->uid() : std::nullopt;
  // An unknown peer has no uid and counts as no friend, so the row then offers to accept or
  // ignore.
  if (isFriend(uid)) {
    setButtonTitles("打个招呼", "删除此消息");
    setMessage("已经成为你的好友\n" + shown);
    setTitleGrey(60);
  } else {
    setButtonTitles("同意", "忽略");
    setMessage("请求加你为好友\n" + shown);
    setTitleGrey(30);
  }
  if (!phoneBookUserTipLabel) return;
  // The request's own claim that it came through the address book, as the IM models recorded it.
  if (request->type() == std::optional<int32_t>(1)) {
    phoneBookUserTipLabel->setText("TA有你的手机号");
    phoneBookUserTipLabel->setHidden(false);
  }
  if (!uid) return;
  // Runs after the check of the type so that the more telling tip, with the contact's name,
  // replaces the general one. The uid is cast because contacts hold a signed one; the first match
  // ends the search.
  for (const auto& contact : contacts())
    if (contact && contact->uid() == static_cast<int32_t>(*uid)) {
      phoneBookUserTipLabel->setText("TA是你的手机联系人" + contact->name().value_or(""));
      phoneBookUserTipLabel->setHidden(false);
      break;
    }
}

void AddBuddyRequestCustomCell::refreshQunRequest() {
  platform::assertMainThread();
  auto request = std::dynamic_pointer_cast<QunAddRequestInfo>(request_);
  if (!request) return;
  auto users = UserInfoModel::sharedObject();
  auto requester = users && request->requestorUid() ? users->retrieveUserInfo(request->requestorUid()) : nullptr;
  if (requester) {
    if (nameLabel) nameLabel->setText(requester->nickName().value_or(""));
  } else if (users && request->requestorUid()) {
    // The row does not wait for the answer; the name can be shown by a refresh after the model has
    // received it.
    users->queryUserInfo({*request->requestorUid()});
  }
  if (auto quns = QunModel::sharedObject())
    for (const auto& qun : quns->quns())
      if (qun && qun->qunId() && qun->qunId() == request->qunId()) {
        setMessage("请求加入群" + qun->name().value_or("") + "\n" + request->msg().value_or(""));
        break;
      }
  if (inviteTimeLabel) inviteTimeLabel->setText(displayTime(request->timestamp().value_or(0)));
  if (userImageImageView) {
    auto image = requester ? getImageForUser(requester) : nullptr;
    userImageImageView->setImage(image ? image : platform::imageNamed(genderPortrait(requester)));
  }
  setButtonTitles("同意", "忽略");
  setTitleGrey(30);
}

void AddBuddyRequestCustomCell::refreshPhoneBookNewKivo(const std::shared_ptr<PhoneBookMessage>& message) {
  platform::assertMainThread();
  auto contact = message ? message->contact() : nullptr;
  if (!contact) return;
  if (nameLabel) nameLabel->setText(contact->name().value_or("") + "已开通Kivo");
  setMessage("");
  // The titles have to agree with okButtonPressed, which makes the same test: a friend gets a
  // conversation, another contact the add-buddy screen.
  if (isFriend(static_cast<uint32_t>(contact->uid())))
    setButtonTitles("打个招呼", "删除此消息");
  else
    setButtonTitles("加为好友", "忽略");
  setTitleGrey(30);
  // Put up first as the picture that remains when the contact's user info or portrait file is not
  // here yet; the end of this method replaces it if an image is found.
  if (userImageImageView) userImageImageView->setImage(platform::imageNamed(kAssistantPortrait));
  if (inviteTimeLabel) inviteTimeLabel->setText(displayTime(contact->recommendTimeStamp()));
  auto users = UserInfoModel::sharedObject();
  if (!users) return;
  const auto uid = static_cast<uint32_t>(contact->uid());
  if (auto user = users->retrieveUserInfo(uid)) {
    if (auto image = getImageForUser(user)) {
      if (userImageImageView) userImageImageView->setImage(image);
      if (contact->recommendReadStatus() == 0) contact->setRecommendReadStatus(1);
    }
  } else {
    users->queryUserPortrait({uid});
  }
}

void AddBuddyRequestCustomCell::refreshPhoneBookNotify() {
  platform::assertMainThread();
  if (nameLabel) nameLabel->setText("通讯录助手");
  setMessage("开启通讯录匹配，发现身边的同学、同事，一起来玩Kivo！Kivo不会公开你的手机号码。");
  setButtonTitles("试试看", "忽略");
  setTitleGrey(30);
  if (userImageImageView) userImageImageView->setImage(platform::imageNamed(kAddressBookPortrait));
  if (inviteTimeLabel) inviteTimeLabel->setText("");
}

// Null means not here yet, and the callers then show a default picture. A user with a portrait
// record but no file gets a download, one without a record gets a query for it. A portrait unknown
// at first can therefore take two rounds, the query and then the download, before a refresh finds
// the file.
std::shared_ptr<platform::Image> AddBuddyRequestCustomCell::getImageForUser(const std::shared_ptr<UserInfo>& user) {
  if (!user) return nullptr;
  auto users = UserInfoModel::sharedObject();
  auto portrait = user->portrait();
  if (portrait) {
    const std::string file = portrait->localFile().value_or("");
    if (!file.empty() && FileUtils::isFileExists(file)) return platform::Image::imageWithContentsOfFile(file);
    if (users) users->downloadUserPortrait(user);
    return nullptr;
  }
  if (users && user->uid()) users->queryUserPortrait({*user->uid()});
  return nullptr;
}

void AddBuddyRequestCustomCell::layoutRow() {
  if (nameLabel && inviteTimeLabel) {
    const float x = nameLabel->frame().x();
    // Whole points, so that a title drawn at its measured width is not cut by a rounding.
    const float n = std::ceil(safeSizeWithFont(nameLabel->text(), nameLabel->font()).width);
    const float t = std::ceil(safeSizeWithFont(inviteTimeLabel->text(), inviteTimeLabel->font()).width);
    auto frame = nameLabel->frame();
    // The time keeps its width and the title gives way. With x at 60 they share 310 - 60 = 250
    // points: a title of 200 beside a time of 80 would need 280 and is cut to 170, while a title
    // of 100 fits and keeps its 100.
    frame.size.width = n + t > kTitleAndTimeWidth - x ? kTitleAndTimeWidth - x - t : n;
    nameLabel->setFrame(frame);
  }
  // Stacks the parts below the message from its lower edge. With the message at 34 and 20 high,
  // the buttons start at 54; a visible tip takes 54 and moves them to 74.
  float bottom = inviteMsgLabel ? inviteMsgLabel->frame().maxY() : 0;
  if (phoneBookUserTipLabel && !phoneBookUserTipLabel->isHidden()) {
    auto frame = phoneBookUserTipLabel->frame();
    frame.origin.y = bottom;
    phoneBookUserTipLabel->setFrame(frame);
    bottom += kTipHeight;
  }
  if (agreeRejectButtonsView) {
    auto frame = agreeRejectButtonsView->frame();
    frame.origin.y = bottom;
    agreeRejectButtonsView->setFrame(frame);
  }
  // Half the width turns the square 40-point portrait into a circle; buildCell switched on the
  // clipping that this relies on.
  if (userImageImageView) userImageImageView->layer().cornerRadius = userImageImageView->frame().width() / 2;
}

// The lower edge of the buttons as last placed: for a message 20 points high, 54 + 40 = 94 without
// the tip and 114 with it. A cell not yet refreshed gives the 94 of its starting frames.
float AddBuddyRequestCustomCell::preferredHeight() const {
  platform::assertMainThread();
  return agreeRejectButtonsView ? agreeRejectButtonsView->frame().maxY() : 0;
}

// ---- Actions

void AddBuddyRequestCustomCell::okButtonPressed() {
  platform::assertMainThread();
  // Tested before the kind of row is looked at, so it applies to the phone-binding invitation as
  // well.
  if (!AuthModel::sharedObject().loggedIn()) {
    auto alert = std::make_shared<platform::AlertView>("你未登录，请登录后再试！", "你未登录，请登录后再试", nullptr, "确定");
    alert->show();
    return;
  }
  auto im = ImModel::sharedObject();
  if (auto request = std::dynamic_pointer_cast<BuddyRequest>(request_)) {
    if (!im) return;
    auto peer = peerOf(request);
    // Friendship is asked again at the tap, since it may have changed after the row was filled. A
    // friend gets a conversation; otherwise the request is confirmed.
    if (peer && peer->uid() && im->isFriendUid(*peer->uid())) {
      im->openConversation(request->peerInfo(), [](const std::shared_ptr<ImConversation>& conversation) {
        // The callback uses nothing of the cell, so it can still run when the row is gone.
        push(ImConversation2ViewController::conversationWithImConversation(conversation, true));
      });
    } else {
      im->confirmBuddyRequest(request, std::string(), true);
    }
  } else if (auto qun = std::dynamic_pointer_cast<QunAddRequestInfo>(request_)) {
    if (auto quns = QunModel::sharedObject()) quns->sendAddQunAck(qun, true);
  } else if (auto message = std::dynamic_pointer_cast<PhoneBookMessage>(request_)) {
    if (message->messageType() == PhoneBookMessage::kBindPhoneNotice) {
      BindMobileInputViewController::showBindViewWithAim(0);
      return;
    }
    auto contact = message->contact();
    if (!contact) return;
    const auto uid = static_cast<uint32_t>(contact->uid());
    if (isFriend(uid)) {
      push(ImConversation2ViewController::conversationWithPeerId(uid, true));
    } else if (auto screen = AddBuddyViewController::addBuddyWithUid(uid)) {
      screen->setPhoneNumber(contact->phone());
    }
  }
}

void AddBuddyRequestCustomCell::ignoreButtonPressed() {
  platform::assertMainThread();
  // A requester who is a friend already has this button titled "删除此消息", yet the tap takes the same
  // way through ignoreBuddyRequest.
  if (auto request = std::dynamic_pointer_cast<BuddyRequest>(request_)) {
    if (auto im = ImModel::sharedObject()) im->ignoreBuddyRequest(request);
  } else if (auto qun = std::dynamic_pointer_cast<QunAddRequestInfo>(request_)) {
    if (auto quns = QunModel::sharedObject()) quns->ignoreAddQunRequest(qun);
  } else if (auto message = std::dynamic_pointer_cast<PhoneBookMessage>(request_)) {
    if (message->messageType() == PhoneBookMessage::kBindPhoneNotice) {
      if (auto book = PhoneBookModel::sharedObject()) book->setShowBindPhoneNotify(false);
    } else {
      // Unlike the invitation, which is one switch in the model, a contact is dismissed by its own
      // status, and the notice names this cell as the sender.
      dismissContact(message->contact(), this);
    }
  }
}

void AddBuddyRequestCustomCell::showUserInfo() {
  platform::assertMainThread();
  if (auto request = std::dynamic_pointer_cast<BuddyRequest>(request_)) {
    if (auto peer = peerOf(request); peer && peer->uid()) showPage(*peer->uid());
  } else if (auto qun = std::dynamic_pointer_cast<QunAddRequestInfo>(request_)) {
    auto users = UserInfoModel::sharedObject();
    // The page opens only if the requester's info is already at hand; until then the tap does
    // nothing. A buddy request needs no such lookup, as it carries its peer's info itself.
    if (users && qun->requestorUid() && users->retrieveUserInfo(qun->requestorUid())) showPage(*qun->requestorUid());
  } else if (auto message = std::dynamic_pointer_cast<PhoneBookMessage>(request_)) {
    if (auto contact = message->contact()) showPage(static_cast<uint32_t>(contact->uid()));
  }
}
