/*
 * Keeps the passwords as one JSON dictionary on disk, read afresh for each lookup and each save,
 * with nothing held in memory between calls. A lookup tries the file first, then the user
 * defaults; a save reads the dictionary, changes one entry and writes the whole back.
 */
#include "service/channel/ChannelPasswordModel.h"

#include <cstdio>

#include "platform/core/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

namespace {

platform::Value::Dictionary readStore() {
  std::string contents;
  if (!platform::readFile(ChannelPasswordModel::storePath(), &contents)) return {};
  auto root = platform::Value::fromJson(contents);
  if (!root || !root->isDictionary()) {
    logError("ChannelPasswordModel", "The remembered channel passwords do not parse; starting without them");
    return {};
  }
  return root->asDictionary();
}

bool writeStore(const platform::Value::Dictionary& passwords) {
  const std::string path = ChannelPasswordModel::storePath();
  const auto dir = path.substr(0, path.find_last_of('/'));
  // A path without a slash makes dir equal to path, so no directory is made for it.
  if (!dir.empty() && dir != path) platform::Paths::ensureDirectory(dir);
  if (platform::writeFileAtomically(path, platform::Value(passwords).toJson(), 0600)) return true;
  logError("ChannelPasswordModel", "Failed to write the remembered channel passwords");
  return false;
}

}  // namespace

// The file and the user defaults share this key, so another format would lose sight of the
// passwords kept under either.
std::string ChannelPasswordModel::keyForSid(int32_t sid) {
  char key[32];
  snprintf(key, sizeof key, "CH_PASS_KEY_%d", sid);
  return key;
}

std::string ChannelPasswordModel::storePath() {
  return platform::Paths::join(platform::Paths::preferencesDirectory(), "channel_passwords.json");
}

std::optional<std::string> ChannelPasswordModel::getChannelPassword(int32_t sid) const {
  const std::string key = keyForSid(sid);
  auto passwords = readStore();
  auto it = passwords.find(key);
  // An entry that is no string counts as missing, so the lookup goes on to the user defaults.
  if (it != passwords.end() && it->second.isString()) return it->second.asString();
  // Kept in the clear by an older build: moved into the owner-only file.
  auto& defaults = platform::UserDefaults::standard();
  auto value = defaults.objectForKey(key);
  if (!value || !value->isString()) return std::nullopt;
  const std::string password = value->asString();
  passwords[key] = platform::Value(password);
  // The old copy goes only after the file was written; on failure it stays for the next lookup,
  // and the password is returned all the same.
  if (writeStore(passwords)) {
    defaults.removeObject(key);
    defaults.synchronize();
  }
  return password;
}

void ChannelPasswordModel::saveChannelPassword(int32_t sid, const std::string& password) {
  auto passwords = readStore();
  passwords[keyForSid(sid)] = platform::Value(password);
  writeStore(passwords);
}
