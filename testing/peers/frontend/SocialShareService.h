#pragma once
// The loopback front end's microblog-sharing service: binding and unbinding outside accounts, the accounts and
// public texts of users, and the share templates, for the share screens' tests.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_soc.pb.h"

namespace kivotest {

class FrontendPeer;

// One bound outside account as the service keeps it: the two texts exactly as the client sent them.
struct PeerSocialAccount {
  int type = 0;
  std::string privateContent;
  std::string publicContent;
};

// One social request the service received, with the connection's uid.
struct PeerSocialRequest {
  uint32_t uid = 0;
  KvSocProtos::KvSoc envelope;
};

// The microblog-sharing part of the front end's social service, written from the server's side. It reads
// the social envelopes carried as transparent data of transmit type 1 (279) and answers in type-280 notices
// of transmit type 1:
// - SharingBindWeiboReq (57): keeps the account for the connection's uid, texts byte for byte, and answers
//   SharingBindWeiboAck (58) with the result and the account;
// - SharingUnbindWeiboReq (59): forgets the account, answers SharingUnbindWeiboAck (60);
// - SharingWeiboReq (61): answers SharingWeiboAck (62) with the uid's accounts in type order;
// - SharingTemplateReq (63): answers under type 63 with the templates in the SharingTemplateAck field;
// - SharingWeiboPublicReq (65): answers SharingWeiboPublicAck (66) with the public texts of the asked
//   uids (the asker when none is named) and types.
// refuse(type, code) answers requests of that social type with the result code and changes nothing;
// silence(type) records them without an answer. Every request is recorded. Other social types are left to
// the other services on type 279.
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class SocialShareService {
 public:
  explicit SocialShareService(FrontendPeer& peer);
  ~SocialShareService();

  // Which uid a connection belongs to (kivo-peers asks the account service); 0 without one.
  void setUidLookup(std::function<uint32_t(uint64_t session)> lookup);

  void setAccounts(uint32_t uid, std::vector<PeerSocialAccount> accounts);
  std::vector<PeerSocialAccount> accounts(uint32_t uid) const;
  void setTemplates(std::vector<std::pair<uint32_t, std::string>> kindAndContent);

  void refuse(int socialType, int resultCode);
  void silence(int socialType, bool silent = true);

  // Pushes a social envelope to the connection the client is using.
  bool push(const KvSocProtos::KvSoc& envelope);

  std::vector<PeerSocialRequest> requests() const;
  std::vector<PeerSocialRequest> requestsOfType(int socialType) const;
  void clearRequests();

 private:
  struct State;
  std::shared_ptr<State> state_;
  FrontendPeer& peer_;
};

}  // namespace kivotest
