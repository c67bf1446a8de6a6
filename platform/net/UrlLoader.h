#pragma once
// A plain HTTP(S) loader on UrlTransfer whose completions come on the main loop: GETs and POSTs with a
// time-out and a body limit, for the payment confirmation and the carrier's message centre.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {

// The answer of one load: the HTTP status and the whole body (an error status is an answer, not an error).
struct UrlLoadResponse {
  int statusCode = 0;
  std::string body;
};

// The platform's URL loader: GETs (and POSTs of a body) of an address, each a UrlTransfer run on a global
// queue, off the main thread, its completion called on the main loop. Only http and https are fetched (other
// schemes, redirects to them included, fail with kUrlErrorUnsupportedUrl); HTTPS peers are verified against
// the trusted roots. A transport failure, a time-out or an answer longer than the maximum is an error in
// kUrlErrorDomain. Destroying the loader (or cancelAll) cancels what it still has outstanding: those
// transfers are aborted and their completions never called. Made, used and destroyed on the main thread.
class UrlLoader {
 public:
  using Completion = std::function<void(const UrlLoadResponse& response, const std::optional<Error>& error)>;

  static constexpr double kDefaultTimeoutSeconds = 60;
  static constexpr size_t kDefaultMaximumBodySize = 16 * 1024 * 1024;

  UrlLoader() = default;
  ~UrlLoader();
  UrlLoader(const UrlLoader&) = delete;
  UrlLoader& operator=(const UrlLoader&) = delete;

  // The longest a load may take, from the start of its connection to the end of its body.
  void setTimeoutInterval(double seconds) { timeoutSeconds_ = seconds; }
  void setMaximumBodySize(size_t bytes) { maximumBodySize_ = bytes; }

  void get(const std::string& url, Completion completion);
  // Sends `body` with the Content-Type `contentType`; a redirect is followed with a GET, as browsers do.
  void post(const std::string& url, std::string body, const std::string& contentType, Completion completion);
  void cancelAll();
  // Loads started and not yet completed or cancelled.
  size_t outstanding() const { return loads_.size(); }

  struct Load;

 private:
  void start(std::shared_ptr<Load> load);
  void finish(const std::shared_ptr<Load>& load, UrlLoadResponse response, std::optional<Error> error);

  double timeoutSeconds_ = kDefaultTimeoutSeconds;
  size_t maximumBodySize_ = kDefaultMaximumBodySize;
  std::set<std::shared_ptr<Load>> loads_;
};

}  // namespace platform
