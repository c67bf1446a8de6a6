#pragma once
// The add-buddy screen: the user writes the verification message (or the answer to the other's question) and a
// remark, and sends a buddy request to one user.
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

// Sends a buddy request to one user: gets hold of the user's IM information and confirmation policy
// (whatever the opener did not hand over), lets the user write the verification message (or the answer
// to the other user's question) and a remark, submits the request through the IM model and reacts to the
// answer. Opened through the class operations, which push it on the application's stack. From the layout
// resource "AddBuddyViewController". Main thread only.
class AddBuddyViewController : public platform::ViewController, public platform::TextViewDelegate {
 public:
  static constexpr const char* kLayoutName = "AddBuddyViewController";
  // The message stays below this many bytes of UTF-8; the remark grows only below this many characters.
  static constexpr size_t kMaxMessageBytes = 80;
  static constexpr size_t kMaxRemarkLength = 20;

  AddBuddyViewController();
  ~AddBuddyViewController() override;
  std::string className() const override { return "AddBuddyViewController"; }
  static void registerLayouts();

  // The entry points: each pushes the screen (animated) and answers it; a missing argument is a
  // programming error, logged as an assertion, and answers none.
  static std::shared_ptr<AddBuddyViewController> addBuddyWithUid(std::optional<uint32_t> uid);
  static std::shared_ptr<AddBuddyViewController> addBuddyWithImid(std::optional<uint32_t> imid);
  static std::shared_ptr<AddBuddyViewController> addBuddyWithImUserInfo(const std::shared_ptr<ImUserInfo>& user);
  // Applies the policy first: none (and nothing opened) when the policy or its type is missing, when the
  // user refuses everyone, or when the signed-in user lacks the minimal experience.
  static std::shared_ptr<AddBuddyViewController> addBuddy(const std::shared_ptr<ImUserInfo>& user,
                                                          const std::shared_ptr<ImBuddyConfirmationPolicy>& policy);

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  void updateNavigationAndQueryInfo();
  // Submits the request; refused while the user or the policy is still unknown.
  void addBuddy();
  void onSubmitButtonPressed();
  void goBackWithMessage(const std::string& text);
  void goBackWithWarning(const std::string& text);
  void goBackWithError(const std::string& text);

  void onQueriedImUserInfoByImid(const platform::Notification& notification);
  void onQueriedImBuddyConfirmationPolicy(const platform::Notification& notification);
  void onQueriedImId(const platform::Notification& notification);
  void onAddedBuddy(const platform::Notification& notification);

  // platform::TextViewDelegate
  bool shouldChangeTextInRange(platform::TextView& view, platform::Range range, const std::string& replacement) override;
  void textViewDidChange(platform::TextView& view) override;

  // State.
  std::optional<uint32_t> buddyUid() const { return buddyUid_; }
  void setBuddyUid(std::optional<uint32_t> uid) { buddyUid_ = uid; }
  std::optional<uint32_t> buddyImid() const { return buddyImid_; }
  void setBuddyImid(std::optional<uint32_t> imid) { buddyImid_ = imid; }
  const std::shared_ptr<ImUserInfo>& buddyInfo() const { return buddyInfo_; }
  void setBuddyInfo(std::shared_ptr<ImUserInfo> user) { buddyInfo_ = std::move(user); }
  const std::shared_ptr<ImBuddyConfirmationPolicy>& confirmationPolicy() const { return confirmationPolicy_; }
  void setConfirmationPolicy(std::shared_ptr<ImBuddyConfirmationPolicy> policy) { confirmationPolicy_ = std::move(policy); }
  // Set for an address-book contact: the request goes out in its address-book form.
  const std::optional<std::string>& phoneNumber() const { return phoneNumber_; }
  void setPhoneNumber(std::optional<std::string> number) { phoneNumber_ = std::move(number); }

  // Outlets, filled by the layout.
  std::shared_ptr<platform::Button> submitButton;
  std::shared_ptr<platform::TextView> memoTextView;
  std::shared_ptr<platform::TextField> memoTextField;
  std::shared_ptr<platform::TextView> remarkTextView;
  std::shared_ptr<platform::TextField> remarkTextField;
  std::shared_ptr<platform::Label> verifyInfoTitleLabel;

 private:
  static std::shared_ptr<AddBuddyViewController> open(std::shared_ptr<AddBuddyViewController> screen);
  void styleTextView(platform::TextView* view);
  void updateSubmitButton();
  void showQuestion();
  void goBack();
  void observe(const char* name, void (AddBuddyViewController::*handler)(const platform::Notification&));
  // The uid of the user the screen is about, once known.
  std::optional<uint32_t> peerUid() const;

  std::optional<uint32_t> buddyUid_;
  std::optional<uint32_t> buddyImid_;
  std::shared_ptr<ImUserInfo> buddyInfo_;
  std::shared_ptr<ImBuddyConfirmationPolicy> confirmationPolicy_;
  std::optional<std::string> phoneNumber_;
  bool keyboardRaised_ = false;
};
