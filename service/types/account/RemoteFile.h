#pragma once
// A file held on a server (a portrait, an album picture) with its address and, once downloaded, its local
// copy; profiles and saved accounts carry it.
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// A file on a server and, once downloaded, its local copy.
class RemoteFile : public platform::Object {
 public:
  std::string className() const override { return "RemoteFile"; }

  std::optional<std::string> localFile() const { return localFile_.get(); }
  void setLocalFile(std::optional<std::string> v) { localFile_.set(std::move(v)); }
  std::optional<std::string> remoteUrl() const { return remoteUrl_.get(); }
  void setRemoteUrl(std::optional<std::string> v) { remoteUrl_.set(std::move(v)); }

  // Takes the other's address, then its local path, each only when the other has one; true when anything
  // was copied. An absent field of the other never clears one of ours.
  bool mergeWith(const RemoteFile& other);

 private:
  AtomicValue<std::optional<std::string>> localFile_;
  AtomicValue<std::optional<std::string>> remoteUrl_;
};
