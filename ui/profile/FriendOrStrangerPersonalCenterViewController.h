#pragma once
// Another user's homepage, a buddy's or a stranger's: the user sees his channels and works, follows him, and from
// the "more" panel chats, edits the remark, adds, deletes, blocks or reports him.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ui/Alerts.h"
#include "platform/ui/View.h"
#include "ui/profile/PersonalCenterViewController.h"

class ImBuddyConfirmationPolicy;
class ImUserInfo;
class FriendMoreActionView;
class StrangerMoreActionView;

class FriendMoreActionDelegate {
 public:
  virtual ~FriendMoreActionDelegate() = default;
  virtual void friendMoreactionViewDidSelectAction(FriendMoreActionView& /*view*/, unsigned /*action*/) {}
  virtual void friendMoreActionViewWasDismissed(FriendMoreActionView& /*view*/) {}
};

class StrangerMoreActionDelegate {
 public:
  virtual ~StrangerMoreActionDelegate() = default;
  virtual void strangerMoreactionViewDidSelectAction(StrangerMoreActionView& /*view*/, unsigned /*action*/) {}
  virtual void strangerMoreActionViewWasDismissed(StrangerMoreActionView& /*view*/) {}
};

// The "more" panel of a buddy's homepage: chat (0), change the remark (1), delete the buddy (2), report (3).
// Its buttons and background come from the layout resource of its name.
class FriendMoreActionView : public platform::View {
 public:
  enum Action : unsigned { StartChat = 0, AlterRemarks = 1, DeleteFriend = 2, InformUser = 3 };
  using platform::View::View;
  std::string className() const override { return "FriendMoreActionView"; }
  FriendMoreActionDelegate* delegate = nullptr;  // not owned
  void doAction(unsigned index);
  void onViewTapped();
};

// The "more" panel of a stranger's homepage: add as buddy (0), black list (1), report (2).
class StrangerMoreActionView : public platform::View {
 public:
  enum Action : unsigned { AddFriend = 0, BlackUser = 1, InformUser = 2 };
  using platform::View::View;
  std::string className() const override { return "StrangerMoreActionView"; }
  StrangerMoreActionDelegate* delegate = nullptr;  // not owned
  void doAction(unsigned index);
  void onViewTapped();
};

// Registers the layout resources of the two "more" panels, unless they are registered.
void registerMoreActionLayouts();

// Another user's homepage, a buddy's or a stranger's (fixed when made): the user's number under the title,
// the user's channels, the works count, follow and unfollow, and the "more" panel of its kind.
class FriendOrStrangerPersonalCenterViewController : public PersonalCenterViewController,
                                                     public FriendMoreActionDelegate,
                                                     public StrangerMoreActionDelegate,
                                                     public platform::ActionSheetDelegate {
 public:
  // None for the signed-in user's own uid.
  static std::shared_ptr<FriendOrStrangerPersonalCenterViewController> initWithUid(uint32_t uid);
  FriendOrStrangerPersonalCenterViewController(PersonalCenterOwnerType ownerType, uint32_t uid);
  ~FriendOrStrangerPersonalCenterViewController() override;
  std::string className() const override { return "FriendOrStrangerPersonalCenterViewController"; }

  static constexpr const char* kSubTitleFormat = "Kivo号:%@";
  static constexpr const char* kInformSheetTitle = "请选择举报类型";
  static constexpr const char* kInformIllegal = "政治、色情等非法内容";
  static constexpr const char* kInformVulgar = "低俗擦边";
  static constexpr int32_t kFollowSucceededAlready = -100;
  static constexpr int32_t kFollowTooMany = -99;
  static constexpr int32_t kUnfollowSucceededAlready = -101;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;

  void readChannelsFromLocalData() override;
  void requestFolloweesFromServer() override;
  void requestChannelsFromServer() override;
  void requestWorksFromServer() override;

  void checkFollowStatus();
  void onFollowButtonTapped();
  void onCancelFollowButtonTapped();
  void onMoreButtonTapped();
  void requestAddBuddy();
  void addBuddy();
  void showInformSheet();

  void friendMoreactionViewDidSelectAction(FriendMoreActionView& view, unsigned action) override;
  void friendMoreActionViewWasDismissed(FriendMoreActionView& view) override;
  void strangerMoreactionViewDidSelectAction(StrangerMoreActionView& view, unsigned action) override;
  void strangerMoreActionViewWasDismissed(StrangerMoreActionView& view) override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

  const std::shared_ptr<platform::View>& moreActionView() const { return moreActionView_; }
  const std::shared_ptr<platform::ActionSheet>& informActionSheet() const { return informActionSheet_; }
  std::shared_ptr<platform::Button> moreButton;

 private:
  void observe();
  void onUserInfoChanged(const platform::Notification& n);
  void onUserChannelListRead(const platform::Notification& n);
  void onLivesByUidRequested(const platform::Notification& n);
  void onFollowAnswer(const platform::Notification& n);
  void onCancelFollowAnswer(const platform::Notification& n);
  void onPolicyQueried(const platform::Notification& n);
  bool answerIsMine(const platform::Notification& n) const;
  void setFollowed(bool followed);
  bool takePanel(const platform::View& panel);
  void setSubTitleFromImid(const std::shared_ptr<UserInfo>& user);

  std::shared_ptr<platform::View> moreActionView_;
  std::shared_ptr<platform::ActionSheet> informActionSheet_;
  std::shared_ptr<ImUserInfo> queriedImUserInfo_;
  std::shared_ptr<ImBuddyConfirmationPolicy> queriedPolicy_;
  bool policyObserved_ = false;
  bool firstAppear_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
