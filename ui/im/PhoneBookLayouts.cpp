// The layout resources of the phone-book screens: what each screen shows and where, with its outlets and
// actions connected to the owner.
#include "ui/im/PhoneBookLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "ui/im/BindContactsViewController.h"
#include "ui/im/BindMobileViewControllers.h"
#include "ui/im/InvitePhonbookFriend.h"
#include "ui/im/PhoneBookScreens.h"
#include "ui/im/SearchNewFriendByPhoneViewController.h"
#include "ui/im/SearchNewFriendViewController.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

using platform::Color;
using platform::Rect;

namespace {

// The frames in these layouts are fixed numbers for a root 320 wide and 480 - 20 - 44 = 416 high.
// A child's frame counts from its parent's top left corner, so moving a panel moves what is in it.
constexpr float kWidth = 320;
// Below the status bar and the navigation bar.
constexpr float kHeight = 480 - 20 - 44;

// Both flexible flags let the root follow the size of whatever holds it, so kWidth and kHeight are
// only its starting size.
std::shared_ptr<platform::View> screenRoot() {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.95f));
  return root;
}

// Zero lines means no limit, so long localized texts wrap within the frame. Callers that need a
// single line set the count to 1 on the returned label.
std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& text, float size, const Color& colour) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setText(text);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(colour);
  l->setBackgroundColor(Color::clear());
  l->setNumberOfLines(0);
  return l;
}

// Keyboard type is not set here; both callers ask for the number pad afterwards, because they take
// a phone number and a code.
std::shared_ptr<platform::TextField> field(const Rect& frame, const std::string& placeholder) {
  auto f = std::make_shared<platform::TextField>(frame);
  f->setPlaceholder(placeholder);
  f->font = platform::Font::systemFontOfSize(16);
  f->setBackgroundColor(Color::whiteColor());
  f->layer().cornerRadius = 4;
  return f;
}

// The small title button of the navigation bar's right side.
std::shared_ptr<platform::Button> barButton(const std::string& title) {
  return Kivo2NavigationBarButtonItem::textButton(title, 56, 13);
}

std::shared_ptr<platform::Button> wideButton(const Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  // Disabled, the blue background is drawn lighter: a dark title stays readable on it.
  b->setTitleColor(Color::rgba(0.2f, 0.33f, 0.5f), platform::ControlStateDisabled);
  // The caps are half the picture's size, so the corners keep their shape and only the middle is
  // stretched: a picture 20 wide gets a left cap of 10. When the picture can't be loaded, the
  // button is returned without a background.
  if (auto image = platform::imageNamed("btn_blue.png"))
    b->setBackgroundImage(image->stretchableImage(image->size().width / 2, image->size().height / 2),
                          platform::ControlStateNormal);
  return b;
}

// No background is set, so the coloured title is all that shows.
std::shared_ptr<platform::Button> linkButton(const Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::rgba(0.1f, 0.45f, 0.85f), platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  return b;
}

// Connects a touch-up inside the control to a method of the owner. F is deduced apart from T, so a
// method inherited from a base class of T is accepted as well; an overloaded method name would not
// compile without a cast.
template <class T, class F>
void onTap(platform::Control& control, T* owner, const char* name, F action) {
  // The name only labels the selector; the call itself goes through the closure. That closure
  // holds the owner as a raw pointer and does not prolong its life, so the owner has to outlive
  // the taps. A null owner leaves the control without a target.
  if (owner)
    control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                      platform::ControlEventTouchUpInside);
}

// Builds the whole tree first and connects it afterwards. The cast gives null when the object is
// null or of another class; the views are then still returned, but no outlet, action or view is
// set. The other builders follow the same pattern.
platform::Layouts::Objects buildBindMobileInput(platform::Object* o) {
  auto* owner = dynamic_cast<BindMobileInputViewController*>(o);
  auto root = screenRoot();
  auto note = label(Rect(20, 16, 280, 40), phoneBookText("pbk_input_mobile_note"), 14, Color::white(0.3f));
  root->addSubview(note);
  auto number = field(Rect(20, 64, 280, 40), phoneBookText("pbk_mobile_placeholder"));
  number->keyboardType = platform::KeyboardType::NumberPad;
  root->addSubview(number);
  auto privacy = linkButton(Rect(20, 112, 280, 24), phoneBookText("pbk_kivo_privacy"));
  root->addSubview(privacy);
  // This button belongs in the navigation bar, so it is not added to the root. The owner reaches
  // it through nextStepButton, and it is returned beside the root for the same reason.
  auto next = barButton(phoneBookText("pbk_next_step"));
  if (owner) {
    owner->inputPhoneNumberNoteLabel = note;
    owner->phoneNumberTextField = number;
    owner->protectPrivacyButton = privacy;
    owner->nextStepButton = next;
    onTap(*next, owner, "onNextStepButtonPressed:", &BindMobileInputViewController::onNextStepButtonPressed);
    onTap(*privacy, owner, "onProtectPrivacyButtonClicked:", &BindMobileInputViewController::onProtectPrivacyButtonClicked);
    // The view is handed over last, when the outlets and actions are already in place, so code
    // that runs on receiving the view can rely on them. Keep this order when adding an outlet.
    owner->setView(root);
  }
  return {root, next};
}

platform::Layouts::Objects buildBindMobileVerify(platform::Object* o) {
  auto* owner = dynamic_cast<BindMobileVerifyViewController*>(o);
  auto root = screenRoot();
  // Built without text, since the builder knows nothing of the number being verified; msgSentLabel
  // gives the owner access to fill it.
  auto sent = label(Rect(20, 16, 280, 40), "", 14, Color::white(0.3f));
  root->addSubview(sent);
  auto code = field(Rect(20, 64, 280, 40), phoneBookText("pbk_verify_code_placeholder"));
  code->keyboardType = platform::KeyboardType::NumberPad;
  root->addSubview(code);
  auto again = wideButton(Rect(20, 118, 280, 40), phoneBookText("pbk_resent_verify_code"));
  root->addSubview(again);
  // As with the next-step button of the input screen, this one stays out of the root and leaves
  // through the outlet and the returned list.
  auto associate = barButton(phoneBookText("pbk_associate"));
  if (owner) {
    owner->msgSentLabel = sent;
    owner->verifyCodeTextField = code;
    owner->refetchVerifyCodeButton = again;
    owner->associateButton = associate;
    onTap(*associate, owner, "onAssociateButtonPressed:", &BindMobileVerifyViewController::onAssociateButtonPressed);
    onTap(*again, owner, "onRefetchVerifyCodeButtonClicked:", &BindMobileVerifyViewController::onRefetchVerifyCodeButtonClicked);
    owner->setView(root);
  }
  return {root, associate};
}

platform::Layouts::Objects buildInvitePhonbookFriend(platform::Object* o) {
  auto* owner = dynamic_cast<InvitePhonbookFriend*>(o);
  auto root = screenRoot();
  // The panel is a card 300 wide; the labels inside are 276 wide with 12 on each side. It ends at
  // 12 + 72 = 84, which leaves 12 before the status label at 96.
  auto panel = std::make_shared<platform::View>(Rect(10, 12, 300, 72));
  panel->setBackgroundColor(Color::whiteColor());
  root->addSubview(panel);
  auto name = label(Rect(12, 10, 276, 24), "", 17, Color::white(0.2f));
  // Overrides the unlimited count from label(), as a second line would not fit the 24 points
  // before the mobile label's row. The bold font below likewise replaces the regular one of the
  // same size.
  name->setNumberOfLines(1);
  name->setFont(platform::Font::boldSystemFontOfSize(17));
  panel->addSubview(name);
  auto mobile = label(Rect(12, 40, 276, 20), "", 14, Color::white(0.45f));
  mobile->setNumberOfLines(1);
  panel->addSubview(mobile);
  // This label keeps the unlimited line count, so a longer status can wrap within its 40 points.
  auto status = label(Rect(10, 96, 300, 40), "", 15, Color::white(0.3f));
  status->setTextAlignment(platform::TextAlignment::Center);
  root->addSubview(status);
  auto invite = wideButton(Rect(20, 150, 280, 44), phoneBookText("pbk_send_invitation"));
  root->addSubview(invite);
  if (owner) {
    owner->nameBackgroundView = panel;
    owner->friendNameLabel = name;
    owner->friendMobileLabel = mobile;
    owner->friendStatusLabel = status;
    owner->inviteButton = invite;
    onTap(*invite, owner, "sendSMSButtonPressed:", &InvitePhonbookFriend::sendSMSButtonPressed);
    owner->setView(root);
  }
  // Only the root is returned, because every control of this screen hangs below it.
  return {root};
}

// A button of the settings look: its picture stretched by the screen on loading.
// White titles on the blue background; the light binding backgrounds take a green (bind) or grey (unbind)
// title, as the binding rows of the share screens draw them.
std::shared_ptr<platform::Button> settingsButton(const Rect& frame, const std::string& title, const char* background,
                                                 const Color& titleColor = Color::whiteColor()) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
  b->setTitleColor(titleColor, platform::ControlStateNormal);
  // Both states get the same picture, so a press does not switch the button to a different
  // background.
  b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateNormal);
  b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateHighlighted);
  return b;
}

platform::Layouts::Objects buildSearchNewFriend(platform::Object* o) {
  auto* owner = dynamic_cast<SearchNewFriendViewController*>(o);
  auto root = screenRoot();
  // The buttons are 44 high and start 60 apart (24, 84, 144), which leaves gaps of 16. A further
  // one would start at 204.
  auto byNumber = settingsButton(Rect(20, 24, 280, 44), phoneBookText("search_friend_by_imid"), "settings_button_blue.png");
  auto group = settingsButton(Rect(20, 84, 280, 44), phoneBookText("search_group_by_number"), "settings_button_blue.png");
  auto contacts = settingsButton(Rect(20, 144, 280, 44), phoneBookText("search_friend_by_contacts"), "settings_button_blue.png");
  for (auto& b : {byNumber, group, contacts}) root->addSubview(b);
  if (owner) {
    owner->searchByImidButton = byNumber;
    owner->searchGroupButton = group;
    owner->searchByContactsButton = contacts;
    onTap(*byNumber, owner, "onSearchByImidButtonClicked:", &SearchNewFriendViewController::onSearchByImidButtonClicked);
    onTap(*group, owner, "onSearchGroupButtonClicked:", &SearchNewFriendViewController::onSearchGroupButtonClicked);
    onTap(*contacts, owner, "onSearchByContactsButtonClicked:", &SearchNewFriendViewController::onSearchByContactsButtonClicked);
    owner->setView(root);
  }
  return {root};
}

// Builds two panels with the same frame, one for each matching state. Neither is hidden here, and
// the bind panel is added later and so lies on top; the unbindView and bindView outlets are what
// lets the owner show one at a time.
platform::Layouts::Objects buildBindContacts(platform::Object* o) {
  auto* owner = dynamic_cast<BindContactsViewController*>(o);
  auto root = screenRoot();
  // Matching on: the bound number, switching off and the friends list.
  auto unbind = std::make_shared<platform::View>(Rect(0, 0, kWidth, 220));
  unbind->setBackgroundColor(Color::clear());
  auto mobile = label(Rect(20, 20, 280, 24), "", 16, Color::white(0.2f));
  mobile->setNumberOfLines(1);
  unbind->addSubview(mobile);
  auto unbindButton = settingsButton(Rect(20, 60, 280, 44), phoneBookText("unbind_contacts_title"), "btn_selfsetting_jiebang.png",
                                     Color::white(0.35f));
  unbind->addSubview(unbindButton);
  auto open = settingsButton(Rect(20, 120, 280, 44), phoneBookText("open_contacts"), "settings_button_blue.png");
  unbind->addSubview(open);
  root->addSubview(unbind);
  // Matching off: what it is for and the binding.
  auto bind = std::make_shared<platform::View>(Rect(0, 0, kWidth, 220));
  bind->setBackgroundColor(Color::clear());
  // The intro text never changes after building, so it needs no outlet and is not kept in a
  // variable.
  bind->addSubview(label(Rect(20, 16, 280, 48), phoneBookText("bind_contacts_intro"), 14, Color::white(0.3f)));
  auto bindButton = settingsButton(Rect(20, 76, 280, 44), phoneBookText("bind_contacts_title"), "btn_selfsetting_bangding.png",
                                   Color::rgba(0.15f, 0.55f, 0.15f));
  bind->addSubview(bindButton);
  root->addSubview(bind);
  if (owner) {
    owner->mobileLabel = mobile;
    owner->unbindView = unbind;
    owner->unbindButton = unbindButton;
    owner->openContactsButton = open;
    owner->bindView = bind;
    owner->bindButton = bindButton;
    onTap(*bindButton, owner, "onBindButtonClicked:", &BindContactsViewController::onBindButtonClicked);
    onTap(*unbindButton, owner, "onUnbindButtonClicked:", &BindContactsViewController::onUnbindButtonClicked);
    onTap(*open, owner, "onOpenContactsButtonClicked:", &BindContactsViewController::onOpenContactsButtonClicked);
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildSearchNewFriendByPhone(platform::Object* o) {
  auto* owner = dynamic_cast<SearchNewFriendByPhoneViewController*>(o);
  auto root = screenRoot();
  // The status line over the list.
  auto status = label(Rect(10, 0, 300, 28), "通讯录", 13, Color::white(0.4f));
  status->setNumberOfLines(1);
  root->addSubview(status);
  // The table takes what the 28-point status line leaves: 416 - 28 = 388. Its flexible mask makes
  // it grow and shrink with the root.
  auto table = std::make_shared<platform::TableView>(Rect(0, 28, kWidth, kHeight - 28));
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table->separatorColor = Color::clear();
  root->addSubview(table);
  auto empty = std::make_shared<platform::View>(Rect(0, 28, kWidth, 120));
  empty->setBackgroundColor(Color::clear());
  auto note = label(Rect(20, 40, 280, 40), phoneBookText("phonebook_no_contacts"), 15, Color::white(0.5f));
  note->setTextAlignment(platform::TextAlignment::Center);
  empty->addSubview(note);
  // The notice covers the top 120 points of the table, as it is added after it. It starts hidden
  // so that the list is not covered until noPhoneView is shown.
  empty->setHidden(true);
  root->addSubview(empty);
  if (owner) {
    owner->phoneBookNumberLabel = status;
    owner->tableViewInController = table;
    owner->noPhoneView = empty;
    owner->setView(root);
  }
  return {root};
}

}  // namespace

// The first name stands for the whole set: the six are registered together, so once it is present
// a repeated call returns at once. A new layout belongs below this check, under the name of the
// class its builder casts to, as with the others.
void registerPhoneBookLayouts() {
  if (platform::Layouts::has("BindMobileInputViewController")) return;
  platform::Layouts::registerLayout("BindMobileInputViewController", buildBindMobileInput);
  platform::Layouts::registerLayout("BindMobileVerifyViewController", buildBindMobileVerify);
  platform::Layouts::registerLayout("InvitePhonbookFriend", buildInvitePhonbookFriend);
  platform::Layouts::registerLayout("SearchNewFriendViewController", buildSearchNewFriend);
  platform::Layouts::registerLayout("BindContactsViewController", buildBindContacts);
  platform::Layouts::registerLayout("SearchNewFriendByPhoneViewController", buildSearchNewFriendByPhone);
}
