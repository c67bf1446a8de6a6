#pragma once
// The client's configuration file (KIVO_CONFIG or config.json under the app home): one JSON object whose
// sections ("device", service addresses, ...) the device stand-ins, the services and the test support read.
#include <mutex>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Value.h"

namespace platform {

// The configuration file: one JSON object whose sections ("device", service addresses, ...) are read by
// the parts they configure. The path comes from KIVO_CONFIG, else <app home>/config.json. A missing file
// means every default; a file that is not a JSON object is reported once and ignored.
class Configuration {
 public:
  static Configuration& sharedObject();
  static void resetSharedObject();

  Configuration();                   // reads path()
  explicit Configuration(Value root);  // a given content, no file

  static std::string path();

  // The whole content, always a dictionary (empty when there is no usable file).
  Value root() const;
  // A top-level section; None when it is absent or not a JSON object.
  Value section(const std::string& name) const;

  // Reads the file again; false when it exists but is no JSON object (the content is then empty).
  bool reload();
  // Replaces the content (tests).
  void setRoot(Value root);

 private:
  mutable platform::Mutex mutex_;
  Value root_ GUARDED_BY(mutex_);
};

}  // namespace platform
