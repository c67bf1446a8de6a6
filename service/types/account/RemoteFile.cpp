#include "service/types/account/RemoteFile.h"

bool RemoteFile::mergeWith(const RemoteFile& other) {
  bool merged = false;
  if (auto url = other.remoteUrl()) {
    setRemoteUrl(std::move(url));
    merged = true;
  }
  if (auto local = other.localFile()) {
    setLocalFile(std::move(local));
    merged = true;
  }
  return merged;
}
