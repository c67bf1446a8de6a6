/*
 * Keeps account texts in two places chosen by isPublic: public ones go straight to the user
 * defaults, private ones to an in-memory dictionary that mirrors a JSON file. The constructor
 * fills the dictionary through load(), and each later change to it is followed by write(), which
 * saves all private texts and the owner's uid together. The static helpers build and read the
 * texts and hold no state.
 */
#include "service/share/ShareStorage.h"

#include <charconv>
#include <cstdio>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace {
constexpr const char* kOwnerKey = "uid";
constexpr const char* kTextsKey = "texts";
}  // namespace

ShareStorage& ShareStorage::shareInst() { return platform::SharedObject<ShareStorage>::get("ShareStorage"); }

void ShareStorage::resetSharedObject() { platform::SharedObject<ShareStorage>::reset(); }

ShareStorage::ShareStorage()
    : ShareStorage(platform::Paths::join(platform::Paths::preferencesDirectory(), "share_accounts.json")) {}

ShareStorage::ShareStorage(std::string privatePath) : privatePath_(std::move(privatePath)) { load(); }

// Type 3 gives "3-public_info" or "3-private_info". Saved texts are found by these keys, so
// another spelling would lose sight of them.
std::string ShareStorage::keyFor(int type, bool isPublic) {
  return std::to_string(type) + (isPublic ? "-public_info" : "-private_info");
}

void ShareStorage::load() {
  std::string contents;
  if (!platform::readFile(privatePath_, &contents)) return;
  auto root = platform::Value::fromJson(contents);
  if (!root || !root->isDictionary()) {
    logError(__func__, "The stored account texts do not parse; starting without them");
    return;
  }
  platform::MutexLock lock(mutex_);
  const auto& texts = (*root)[kTextsKey];
  if (texts.isDictionary()) {
    // Only string values are taken over, which lets getWeiboInfo() call asString() without a
    // check.
    for (const auto& [key, value] : texts.asDictionary())
      if (value.isString()) privateTexts_[key] = value;
  }
  const auto& owner = (*root)[kOwnerKey];
  // A uid outside 0 to UINT32_MAX would be cut by the cast, so it leaves the owner unset.
  if (owner.isInt() && owner.asInt() >= 0 && owner.asInt() <= UINT32_MAX)
    ownerUid_ = static_cast<uint32_t>(owner.asInt());
}

bool ShareStorage::write() const {
  platform::Value root;
  {
    // The lock covers only the copy into root; the file work runs without it.
    platform::MutexLock lock(mutex_);
    root.set(kTextsKey, platform::Value(privateTexts_));
    if (ownerUid_) root.set(kOwnerKey, platform::Value(static_cast<int64_t>(*ownerUid_)));
  }
  // For a bare file name dir equals the whole path, and for "/a.json" it is empty; neither has a
  // directory to make.
  const auto dir = privatePath_.substr(0, privatePath_.find_last_of('/'));
  if (!dir.empty() && dir != privatePath_) platform::Paths::ensureDirectory(dir);
  if (platform::writeFileAtomically(privatePath_, root.toJson(), 0600)) return true;
  logError(__func__, "Failed to write the stored account texts");
  return false;
}

std::optional<std::string> ShareStorage::getWeiboInfo(int type, bool isPublic) const {
  platform::assertMainThread();
  const auto key = keyFor(type, isPublic);
  if (isPublic) {
    auto value = platform::UserDefaults::standard().objectForKey(key);
    if (!value || !value->isString()) return std::nullopt;
    return value->asString();
  }
  platform::MutexLock lock(mutex_);
  auto it = privateTexts_.find(key);
  if (it == privateTexts_.end()) return std::nullopt;
  return it->second.asString();
}

void ShareStorage::saveWeiboInfo(int type, const std::optional<std::string>& info, bool isPublic) {
  platform::assertMainThread();
  const auto key = keyFor(type, isPublic);
  if (isPublic) {
    auto& defaults = platform::UserDefaults::standard();
    if (info) {
      defaults.setString(key, *info);
    } else {
      defaults.removeObject(key);
    }
    defaults.synchronize();
    return;
  }
  {
    // The block releases the lock before write(), which takes mutex_ itself.
    platform::MutexLock lock(mutex_);
    if (info) {
      privateTexts_[key] = platform::Value(*info);
    } else {
      privateTexts_.erase(key);
    }
  }
  write();
}

void ShareStorage::removeWeiboAccount(int type) {
  platform::assertMainThread();
  bool hadPrivate = false;
  {
    platform::MutexLock lock(mutex_);
    // The erase count tells whether a private text existed; without one the file is not rewritten.
    // The owner's uid stays recorded either way.
    hadPrivate = privateTexts_.erase(keyFor(type, false)) > 0;
  }
  if (hadPrivate) write();
  auto& defaults = platform::UserDefaults::standard();
  defaults.removeObject(keyFor(type, true));
  defaults.synchronize();
}

std::optional<uint32_t> ShareStorage::ownerUid() const {
  platform::assertMainThread();
  platform::MutexLock lock(mutex_);
  return ownerUid_;
}

void ShareStorage::setOwnerUid(uint32_t uid) {
  platform::assertMainThread();
  {
    platform::MutexLock lock(mutex_);
    // While no owner is recorded the comparison is false even for uid 0, so a first uid is always
    // written.
    if (ownerUid_ == uid) return;
    ownerUid_ = uid;
  }
  write();
}

std::string ShareStorage::formatText(const Members& members) {
  std::string out = "{";
  for (const auto& [name, value] : members) {
    // More than the opening brace means a member came before, so a comma is due. An empty list
    // gives "{}".
    if (out.size() > 1) out += ',';
    out += platform::Value(name).toJson();
    out += ':';
    out += platform::Value(value).toJson();
  }
  out += '}';
  return out;
}

platform::Value::Dictionary ShareStorage::parseText(const std::string& text) {
  auto value = platform::Value::fromJson(text);
  if (!value || !value->isDictionary()) return {};
  return value->asDictionary();
}

std::string ShareStorage::member(const platform::Value::Dictionary& members, const char* name) {
  auto it = members.find(name);
  if (it == members.end() || !it->second.isString()) return {};
  return it->second.asString();
}

std::string ShareStorage::expiryText(std::optional<int64_t> seconds) {
  // Appending digits instead of multiplying cannot overflow: 1400000000 gives "1400000000000", and
  // no expiry gives "0" and "000".
  return std::to_string(seconds.value_or(0)) + "000";
}

int64_t ShareStorage::expirySeconds(const std::string& text) {
  int64_t millis = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, millis);
  // Text that does not start with a number, or a number beyond 64 bits, gives 0. Digits count up
  // to the first other character, so "5000x" gives 5.
  if (ec != std::errc() || ptr == begin) return 0;
  return millis / 1000;
}
