// The layout resources of the profile screens: what each screen shows and where, with their outlets and
// actions connected to the owner.
#include "ui/profile/ProfileLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "ui/profile/ChangePasswordController.h"
#include "ui/profile/LoginManageViewController.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/OneKeyRegOk.h"
#include "ui/shell/UICheckButton.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;
// Below the status bar and the navigation bar; the result screen has no navigation bar.
constexpr float kHeight = 480 - 20 - 44;
constexpr float kFullHeight = 480 - 20;
constexpr float kPanelRowHeight = 40;

std::shared_ptr<platform::View> screenRoot(float height) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.95f));
  return root;
}

std::shared_ptr<platform::TextField> field(const Rect& frame, const std::string& placeholder) {
  auto f = std::make_shared<platform::TextField>(frame);
  f->setPlaceholder(placeholder);
  f->font = platform::Font::systemFontOfSize(16);
  f->setBackgroundColor(Color::whiteColor());
  f->layer().cornerRadius = 4;
  return f;
}

std::shared_ptr<platform::Button> button(const Rect& frame, const std::string& title, const char* background) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  if (background) {
    b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateNormal);
    b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateHighlighted);
  }
  return b;
}

std::shared_ptr<platform::Button> linkButton(const Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::rgba(0.1f, 0.45f, 0.85f), platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  return b;
}

template <class T, class F>
void onTap(platform::Control& control, T* owner, const char* name, F action) {
  if (owner)
    control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                      platform::ControlEventTouchUpInside);
}

platform::Layouts::Objects buildLogin(platform::Object* o) {
  auto* owner = dynamic_cast<LoginViewController*>(o);
  auto root = screenRoot(kHeight);
  auto name = field(Rect(20, 20, 244, 40), "用户名/手机号");
  name->keyboardType = platform::KeyboardType::AsciiCapable;
  root->addSubview(name);
  auto select = std::make_shared<platform::Button>(Rect(264, 20, 36, 40));
  select->setImage(platform::imageNamed("login_select_user_arrow.png"), platform::ControlStateNormal);
  select->setAccessibilityLabel("选择帐号");
  root->addSubview(select);
  auto password = field(Rect(20, 70, 280, 40), "密码");
  password->secureTextEntry = true;
  root->addSubview(password);
  auto box = std::make_shared<UICheckButton>(Rect(20, 120, 120, 24));
  box->setImage(platform::imageNamed(UICheckButton::kUncheckedImage), platform::ControlStateNormal);
  box->setImage(platform::imageNamed(UICheckButton::kCheckedImage), platform::ControlStateSelected);
  box->setTitleColor(Color::darkGray(), platform::ControlStateNormal);
  box->titleLabel()->setFont(platform::Font::systemFontOfSize(UICheckButton::kFontSize));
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
  panel->setBackgroundColor(Color::whiteColor());
  panel->layer().cornerRadius = 4;
  panel->setHidden(true);
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, 280, kPanelRowHeight * 5));
  table->rowHeight = kPanelRowHeight;
  table->allowsSelectionDuringEditing = true;
  panel->addSubview(table);
  auto close = linkButton(Rect(0, kPanelRowHeight * 5, 280, 30), "收起");
  panel->addSubview(close);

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
    name->addTarget(owner, platform::Selector("onUserNameChanged", [owner] { owner->onUserNameChanged(); }),
                    platform::ControlEventEditingChanged);
    password->addTarget(owner, platform::Selector("onPasswordChanged", [owner] { owner->onPasswordChanged(); }),
                        platform::ControlEventEditingChanged);
    onTap(*select, owner, "selectLoginUserButtonPressed", &LoginViewController::selectLoginUserButtonPressed);
    onTap(*close, owner, "selectLoginUserCloseButtonPressed", &LoginViewController::selectLoginUserCloseButtonPressed);
    onTap(*reset, owner, "onBtnGetBackPassword", &LoginViewController::onBtnGetBackPassword);
    onTap(*login, owner, "onLoginPressed", &LoginViewController::onLoginPressed);
    onTap(*reg, owner, "onBtnRegisterNewUser", &LoginViewController::onBtnRegisterNewUser);
    owner->setView(root);
  }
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
  auto icon = std::make_shared<platform::ImageView>(Rect(20, 60, 80, 80));
  root->addSubview(icon);
  auto account = std::make_shared<platform::Label>(Rect(110, 64, 200, 24));
  account->setFont(platform::Font::systemFontOfSize(15));
  root->addSubview(account);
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

platform::Layouts::Objects buildChangePassword(platform::Object* o) {
  auto* owner = dynamic_cast<ChangePasswordController*>(o);
  auto root = screenRoot(kHeight);
  auto password = field(Rect(24, 24, 232, 32), "新密码（6-20位）");
  root->addSubview(password);
  auto eye = std::make_shared<platform::Button>(Rect(264, 22, 36, 36));
  eye->setImage(platform::imageNamed(ChangePasswordController::kHiddenImage), platform::ControlStateNormal);
  eye->setAccessibilityLabel("显示密码");
  root->addSubview(eye);
  auto repeat = field(Rect(24, 74, 232, 32), "再次输入新密码");
  root->addSubview(repeat);
  auto submit = std::make_shared<platform::Button>(Rect(0, 0, 50, 30));
  submit->setTitle("提交", platform::ControlStateNormal);
  submit->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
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
  auto table = std::make_shared<platform::TableView>(root->bounds(), platform::TableViewStyle::Grouped);
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(table);
  if (owner) {
    owner->tableView = table;
    owner->setView(root);
  }
  return {root};
}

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
  auto current = std::make_shared<platform::Label>(Rect(200, 0, 90, 44));
  current->setText("当前在线");
  current->setHidden(true);
  cell->contentView()->addSubview(current);
  cell->name = name;
  cell->button = kick;
  cell->currentOnlineLabel = current;
  LoginManageTableViewCell* raw = cell.get();
  kick->addTarget(raw, platform::Selector("onKickButtonClicked", [raw] { raw->onKickButtonClicked(); }),
                  platform::ControlEventTouchUpInside);
  return {cell};
}

}  // namespace

void registerProfileLayouts() {
  if (platform::Layouts::has("LoginViewController")) return;
  platform::Layouts::registerLayout("LoginViewController", buildLogin);
  platform::Layouts::registerLayout("OneKeyRegOk", buildOneKeyRegOk);
  platform::Layouts::registerLayout("ChangePasswordController", buildChangePassword);
  platform::Layouts::registerLayout("LoginManageViewController", buildLoginManage);
  platform::Layouts::registerLayout(LoginManageTableViewCell::kIdentifier, buildLoginManageCell);
}

const char* selectUserRowBackground(size_t accounts, size_t row) {
  if (accounts == 1) return "bg_login_selectuser_line.png";
  if (row == 0) return "bg_login_selectuser_top.png";
  if (row + 1 == accounts || row == LoginViewController::kMaxListedAccounts - 1) return "bg_login_selectuser_bottom.png";
  return "bg_login_selectuser_mid.png";
}
