#pragma once
// The search by number: the user finds one user or one group by its number and adds the user as a buddy or joins
// the group.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/im/core/ImBuddyConfirmationPolicy.h"
#include "service/types/im/ImUserInfo.h"
#include "service/types/im/QunInfo.h"
#include "ui/im/AddGroupViewController.h"

// Finds one user by the user's number (mode 1) or one group by the group's number (mode 2), shows what
// was found and starts adding the user as a buddy or joining the group. One prompt line and the result
// panel take turns. A number handed over before the view exists is searched once it has loaded. Main
// thread only.
class SearchNewFriendOrGroupByKivoViewController : public platform::ViewController,
                                                   public platform::TextFieldDelegate,
                                                   public AddGroupViewControllerDelegate {
 public:
  static constexpr uint32_t kSearchUsers = 1;
  static constexpr uint32_t kSearchGroups = 2;
  static constexpr size_t kMaxInputLength = 10;

  // initWithSearchTyle:
  explicit SearchNewFriendOrGroupByKivoViewController(uint32_t searchType);
  ~SearchNewFriendOrGroupByKivoViewController() override;
  std::string className() const override { return "SearchNewFriendOrGroupByKivoViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  uint32_t searchType() const { return searchType_; }
  void setSearchType(uint32_t type);
  void searchWithID(const std::string& number);

  void onSearchButtonClicked();
  void onAddButtonClicked();
  void onShowDetailButtonClicked();
  void inputFieldChange();
  void doSearch();

  // platform::TextFieldDelegate
  bool shouldChangeCharactersInRange(platform::TextField& field, platform::Range range, const std::string& replacement) override;
  bool textFieldShouldReturn(platform::TextField& field) override;
  // AddGroupViewControllerDelegate
  void addGroupViewController(AddGroupViewController& screen, const std::string& text) override;

  const std::shared_ptr<ImUserInfo>& queriedImUserInfo() const { return queriedImUserInfo_; }
  const std::shared_ptr<ImBuddyConfirmationPolicy>& queriedImBuddyConfirmationPolicy() const { return queriedPolicy_; }
  const std::shared_ptr<QunInfo>& queriedQunInfo() const { return queriedQunInfo_; }
  bool canPerformSearch() const { return canPerformSearch_; }

  // The screen's views.
  std::shared_ptr<platform::Button> searchButton;
  std::shared_ptr<platform::ImageView> inputBackgroundImageView;
  std::shared_ptr<platform::TextField> inputTextField;
  std::shared_ptr<platform::View> queriedBriefInfoView;
  std::shared_ptr<platform::ImageView> queriedPortraitImageView;
  std::shared_ptr<platform::Label> queriedMainTextLabel;
  std::shared_ptr<platform::Label> queriedAssistTextLabel;
  std::shared_ptr<platform::Button> addButton;
  std::shared_ptr<platform::Button> showDetailInfoButton;
  std::shared_ptr<platform::Label> promptLabel;

 private:
  void reloadUIWithSearchType();
  void observeMode();
  void prompt(const std::string& text);
  void showPanel();
  void doSearchFriend(const std::string& text);
  void doSearchGroup(const std::string& text);
  void doAddFriend();
  void doAddGroup();
  void onQueriedImUserInfoByImid(const platform::Notification& n);
  void onQueriedImBuddyConfirmationPolicy(const platform::Notification& n);
  void onUserPortraitQueried(const platform::Notification& n);
  void onDownlowdedUserPortrait(const platform::Notification& n);
  void onQueriedGroupInfo(const platform::Notification& n);
  void onJoinGroupRequestResult(const platform::Notification& n);
  std::optional<uint32_t> queriedUid() const;

  uint32_t searchType_ = 0;
  std::shared_ptr<ImUserInfo> queriedImUserInfo_;
  std::shared_ptr<ImBuddyConfirmationPolicy> queriedPolicy_;
  std::shared_ptr<QunInfo> queriedQunInfo_;
  bool delaySearch_ = false;
  std::optional<std::string> delaySearchID_;
  bool canPerformSearch_ = false;
  bool keyboardRaised_ = false;
};
