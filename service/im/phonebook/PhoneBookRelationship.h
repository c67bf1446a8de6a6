#pragma once
// One match of the phone-book contact search answer: a contact digest and the uid of the user who owns
// that number, which the phone-book model marks as user, buddy or recommendation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// One match of a contact search: a contact digest and the user who owns its number. The user id keeps
// the bits of the wire's unsigned value in a signed one.
class PhoneBookRelationship : public platform::Object {
 public:
  std::string className() const override { return "PhoneBookRelationship"; }

  int32_t uid() const { return uid_; }
  void setUid(int32_t uid) { uid_ = uid; }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }

 private:
  int32_t uid_ = 0;
  std::string tag_;
};

using PhoneBookRelationshipList = std::vector<std::shared_ptr<PhoneBookRelationship>>;
