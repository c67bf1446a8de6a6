#pragma once
// Other users' information on the front-end link: profiles, remarks, presence, IM ids, portraits, albums,
// channels, flower and fan counts, VIP grades, tickets and the per-user store, answered as UserInfo records.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "service/im/core/UserInfoWrapperDelegate.h"
#include "service/link/BaseWrapper.h"

// The codec of what the client learns about other users: profiles and details, remarks, presence, IM ids,
// portraits, albums, last logout times, the channel a user is in, flower and fan counts, VIP grades,
// tickets and the per-user generic store. Requests become one envelope each (the fans query a social
// envelope inside transparent data); the nineteen answer and notice types become UserInfo records and
// one delegate call. It declines a channel change that announces a kick (the channel wrapper's) and
// transparent data that is not a fan-count answer. No state. Main thread only.
class UserInfoWrapper : public BaseWrapper {
 public:
  using UidList = std::vector<uint32_t>;

  explicit UserInfoWrapper(UserInfoWrapperDelegate* delegate = nullptr);
  explicit UserInfoWrapper(std::shared_ptr<ProtoLink> link, UserInfoWrapperDelegate* delegate = nullptr);
  ~UserInfoWrapper() override;

  UserInfoWrapperDelegate* delegate() const { return delegate_; }
  void setDelegate(UserInfoWrapperDelegate* delegate) { delegate_ = delegate; }

  // Requests. The bool ones answer whether the envelope went to a connected link, false when an empty
  // list sent nothing.
  bool queryUserInfo(const UidList& uids);
  void queryUserRemark(const UidList& uids);
  void queryUserStatus(const UidList& uids);
  void queryUserImid(const UidList& uids);
  bool queryUserPortrait1x1(const UidList& uids);
  void queryUserDetail(uint32_t uid);
  void queryUserAlbum(const UidList& uids);
  void queryUserLastLogoutTime(const UidList& uids);
  void queryUserChannel(const UidList& uids);
  void queryUserFans(uint32_t uid);
  void queryUserFlowers(const UidList& uids);
  void queryUserVipInfo(const UidList& uids);
  bool getTicket(uint32_t imid);
  bool getUserTickets(const UidList& uids);
  void updateRemark(int32_t uid, const std::string& remark);
  void getImGenericStore(const UidList& uids, uint32_t seq, uint32_t type);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

 private:
  bool send(const KvProtos::KvProto& proto);
  void handleImUserInfoAck(const KvProtos::KvProto& proto);
  void handleImBuddyRemarkAck(const KvProtos::KvProto& proto);
  void handleImUserImidAck(const KvProtos::KvProto& proto);
  void handleImUpdateRemarkAck(const KvProtos::KvProto& proto);
  void handleImUserDetailAck(const KvProtos::KvProto& proto);
  void handleUserFlowerQueryAck(const KvProtos::KvProto& proto);
  void handleGetTicketAck(const KvProtos::KvProto& proto);
  void handleImVipListAck(const KvProtos::KvProto& proto);
  void handleImUserVipChangeNotify(const KvProtos::KvProto& proto);
  void handleImUserStatusAck(const KvProtos::KvProto& proto);
  void handleImUserStatusChange(const KvProtos::KvProto& proto);
  void handleFriendUserPicturesAck(const KvProtos::KvProto& proto);
  void handleImUserPortrait1x1Ack(const KvProtos::KvProto& proto);
  void handleLastLogoutQueryAck(const KvProtos::KvProto& proto);
  bool handleImUserChannelChanged(const KvProtos::KvProto& proto);
  void handleImQueryUserChannelAck(const KvProtos::KvProto& proto);
  bool handleUserFansCountAck(const ProxyProtocol& protocol);
  void handleImGetGenericStoreAck(const KvProtos::KvProto& proto);
  void handleImGenericStoreUpdated(const KvProtos::KvProto& proto);

  UserInfoWrapperDelegate* delegate_ = nullptr;
};
