#include "service/im/core/UserInfoWrapper.h"

#include <algorithm>

#include "kivo_soc.pb.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserStatus.h"
#include "service/im/core/UserInfoUtils.h"
#include "service/link/SocialTransport.h"

using KvProtos::KvProto;

namespace {

// Envelope types of the user directory.
enum : int {
  kImUserInfoReq = 54,
  kImUserInfoAck = 55,
  kImBuddyRemarkReq = 58,
  kImBuddyRemarkAck = 59,
  kImUserImidReq = 84,
  kImUserImidAck = 85,
  kImUpdateRemarkReq = 87,
  kImUpdateRemarkAck = 88,
  kImUserDetailReq = 93,
  kImUserDetailAck = 94,
  kGetBuddyVip = 135,
  kUserFlowerQueryReq = 143,
  kUserFlowerQueryAck = 144,
  kGetTicketReq = 145,
  kGetTicketAck = 146,
  kGetUserTicketReq = 147,
  kImVipList = 155,
  kImUserVipChangeNotify = 156,
  kImUserStatusReq = 171,
  kImUserStatusAck = 172,
  kImUserStatusChange = 173,
  kFriendUserPicturesReq = 178,
  kFriendUserPicturesAck = 179,
  kImUserPortrait1x1Req = 184,
  kImUserPortrait1x1Ack = 185,
  kLastLogoutQueryReq = 201,
  kLastLogoutQueryAck = 202,
  kImUserChannelChanged = 243,
  kImQueryUserChannelReq = 244,
  kImQueryUserChannelAck = 245,
  kTransmitDataNotify = 280,
  kImGetGenericStoreReq = 346,
  kImGetGenericStoreAck = 347,
  kImGenericStoreUpdate = 348,
};

// Social envelope type of the fan-count answer.
constexpr int kSocFansCountAck = 40;

KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

template <class Repeated>
void addAll(Repeated* field, const std::vector<uint32_t>& uids) {
  for (uint32_t uid : uids) field->Add(uid);
}

// Texts of byte fields end at their first zero byte.
std::string textOf(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

std::shared_ptr<UserInfo> userWithUid(uint32_t uid) {
  auto user = std::make_shared<UserInfo>();
  user->setUid(uid);
  return user;
}

std::shared_ptr<UserInfo> vipUser(const KvProtos::UserVipInfo& vip) {
  auto user = userWithUid(vip.uid());
  user->setVipGrade(static_cast<int32_t>(vip.vip_grade()));
  user->setVipType(static_cast<int32_t>(vip.vip_type()));
  return user;
}

// The presence record of one user; the detailed state replaces the state only where `useDetail`.
std::shared_ptr<UserInfo> statusUser(const KvProtos::UserStatus& record, bool useDetail) {
  auto user = userWithUid(record.uid());
  auto status = std::make_shared<UserStatus>();
  status->setState(static_cast<int32_t>(record.state()));
  status->setPlatform(static_cast<int32_t>(record.platform()));
  status->setNetwork(record.has_network() ? static_cast<int32_t>(record.network()) : 0);
  if (useDetail && record.has_state_detail()) status->setState(static_cast<int32_t>(record.state_detail()));
  user->setStatus(std::move(status));
  return user;
}

}  // namespace

UserInfoWrapper::UserInfoWrapper(UserInfoWrapperDelegate* delegate) : delegate_(delegate) {}
UserInfoWrapper::UserInfoWrapper(std::shared_ptr<ProtoLink> link, UserInfoWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}
UserInfoWrapper::~UserInfoWrapper() = default;

bool UserInfoWrapper::send(const KvProto& proto) {
  return link().writeProto(ProxyProtocol::protocolWithKvProto(proto));
}

// ---------------------------------------------------------------------------------------------------------
// Requests

bool UserInfoWrapper::queryUserInfo(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) return false;
  KvProto proto = envelope(kImUserInfoReq);
  addAll(proto.mutable_im_user_info_req()->mutable_uids(), uids);
  return send(proto);
}

void UserInfoWrapper::queryUserRemark(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) return;
  KvProto proto = envelope(kImBuddyRemarkReq);
  addAll(proto.mutable_im_buddy_remark_req()->mutable_uids(), uids);
  send(proto);
}

void UserInfoWrapper::queryUserStatus(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) return;
  KvProto proto = envelope(kImUserStatusReq);
  addAll(proto.mutable_im_user_status_req()->mutable_uids(), uids);
  send(proto);
}

void UserInfoWrapper::queryUserImid(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) return;
  KvProto proto = envelope(kImUserImidReq);
  addAll(proto.mutable_im_user_imid_req()->mutable_uids(), uids);
  send(proto);
}

bool UserInfoWrapper::queryUserPortrait1x1(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) return false;
  KvProto proto = envelope(kImUserPortrait1x1Req);
  auto* req = proto.mutable_im_user_portrait1x1_req();
  addAll(req->mutable_uids(), uids);
  req->set_portrait_type(static_cast<KvProtos::EnumCustomPortraitType>(0));
  return send(proto);
}

void UserInfoWrapper::queryUserDetail(uint32_t uid) {
  platform::assertMainThread();
  KvProto proto = envelope(kImUserDetailReq);
  proto.mutable_im_user_detail_req()->set_uid(uid);
  send(proto);
}

void UserInfoWrapper::queryUserAlbum(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) return;
  KvProto proto = envelope(kFriendUserPicturesReq);
  addAll(proto.mutable_friend_user_pictures_req()->mutable_uids(), uids);
  send(proto);
}

void UserInfoWrapper::queryUserLastLogoutTime(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) return;
  KvProto proto = envelope(kLastLogoutQueryReq);
  addAll(proto.mutable_last_logout_query_req()->mutable_uids(), uids);
  send(proto);
}

void UserInfoWrapper::queryUserChannel(const UidList& uids) {
  platform::assertMainThread();
  KvProto proto = envelope(kImQueryUserChannelReq);
  auto* req = proto.mutable_im_query_user_channel_req();
  addAll(req->mutable_uids(), uids);
  req->set_flag(true);
  send(proto);
}

void UserInfoWrapper::queryUserFans(uint32_t uid) {
  platform::assertMainThread();
  KvSocProtos::KvSoc social;
  social.set_type(static_cast<KvSocProtos::KvSoc::Type>(39));
  social.mutable_fans_count_req()->set_uid(uid);
  sendSocialEnvelope(link(), social);
}

void UserInfoWrapper::queryUserFlowers(const UidList& uids) {
  platform::assertMainThread();
  KvProto proto = envelope(kUserFlowerQueryReq);
  auto* req = proto.mutable_user_flower_query_req();
  addAll(req->mutable_uids(), uids);
  req->set_flag(true);
  send(proto);
}

void UserInfoWrapper::queryUserVipInfo(const UidList& uids) {
  platform::assertMainThread();
  KvProto proto = envelope(kGetBuddyVip);
  addAll(proto.mutable_get_buddy_vip()->mutable_uids(), uids);
  send(proto);
}

bool UserInfoWrapper::getTicket(uint32_t imid) {
  platform::assertMainThread();
  KvProto proto = envelope(kGetTicketReq);
  auto* req = proto.mutable_get_ticket_req();
  if (imid != 0) req->set_imid(imid);
  return send(proto);
}

bool UserInfoWrapper::getUserTickets(const UidList& uids) {
  platform::assertMainThread();
  if (uids.empty()) {
    logError("UserInfoWrapper::getUserTickets", "ImWrapper::getUserTick no uids");
    return false;
  }
  KvProto proto = envelope(kGetUserTicketReq);
  addAll(proto.mutable_get_user_ticket_req()->mutable_uids(), uids);
  return send(proto);
}

void UserInfoWrapper::updateRemark(int32_t uid, const std::string& remark) {
  platform::assertMainThread();
  KvProto proto = envelope(kImUpdateRemarkReq);
  auto* record = proto.mutable_im_update_remark_req()->mutable_remark();
  record->set_uid(static_cast<uint32_t>(uid));
  record->set_remark(remark);
  send(proto);
}

void UserInfoWrapper::getImGenericStore(const UidList& uids, uint32_t seq, uint32_t type) {
  platform::assertMainThread();
  KvProto proto = envelope(kImGetGenericStoreReq);
  auto* req = proto.mutable_im_get_generic_store_req();
  req->set_type(type);
  addAll(req->mutable_uids(), uids);
  req->set_seq(seq);
  send(proto);
}

// ---------------------------------------------------------------------------------------------------------
// Answers and notices

bool UserInfoWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  switch (static_cast<int>(proto.type())) {
    case kImUserInfoAck:
      handleImUserInfoAck(proto);
      return true;
    case kImBuddyRemarkAck:
      handleImBuddyRemarkAck(proto);
      return true;
    case kImUserImidAck:
      handleImUserImidAck(proto);
      return true;
    case kImUpdateRemarkAck:
      handleImUpdateRemarkAck(proto);
      return true;
    case kImUserDetailAck:
      handleImUserDetailAck(proto);
      return true;
    case kUserFlowerQueryAck:
      handleUserFlowerQueryAck(proto);
      return true;
    case kGetTicketAck:
      handleGetTicketAck(proto);
      return true;
    case kImVipList:
      handleImVipListAck(proto);
      return true;
    case kImUserVipChangeNotify:
      handleImUserVipChangeNotify(proto);
      return true;
    case kImUserStatusAck:
      handleImUserStatusAck(proto);
      return true;
    case kImUserStatusChange:
      handleImUserStatusChange(proto);
      return true;
    case kFriendUserPicturesAck:
      handleFriendUserPicturesAck(proto);
      return true;
    case kImUserPortrait1x1Ack:
      handleImUserPortrait1x1Ack(proto);
      return true;
    case kLastLogoutQueryAck:
      handleLastLogoutQueryAck(proto);
      return true;
    case kImUserChannelChanged:
      return handleImUserChannelChanged(proto);
    case kImQueryUserChannelAck:
      handleImQueryUserChannelAck(proto);
      return true;
    case kTransmitDataNotify:
      return handleUserFansCountAck(*protocol);
    case kImGetGenericStoreAck:
      handleImGetGenericStoreAck(proto);
      return true;
    case kImGenericStoreUpdate:
      handleImGenericStoreUpdated(proto);
      return true;
    default:
      return false;
  }
}

// Without a delegate an answer is consumed and nothing more happens (no log).
#define KIVO_USER_ANSWER(has, line) \
  if (!delegate_) return;           \
  if (!(has)) {                     \
    logError(__func__, line);       \
    return;                         \
  }

void UserInfoWrapper::handleImUserInfoAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_user_info_ack(), "No im_user_info_ack detected");
  UserInfoList list;
  for (const auto& user : proto.im_user_info_ack().users())
    list.push_back(UserInfoUtils::createUserInfoFromImUserInfo(user));
  if (!list.empty()) delegate_->onUserInfoQueried(list);
}

void UserInfoWrapper::handleImBuddyRemarkAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_buddy_remark_ack(), "No im_buddy_remark_ack detected");
  UserInfoList list;
  for (const auto& remark : proto.im_buddy_remark_ack().remarks()) {
    if (!remark.has_remark() || remark.remark().empty()) continue;
    auto user = userWithUid(remark.uid());
    user->setRemark(remark.remark());
    list.push_back(std::move(user));
  }
  if (!list.empty()) delegate_->onUserRemarkQueried(list);
}

void UserInfoWrapper::handleImUserImidAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_user_imid_ack(), "No im_user_imid_ack detected");
  UserInfoList list;
  for (const auto& pair : proto.im_user_imid_ack().pairs()) {
    auto user = userWithUid(pair.uid());
    user->setImid(pair.imid());
    list.push_back(std::move(user));
  }
  if (!list.empty()) delegate_->onUserImidQueried(list);
}

void UserInfoWrapper::handleImUpdateRemarkAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_update_remark_ack(), "No im_update_remark_ack detected");
  const auto& ack = proto.im_update_remark_ack();
  delegate_->onImUpdateRemarkAck(static_cast<int32_t>(ack.uid()), static_cast<int32_t>(ack.result()));
}

void UserInfoWrapper::handleImUserDetailAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_user_detail_ack(), "No im_user_detail_ack detected");
  const auto& ack = proto.im_user_detail_ack();
  if (ack.result() != 0) {
    logError(__func__, "Failed to query im user detail, result:%d", static_cast<int>(ack.result()));
    return;
  }
  if (!ack.has_detail()) {
    logError(__func__, "No user_detail detected");
    return;
  }
  delegate_->onUserDetailQueried(UserInfoUtils::createUserInfoFromImUserDetail(ack.detail()));
}

void UserInfoWrapper::handleUserFlowerQueryAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_user_flower_query_ack(), "NO user_flower_query_ack detected");
  const auto& ack = proto.user_flower_query_ack();
  // Ids and counts pair by position as far as both lists reach.
  const int n = std::min(ack.uids_size(), ack.counts_size());
  UserInfoList list;
  for (int i = 0; i < n; ++i) {
    auto user = userWithUid(ack.uids(i));
    user->setFlowerCount(ack.counts(i));
    list.push_back(std::move(user));
  }
  delegate_->onUserFlowerCountQueried(list);
}

void UserInfoWrapper::handleGetTicketAck(const KvProto& proto) {
  // Asked for by the model itself: reported without asking the delegate first.
  if (!proto.has_get_ticket_ack()) {
    logError(__func__, "wrong get_ticket_ack");
    return;
  }
  const auto& ack = proto.get_ticket_ack();
  if (ack.result() != 0) {
    logError(__func__, "handle get ticket ack failed with result= %d", static_cast<int>(ack.result()));
    return;
  }
  auto ticket = std::make_shared<UserTicket>();
  ticket->setType(0);
  ticket->setTicketKey(ack.ticket_key());
  const double expire = platform::Clock::current().sinceReferenceDate() + ack.lifetime();
  ticket->setExpire(static_cast<uint32_t>(static_cast<int64_t>(expire)));
  ticket->setTicket(textOf(ack.ticket()));
  if (ack.has_timestamp()) ticket->setTimestamp(ack.timestamp());
  if (delegate_) delegate_->onGetTicketAck(ticket);
}

void UserInfoWrapper::handleImVipListAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_vip_list(), "No im_vip_list detected");
  UserInfoList list;
  for (const auto& vip : proto.im_vip_list().vip_infos()) list.push_back(vipUser(vip));
  if (!list.empty()) delegate_->onUserVipList(list);
}

void UserInfoWrapper::handleImUserVipChangeNotify(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_user_vip_change_notify(), "No im_user_vip_change_notify detected");
  const auto& notice = proto.im_user_vip_change_notify();
  if (notice.has_vip_info()) delegate_->onUserVipChanged(vipUser(notice.vip_info()));
}

void UserInfoWrapper::handleImUserStatusAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_user_status_ack(), "No im_user_status_ack detected");
  UserInfoList list;
  for (const auto& status : proto.im_user_status_ack().statuses()) list.push_back(statusUser(status, true));
  if (!list.empty()) delegate_->onUserStatusChanged(list);
}

void UserInfoWrapper::handleImUserStatusChange(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_user_status_change(), "No im_user_status_change detected");
  delegate_->onUserStatusChanged({statusUser(proto.im_user_status_change().status(), false)});
}

void UserInfoWrapper::handleFriendUserPicturesAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_friend_user_pictures_ack(), "No friend_user_pictures_ack detected");
  const auto& ack = proto.friend_user_pictures_ack();
  if (ack.result() != 0)
    logInfo(__func__, "Failed to query user album, result:%d", static_cast<int>(ack.result()));
  UserInfoList list;
  for (const auto& info : ack.user_pictures()) {
    auto user = userWithUid(info.uid());
    std::vector<int64_t> album;
    for (const auto& item : info.pictures()) album.push_back(item.picture_id());
    user->setAlbum(std::move(album));
    list.push_back(std::move(user));
  }
  delegate_->onUserAlbumQueried(list);
}

void UserInfoWrapper::handleImUserPortrait1x1Ack(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_user_portrait1x1_ack(), "No im_user_portrait1x1_ack detected");
  const auto& ack = proto.im_user_portrait1x1_ack();
  if (ack.portraits_size() == 0) {
    logError(__func__, "No any ImUserPortrait present");
    return;
  }
  UserInfoList list;
  for (const auto& portrait : ack.portraits()) {
    if (!portrait.has_portrait_url()) continue;
    auto user = userWithUid(portrait.uid());
    auto file = std::make_shared<RemoteFile>();
    file->setRemoteUrl(portrait.portrait_url());
    user->setPortrait(std::move(file));
    list.push_back(std::move(user));
  }
  if (!list.empty()) delegate_->onUserPortrait1x1Queried(list);
}

void UserInfoWrapper::handleLastLogoutQueryAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_last_logout_query_ack(), "No last_logout_query_ack detected");
  UserInfoList list;
  for (const auto& log : proto.last_logout_query_ack().logs()) {
    if (!log.has_last_logout_time()) continue;
    auto user = userWithUid(log.uid());
    user->setLastLogoutTimestamp(log.last_logout_time());
    list.push_back(std::move(user));
  }
  delegate_->onUserLastLogoutQueried(list);
}

bool UserInfoWrapper::handleImUserChannelChanged(const KvProto& proto) {
  // A kick out of a channel is the channel wrapper's, whoever our delegate is.
  if (proto.has_im_user_channel_changed() && proto.im_user_channel_changed().kicked()) return false;
  if (!delegate_) return true;
  if (!proto.has_im_user_channel_changed()) {
    logError(__func__, "No im_user_channel_changed detected");
    return true;
  }
  const auto& notice = proto.im_user_channel_changed();
  auto user = userWithUid(notice.uid());
  if (notice.has_channel_desc() && !notice.channel_desc().empty()) {
    user->setCurrentChannel(notice.sid());
    user->setCurrentChannelDesc(notice.channel_desc());
  }
  delegate_->onUserChannelChanged(user);
  return true;
}

void UserInfoWrapper::handleImQueryUserChannelAck(const KvProto& proto) {
  KIVO_USER_ANSWER(proto.has_im_query_user_channel_ack(), "No im_query_user_channel detected");
  const auto& ack = proto.im_query_user_channel_ack();
  if (ack.result() != 0)
    logInfo(__func__, "Failed to query user channel, result:%d", static_cast<int>(ack.result()));
  UserInfoList list;
  for (const auto& channel : ack.channels()) {
    auto user = userWithUid(channel.uid());
    user->setCurrentChannel(channel.sid());
    if (channel.has_channel_desc()) user->setCurrentChannelDesc(channel.channel_desc());
    list.push_back(std::move(user));
  }
  delegate_->onUserChannelQueried(list);
}

bool UserInfoWrapper::handleUserFansCountAck(const ProxyProtocol& protocol) {
  const KvProto& proto = protocol.kvProto();
  if (!proto.has_transmit_data_notify()) {
    logError(__func__, "NO transmit_data_notify detected");
    return false;
  }
  if (proto.transmit_data_notify().type() != KvProtos::TRANSMIT_TYPE_SOCIAL) return false;
  // Data that does not parse is logged there and left to the other readers of transparent data.
  const auto social = socialEnvelopeOf(protocol);
  if (!social || static_cast<int>(social->type()) != kSocFansCountAck) return false;
  if (!social->has_fans_count_ack()) {
    logError(__func__, "No fans_count_ack detected");
    return true;
  }
  const auto& ack = social->fans_count_ack();
  auto user = userWithUid(ack.uid());
  user->setFansCount(ack.fans_count());
  if (delegate_) delegate_->onUserFansCountQueried(user);
  return true;
}

void UserInfoWrapper::handleImGetGenericStoreAck(const KvProto& proto) {
  if (!proto.has_im_get_generic_store_ack() || !delegate_) return;
  const auto& ack = proto.im_get_generic_store_ack();
  const bool success = ack.result() == 0;
  UserInfoList list;
  if (success) {
    for (const auto& item : ack.items()) {
      auto user = userWithUid(item.uid());
      user->setBubbleData(textOf(item.data()));
      list.push_back(std::move(user));
    }
  }
  delegate_->onGetImGenericStoreAck(success, ack.seq(), list, ack.type());
}

void UserInfoWrapper::handleImGenericStoreUpdated(const KvProto& proto) {
  if (!proto.has_im_generic_store_update() || !delegate_) return;
  const auto& notice = proto.im_generic_store_update();
  delegate_->onImGenericStoreUpdated(notice.uid(), textOf(notice.data()), notice.type());
}

#undef KIVO_USER_ANSWER
