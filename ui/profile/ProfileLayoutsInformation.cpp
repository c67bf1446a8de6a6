// The layout resource of the personal information screen: a scroll view over the profile rows (nickname
// with the VIP badge, gender, birthday, location, signature with its keyboard bar) and the account block
// (account, Kv coin, IM id, level, experience, the VIP entries; the flowers row takes the place left when
// another user's screen closes the account and coin rows up).
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "ui/profile/PersonalInformationViewController.h"
#include "ui/profile/ProfileLayoutRows.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/profile/RankView.h"

using platform::Color;
using platform::Rect;
using namespace profilelayout;

namespace {

// Used both for the signature row and for the height of the profile block, so the account block
// moves down by itself when this grows.
constexpr float kSignatureHeight = 60;
// The space between the profile rows and the account block, and again the space below that block.
constexpr float kGap = 10;

using Owner = PersonalInformationViewController;

// Builds the screen as a scroll view holding one tall view, misc, in which the profile rows come
// first and the account pane below them. Rows are placed by slot, n * kRowHeight, and nothing lays
// them out again here. With no owner of the right type the tree is returned without outlets,
// actions or setView.
platform::Layouts::Objects buildPersonalInformation(platform::Object* o) {
  auto* owner = dynamic_cast<Owner*>(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, 480 - 20 - 44));
  root->setBackgroundColor(Color::white(0.95f));
  // Takes its frame from the root's bounds, so the root needs its size first. The mask then keeps
  // the two equal when the root is resized.
  auto scroll = std::make_shared<platform::ScrollView>(root->bounds());
  scroll->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(scroll);

  // The profile rows.
  const float profileHeight = 4 * kRowHeight + kSignatureHeight;
  // Six slots: account 0, coin 1, IM id 2, level 3, experience 4 and VIP 5. The flowers row adds
  // no slot, because it shares slot 3 with the level row.
  const float blockHeight = 6 * kRowHeight;
  // Ends exactly where the account pane ends: the pane starts at profileHeight + kGap and is
  // blockHeight + kGap high. Another row in either block has to be counted in these heights.
  auto misc = std::make_shared<platform::View>(Rect(0, 0, kWidth, profileHeight + blockHeight + 2 * kGap));
  scroll->addSubview(misc);

  auto nickRow = row(0, "昵称");
  auto nick = std::make_shared<platform::TextField>(Rect(kValueX, 5, 170, 30));
  nick->font = platform::Font::systemFontOfSize(15);
  nick->setPlaceholder("输入昵称");
  nick->returnKeyType = platform::ReturnKeyType::Done;
  nick->setAccessibilityLabel("昵称");
  nickRow->addSubview(nick);
  // The badge ends 20 points before the right edge. It is created without a picture and hidden, so
  // nothing shows until the owner sets both.
  auto vip = std::make_shared<platform::ImageView>(Rect(kWidth - 56, 11, 36, 18));
  vip->setHidden(true);
  nickRow->addSubview(vip);
  misc->addSubview(nickRow);

  // What one row of the chooser kind hands back for the owner's outlets. The arrow stays null in
  // rows built without one, and here only the gender arrow is read.
  struct Picked {
    std::shared_ptr<platform::Label> value;
    std::shared_ptr<platform::Button> button;
    std::shared_ptr<platform::ImageView> arrow;
  };
  // Only the gender row carries an arrow (its chooser is a sheet); the pickers open from the whole row.
  auto picked = [&](float y, const std::string& title, bool arrowed) {
    auto r = row(y, title);
    Picked p;
    // The button is made before the value label, so the label lies in front of it. That is why the
    // label's interaction is switched off below: a tap on the text has to reach the button.
    p.button = rowButton(*r, title);
    // Set for the highlighted state alone, so the row shows this picture only while it is pressed.
    p.button->setBackgroundImage(platform::imageNamed("bg_selfsetting_blueline_mid"), platform::ControlStateHighlighted);
    p.value = label(Rect(kValueX, 10, kValueWidth, 20), "", 15, Color::black());
    p.value->setUserInteractionEnabled(false);
    r->addSubview(p.value);
    if (arrowed) {
      p.arrow = std::make_shared<platform::ImageView>(Rect(kWidth - 24, 14, 12, 12));
      p.arrow->setImage(platform::imageNamed("icon_selfsetting_jiantou"));
      r->addSubview(p.arrow);
    }
    misc->addSubview(r);
    return p;
  };
  // The three rows take slots 1 to 3, between the nickname in slot 0 and the signature, which
  // starts at 4 * kRowHeight.
  Picked gender = picked(kRowHeight, "性别", true);
  Picked birthday = picked(2 * kRowHeight, "生日", false);
  Picked location = picked(3 * kRowHeight, "所在地", false);

  auto signatureRow = row(4 * kRowHeight, "签名", kSignatureHeight);
  // Two lines of 14 points inside the view's insets: the longest signature the width limit lets through.
  auto signature = std::make_shared<platform::TextView>(Rect(kValueX, 3, kWidth - kValueX - 12, 54));
  signature->font = platform::Font::systemFontOfSize(14);
  signature->setAccessibilityLabel("签名");
  signatureRow->addSubview(signature);
  // Lies over the text view as a sibling, not inside it, so it does not vanish by itself when text
  // is entered; the owner has to hide it. With interaction off, a tap on it still reaches the text
  // view and starts editing.
  auto placeholder = label(Rect(kValueX + 4, 12, 200, 20), "写点什么介绍自己吧", 14, Color::lightGray());
  placeholder->setUserInteractionEnabled(false);
  signatureRow->addSubview(placeholder);
  misc->addSubview(signatureRow);

  // The signature keyboard's bar.
  auto toolbar = std::make_shared<platform::View>(Rect(0, 0, kWidth, 36));
  toolbar->setBackgroundColor(Color::white(0.9f));
  auto cancel = std::make_shared<platform::Button>(Rect(8, 3, 60, 30));
  cancel->setTitle("取消", platform::ControlStateNormal);
  cancel->setTitleColor(Color::darkGray(), platform::ControlStateNormal);
  toolbar->addSubview(cancel);
  // Ends 8 points from the right edge (68 - 60), matching the 8 points to the left of the cancel
  // button.
  auto done = std::make_shared<platform::Button>(Rect(kWidth - 68, 3, 60, 30));
  done->setTitle("完成", platform::ControlStateNormal);
  done->setTitleColor(Color::rgba(0.1f, 0.45f, 0.85f), platform::ControlStateNormal);
  toolbar->addSubview(done);
  // The bar is added to no view of the screen. As the text view's input accessory it appears with
  // the keyboard while the signature is edited, so its two buttons can be tapped only then.
  signature->setInputAccessoryView(toolbar);

  // The account block: account, Kv coin, IM id, level, experience, the VIP row.
  auto pane = std::make_shared<platform::View>(Rect(0, profileHeight + kGap, kWidth, blockHeight + kGap));
  auto detail = std::make_shared<platform::View>(Rect(0, 0, kWidth, blockHeight));
  // When the owner makes this view shorter, rows below the new bottom edge are cut off and not
  // drawn past it.
  detail->setClipsToBounds(true);
  // The references below point into this local value, which lives to the end of the function; the
  // outlets receive copies of its shared pointers.
  const auto account = accountRow(0);
  const auto& passport = account.passport;
  const auto& phoneIcon = account.phoneIcon;
  const auto& phone = account.phone;
  const auto& fetch = account.fetch;
  detail->addSubview(account.row);

  auto coinRow = row(kRowHeight, "Kv币");
  // 120 wide, not the full value column, because the charge button shares the row at the right.
  auto coin = label(Rect(kValueX, 10, 120, 20), "", 15, Color::black());
  coinRow->addSubview(coin);
  auto charge = std::make_shared<platform::Button>(Rect(kWidth - 92, 6, 80, 28));
  charge->setTitle("充值", platform::ControlStateNormal);
  charge->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  charge->setBackgroundColor(Color::rgba(0.26f, 0.58f, 0.9f));
  charge->layer().cornerRadius = 4;
  coinRow->addSubview(charge);
  detail->addSubview(coinRow);

  auto imIdRow = row(2 * kRowHeight, "IM号");
  auto imid = label(Rect(kValueX, 10, kValueWidth, 20), "", 15, Color::black());
  imIdRow->addSubview(imid);
  detail->addSubview(imIdRow);
  auto rankRow = row(3 * kRowHeight, "等级");
  auto rank = std::make_shared<RankView>(Rect(kValueX, 0, kValueWidth, kRowHeight));
  rankRow->addSubview(rank);
  detail->addSubview(rankRow);
  auto experienceRow = row(4 * kRowHeight, "经验");
  auto experience = label(Rect(kValueX, 10, kValueWidth, 20), "", 15, Color::black());
  experienceRow->addSubview(experience);
  detail->addSubview(experienceRow);
  // Where experience ends once the account and coin rows are closed up.
  auto flowerRow = row(3 * kRowHeight, "鲜花");
  auto flowers = label(Rect(kValueX, 10, kValueWidth, 20), "", 15, Color::black());
  flowerRow->addSubview(flowers);
  // Hidden because the level row already stands in slot 3. When the account and coin rows are
  // closed up, IM id moves from slot 2 to 0, level from 3 to 1 and experience from 4 to 2, so slot
  // 3 is free and this row can be shown without being moved.
  flowerRow->setHidden(true);
  detail->addSubview(flowerRow);

  auto vipRow = row(5 * kRowHeight, "会员");
  auto speedUp = std::make_shared<platform::Button>(Rect(kValueX, 6, 110, 28));
  speedUp->setTitle("在线双倍积分", platform::ControlStateNormal);
  speedUp->setTitleColor(Color::rgba(0.1f, 0.45f, 0.85f), platform::ControlStateNormal);
  speedUp->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  vipRow->addSubview(speedUp);
  // Has no title yet, unlike the button beside it: it serves two purposes, as its outlet and
  // action names show, and stays blank until the owner sets the text.
  auto apple = std::make_shared<platform::Button>(Rect(kWidth - 92, 6, 80, 28));
  apple->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  apple->setBackgroundColor(Color::rgba(0.95f, 0.55f, 0.1f));
  apple->layer().cornerRadius = 4;
  apple->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  vipRow->addSubview(apple);
  detail->addSubview(vipRow);
  pane->addSubview(detail);
  misc->addSubview(pane);

  // The outlets are filled before any action is connected, and setView comes last, so a handler or
  // a reaction to the new view does not meet an empty outlet. A view added above needs its line
  // here to be reachable by the owner.
  if (owner) {
    owner->personalInformationScrollView = scroll;
    owner->personalInformationMiscView = misc;
    owner->nickNameTextField = nick;
    owner->vipImage = vip;
    owner->genderSettingButton = gender.button;
    owner->genderLabel = gender.value;
    // The one arrow kept; birthday and location have a null arrow, so there is no outlet for them.
    owner->genderSettingClosure = gender.arrow;
    owner->birthdaySettingButton = birthday.button;
    owner->birthdayLabel = birthday.value;
    owner->locationSettingButton = location.button;
    owner->locationLabel = location.value;
    owner->signatureTextView = signature;
    owner->signaturePlaceholder = placeholder;
    owner->keyboardToolbar = toolbar;
    owner->keyboardToolbarDoneButton = done;
    owner->keyboardToolbarCancelButton = cancel;
    owner->accountInfoPane = pane;
    owner->accountDetailView = detail;
    owner->accountItemView = account.row;
    owner->passportLabel = passport;
    owner->phoneNumberLabel = phone;
    owner->phoneAccountIcon = phoneIcon;
    owner->fetchPCAccountButton = fetch;
    owner->KvCoinItemView = coinRow;
    owner->KvCoinLabel = coin;
    owner->KvCoinChargeButton = charge;
    owner->imIdItemView = imIdRow;
    owner->imIdLabel = imid;
    owner->rankItemView = rankRow;
    owner->rankView = rank;
    owner->experienceItemView = experienceRow;
    owner->experienceLabel = experience;
    owner->flowerItemView = flowerRow;
    owner->flowerLabel = flowers;
    owner->appleOrRenewVipButton = apple;
    owner->speedUpWay = speedUp;
    // Bound to the end of editing, so leaving the field in any way triggers it. The lambda holds
    // the owner as a plain pointer and does not extend its life.
    nick->addTarget(owner, platform::Selector("onNickNameEditDone", [owner] { owner->onNickNameEditDone(); }),
                    platform::ControlEventEditingDidEnd);
    onTap(*gender.button, owner, "onGenderSettingButtonTapped", &Owner::onGenderSettingButtonTapped);
    onTap(*birthday.button, owner, "onBirthdaySettingButtonTapped", &Owner::onBirthdaySettingButtonTapped);
    onTap(*location.button, owner, "onLocationSettingButtonTapped", &Owner::onLocationSettingButtonTapped);
    onTap(*done, owner, "onKeyboardToolbarDoneButtonPressed", &Owner::onKeyboardToolbarDoneButtonPressed);
    onTap(*cancel, owner, "onKeyboardToolbarCancelButtonPressed", &Owner::onKeyboardToolbarCancelButtonPressed);
    onTap(*charge, owner, "onChargeKvCoin", &Owner::onChargeKvCoin);
    onTap(*speedUp, owner, "onSpeedUpWay", &Owner::onSpeedUpWay);
    onTap(*apple, owner, "onAppleOrRenewClick", &Owner::onAppleOrRenewClick);
    owner->setView(root);
  }
  return {root};
}

}  // namespace

// Registers a single builder; the check makes repeated calls harmless, so each user of the screen
// can call this first.
void registerInformationLayouts() {
  if (platform::Layouts::has("PersonalInformationViewController")) return;
  platform::Layouts::registerLayout("PersonalInformationViewController", buildPersonalInformation);
}
