/*
 * Takes submitted texts over HTTP and keeps a text once it has passed three checks in order: both
 * numbers given, length within the limit, and the consent of the service registered for the
 * recipient, if there is one. One mutex guards the service map and the kept messages; readers get
 * copies, so a caller may hold a list while more texts come in.
 */
#include "testing/peers/carrier/CarrierPeer.h"

#include <chrono>
#include <thread>

namespace kivotest {

CarrierPeer::CarrierPeer() {
  http_.route("POST", "/sms", [this](const HttpRequest& request) { return submit(request); });
}

// The route holds `this`, and http_ is declared before the mutex and the maps, so it is destroyed
// after them. Stopping here comes before any member goes.
CarrierPeer::~CarrierPeer() { stop(); }

bool CarrierPeer::start(uint16_t port) { return http_.start(port); }
void CarrierPeer::stop() { http_.stop(); }

std::string CarrierPeer::submitUrl() const { return http_.baseUrl() + "/sms"; }

void CarrierPeer::addServiceNumber(const std::string& number, Service service) {
  platform::MutexLock lock(mutex_);
  services_[number] = std::move(service);
}

std::vector<CarrierMessage> CarrierPeer::messages() const {
  platform::MutexLock lock(mutex_);
  return messages_;
}

// Polls every 5 ms. The count is looked at before the clock, so a timeout of 0 still succeeds when
// n texts are already there.
bool CarrierPeer::waitForMessages(size_t n, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (messages().size() < n) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

HttpResponse CarrierPeer::submit(const HttpRequest& request) {
  auto param = [&](const char* name) {
    auto it = request.queryParams.find(name);
    return it == request.queryParams.end() ? std::string() : it->second;
  };
  CarrierMessage message{param("from"), param("to"), request.body};
  // An absent parameter reads as an empty string, so "?from=&to=1" and "?to=1" are refused alike.
  if (message.from.empty() || message.to.empty()) return HttpResponse::text(400, "from and to are required");
  if (message.text.size() > kMaximumTextBytes) return HttpResponse::text(400, "the text is too long");
  // A copy, so registering another service for the number meanwhile does not touch the call in
  // progress.
  Service service;
  {
    platform::MutexLock lock(mutex_);
    auto it = services_.find(message.to);
    if (it != services_.end()) service = it->second;
  }
  // The service is called without the lock: it may be slow or ask the centre what it took.
  if (service && !service(message)) return HttpResponse::text(422, "the service did not take the text");
  platform::MutexLock lock(mutex_);
  // Reached only after the service took the text, so one answered 422 does not show up in
  // messages().
  messages_.push_back(std::move(message));
  return HttpResponse::text(200, "accepted");
}

}  // namespace kivotest
