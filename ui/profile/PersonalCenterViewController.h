#pragma once
// What the own and other users' homepages share: the header with portrait, nickname, level and badges, the login
// panel and the followees entry and channel lists.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/DetailCenterViewControllerProtocol.h"

class Kivo2NavigationTitleView;
class MiniRankView;
class MyChannelInfo;
class MyFolloweeInfo;
class PhotoAndWorksThumbView;
class UserInfo;

// Whose personal centre: the signed-in user's own (0), a buddy's (1) or a stranger's (2). Any value but 0
// counts as another user's.
using PersonalCenterOwnerType = unsigned;
inline constexpr PersonalCenterOwnerType kPersonalCenterOwnerMine = 0;
inline constexpr PersonalCenterOwnerType kPersonalCenterOwnerBuddy = 1;
inline constexpr PersonalCenterOwnerType kPersonalCenterOwnerStranger = 2;

// What the own and other users' homepages share: the switch between the login/registration panel and the
// detail panel; the header (portrait, nickname, gender, level, flowers, VIP icon, photo-and-works badge)
// filled from the user's record and asking the user-information model for what is missing; the user's
// first album photo sliding slowly behind the header; and a table of the followees entry and two channel
// lists. Only the homepages make it; they fill the lists through the loading hooks.
class PersonalCenterViewController : public platform::ViewController,
                                     public DetailCenterViewControllerProtocol,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate,
                                     public platform::AnimationDelegate {
 public:
  // A random 32-bit number; the background photo's start and every slide are drawn from it.
  using RandomSource = std::function<uint32_t()>;

  explicit PersonalCenterViewController(PersonalCenterOwnerType ownerType);
  ~PersonalCenterViewController() override;
  std::string className() const override { return "PersonalCenterViewController"; }

  PersonalCenterOwnerType ownerType() const { return ownerType_; }
  std::optional<uint32_t> uidInternal() const { return uidInternal_; }
  void setUidInternal(std::optional<uint32_t> uid) { uidInternal_ = uid; }
  const std::string& userNickname() const { return userNickname_; }
  std::vector<std::shared_ptr<MyChannelInfo>>& favoriteArray() { return favoriteArray_; }
  void setFavoriteArray(std::vector<std::shared_ptr<MyChannelInfo>> list) { favoriteArray_ = std::move(list); }
  std::vector<std::shared_ptr<MyChannelInfo>>& channelArray() { return channelArray_; }
  void setChannelArray(std::vector<std::shared_ptr<MyChannelInfo>> list) { channelArray_ = std::move(list); }
  const std::shared_ptr<platform::Image>& slidingPhoto() const { return slidingPhoto_; }
  std::optional<int64_t> slidingPhotoId() const { return slidingPhotoId_; }
  std::optional<int64_t> downloadingPhotoId() const { return downloadingPhotoId_; }
  bool isAnimating() const { return isAnimating_; }
  static const std::array<const char*, 8>& vipImageArray();

  void setRandomSource(RandomSource source) { random_ = std::move(source); }

  // The side deck's tab.
  DetailCenterInfo detailCenterInfo() override;
  void centerViewWillAppear() override {}

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;

  // Loading hooks, empty here; the detail panel calls the first four, in this order, when put up.
  virtual void readChannelsFromLocalData() {}
  virtual void requestFolloweesFromServer() {}
  virtual void requestChannelsFromServer() {}
  virtual void requestWorksFromServer() {}
  virtual void readFolloweesFromLocalData() {}

  // Panels: each is queued on the main queue and takes the other away.
  void loadLoginRegisterView();
  void loadPersonalCenterDetail();

  // The shown user: the own record for the own centre; another user's cached record, or a bare record with
  // the uid only when the cache has none; nullptr without a uid.
  std::shared_ptr<UserInfo> relatedUserInfo() const;
  void refreshBasicInformationQueryAbsentInfo(bool query);
  void refreshBasicInformationWithUserInfo(const std::shared_ptr<UserInfo>& user, bool query);
  void refreshUserPortraitQueryAbsentInfo(bool query);
  void refreshUserPortrait(const std::shared_ptr<UserInfo>& user, bool query);
  void setDefaultUserIcon(const std::shared_ptr<UserInfo>& user);
  void setUserNickname(const std::optional<std::string>& nickname);
  void setPhotoAndWorksCount(int32_t count);
  void updateLivingCountByFolloweeArray(const std::vector<std::shared_ptr<MyFolloweeInfo>>& followees);
  void contentTableViewReload();
  std::optional<int64_t> firstPhotoID() const;
  void loadFirstPhotoIfPossible(bool force);
  void setPhotoImageForSliding(const std::shared_ptr<platform::Image>& image);
  void compressImageToFitPhotoSliding(const std::shared_ptr<platform::Image>& image,
                                      const std::function<void(std::shared_ptr<platform::Image>)>& completion);
  void startPhotoSliding();
  void resetUI();

  // Taps.
  void onUserInformationTapped();
  void onPhotoAndWorksThumbnailTapped();
  void onLoginButtonTapped();
  void onOneKeyRegisterButtonTapped();
  void onVipButtonClick();

  // Table.
  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  float heightForHeaderInSection(platform::TableView& tableView, int section) override;
  float heightForFooterInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::View> viewForFooterInSection(platform::TableView& tableView, int section) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  void animationDidStop(const std::string& name, bool finished, void* context) override;

  static constexpr double kFadeSeconds = 1.0;
  static constexpr double kSlidePointsPerSecond = 6;
  static constexpr const char* kFadeAnimation = "SlidingPhotoFadeOut";
  static constexpr const char* kSlideAnimation = "PhotoSliding";
  static constexpr const char* kOwnEmptyPrompt = "你还未加入或创建任何频道";
  static constexpr const char* kOthersEmptyPrompt = "TA还未加入或创建任何频道";
  static constexpr const char* kDefaultPortrait = "default_avatar_online.png";
  static constexpr const char* kMaleMark = "xingbie_nan.png";
  static constexpr const char* kFemaleMark = "xingbie_nv.png";

  // Outlets the layout connects.
  std::shared_ptr<platform::TableView> contentTableView;
  std::shared_ptr<platform::View> loginRegisterView;
  std::shared_ptr<platform::ImageView> loginMeImageView;
  std::shared_ptr<platform::Button> loginButton;
  std::shared_ptr<platform::Button> oneKeyRegisterButton;
  std::shared_ptr<platform::View> personalCenterDetailView;
  std::shared_ptr<platform::View> albumContainer;
  std::shared_ptr<platform::ScrollView> slidingScrollView;
  std::shared_ptr<platform::ImageView> photoImageView;
  std::shared_ptr<platform::View> blackMaskView;
  std::shared_ptr<platform::ImageView> defaultBackground;
  std::shared_ptr<platform::View> userPortraitView;
  std::shared_ptr<platform::ImageView> userPortraitImageView;
  std::shared_ptr<platform::ImageView> userGenderImageView;
  std::shared_ptr<platform::Label> userNicknameLabel;
  std::shared_ptr<platform::Label> userRankLabel;
  std::shared_ptr<platform::Label> flowerCountLabel;
  std::shared_ptr<platform::Button> vipRankImageView;
  std::shared_ptr<MiniRankView> miniRankView;
  std::shared_ptr<PhotoAndWorksThumbView> photoAndWorksThumbView;
  std::shared_ptr<platform::TableViewCell> followeesAndFansCell;
  std::shared_ptr<platform::View> favoriteHeaderView;
  std::shared_ptr<platform::View> favoriteFooterView;
  std::shared_ptr<platform::View> channelHeaderView;
  std::shared_ptr<platform::View> channelFooterView;
  // For the homepages.
  std::shared_ptr<platform::Label> channelHeaderTitleLabel;
  std::shared_ptr<platform::View> setPasswordTipView;
  std::shared_ptr<platform::Label> onLivingLabel;
  std::shared_ptr<platform::Button> followButton;
  std::shared_ptr<platform::Button> cancelFollowButton;
  std::shared_ptr<platform::Button> detailInformationResponseButton;

 protected:
  // Shared with the homepages.
  int32_t photoCount = 0;
  int32_t worksCount = 0;
  std::shared_ptr<platform::Image> slidingPhoto_;
  std::optional<int64_t> slidingPhotoId_;
  std::shared_ptr<Kivo2NavigationTitleView> titleView;

 private:
  void observeUserInformation();
  void onUserPortraitDownloaded(const platform::Notification& notification);
  void onUserPortraitQuried(const platform::Notification& notification);
  void onUserAlbumDownloaded(const platform::Notification& notification);
  uint32_t nextRandom();
  const std::vector<std::shared_ptr<MyChannelInfo>>& listOfSection(int section) const;

  PersonalCenterOwnerType ownerType_;
  std::optional<uint32_t> uidInternal_;
  std::string userNickname_;
  std::vector<std::shared_ptr<MyChannelInfo>> favoriteArray_;
  std::vector<std::shared_ptr<MyChannelInfo>> channelArray_;
  std::optional<int64_t> downloadingPhotoId_;
  bool isAnimating_ = false;
  bool listensToAnimations_ = false;
  platform::Size compressTarget_;
  RandomSource random_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
