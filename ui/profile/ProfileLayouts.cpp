// The layout resources of the profile screens: what each screen shows and where, with their outlets and
// actions connected to the owner.
#include "ui/profile/ProfileLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "ui/profile/AboutViewController.h"
#include "ui/profile/BuddyVerifySettingsViewController.h"
#include "ui/profile/ChangePasswordController.h"
#include "ui/profile/FeedbackViewController.h"
#include "ui/profile/LoginManageViewController.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/OneKeyRegOk.h"
#include "ui/profile/RemarkViewController.h"
#include "ui/profile/ReminderSettingViewController.h"
#include "ui/profile/SettingsViewCell.h"
#include "ui/profile/SettingsViewController.h"
#include "ui/shell/UICheckButton.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

using platform::Color;
using platform::Rect;

namespace {

// Frames below are laid out for a 320 by 480 point screen, so a change here also means checking
// the fixed x positions and widths that were worked out against 320.
constexpr float kWidth = 320;
// Below the status bar and the navigation bar; the result screen has no navigation bar.
constexpr float kHeight = 480 - 20 - 44;
// 480 less the 20-point status bar gives 460 points, 44 more than the 416 of kHeight.
constexpr float kFullHeight = 480 - 20;
// Shared by the table's row height and the position of the close link in buildLogin; the two must
// agree, or the link drifts away from the end of the fifth row.
constexpr float kPanelRowHeight = 40;

// Every screen builder here starts from this view and places its children in its coordinates. The
// height passed in is the designed one, kHeight or kFullHeight, depending on whether a navigation
// bar takes its 44 points.
std::shared_ptr<platform::View> screenRoot(float height) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  // The mask lets the root follow the size of whatever it is placed in. A child with a fixed frame
  // does not stretch with it; a child that should, such as a table, sets a mask of its own.
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.95f));
  return root;
}

// Gives the common look of an input field and nothing about its behaviour: callers set the
// keyboard, the return key and secure entry on the returned field, and connect the edit events
// themselves.
std::shared_ptr<platform::TextField> field(const Rect& frame, const std::string& placeholder) {
  auto f = std::make_shared<platform::TextField>(frame);
  f->setPlaceholder(placeholder);
  f->font = platform::Font::systemFontOfSize(16);
  f->setBackgroundColor(Color::whiteColor());
  f->layer().cornerRadius = 4;
  return f;
}

// The title is white, so the image named by `background` is what makes it readable on the pale
// root. A null name leaves the button without an image, and the caller must then give it a dark
// enough ground.
std::shared_ptr<platform::Button> button(const Rect& frame, const std::string& title, const char* background) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  if (background) {
    b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateNormal);
    // The highlighted state gets the same image as the normal one, so the picture stays the same
    // while a finger is down.
    b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateHighlighted);
  }
  return b;
}

// A button that looks like a text link: no background image, so its touch area is the whole frame
// and not just the words.
std::shared_ptr<platform::Button> linkButton(const Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::rgba(0.1f, 0.45f, 0.85f), platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  return b;
}

// `action` is a pointer to a member function, called on the owner when a touch ends inside the
// control. The owner is captured as a raw pointer, so a control held by its owner does not hold
// the owner in return; the owner must therefore outlive any tap on the control. With a null owner
// the control is built but does nothing.
template <class T, class F>
void onTap(platform::Control& control, T* owner, const char* name, F action) {
  if (owner)
    control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                      platform::ControlEventTouchUpInside);
}

// Like the other screen builders, it makes the whole view tree first and then connects it if `o`
// is the expected controller. dynamic_cast yields null for a null object or another type, and the
// layout then comes back complete but with no outlets or actions.
platform::Layouts::Objects buildLogin(platform::Object* o) {
  auto* owner = dynamic_cast<LoginViewController*>(o);
  auto root = screenRoot(kHeight);
  // The field ends at 20 + 244 = 264, where the arrow button starts; that button ends at 300, the
  // right edge of the password field, so the two read as one line.
  auto name = field(Rect(20, 20, 244, 40), "用户名/手机号");
  name->keyboardType = platform::KeyboardType::AsciiCapable;
  root->addSubview(name);
  auto select = std::make_shared<platform::Button>(Rect(264, 20, 36, 40));
  // The button shows just a picture, so the accessibility label is what names it.
  select->setImage(platform::imageNamed("login_select_user_arrow.png"), platform::ControlStateNormal);
  select->setAccessibilityLabel("选择帐号");
  root->addSubview(select);
  auto password = field(Rect(20, 70, 280, 40), "密码");
  password->secureTextEntry = true;
  root->addSubview(password);
  auto box = std::make_shared<UICheckButton>(Rect(20, 120, 120, 24));
  // The box shows its state through the button's selected flag: setting the flag swaps the
  // pictures, with no need to replace an image by hand.
  box->setImage(platform::imageNamed(UICheckButton::kUncheckedImage), platform::ControlStateNormal);
  box->setImage(platform::imageNamed(UICheckButton::kCheckedImage), platform::ControlStateSelected);
  box->setTitleColor(Color::darkGray(), platform::ControlStateNormal);
  box->titleLabel()->setFont(platform::Font::systemFontOfSize(UICheckButton::kFontSize));
  // Called by hand because the box is made in code and no nib loader does it. It comes after the
  // images, colour and font, so its set-up runs on a fully styled button.
  box->awakeFromNib();
  root->addSubview(box);
  auto reset = linkButton(Rect(200, 120, 100, 24), "找回密码");
  root->addSubview(reset);
  auto login = button(Rect(20, 160, 280, 44), "登录", "login_button_bg.png");
  root->addSubview(login);
  auto reg = button(Rect(20, 214, 280, 44), "一键注册", "register_button_bg.png");
  root->addSubview(reg);

  // The saved-account panel under the name field, hidden until opened.
  auto panel = std::make_shared<platform::View>(Rect(20, 60, 280, kPanelRowHeight * 5 + 30));
  // The panel starts at y = 60, the lower edge of the name field (20 + 40), and is 5 * 40 + 30 =
  // 230 high. It reaches y = 290 and so overlaps the password field and both large buttons when
  // open.
  panel->setBackgroundColor(Color::whiteColor());
  panel->layer().cornerRadius = 4;
  panel->setHidden(true);
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, 280, kPanelRowHeight * 5));
  // At 40 points a row, the 200-point table shows exactly five rows; further rows would have to be
  // scrolled to.
  table->rowHeight = kPanelRowHeight;
  // A table in editing mode ignores taps on its rows by default; this keeps an account selectable
  // while the rows are being edited.
  table->allowsSelectionDuringEditing = true;
  panel->addSubview(table);
  // Fills the 30 points left under the table, from y = 200 to 230 of the panel.
  auto close = linkButton(Rect(0, kPanelRowHeight * 5, 280, 30), "收起");
  panel->addSubview(close);

  // The outlets store the very objects placed in the tree, so a change made through an outlet
  // shows on the screen at once.
  if (owner) {
    owner->userName_ = name;
    owner->password_ = password;
    owner->checkBox_ = box;
    owner->getBackPasswordButton_ = reset;
    owner->loginButton_ = login;
    owner->registerButton_ = reg;
    owner->selectUserButton_ = select;
    owner->panel_ = panel;
    owner->table_ = table;
    owner->panelCloseButton_ = close;
    // Both fields report each change while the user types, not just the end of editing, so the
    // owner can react to a half-typed name or password.
    name->addTarget(owner, platform::Selector("onUserNameChanged", [owner] { owner->onUserNameChanged(); }),
                    platform::ControlEventEditingChanged);
    password->addTarget(owner, platform::Selector("onPasswordChanged", [owner] { owner->onPasswordChanged(); }),
                        platform::ControlEventEditingChanged);
    onTap(*select, owner, "selectLoginUserButtonPressed", &LoginViewController::selectLoginUserButtonPressed);
    onTap(*close, owner, "selectLoginUserCloseButtonPressed", &LoginViewController::selectLoginUserCloseButtonPressed);
    onTap(*reset, owner, "onBtnGetBackPassword", &LoginViewController::onBtnGetBackPassword);
    onTap(*login, owner, "onLoginPressed", &LoginViewController::onLoginPressed);
    onTap(*reg, owner, "onBtnRegisterNewUser", &LoginViewController::onBtnRegisterNewUser);
    // The view is handed over last, when the outlets and actions are in place, so anything the
    // controller does on receiving it finds them connected.
    owner->setView(root);
  }
  // The panel is not a subview of the root, so it is returned as a second top-level object.
  // Whoever shows it must add it to a view as well as unhide it.
  return {root, panel};
}

platform::Layouts::Objects buildOneKeyRegOk(platform::Object* o) {
  auto* owner = dynamic_cast<OneKeyRegOk*>(o);
  auto root = screenRoot(kFullHeight);
  auto title = std::make_shared<platform::Label>(Rect(0, 16, kWidth, 30));
  title->setText("注册成功");
  title->setTextAlignment(platform::TextAlignment::Center);
  title->setFont(platform::Font::boldSystemFontOfSize(20));
  root->addSubview(title);
  // The icon, the account label and the gender background are left empty here; their content comes
  // through the outlets.
  auto icon = std::make_shared<platform::ImageView>(Rect(20, 60, 80, 80));
  root->addSubview(icon);
  auto account = std::make_shared<platform::Label>(Rect(110, 64, 200, 24));
  account->setFont(platform::Font::systemFontOfSize(15));
  root->addSubview(account);
  // One image lies under both gender buttons: its 190 points are the two 95-point halves, split at
  // x = 205. It must be added before them, or it would cover their titles. The buttons have no
  // background of their own, so the picture of the chosen half has to be set on this view.
  auto genderBackground = std::make_shared<platform::ImageView>(Rect(110, 100, 190, 40));
  root->addSubview(genderBackground);
  auto girl = std::make_shared<platform::Button>(Rect(110, 100, 95, 40));
  girl->setTitle("女", platform::ControlStateNormal);
  girl->setTitleColor(Color::darkGray(), platform::ControlStateNormal);
  root->addSubview(girl);
  auto boy = std::make_shared<platform::Button>(Rect(205, 100, 95, 40));
  boy->setTitle("男", platform::ControlStateNormal);
  boy->setTitleColor(Color::darkGray(), platform::ControlStateNormal);
  root->addSubview(boy);
  // The limit of 20 characters is just wording in the placeholder; the field is given no limit
  // here, so the length has to be checked where the nickname is read.
  auto nick = field(Rect(20, 160, 280, 40), "昵称（不超过20字）");
  root->addSubview(nick);
  auto ok = button(Rect(20, 220, 280, 44), "确定", "onekey_button_bg.png");
  root->addSubview(ok);
  if (owner) {
    owner->mIconView = icon;
    owner->mLabUserName = account;
    owner->mGBBk = genderBackground;
    owner->mGirl = girl;
    owner->mBoy = boy;
    owner->mNickname = nick;
    owner->mBtnOk = ok;
    onTap(*girl, owner, "onSelGirl", &OneKeyRegOk::onSelGirl);
    onTap(*boy, owner, "onSelBoy", &OneKeyRegOk::onSelBoy);
    onTap(*ok, owner, "onSubmit", &OneKeyRegOk::onSubmit);
    owner->setView(root);
  }
  return {root};
}

// The two fields are told apart by their outlets alone. No edit event is connected, so their texts
// are first looked at when one of the two buttons calls the owner.
platform::Layouts::Objects buildChangePassword(platform::Object* o) {
  auto* owner = dynamic_cast<ChangePasswordController*>(o);
  auto root = screenRoot(kHeight);
  auto password = field(Rect(24, 24, 272, 32), "新密码（6-20位）");
  root->addSubview(password);
  auto repeat = field(Rect(24, 74, 272, 32), "再次输入新密码");
  root->addSubview(repeat);
  // The check box that shows the passwords, with its words after it; a tap on either turns it.
  auto eye = std::make_shared<platform::Button>(Rect(20, 116, 110, 32));
  eye->setImage(platform::imageNamed(ChangePasswordController::kHiddenImage), platform::ControlStateNormal);
  eye->setTitle("显示密码", platform::ControlStateNormal);
  eye->setTitleColor(Color::darkGray(), platform::ControlStateNormal);
  eye->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  // The insets are top, left, bottom, right. Plus 8 on the left and minus 8 on the right move the
  // words 8 points away from the picture without narrowing the space they have, so the title is
  // not cut short.
  eye->titleEdgeInsets = platform::EdgeInsets{0, 8, 0, -8};
  eye->setAccessibilityLabel("显示密码");
  root->addSubview(eye);
  // The submit button belongs in the navigation bar, so it is not added to the root but returned
  // beside it. It is still a control, and its tap is connected in the same way as that of a button
  // on the screen.
  auto submit = Kivo2NavigationBarButtonItem::textButton("提交", 50);
  if (owner) {
    owner->passwordTextField = password;
    owner->repeatPasswordTextField = repeat;
    owner->showPasswordButton = eye;
    owner->submitButton = submit;
    onTap(*eye, owner, "onShowPassword", &ChangePasswordController::onShowPassword);
    onTap(*submit, owner, "onSubmitButtonPressed", &ChangePasswordController::onSubmitButtonPressed);
    owner->setView(root);
  }
  return {root, submit};
}

platform::Layouts::Objects buildLoginManage(platform::Object* o) {
  auto* owner = dynamic_cast<LoginManageViewController*>(o);
  auto root = screenRoot(kHeight);
  // The table takes the root's bounds now and, through its mask, keeps filling the root when that
  // is resized. The builder gives it no rows or data source; that is left to whoever holds the
  // outlet.
  auto table = std::make_shared<platform::TableView>(root->bounds(), platform::TableViewStyle::Grouped);
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(table);
  if (owner) {
    owner->tableView = table;
    owner->setView(root);
  }
  return {root};
}

// The owner argument is ignored because the cell is its own owner: the outlets are set on the
// cell, and the kick button calls back into it.
platform::Layouts::Objects buildLoginManageCell(platform::Object*) {
  auto cell = std::make_shared<LoginManageTableViewCell>();
  cell->setFrame(Rect(0, 0, kWidth, 44));
  auto name = std::make_shared<platform::Label>(Rect(15, 0, 200, 44));
  name->setFont(platform::Font::systemFontOfSize(16));
  cell->contentView()->addSubview(name);
  auto kick = std::make_shared<platform::Button>(Rect(230, 7, 60, 30));
  kick->setTitle("下线", platform::ControlStateNormal);
  kick->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  kick->setBackgroundColor(Color::rgba(0.85f, 0.3f, 0.25f));
  kick->layer().cornerRadius = 4;
  cell->contentView()->addSubview(kick);
  // This label and the kick button both end at x = 290 and overlap from 230 on. The label starts
  // hidden, so a new cell shows the button; showing the label calls for hiding the button, and a
  // reused cell needs both set again.
  auto current = std::make_shared<platform::Label>(Rect(200, 0, 90, 44));
  current->setText("当前在线");
  current->setHidden(true);
  cell->contentView()->addSubview(current);
  cell->name = name;
  cell->button = kick;
  cell->currentOnlineLabel = current;
  // The action keeps a raw pointer on purpose: the cell holds the button through its content view,
  // and a shared_ptr captured here would close a cycle that keeps the cell alive for good. The
  // button lives inside the cell, so the pointer is good as long as the cell is.
  LoginManageTableViewCell* raw = cell.get();
  kick->addTarget(raw, platform::Selector("onKickButtonClicked", [raw] { raw->onKickButtonClicked(); }),
                  platform::ControlEventTouchUpInside);
  return {cell};
}

// A white row of the settings screens with its text on the left.
std::shared_ptr<platform::View> settingRow(const Rect& frame, const std::string& text) {
  auto row = std::make_shared<platform::View>(frame);
  row->setBackgroundColor(Color::whiteColor());
  // Leaves 110 points for a control on the right. In a 320-point row the text runs from 15 to 225,
  // one point short of the switches placed at 226.
  auto label = std::make_shared<platform::Label>(Rect(15, 0, frame.width() - 110, frame.height()));
  label->setText(text);
  label->setFont(platform::Font::systemFontOfSize(16));
  row->addSubview(label);
  return row;
}

std::shared_ptr<platform::Label> noteLabel(const Rect& frame) {
  auto note = std::make_shared<platform::Label>(frame);
  note->setFont(platform::Font::systemFontOfSize(13));
  note->setTextColor(Color::darkGray());
  // Zero means no limit on the number of lines, so a long note wraps. The frame does not grow with
  // it: a text taller than the frame needs a larger one.
  note->setNumberOfLines(0);
  return note;
}

// The rows stack by hand: push row 20 to 64, note 68 to 104, tone row 112 to 156. A taller note
// would need the tone row moved down.
platform::Layouts::Objects buildReminderSetting(platform::Object* o) {
  auto* owner = dynamic_cast<ReminderSettingViewController*>(o);
  auto root = screenRoot(kHeight);
  auto pushRow = settingRow(Rect(0, 20, kWidth, 44), "接收推送通知");
  // The switch ends at 226 + 79 = 305, which leaves the same 15 points on the right as the text
  // has on the left.
  auto push = std::make_shared<platform::Switch>(Rect(226, 8, 79, 27));
  pushRow->addSubview(push);
  root->addSubview(pushRow);
  auto note = noteLabel(Rect(15, 68, kWidth - 30, 36));
  root->addSubview(note);
  auto toneRow = settingRow(Rect(0, 112, kWidth, 44), "消息提示音");
  auto tone = std::make_shared<platform::Switch>(Rect(226, 8, 79, 27));
  toneRow->addSubview(tone);
  root->addSubview(toneRow);
  if (owner) {
    owner->pushReminderSwitch = push;
    owner->toneReminderSwitch = tone;
    owner->reminderSwitchNotes = note;
    // A switch reports a changed value, not a tap, so onTap does not fit here; the owner's methods
    // take no argument and read the new state from the outlet.
    push->addTarget(owner, platform::Selector("onPushReminderSwitchValueChanged",
                                              [owner] { owner->onPushReminderSwitchValueChanged(); }),
                    platform::ControlEventValueChanged);
    tone->addTarget(owner, platform::Selector("onToneReminderSwitchValueChanged",
                                              [owner] { owner->onToneReminderSwitchValueChanged(); }),
                    platform::ControlEventValueChanged);
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildAbout(platform::Object* o) {
  auto* owner = dynamic_cast<AboutViewController*>(o);
  auto root = screenRoot(kHeight);
  auto logo = std::make_shared<platform::ImageView>(Rect(120, 30, 80, 80));
  logo->setImage(platform::imageNamed("about_logo.png"));
  root->addSubview(logo);
  auto version = std::make_shared<platform::Label>(Rect(0, 120, kWidth, 24));
  version->setTextAlignment(platform::TextAlignment::Center);
  version->setFont(platform::Font::systemFontOfSize(16));
  root->addSubview(version);
  // The "latest version" line and the install button below it are both built visible. They say
  // opposite things, so the owner has to pick which one to show through the two outlets.
  auto latest = std::make_shared<platform::Label>(Rect(0, 150, kWidth, 20));
  latest->setText("已是最新版本");
  latest->setTextAlignment(platform::TextAlignment::Center);
  latest->setFont(platform::Font::systemFontOfSize(13));
  latest->setTextColor(Color::darkGray());
  root->addSubview(latest);
  auto install = button(Rect(60, 180, 200, 40), "安装新版本", "about_install_button_bg.png");
  root->addSubview(install);
  auto statement = linkButton(Rect(60, 330, 200, 30), "特权声明");
  root->addSubview(statement);
  if (owner) {
    owner->versionLabel = version;
    owner->isLatestVersionLabel = latest;
    owner->installFromAppStoreButton = install;
    owner->privilegeAnonceButton = statement;
    onTap(*install, owner, "onDownloadFromAppStoreButtonClicked", &AboutViewController::onDownloadFromAppStoreButtonClicked);
    onTap(*statement, owner, "onPrivilegeAnonceButtonClicked", &AboutViewController::onPrivilegeAnonceButtonClicked);
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildFeedback(platform::Object* o) {
  auto* owner = dynamic_cast<FeedbackViewController*>(o);
  auto root = screenRoot(kHeight);
  // The text area and the log row split the screen height: 416 - 40 = 376 points for the text,
  // then 40 for the row.
  auto edit = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight - 40));
  auto text = std::make_shared<KvTextView>(Rect(10, 10, kWidth - 20, kHeight - 60));
  // The text view follows its container, not the root: changing the height of `editView` resizes
  // the text with it and keeps the 10-point margins.
  text->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  text->setBackgroundColor(Color::whiteColor());
  edit->addSubview(text);
  root->addSubview(edit);
  auto logView = std::make_shared<platform::View>(Rect(0, kHeight - 40, kWidth, 40));
  // The button gets no picture here, so its checked or unchecked image has to be set through the
  // outlet. Just these 24 by 24 points react to a tap; the words beside it are a plain label with
  // no action.
  auto select = std::make_shared<platform::Button>(Rect(10, 8, 24, 24));
  select->setAccessibilityLabel("附带日志");
  logView->addSubview(select);
  auto logLabel = std::make_shared<platform::Label>(Rect(40, 0, 200, 40));
  logLabel->setText("附带运行日志");
  logLabel->setFont(platform::Font::systemFontOfSize(14));
  logView->addSubview(logLabel);
  root->addSubview(logView);
  auto submit = Kivo2NavigationBarButtonItem::textButton("发送", 50);
  if (owner) {
    owner->editView = edit;
    owner->textView = text;
    owner->logSelectView = logView;
    owner->selectLogButton = select;
    owner->submitButton = submit;
    onTap(*select, owner, "onSelectLogButtonClicked", &FeedbackViewController::onSelectLogButtonClicked);
    onTap(*submit, owner, "onSubmitButtonPressed", &FeedbackViewController::onSubmitButtonPressed);
    owner->setView(root);
  }
  return {root, submit};
}

// A full-width item button of the verification screens: its text on the left over a stretchable
// background, with the chosen-state icon on the right.
std::shared_ptr<platform::Button> itemButton(const Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setBackgroundImage(platform::imageNamed("settings_item_bg.png"), platform::ControlStateNormal);
  // An empty title adds no label, which leaves the row free for the caller's own views;
  // buildQuestionAnswer uses this to put its question and hint there.
  if (!title.empty()) {
    auto label = std::make_shared<platform::Label>(Rect(15, 0, frame.width() - 80, frame.height()));
    label->setText(title);
    label->setFont(platform::Font::systemFontOfSize(15));
    b->addSubview(label);
  }
  return b;
}

// The four choices are tied together by index: titles, buttons, icons, outlets and actions share
// one order. Moving a title without moving the outlets and actions of the same index would make a
// row do what another row says.
platform::Layouts::Objects buildBuddyVerifySettings(platform::Object* o) {
  auto* owner = dynamic_cast<BuddyVerifySettingsViewController*>(o);
  auto root = screenRoot(kHeight);
  const char* titles[] = {"需要验证信息", "拒绝任何人加我为好友", "经验值达到要求才能加我", "需要回答问题"};
  std::shared_ptr<platform::Button> buttons[4];
  std::shared_ptr<platform::ImageView> icons[4];
  for (int i = 0; i < 4; ++i) {
    // Rows are 44 high at a step of 50, so they start at 16, 66, 116 and 166 with 6 points between
    // them.
    buttons[i] = itemButton(Rect(10, 16 + 50.0f * i, kWidth - 20, 44), titles[i]);
    // The x is relative to the button, which is 300 wide: the icon covers 270 to 294. It has no
    // image yet, so no row looks chosen until the owner sets one.
    icons[i] = std::make_shared<platform::ImageView>(Rect(kWidth - 50, 10, 24, 24));
    buttons[i]->addSubview(icons[i]);
    root->addSubview(buttons[i]);
  }
  // The value sits inside the third button, the experience row, and ends at x = 260, 10 points
  // before the status icon. Being right-aligned, it grows to the left as the number gets longer.
  auto exp = std::make_shared<platform::Label>(Rect(200, 12, 60, 20));
  exp->setTextColor(Color::rgba(0.1f, 0.45f, 0.85f));
  exp->setTextAlignment(platform::TextAlignment::Right);
  buttons[2]->addSubview(exp);
  // Four steps of 50 below the first row gives y = 216, just under the last button, which ends at
  // 210.
  auto question = std::make_shared<platform::Label>(Rect(25, 16 + 50.0f * 4, kWidth - 50, 24));
  question->setTextColor(Color::rgba(0.1f, 0.45f, 0.85f));
  question->setFont(platform::Font::systemFontOfSize(14));
  root->addSubview(question);
  if (owner) {
    owner->checkVerifyInfoItemButton = buttons[0];
    owner->rejectAllItemButton = buttons[1];
    owner->expLimitItemButton = buttons[2];
    owner->answerQuestionItemButton = buttons[3];
    owner->checkVerifyInfoItemStatusIcon = icons[0];
    owner->rejectAllItemStatusIcon = icons[1];
    owner->expLimitItemStatusIcon = icons[2];
    owner->answerQuestionItemStatusIcon = icons[3];
    owner->expValueLabel = exp;
    owner->questionLabel = question;
    using B = BuddyVerifySettingsViewController;
    onTap(*buttons[0], owner, "onCheckVerifyInfoItemClicked", &B::onCheckVerifyInfoItemClicked);
    onTap(*buttons[1], owner, "onRejectAllItemClicked", &B::onRejectAllItemClicked);
    onTap(*buttons[2], owner, "onExpLimitItemClicked", &B::onExpLimitItemClicked);
    onTap(*buttons[3], owner, "onAnswerQuestionItemClicked", &B::onAnswerQuestionItemClicked);
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildMinExpSetting(platform::Object* o) {
  auto* owner = dynamic_cast<MinExpSettingViewController*>(o);
  auto root = screenRoot(kHeight);
  auto label = std::make_shared<platform::Label>(Rect(20, 20, 280, 24));
  label->setText("加我为好友需要的最低经验值：");
  label->setFont(platform::Font::systemFontOfSize(15));
  root->addSubview(label);
  auto value = field(Rect(20, 52, 280, 40), "经验值");
  // The keyboard type just chooses the keys that are offered; it does not check the text, so the
  // value still has to be parsed with care for empty or very large input.
  value->keyboardType = platform::KeyboardType::NumberPad;
  root->addSubview(value);
  if (owner) {
    owner->minExpSettingTextField = value;
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildRemark(platform::Object* o) {
  auto* owner = dynamic_cast<RemarkViewController*>(o);
  auto root = screenRoot(kHeight);
  // The prompt is left without text; the owner fills it through `titleLabel`.
  auto prompt = std::make_shared<platform::Label>(Rect(20, 20, kWidth - 40, 24));
  prompt->setFont(platform::Font::systemFontOfSize(15));
  root->addSubview(prompt);
  auto remark = field(Rect(20, 52, kWidth - 40, 40), "备注");
  remark->returnKeyType = platform::ReturnKeyType::Done;
  root->addSubview(remark);
  if (owner) {
    owner->titleLabel = prompt;
    owner->textField = remark;
    // This event comes when the return key ends the editing, which is why the key is labelled Done
    // above. Leaving the field in another way does not raise it, so a remark is not reported
    // through this action then.
    remark->addTarget(owner, platform::Selector("textFieldEndEditing:", [owner] { owner->textFieldEndEditing(); }),
                      platform::ControlEventEditingDidEndOnExit);
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildQuestionAnswer(platform::Object* o) {
  auto* owner = dynamic_cast<QuestionAnswerViewController*>(o);
  auto root = screenRoot(kHeight);
  auto select = itemButton(Rect(10, 16, kWidth - 20, 44), "");
  select->setAccessibilityLabel("选择问题");
  // The question and the hint have the same frame and would be drawn over each other. The question
  // starts empty and the hint visible; once a question is set, the hint must be hidden, and shown
  // again if the question is cleared.
  auto question = std::make_shared<platform::Label>(Rect(15, 0, kWidth - 60, 44));
  question->setFont(platform::Font::systemFontOfSize(15));
  select->addSubview(question);
  // Until a question is chosen the line asks for one; the arrow says a tap opens the choice.
  auto hint = std::make_shared<platform::Label>(Rect(15, 0, kWidth - 60, 44));
  hint->setFont(platform::Font::systemFontOfSize(15));
  hint->setTextColor(Color::white(0.6f));
  hint->setText(QuestionAnswerViewController::kQuestionHint);
  // With interaction off, a touch on the hint goes through to the button under it and opens the
  // choice; the same is done for the arrow.
  hint->setUserInteractionEnabled(false);
  select->addSubview(hint);
  auto arrow = std::make_shared<platform::ImageView>(Rect(kWidth - 20 - 34, 10, 24, 24));
  arrow->setImage(platform::imageNamed("login_select_user_arrow.png"));
  arrow->setUserInteractionEnabled(false);
  select->addSubview(arrow);
  root->addSubview(select);
  auto answer = field(Rect(10, 70, kWidth - 20, 40), "答案");
  root->addSubview(answer);
  auto check = std::make_shared<platform::Button>(Rect(10, 120, 24, 24));
  check->setAccessibilityLabel("回答正确后仍需验证");
  root->addSubview(check);
  auto checkLabel = std::make_shared<platform::Label>(Rect(40, 120, 260, 24));
  checkLabel->setText("回答正确后仍需我确认");
  checkLabel->setFont(platform::Font::systemFontOfSize(14));
  root->addSubview(checkLabel);
  // The panel starts at y = 416, right below the designed height, so it is out of sight without
  // being hidden. Its 260 points are a 44-point bar plus the 216-point picker; moved up by its own
  // height, to y = 156, it is in full view.
  auto panel = std::make_shared<platform::View>(Rect(0, kHeight, kWidth, 260));
  panel->setBackgroundColor(Color::whiteColor());
  auto cancel = std::make_shared<platform::Button>(Rect(0, 0, 80, 44));
  cancel->setTitle("取消", platform::ControlStateNormal);
  cancel->setTitleColor(Color::darkGray(), platform::ControlStateNormal);
  panel->addSubview(cancel);
  auto confirm = std::make_shared<platform::Button>(Rect(kWidth - 80, 0, 80, 44));
  confirm->setTitle("确定", platform::ControlStateNormal);
  confirm->setTitleColor(Color::rgba(0.1f, 0.45f, 0.85f), platform::ControlStateNormal);
  panel->addSubview(confirm);
  auto picker = std::make_shared<platform::PickerView>(Rect(0, 44, kWidth, 216));
  panel->addSubview(picker);
  // Added after the question, the answer field and the check row, so that it covers them when it
  // is moved up.
  root->addSubview(panel);
  if (owner) {
    owner->questionLabel = question;
    owner->questionHintLabel = hint;
    owner->questionSelectButton = select;
    owner->answerTextField = answer;
    owner->checkEvenCorrectAnswerButton = check;
    owner->questionSelectionListView = panel;
    owner->questionPickerView = picker;
    using Q = QuestionAnswerViewController;
    onTap(*select, owner, "onQuestionSelectButtonClicked", &Q::onQuestionSelectButtonClicked);
    onTap(*confirm, owner, "onConfirmButtonClicked", &Q::onConfirmButtonClicked);
    onTap(*cancel, owner, "onCancelButtonClicked", &Q::onCancelButtonClicked);
    onTap(*check, owner, "onCheckEvenCorrectAnswerButtonClicked", &Q::onCheckEvenCorrectAnswerButtonClicked);
    owner->setView(root);
  }
  return {root};
}

// The settings rows: a plain row, a switch row, the phone-binding row with its tip mark and a button row,
// told apart by tag.
std::shared_ptr<SettingsViewCell> settingsCell(int tag, const char* identifier) {
  // The identifier is the one the table reuses cells by and the tag tells the kind, so both must
  // name the same kind; a mismatch would hand a row a cell without the views it expects.
  auto cell = std::make_shared<SettingsViewCell>(platform::TableViewCellStyle::Default, identifier);
  cell->setFrame(Rect(0, 0, kWidth, 44));
  cell->setTag(tag);
  auto icon = std::make_shared<platform::ImageView>(Rect(12, 10, 24, 24));
  // The title's frame is one line high in the middle of the row: the label draws from its top, and fitting
  // it to its text keeps that top.
  auto title = std::make_shared<platform::Label>(Rect(46, 12, 200, 20));
  title->setFont(platform::Font::systemFontOfSize(16));
  // The button kind turns the common cell into a button: the background goes in before the title
  // so that the title is drawn over it, and the title is widened to the same 300 points and
  // centred. The background image itself is not set here.
  if (tag == SettingsViewCell::kButtonTag) {
    auto background = std::make_shared<platform::ImageView>(Rect(10, 2, kWidth - 20, 40));
    cell->contentView()->addSubview(background);
    cell->backgkroundImageView = background.get();
    title->setFrame(Rect(10, 12, kWidth - 20, 20));
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setTextColor(Color::whiteColor());
  }
  cell->contentView()->addSubview(icon);
  cell->contentView()->addSubview(title);
  // The cell's outlets are plain pointers; the content view is what keeps the views alive.
  // Removing one of them from the content view could leave its outlet pointing at a destroyed
  // object.
  cell->iconView = icon.get();
  cell->title = title.get();
  // The switch is made for this kind alone, and the tip mark below for the phone-binding kind
  // alone. Code that fills a cell must look at its kind before using either outlet.
  if (tag == SettingsViewCell::kSwitchTag) {
    auto toggle = std::make_shared<platform::Switch>(Rect(226, 8, 79, 27));
    cell->contentView()->addSubview(toggle);
    cell->switchButton = toggle.get();
  }
  if (tag == SettingsViewCell::kBindPhoneTag) {
    auto tip = std::make_shared<platform::ImageView>(Rect(280, 15, 14, 14));
    tip->setImage(platform::imageNamed("settings_phonebook_tip.png"));
    // Starts hidden, so the mark appears after someone asks for it; a reused cell keeps its last
    // setting, which therefore has to be set again for the row it serves.
    tip->setHidden(true);
    cell->contentView()->addSubview(tip);
    cell->phoneBookTips = tip.get();
  }
  return cell;
}

// One load makes all four kinds at once, as separate cells. A caller that needs one row picks the
// cell of the wanted kind from the list; the owner is not used because the cells hold their own
// outlets.
platform::Layouts::Objects buildSettingsViewCell(platform::Object*) {
  return {settingsCell(SettingsViewCell::kPlainTag, SettingsViewCell::kPlainIdentifier),
          settingsCell(SettingsViewCell::kSwitchTag, SettingsViewCell::kSwitchIdentifier),
          settingsCell(SettingsViewCell::kBindPhoneTag, SettingsViewCell::kBindPhoneIdentifier),
          settingsCell(SettingsViewCell::kButtonTag, SettingsViewCell::kButtonIdentifier)};
}

platform::Layouts::Objects buildSettings(platform::Object* o) {
  auto* owner = dynamic_cast<SettingsViewController*>(o);
  auto root = screenRoot(kHeight);
  auto table = std::make_shared<platform::TableView>(root->bounds(), platform::TableViewStyle::Grouped);
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(table);
  if (owner) {
    owner->settingsTableView = table;
    owner->setView(root);
  }
  return {root};
}

}  // namespace

// Can be called repeatedly. "LoginViewController" stands as the mark for the whole batch: once it
// is registered, the rest of this list and the two calls at the end are skipped. It must stay in
// the list, or the check would no longer stop a second round.
void registerProfileLayouts() {
  // Runs before the check, so it is reached on every call, unlike the registrations below it.
  registerPhotoLayouts();
  if (platform::Layouts::has("LoginViewController")) return;
  // The names are the keys a layout is looked up by, so renaming one here means renaming it
  // wherever that layout is loaded.
  platform::Layouts::registerLayout("LoginViewController", buildLogin);
  platform::Layouts::registerLayout("OneKeyRegOk", buildOneKeyRegOk);
  platform::Layouts::registerLayout("ChangePasswordController", buildChangePassword);
  platform::Layouts::registerLayout("LoginManageViewController", buildLoginManage);
  platform::Layouts::registerLayout(LoginManageTableViewCell::kIdentifier, buildLoginManageCell);
  platform::Layouts::registerLayout("ReminderSettingViewController", buildReminderSetting);
  platform::Layouts::registerLayout("AboutViewController", buildAbout);
  platform::Layouts::registerLayout("FeedbackViewController", buildFeedback);
  platform::Layouts::registerLayout("BuddyVerifySettingsViewController", buildBuddyVerifySettings);
  platform::Layouts::registerLayout("MinExpSettingViewController", buildMinExpSetting);
  platform::Layouts::registerLayout("QuestionAnswerViewController", buildQuestionAnswer);
  platform::Layouts::registerLayout("RemarkViewController", buildRemark);
  platform::Layouts::registerLayout("SettingsViewCell", buildSettingsViewCell);
  platform::Layouts::registerLayout("SettingsViewController", buildSettings);
  registerHomepageLayouts();
  registerPersonalCentreLayouts();
}

// Picks the picture that makes the rows look like one framed list. With three accounts, rows 0, 1
// and 2 get top, mid and bottom; with two there is no mid. `row` counts from zero and is expected
// to be below `accounts`. The result is a string literal, so the caller has nothing to free.
const char* selectUserRowBackground(size_t accounts, size_t row) {
  // Must come first: a lone account is also row 0 and would otherwise get the top piece, leaving
  // the frame open below.
  if (accounts == 1) return "bg_login_selectuser_line.png";
  if (row == 0) return "bg_login_selectuser_top.png";
  // The bottom piece goes to the last account or to the last row the list may show, whichever
  // comes first, so the frame is closed even when there are more accounts than kMaxListedAccounts.
  // Writing row + 1 == accounts avoids subtracting from an unsigned count that could be zero.
  if (row + 1 == accounts || row == LoginViewController::kMaxListedAccounts - 1) return "bg_login_selectuser_bottom.png";
  return "bg_login_selectuser_mid.png";
}
