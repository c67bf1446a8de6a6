#pragma once
// The invitation screen of one address-book contact: the user sends him a text message inviting him to install the
// application.
#include <memory>
#include <string>

#include "platform/device/SmsComposer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "service/im/phonebook/PhoneBookContact.h"

// One address-book contact and the invitation, by text message, to install the application. The phone's
// own composer sends the message: the screen fills in the one recipient and the fixed invitation text
// (naming the configured download page) and reports how the composer ended. Portrait only; from the
// layout "InvitePhonbookFriend".
class InvitePhonbookFriend : public platform::ViewController, public platform::SmsComposerDelegate {
 public:
  InvitePhonbookFriend();
  ~InvitePhonbookFriend() override;
  std::string className() const override { return "InvitePhonbookFriend"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  const std::shared_ptr<PhoneBookContact>& contact() const { return contact_; }
  void setContact(std::shared_ptr<PhoneBookContact> contact) { contact_ = std::move(contact); }

  void sendSMSButtonPressed();
  void backButtonPressed();
  // Composes the message on the phone; nothing goes to a server.
  void sendSMSToServer(const std::string& phone, const std::string& message);
  void messageComposeViewController(platform::SmsComposer& composer, platform::MessageComposeResult result) override;

  // The invitation: the application recommended under its name, free calls, its download page, and the
  // request to add and call the sender once installed.
  static std::string invitationText();
  // The status line of a contact by its state; nullopt for a state without one.
  static std::optional<std::string> statusText(const std::string& name, int32_t userStatus);

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> friendNameLabel;
  std::shared_ptr<platform::Label> friendMobileLabel;
  std::shared_ptr<platform::Label> friendStatusLabel;
  std::shared_ptr<platform::Button> inviteButton;
  std::shared_ptr<platform::View> nameBackgroundView;

 private:
  std::shared_ptr<PhoneBookContact> contact_;
  std::shared_ptr<platform::SmsComposer> composer_;
};
