#pragma once
// A row of the friend assistant: one buddy or group-join request, a contact who joined or the phone-binding
// invitation, with the buttons the user answers it by.
#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "service/types/account/UserInfo.h"
#include "ui/widgets/richtext/RichTextView.h"

class PhoneBookMessage;

// One row of the friend assistant: a buddy request, a request to join one of the user's groups, an
// address-book contact who joined the service, or the invitation to bind a phone number. It shows the
// requester's portrait, a title, the time, the message, an optional phone-book tip and two buttons, and
// runs the row's actions itself. From the layout resource "AddBuddyRequestCustomCell" (its last top-level
// object). Main thread only.
class AddBuddyRequestCustomCell : public platform::TableViewCell {
 public:
  static constexpr const char* kLayoutName = "AddBuddyRequestCustomCell";
  static constexpr const char* kReuseIdentifier = "AddBuddyRequestCustomCellIdentifier";
  // The title and the time share this width from the title's left edge; a shown tip adds its height.
  static constexpr float kTitleAndTimeWidth = 310;
  static constexpr float kTipHeight = 20;
  static constexpr const char* kMalePortrait = "male_kivo_bear.png";
  static constexpr const char* kFemalePortrait = "female_kivo_bear.png";
  static constexpr const char* kAssistantPortrait = "haoyouzhushou.png";
  static constexpr const char* kAddressBookPortrait = "yuanxingtongxunlu_icon.png";

  AddBuddyRequestCustomCell();
  std::string className() const override { return "AddBuddyRequestCustomCell"; }
  static void registerLayouts();
  // A cell from the layout resource.
  static std::shared_ptr<AddBuddyRequestCustomCell> loadFromLayout();

  const std::shared_ptr<platform::Object>& request() const { return request_; }
  void setRequest(std::shared_ptr<platform::Object> request) { request_ = std::move(request); }
  void refreshData();
  float preferredHeight() const;

  void okButtonPressed();
  void ignoreButtonPressed();
  void showUserInfo();

  // The portrait of a user when its file is here; otherwise none, after asking for what is missing.
  static std::shared_ptr<platform::Image> getImageForUser(const std::shared_ptr<UserInfo>& user);

  void refreshFriendRequest();
  void refreshQunRequest();
  void refreshPhoneBookNewKivo(const std::shared_ptr<PhoneBookMessage>& message);
  void refreshPhoneBookNotify();

  // Outlets, filled by the layout.
  std::shared_ptr<platform::Label> inviteTimeLabel;
  std::shared_ptr<RichTextView> inviteMsgLabel;
  std::shared_ptr<platform::Button> agreeButton;
  std::shared_ptr<platform::Button> rejectButton;
  std::shared_ptr<platform::Label> nameLabel;
  std::shared_ptr<platform::Label> phoneBookUserTipLabel;
  std::shared_ptr<platform::ImageView> userImageImageView;
  std::shared_ptr<platform::View> agreeRejectButtonsView;

 private:
  void setButtonTitles(const std::string& agree, const std::string& reject);
  void setTitleGrey(int level);
  void setMessage(const std::string& text);
  void layoutRow();
  std::shared_ptr<platform::Object> request_;
};
