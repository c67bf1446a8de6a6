#pragma once
// What the user-information wrapper reports of the answers and notices it decodes, as lists of UserInfo
// records, tickets and generic-store data, to the user-information core.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/types/account/UserInfo.h"
#include "service/types/account/UserTicket.h"

using UserInfoList = std::vector<std::shared_ptr<UserInfo>>;

// What the user-information wrapper reports of the answers and notices it decodes. Every operation is
// optional. Lists hold one record per answered user, in the answer's order. Main thread.
class UserInfoWrapperDelegate {
 public:
  virtual ~UserInfoWrapperDelegate() = default;

  virtual void onUserInfoQueried(const UserInfoList& /*users*/) {}
  virtual void onUserRemarkQueried(const UserInfoList& /*users*/) {}
  virtual void onUserStatusChanged(const UserInfoList& /*users*/) {}
  virtual void onUserImidQueried(const UserInfoList& /*users*/) {}
  virtual void onUserPortrait1x1Queried(const UserInfoList& /*users*/) {}
  virtual void onUserDetailQueried(const std::shared_ptr<UserInfo>& /*user*/) {}
  virtual void onUserAlbumQueried(const UserInfoList& /*users*/) {}
  virtual void onUserChannelChanged(const std::shared_ptr<UserInfo>& /*user*/) {}
  virtual void onUserChannelQueried(const UserInfoList& /*users*/) {}
  virtual void onUserLastLogoutQueried(const UserInfoList& /*users*/) {}
  virtual void onImUpdateRemarkAck(int32_t /*uid*/, int32_t /*result*/) {}
  virtual void onUserFlowerCountQueried(const UserInfoList& /*users*/) {}
  virtual void onUserFansCountQueried(const std::shared_ptr<UserInfo>& /*user*/) {}
  virtual void onUserVipList(const UserInfoList& /*users*/) {}
  virtual void onUserVipChanged(const std::shared_ptr<UserInfo>& /*user*/) {}
  // The ticket is a secret: never logged.
  virtual void onGetTicketAck(const std::shared_ptr<UserTicket>& /*ticket*/) {}
  virtual void onGetImGenericStoreAck(bool /*success*/, uint32_t /*seq*/, const UserInfoList& /*users*/,
                                      uint32_t /*type*/) {}
  virtual void onImGenericStoreUpdated(uint32_t /*uid*/, const std::string& /*data*/, uint32_t /*type*/) {}
};
