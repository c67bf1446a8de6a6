#pragma once
// The loopback carrier's message centre that the phone stand-in submits its text messages to; it keeps them
// and hands texts to a service number (one-key registration) to the service that registered it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// A text message the centre took.
struct CarrierMessage {
  std::string from, to, text;
};

// A carrier's message centre on 127.0.0.1, written from the network's side. A phone submits each text
// message as POST /sms?from=<its number>&to=<recipient> with the text as the body. The centre keeps every
// message it takes and hands those to a service number to the service that registered it (on the peer's
// thread); a service that does not take a message has it answered 422. A submission without both numbers
// or with a text longer than kMaximumTextBytes is refused with 400.
class CarrierPeer {
 public:
  static constexpr size_t kMaximumTextBytes = 1024;
  // What a service does with a text sent to its number; false when it does not take the text.
  using Service = std::function<bool(const CarrierMessage& message)>;

  CarrierPeer();
  ~CarrierPeer();
  CarrierPeer(const CarrierPeer&) = delete;
  CarrierPeer& operator=(const CarrierPeer&) = delete;

  bool start(uint16_t port = 0);
  void stop();
  uint16_t port() const { return http_.port(); }
  // The address phones submit to: "http://127.0.0.1:<port>/sms".
  std::string submitUrl() const;

  void addServiceNumber(const std::string& number, Service service);
  std::vector<CarrierMessage> messages() const;
  // Waits (real time) until at least n messages were taken.
  bool waitForMessages(size_t n, int timeoutMs = 5000) const;

 private:
  HttpResponse submit(const HttpRequest& request);

  HttpPeer http_;
  mutable platform::Mutex mutex_;
  std::map<std::string, Service> services_ GUARDED_BY(mutex_);
  std::vector<CarrierMessage> messages_ GUARDED_BY(mutex_);
};

}  // namespace kivotest
