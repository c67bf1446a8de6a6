#pragma once
// The application-wide holder of the banned-word set and its cache folder (no list is fetched or applied).
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

class HTTPCore;

// The cache folder of the banned-word set, under the user's caches directory.
inline constexpr const char* kTextCensorshipFolderName = "com.kivo.mobile.censorship";

// The application-wide holder of the banned-word set: it keeps the HTTP service and owns a cache folder.
// No banned-word list is fetched, stored or applied: refreshing and the download handler do nothing.
// Built only with an HTTP service. Main thread only.
class TextCensorshipModel : public platform::Object {
 public:
  // Creates the cache folder when nothing is there yet (a failure is logged; the model is built anyway).
  explicit TextCensorshipModel(HTTPCore& httpCore);
  ~TextCensorshipModel() override;
  TextCensorshipModel(const TextCensorshipModel&) = delete;
  TextCensorshipModel& operator=(const TextCensorshipModel&) = delete;
  std::string className() const override { return "TextCensorshipModel"; }

  void refreshBannedWordSet() {}
  void handleBannedWordListDownloaded(const platform::Notification&) {}

  HTTPCore& httpCore() const { return *httpCore_; }
  void setHttpCore(HTTPCore& httpCore);
  const std::string& cachFolderPath() const { return cachFolderPath_; }
  void setCachFolderPath(const std::string& path) { cachFolderPath_ = path; }

 private:
  std::shared_ptr<HTTPCore> httpCore_;
  std::string cachFolderPath_;
};
