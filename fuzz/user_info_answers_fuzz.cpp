// The user-information answers and notices as the link hands them on: an envelope read as the link reads
// it offered to the user-information wrapper, which turns it into UserInfo records (with the social
// envelope of a fan-count answer parsed from its transparent data).
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserStatus.h"
#include "service/im/core/UserInfoWrapper.h"

namespace {

// Every list or record callback ends in read, so whichever answer the wrapper decodes, its records
// get the same walk. The values are dropped: the point is that the getters run on whatever the
// input produced.
class Reader : public UserInfoWrapperDelegate {
 public:
  void onUserInfoQueried(const UserInfoList& l) override { read(l); }
  void onUserRemarkQueried(const UserInfoList& l) override { read(l); }
  void onUserStatusChanged(const UserInfoList& l) override { read(l); }
  void onUserImidQueried(const UserInfoList& l) override { read(l); }
  void onUserPortrait1x1Queried(const UserInfoList& l) override { read(l); }
  // A single record is wrapped in a one-element list so that it takes the same path as the list
  // callbacks.
  void onUserDetailQueried(const std::shared_ptr<UserInfo>& u) override { read({u}); }
  void onUserAlbumQueried(const UserInfoList& l) override { read(l); }
  void onUserChannelChanged(const std::shared_ptr<UserInfo>& u) override { read({u}); }
  void onUserChannelQueried(const UserInfoList& l) override { read(l); }
  void onUserLastLogoutQueried(const UserInfoList& l) override { read(l); }
  void onUserFlowerCountQueried(const UserInfoList& l) override { read(l); }
  void onUserFansCountQueried(const std::shared_ptr<UserInfo>& u) override { read({u}); }
  void onUserVipList(const UserInfoList& l) override { read(l); }
  void onUserVipChanged(const std::shared_ptr<UserInfo>& u) override { read({u}); }
  void onGetTicketAck(const std::shared_ptr<UserTicket>& t) override { (void)t->ticket(); }
  void onGetImGenericStoreAck(bool, uint32_t, const UserInfoList& l, uint32_t) override { read(l); }

 private:
  static void read(const UserInfoList& l) {
    for (const auto& u : l) {
      (void)u->nickName();
      (void)u->birthday();
      // Status and portrait can be absent from a record, so each is tested before its own getter
      // is called.
      if (auto s = u->status()) (void)s->state();
      if (auto p = u->portrait()) (void)p->remoteUrl();
      (void)u->album();
      (void)u->bubbleData();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  // Link, reader and wrapper are built on the first input and kept for later ones, so state the
  // wrapper holds carries over between runs. The wrapper is declared last because it takes the
  // other two, and it is destroyed first.
  static Reader reader;
  static UserInfoWrapper wrapper(link, &reader);
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
    // The partial parse accepts an envelope lacking required fields, and IsInitialized then turns
    // it down, so the wrapper is offered only complete envelopes.
    return proto->ParsePartialFromArray(data, int(size)) && proto->IsInitialized();
  });
  if (!protocol) return 0;
  (void)wrapper.handleProtocol(protocol);
  return 0;
}
