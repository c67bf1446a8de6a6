#pragma once
// The stand-in carrier behind the text-message composer: each sent message is POSTed per recipient to the
// message centre at "device.smsCenter" (the loopback carrier of kivo-peers by default).
#include <memory>
#include <string>

#include "platform/device/SmsComposer.h"
#include "platform/net/UrlLoader.h"

namespace platform {

// The stand-in phone's carrier network: hands each text message the user sends to the carrier's message
// centre, an HTTP service at the configuration's "device.smsCenter" (default the loopback carrier of
// kivo-peers). One POST per recipient, to <address>?from=<the phone's number>&to=<recipient>, with the text
// as the body (text/plain, UTF-8); any 2xx answer means the centre took it. A message the centre does not
// take is logged, as a phone shows an undelivered text: the composer has already reported it sent.
// Made, used and destroyed on the main thread.
class SmsCenter {
 public:
  static constexpr const char* kDefaultAddress = "http://127.0.0.1:18070/sms";

  // The message centre's address from the configuration, else the default.
  static std::string configuredAddress();
  // Makes a centre link and installs it as the composer's carrier (SmsComposer::setCarrier).
  static std::shared_ptr<SmsCenter> install(const std::string& address);

  explicit SmsCenter(std::string address);
  SmsCenter(const SmsCenter&) = delete;
  SmsCenter& operator=(const SmsCenter&) = delete;

  void deliver(const SentTextMessage& message);
  const std::string& address() const { return address_; }
  // Deliveries still on their way.
  size_t outstanding() const { return loader_.outstanding(); }

 private:
  std::string address_;
  UrlLoader loader_;
};

}  // namespace platform
