#pragma once
// The result screen of a one-key registration: the user sees his new account's number and chooses a nick and a
// gender before going on.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

// The result screen of a one-key registration: it shows the new account's number and lets the user choose
// a nick of at most 20 characters and a gender, which it saves through the IM model before going back to
// the root screen. No navigation bar and no swipe back: it is left only by confirming. Portrait only.
class OneKeyRegOk : public platform::ViewController, public Kivo2NavigationHooks, public platform::TextFieldDelegate {
 public:
  OneKeyRegOk();
  ~OneKeyRegOk() override;
  std::string className() const override { return "OneKeyRegOk"; }

  void viewDidLoad() override;
  bool shouldHideNavigationBar() override { return true; }
  bool forbiddenRightSlidingBack() override { return true; }

  // Shows the account line for the new account name.
  void Reload(const std::string& accountName);
  void onSelGirl();
  void onSelBoy();
  void onSubmit();
  bool shouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                     const std::string& replacement) override;
  void onMyInfoChange();

  bool isGirl() const { return mIsGirl_; }

  static constexpr size_t kMaxNickLength = 20;  // UTF-16 units
  static constexpr const char* kDefaultNick = "手机Kivo新人";
  static constexpr const char* kGirlPortrait = "onekey_portrait_female.png";
  static constexpr const char* kBoyPortrait = "onekey_portrait_male.png";
  static constexpr const char* kGirlBackground = "onekey_gender_female_bg.png";
  static constexpr const char* kBoyBackground = "onekey_gender_male_bg.png";

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> mBtnOk;
  std::shared_ptr<platform::Button> mGirl;
  std::shared_ptr<platform::Button> mBoy;
  std::shared_ptr<platform::ImageView> mGBBk;
  std::shared_ptr<platform::TextField> mNickname;
  std::shared_ptr<platform::Label> mLabUserName;
  std::shared_ptr<platform::ImageView> mIconView;

 private:
  void showGender(bool girl);
  bool mIsGirl_ = true;
};
