/*
 * Delivers sent text messages to the message centre over HTTP. Installing a centre hooks it into
 * the composer, which then passes it each sent message; it posts once per recipient and learns the
 * outcomes later, in callbacks that only log. Sender and recipient travel escaped in the query,
 * the text untouched in the body.
 */
#include "platform/device/SmsCenter.h"

#include "platform/core/Log.h"
#include "platform/foundation/Configuration.h"

namespace platform {
namespace {

std::string queryValue(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep c >> 4 within 0 to 15 for UTF-8 bytes too. A + becomes %2B, as a bare one
  // in a query is often read as a space.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string SmsCenter::configuredAddress() {
  const Value device = Configuration::sharedObject().section("device");
  const Value& address = device["smsCenter"];
  if (address.isString() && !address.asString().empty()) return address.asString();
  return kDefaultAddress;
}

std::shared_ptr<SmsCenter> SmsCenter::install(const std::string& address) {
  auto center = std::make_shared<SmsCenter>(address);
  // The carrier holds the centre only weakly, so the caller has to keep the returned pointer; once
  // it is gone, sent messages are dropped without a log line.
  std::weak_ptr<SmsCenter> weak = center;
  SmsComposer::setCarrier([weak](const SentTextMessage& message) {
    if (auto c = weak.lock()) c->deliver(message);
  });
  return center;
}

SmsCenter::SmsCenter(std::string address) : address_(std::move(address)) { loader_.setTimeoutInterval(30); }

void SmsCenter::deliver(const SentTextMessage& message) {
  const char separator = address_.find('?') == std::string::npos ? '?' : '&';
  for (const std::string& recipient : message.recipients) {
    const std::string url =
        address_ + separator + "from=" + queryValue(message.sender) + "&to=" + queryValue(recipient);
    // The callback owns a copy of the recipient, as it may run after the message is gone.
    loader_.post(url, message.body, "text/plain; charset=utf-8",
                 [recipient](const UrlLoadResponse& response, const std::optional<Error>& error) {
                   if (error) {
                     logError("SmsCenter::deliver", "The text message to %s was not delivered: %s",
                              recipient.c_str(), error->description.c_str());
                   } else if (response.statusCode < 200 || response.statusCode >= 300) {
                     logError("SmsCenter::deliver", "The message centre refused the text message to %s (%d)",
                              recipient.c_str(), response.statusCode);
                   } else {
                     logInfo("SmsCenter::deliver", "The text message to %s was delivered", recipient.c_str());
                   }
                 });
  }
}

}  // namespace platform
