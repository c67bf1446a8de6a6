#pragma once
// The bar over one section of the buddy list, which the user taps to open or fold that buddy group.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

class UserListSection;

class FriendListSectionHeaderViewDelegate {
 public:
  virtual ~FriendListSectionHeaderViewDelegate() = default;
  // section:opened: (optional)
  virtual void section(int /*section*/, bool /*opened*/) {}
};

// The bar above one section of the buddy list: the section's title and an arrow. A tap anywhere on it
// flips the arrow (selected means open) and tells the delegate; the open state itself lives in the model.
class FriendListSectionHeaderView : public platform::View {
 public:
  static constexpr float kHeight = 38.0f;

  FriendListSectionHeaderView(const platform::Rect& frame, int section, bool isOpen,
                              FriendListSectionHeaderViewDelegate* delegate,
                              std::shared_ptr<UserListSection> userListSection);
  ~FriendListSectionHeaderView() override;
  std::string className() const override { return "FriendListSectionHeaderView"; }

  void setTitle(const std::string& title);
  void toggleOpen();

  FriendListSectionHeaderViewDelegate* delegate() const { return delegate_; }
  void setDelegate(FriendListSectionHeaderViewDelegate* delegate) { delegate_ = delegate; }
  const std::shared_ptr<UserListSection>& userListSection() const { return userListSection_; }
  int section() const { return section_; }
  platform::Label* titleLabel() const { return titleLabel_.get(); }
  platform::Button* disclosureButton() const { return disclosureButton_.get(); }

 private:
  std::shared_ptr<UserListSection> userListSection_;
  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::Button> disclosureButton_;
  int section_ = 0;
  FriendListSectionHeaderViewDelegate* delegate_ = nullptr;
};
