#pragma once
// The homepage details of one user, made for embedding in a host screen: nickname, gender, birthday, location,
// signature, level and album; on his own homepage the user edits them and sees his Kv-coin balance.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/types/account/UserInfo.h"
#include "ui/profile/AlbumView.h"
#include "ui/profile/ProfileEditing.h"
#include "ui/profile/RankView.h"
#include "ui/widgets/DatePicker.h"
#include "ui/widgets/LocationPicker.h"

// Whose homepage: the signed-in user's own (0), a buddy's (1) or a stranger's (2); 1 and 2 are shown alike.
enum HomepageOwnerType : int { HomepageOwnerMine = 0, HomepageOwnerBuddy = 1, HomepageOwnerStranger = 2 };

class MyInfoViewController;

class MyInfoViewControllerDelegate {
 public:
  virtual ~MyInfoViewControllerDelegate() = default;
  virtual void frameWillChange(MyInfoViewController& /*controller*/, const platform::Rect& /*newFrame*/,
                               double /*duration*/) {}
};

// The homepage of one user: nick name, gender, birthday, location, signature, IM id, level and experience,
// the album strip and, on the own homepage only, the account row and the Kv-coin balance with recharge.
// The own homepage edits the IM model's own record in place and saves it at once; another user's is
// read-only, without the account and balance rows. Made for embedding: its table view has one row holding
// the whole content view, and it tells its delegate whenever its height changes.
class MyInfoViewController : public platform::ViewController,
                             public platform::ActionSheetDelegate,
                             public DatePickerDelegate,
                             public LocationPickerDelegate,
                             public AlbumViewDelegate,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate,
                             public platform::TextViewDelegate {
 public:
  MyInfoViewController();
  explicit MyInfoViewController(int ownerType);
  ~MyInfoViewController() override;
  std::string className() const override { return "MyInfoViewController"; }

  int ownerType() const { return ownerType_; }
  const std::shared_ptr<UserInfo>& userInfo() const { return userInfo_; }
  void setUserInfo(std::shared_ptr<UserInfo> user) { userInfo_ = std::move(user); }
  MyInfoViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(MyInfoViewControllerDelegate* delegate) { delegate_ = delegate; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;
  void didReceiveMemoryWarning() override;

  bool refreshMyInfo();
  bool refreshMyInfoAndQueryAbsentInfo(bool query);
  bool refreshFriendOrStrangerInfo(const std::shared_ptr<UserInfo>& user, bool query);
  // Fills every field; true when the gender, the location or the experience is missing.
  bool refreshUserInfo(const std::shared_ptr<UserInfo>& user, bool query);

  // Actions the layout wires.
  void onNickNameEditDone();
  void onGenderItemClicked();
  void onBirthdayItemClicked();
  void onLocationItemClicked();
  void onChargeKvB();
  void onFetchPCAccountButtonClicked();

  // Weight of a text as the signature limit counts it: 2 for each UTF-16 unit above 255, else 1.
  static size_t signatureWeight(const std::string& text);
  static constexpr size_t kSignatureMaxWeight = 40;
  static constexpr const char* kBalanceFailedText = ::kBalanceFailedText;

  platform::ActionSheet* genderSheet() const { return genderSheet_.get(); }
  DatePicker* birthdayPicker() const { return birthdayPicker_.get(); }
  LocationPicker* locationPicker() const { return locationPicker_.get(); }
  platform::AlertView* pcAccountAlert() const { return pcAccountAlert_.get(); }

  // ActionSheetDelegate, pickers, album strip, table and text view.
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void didDismissWithButtonIndex(platform::ActionSheet& sheet, int index) override;
  void onDatePickCanceled(DatePicker& picker) override;
  void onDatePickDone(DatePicker& picker, const platform::Date& date) override;
  void onLocationPickCanceled(LocationPicker& picker) override;
  void onLocationPickDone(LocationPicker& picker, int64_t provinceId, int64_t cityId) override;
  void albumViewFrameWillChange(AlbumView& albumView, const platform::Rect& newFrame,
                                double duration) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView,
                                const platform::IndexPath& indexPath) override;
  bool shouldChangeTextInRange(platform::TextView& view, platform::Range range,
                               const std::string& replacement) override;
  void textViewDidEndEditing(platform::TextView& view) override;

  // Outlets the layout connects.
  std::shared_ptr<platform::TextField> nickNameEditor;
  std::shared_ptr<platform::TextView> signatureTextView;
  std::shared_ptr<platform::Label> genderLabel;
  std::shared_ptr<platform::Label> birthdayLabel;
  std::shared_ptr<platform::Label> locationLabel;
  std::shared_ptr<platform::Button> genderButton;
  std::shared_ptr<platform::ImageView> genderButtonArrowImageView;
  std::shared_ptr<platform::Button> birthdayButton;
  std::shared_ptr<platform::Button> locationButton;
  std::shared_ptr<platform::Label> passportLabel;
  std::shared_ptr<platform::Label> phoneNumberLabel;
  std::shared_ptr<platform::ImageView> phoneAccountIcon;
  std::shared_ptr<platform::Button> fetchPCAccountButton;
  std::shared_ptr<platform::Label> imidLabel;
  std::shared_ptr<platform::Label> expLabel;
  std::shared_ptr<RankView> rankView;
  std::shared_ptr<platform::Label> kvbValueLabel;
  std::shared_ptr<platform::Button> kvbChargeButton;
  std::shared_ptr<AlbumView> albumView;
  std::shared_ptr<platform::View> miscView;
  std::shared_ptr<platform::TableView> workTableView;
  std::shared_ptr<platform::View> userInfoView;
  std::shared_ptr<platform::View> accountInfoPane;
  std::shared_ptr<platform::View> accountDetailView;
  std::shared_ptr<platform::View> accountItemView;
  std::shared_ptr<platform::View> imIdItemView;
  std::shared_ptr<platform::View> rankItemView;
  std::shared_ptr<platform::View> experienceItemView;
  std::shared_ptr<platform::View> kvbItemView;

 private:
  void didRefreshKvBBalance(const platform::Notification& notification);
  void onKeyboardWillShow(const platform::Notification& notification);
  void scrollToShowView(platform::View* view, const platform::Rect& frame);
  void hideAllPopup();
  void showBalance(const std::string& text);
  void closeUpOtherUsersRows();

  int ownerType_ = HomepageOwnerMine;
  std::shared_ptr<UserInfo> userInfo_;
  MyInfoViewControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::ActionSheet> genderSheet_;
  std::shared_ptr<DatePicker> birthdayPicker_;
  std::shared_ptr<LocationPicker> locationPicker_;
  std::shared_ptr<platform::AlertView> pcAccountAlert_;
  std::shared_ptr<platform::TableViewCell> contentCell_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
