#pragma once
// One VIP emoticon of the downloadable catalogue (id, pack, code, group, version), as the VIP face model
// reads it and the private channel store records the downloaded ones.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One VIP emoticon of the downloadable emoticon catalogue.
class VipFace : public platform::Object {
 public:
  std::string className() const override { return "VipFace"; }

  // The face's id in the catalogue.
  const std::optional<std::string>& faceId() const { return faceId_; }
  void setFaceId(std::optional<std::string> v) { faceId_ = std::move(v); }
  const std::optional<std::string>& pack() const { return pack_; }
  void setPack(std::optional<std::string> v) { pack_ = std::move(v); }
  // The face's code.
  const std::optional<std::string>& key() const { return key_; }
  void setKey(std::optional<std::string> v) { key_ = std::move(v); }
  const std::optional<std::string>& desc() const { return desc_; }
  void setDesc(std::optional<std::string> v) { desc_ = std::move(v); }
  // Name of the catalogue group the face belongs to.
  const std::optional<std::string>& group() const { return group_; }
  void setGroup(std::optional<std::string> v) { group_ = std::move(v); }
  // The catalogue version the face was read from.
  const std::optional<std::string>& version() const { return version_; }
  void setVersion(std::optional<std::string> v) { version_ = std::move(v); }
  // "1" marks a locked face.
  const std::optional<std::string>& lock() const { return lock_; }
  void setLock(std::optional<std::string> v) { lock_ = std::move(v); }
  // The key of its row: the face id, "_" and the catalogue version.
  const std::optional<std::string>& keyInDatabase() const { return keyInDatabase_; }
  void setKeyInDatabase(std::optional<std::string> v) { keyInDatabase_ = std::move(v); }
  // The face comes from the built-in catalogue; never stored (false when read back).
  bool isBuildInFace() const { return isBuildInFace_; }
  void setIsBuildInFace(bool v) { isBuildInFace_ = v; }

 private:
  std::optional<std::string> faceId_;
  std::optional<std::string> pack_;
  std::optional<std::string> key_;
  std::optional<std::string> desc_;
  std::optional<std::string> group_;
  std::optional<std::string> version_;
  std::optional<std::string> lock_;
  std::optional<std::string> keyInDatabase_;
  bool isBuildInFace_ = false;
};
