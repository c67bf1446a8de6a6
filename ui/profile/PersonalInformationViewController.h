#pragma once
// The personal information screen: the signed-in user edits his profile and sees his balance and VIP badge;
// another user's is shown read-only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/types/account/UserInfo.h"
#include "ui/profile/MyInfoViewController.h"
#include "ui/profile/RankView.h"
#include "ui/widgets/DatePicker.h"
#include "ui/widgets/LocationPicker.h"

// The personal information of one user. For the signed-in user (owner type 0) it is the profile editor:
// nickname, gender, birthday, location and signature are edited on the IM model's own record and sent at
// once, beside the account, the Kv-coin balance with its recharge button, the IM id, level, experience and
// the VIP badge with the entries to VIP purchase. For a buddy (1) or a stranger (2) it is read-only, without
// the account and coin rows, and shows the flowers. From the layout resource
// "PersonalInformationViewController". Main thread only.
class PersonalInformationViewController : public platform::ViewController,
                                          public platform::ActionSheetDelegate,
                                          public platform::AlertViewDelegate,
                                          public DatePickerDelegate,
                                          public LocationPickerDelegate,
                                          public platform::TextFieldDelegate,
                                          public platform::TextViewDelegate {
 public:
  PersonalInformationViewController(std::shared_ptr<UserInfo> userInfo, uint32_t ownerType);
  ~PersonalInformationViewController() override;
  std::string className() const override { return "PersonalInformationViewController"; }

  const std::shared_ptr<UserInfo>& userInfo() const { return userInfo_; }
  uint32_t ownerType() const { return ownerType_; }
  void setOwnerType(uint32_t ownerType) { ownerType_ = ownerType; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;

  // Filling the rows from a record; with `query` the missing parts are asked of the user-information model.
  void refreshUserInfo(const std::shared_ptr<UserInfo>& user, bool query);
  void refreshFriendOrStrangerInfo(const std::shared_ptr<UserInfo>& user, bool query) {
    refreshUserInfo(user, query);
  }
  void refreshMyInfoAndQueryAbsentInfo(bool query);
  void refreshMyInfo() { refreshMyInfoAndQueryAbsentInfo(true); }

  // Actions the layout wires.
  void onGenderSettingButtonTapped();
  void onBirthdaySettingButtonTapped();
  void onLocationSettingButtonTapped();
  void onNickNameEditDone();
  void onKeyboardToolbarDoneButtonPressed() { submitSignatureIfNecessary(); }
  void onKeyboardToolbarCancelButtonPressed() { dismissSignatureChange(); }
  void onChargeKvCoin();
  void onSpeedUpWay();
  void onAppleOrRenewClick();

  void hideAllPickersAndActionSheets();
  void submitSignatureIfNecessary();
  void dismissSignatureChange();
  void updateMyKvBBalance();

  static constexpr size_t kNickNameMaxWidth = 20;
  static constexpr size_t kSignatureMaxWidth = 40;
  static constexpr int kSpeedUpAlertTag = 100;
  // The entrance types the VIP purchase screen reports: the double-points alert, the VIP button.
  static constexpr uint32_t kSpeedUpEntrance = 2;
  static constexpr uint32_t kVipButtonEntrance = 3;
  static constexpr const char* kBecomeVipTitle = "开通会员";
  static constexpr const char* kRenewVipTitle = "续费";
  static constexpr const char* kSpeedUpMessage = "Kivo会员使用手机Kivo在线获得双倍积分";
  static constexpr const char* kSpeedUpCancel = "知道了";
  static constexpr const char* kSpeedUpJoin = "马上开通";

  platform::ActionSheet* genderPicker() const { return genderPicker_.get(); }
  DatePicker* birthdayPicker() const { return birthdayPicker_.get(); }
  LocationPicker* locationPicker() const { return locationPicker_.get(); }
  platform::AlertView* speedUpAlertView() const { return speedUpAlertView_.get(); }
  const std::array<std::string, 8>& vipImageArray() const { return vipImageArray_; }

  // Delegate answers.
  bool textFieldShouldBeginEditing(platform::TextField& field) override;
  bool textFieldShouldEndEditing(platform::TextField& field) override;
  bool textFieldShouldReturn(platform::TextField& field) override;
  bool shouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                     const std::string& replacement) override;
  bool shouldChangeTextInRange(platform::TextView& view, platform::Range range,
                               const std::string& replacement) override;
  void textViewDidChange(platform::TextView& view) override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void didDismissWithButtonIndex(platform::ActionSheet& sheet, int index) override;
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void didDismissWithButtonIndex(platform::AlertView& alert, int index) override;
  void onDatePickCanceled(DatePicker& picker) override;
  void onDatePickDone(DatePicker& picker, const platform::Date& date) override;
  void onLocationPickCanceled(LocationPicker& picker) override;
  void onLocationPickDone(LocationPicker& picker, int64_t provinceId, int64_t cityId) override;

  // Outlets the layout connects.
  std::shared_ptr<platform::ScrollView> personalInformationScrollView;
  std::shared_ptr<platform::View> personalInformationMiscView;
  std::shared_ptr<platform::TextField> nickNameTextField;
  std::shared_ptr<platform::Button> genderSettingButton;
  std::shared_ptr<platform::Label> genderLabel;
  std::shared_ptr<platform::ImageView> genderSettingClosure;
  std::shared_ptr<platform::Button> birthdaySettingButton;
  std::shared_ptr<platform::Label> birthdayLabel;
  std::shared_ptr<platform::Button> locationSettingButton;
  std::shared_ptr<platform::Label> locationLabel;
  std::shared_ptr<platform::TextView> signatureTextView;
  std::shared_ptr<platform::Label> signaturePlaceholder;
  std::shared_ptr<platform::View> keyboardToolbar;
  std::shared_ptr<platform::Button> keyboardToolbarDoneButton;
  std::shared_ptr<platform::Button> keyboardToolbarCancelButton;
  std::shared_ptr<platform::View> accountInfoPane;
  std::shared_ptr<platform::View> accountDetailView;
  std::shared_ptr<platform::View> accountItemView;
  std::shared_ptr<platform::Label> passportLabel;
  std::shared_ptr<platform::Label> phoneNumberLabel;
  std::shared_ptr<platform::ImageView> phoneAccountIcon;
  std::shared_ptr<platform::Button> fetchPCAccountButton;
  std::shared_ptr<platform::View> KvCoinItemView;
  std::shared_ptr<platform::Label> KvCoinLabel;
  std::shared_ptr<platform::Button> KvCoinChargeButton;
  std::shared_ptr<platform::View> imIdItemView;
  std::shared_ptr<platform::Label> imIdLabel;
  std::shared_ptr<platform::View> rankItemView;
  std::shared_ptr<RankView> rankView;
  std::shared_ptr<platform::View> experienceItemView;
  std::shared_ptr<platform::Label> experienceLabel;
  std::shared_ptr<platform::View> flowerItemView;
  std::shared_ptr<platform::Label> flowerLabel;
  std::shared_ptr<platform::ImageView> vipImage;
  std::shared_ptr<platform::Button> appleOrRenewVipButton;
  std::shared_ptr<platform::Button> speedUpWay;

 private:
  bool isOwn() const { return ownerType_ == HomepageOwnerMine; }
  void onUserInfoChanged(const platform::Notification& notification);
  void didRefreshKvBBalance(const platform::Notification& notification);
  void closeUpOtherUsersRows();
  void showVipBadge();
  void updateSignaturePlaceholder();
  void scrollToShowView(platform::View* view, const platform::Rect& frame);
  void pushVipPurchase(uint32_t entranceType);

  std::shared_ptr<UserInfo> userInfo_;
  uint32_t ownerType_ = HomepageOwnerMine;
  std::array<std::string, 8> vipImageArray_;
  std::shared_ptr<platform::ActionSheet> genderPicker_;
  std::shared_ptr<DatePicker> birthdayPicker_;
  std::shared_ptr<LocationPicker> locationPicker_;
  std::shared_ptr<platform::AlertView> speedUpAlertView_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
