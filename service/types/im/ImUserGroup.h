#pragma once
// One group of the buddy list (id, name, members) as the IM service answers the buddy groups, kept by the
// IM model and shown as a section of the contact screens.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"
#include "service/types/im/ImUserInfo.h"

// One group of the buddy list. userList and userDict hold the same member objects, so a change made through
// one is seen through the other.
class ImUserGroup : public platform::Object {
 public:
  using UserList = std::vector<std::shared_ptr<ImUserInfo>>;
  using UserDict = std::map<uint32_t, std::shared_ptr<ImUserInfo>>;

  std::string className() const override { return "ImUserGroup"; }

  // The group's id (the service's spelling).
  std::optional<uint32_t> grounpId() const { return grounpId_.get(); }
  void setGrounpId(std::optional<uint32_t> v) { grounpId_.set(v); }
  std::optional<std::string> groupName() const { return groupName_.get(); }
  void setGroupName(std::optional<std::string> v) { groupName_.set(std::move(v)); }
  UserList userList() const { return userList_.get(); }
  void setUserList(UserList v) { userList_.set(std::move(v)); }
  UserDict userDict() const { return userDict_.get(); }
  void setUserDict(UserDict v) { userDict_.set(std::move(v)); }
  // The member with that uid, or null.
  std::shared_ptr<ImUserInfo> userForUid(uint32_t uid) const {
    const auto dict = userDict();
    const auto it = dict.find(uid);
    return it == dict.end() ? nullptr : it->second;
  }

 private:
  AtomicValue<std::optional<uint32_t>> grounpId_;
  AtomicValue<std::optional<std::string>> groupName_;
  AtomicValue<UserList> userList_;
  AtomicValue<UserDict> userDict_;
};
