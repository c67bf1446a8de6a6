#pragma once
// The round portrait of one user in the contact lists and chat cells, greyed while offline; a tap goes to its
// delegate.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"
#include "ui/im/RoundImageView.h"

class UserInfo;
class ImUserInfo;
class PortraitImageView;

class PortraitImageViewDelegate {
 public:
  virtual ~PortraitImageViewDelegate() = default;
  // didClickPortaitImage:
  virtual void didClickPortaitImage(PortraitImageView& view) = 0;
};

// The round portrait of one user in lists and chat cells: the default picture, then the user's local
// portrait file, or a query or download through the user-information model whose answer it waits for;
// grey while the user is offline (unless greying is off); an optional gender mark; taps go to the delegate.
class PortraitImageView : public platform::View {
 public:
  explicit PortraitImageView(const platform::Rect& frame = platform::Rect(0, 0, 50, 50));
  ~PortraitImageView() override;
  std::string className() const override { return "PortraitImageView"; }

  void setUserInfo(const std::shared_ptr<UserInfo>& user);
  void setImUserInfo(const std::shared_ptr<ImUserInfo>& user);
  const std::shared_ptr<UserInfo>& userInfo() const { return userInfo_; }
  void setPortraitImage(const std::shared_ptr<platform::Image>& image) { showPicture(image); }
  // The picture shown before masking and greying (for tests and screenshots).
  const std::shared_ptr<platform::Image>& shownPicture() const { return shownPicture_; }
  bool isShownGray() const { return shownGray_; }
  bool showGender() const { return showGender_; }
  void setShowGender(bool show);
  bool grayingOffline() const { return grayingOffline_; }
  void setGrayingOffline(bool gray) { grayingOffline_ = gray; }
  PortraitImageViewDelegate* delegate() const { return delegate_; }
  void setDelegate(PortraitImageViewDelegate* delegate) { delegate_ = delegate; }

  RoundImageView& roundImageView() const { return *roundImageView_; }
  platform::ImageView* genderImageView() const { return genderImageView_.get(); }
  platform::Button* portraitButton() const { return portraitButton_.get(); }
  void layoutSubviews() override;

 private:
  void initView();
  void showPicture(const std::shared_ptr<platform::Image>& picture);
  void setDefaultPortrait();
  void setGenderPortrait(const std::shared_ptr<UserInfo>& user);
  // Shows the user's portrait file when it exists and reads; asks the model for it when it is missing.
  bool loadPortraitImage();
  void grayWhenOffline(bool portraitShown);
  void onPortraitButtonClicked();
  void onUserPortraitQueried(const platform::Value& userInfo);
  void onUserPortraitDownloaded(const platform::Value& userInfo);

  std::shared_ptr<RoundImageView> roundImageView_;
  std::shared_ptr<platform::ImageView> genderImageView_;
  std::shared_ptr<platform::Button> portraitButton_;
  std::shared_ptr<UserInfo> userInfo_;
  std::shared_ptr<platform::Image> shownPicture_;
  bool shownGray_ = false;
  PortraitImageViewDelegate* delegate_ = nullptr;
  bool showGender_ = false;
  bool grayingOffline_ = true;
};
