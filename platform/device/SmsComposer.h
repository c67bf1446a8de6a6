#pragma once
// The system's text-message composer that registration, phone-book invitation and SMS recharge present: the
// user's outcome (a test or the "device" section), and the sent messages, kept for tests and handed to the carrier.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class SmsComposer;

class SmsComposerDelegate {
 public:
  virtual ~SmsComposerDelegate() = default;
  // The user finished with the composer (sent, cancelled, or sending failed).
  virtual void messageComposeViewController(SmsComposer& controller, MessageComposeResult result) = 0;
};

// A text message sent by the user, from the phone's own number.
struct SentTextMessage {
  std::vector<std::string> recipients;
  std::string body;
  std::string sender;
};

// The system's text-message composer: the application fills in recipients and body and presents it; the
// user sends or cancels. Here the user is a test (finish()) or the configuration's "device" section:
// "canSendText" (default true) and "smsResult": "sent" | "cancelled" | "failed", which finishes every
// presented composer on a later main-loop turn, and "phoneNumber" (default "13800138000"), the number the
// phone sends from. Sent messages are kept for tests to read and handed to the carrier, when one is set,
// which delivers them to their recipients.
// Make composers with std::make_shared; main thread only.
class SmsComposer : public Object {
 public:
  static bool canSendText();
  static void setCanSendText(bool can);
  // The outcome every presented composer gets by itself; nullopt waits for finish().
  static void setAutomaticResult(std::optional<MessageComposeResult> result);
  // The composers on screen, oldest first.
  static std::vector<std::shared_ptr<SmsComposer>> presentedComposers();
  static std::vector<SentTextMessage> sentMessages();
  // What delivers a sent message (called on the main thread as it is sent); nullptr delivers nothing.
  using Carrier = std::function<void(const SentTextMessage& message)>;
  static void setCarrier(Carrier carrier);
  static std::string phoneNumber();
  static void reset();

  SmsComposer() = default;
  ~SmsComposer() override;
  std::string className() const override { return "SmsComposer"; }

  void setMessageComposeDelegate(SmsComposerDelegate* delegate) { delegate_ = delegate; }
  SmsComposerDelegate* messageComposeDelegate() const { return delegate_; }
  const std::vector<std::string>& recipients() const { return recipients_; }
  void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
  const std::string& body() const { return body_; }
  void setBody(std::string body) { body_ = std::move(body); }

  // Shows the composer (false when already shown or it was not made with make_shared).
  bool present(bool animated);
  void dismiss(bool animated);
  bool isPresented() const { return presented_; }

  // The user's outcome: a sent message is recorded; the delegate hears of it on a later main-loop turn.
  // Only a presented composer finishes, once.
  bool finish(MessageComposeResult result);

 private:
  SmsComposerDelegate* delegate_ = nullptr;
  std::vector<std::string> recipients_;
  std::string body_;
  bool presented_ = false;
  bool finished_ = false;
};

}  // namespace platform
