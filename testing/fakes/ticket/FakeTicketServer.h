#pragma once
// The ticket-issuing side of sign-in for the account tests and the loopback account front end: login replies
// and service tickets for one account, packed as the client stores them, and checks of the tokens it makes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Types.h"

namespace kivotest {

// The key-distribution side of the account tickets, written from the server's point of view: it issues
// login replies and service tickets for one test account, packs them into ticket blobs, and checks the
// application tokens a client makes from them. Tokens over AES-128 keys are also checked by MIT Kerberos
// itself (krb5_rd_req with a memory keytab).

inline constexpr const char* kFakeTicketRealm = "KV.COM";
inline constexpr int32_t kFakeAes128 = 17;

struct FakeTicketKey {
  int32_t enctype = kFakeAes128;
  platform::Bytes bytes;  // 16 bytes
};

struct FakeTicketTimes {
  int64_t authtime = 0;
  std::optional<int64_t> starttime;
  int64_t endtime = 0;
  std::optional<int64_t> renewTill;
};

// How one login reply (AS-REP) is made.
struct FakeReplyOptions {
  std::string service = "krbtgt";  // first name component of the ticket's service
  int32_t msgType = 11;
  int32_t replyEnctype = kFakeAes128;   // enctype of the key made from the password
  int32_t ticketEnctype = kFakeAes128;  // enctype of the service key sealing the ticket
  std::optional<platform::Bytes> keySalt;  // value of a type-150 pre-authentication entry
  std::optional<std::string> password;     // password the reply key is made from (default: the account's digest)
  std::optional<std::string> clientName;   // client named by the reply (default: the account's user name)
  std::string clientRealm = kFakeTicketRealm;
  std::optional<std::string> encPartService;  // service named inside the encrypted part (default: `service`)
  FakeTicketTimes times;
  uint32_t flags = 0x40000000;  // forwardable
  std::vector<std::pair<int32_t, platform::Bytes>> addresses;
};

// What a checked token says.
struct FakeCheckedToken {
  std::string service;  // first name component of the ticket's service
  platform::Bytes ticket;  // the DER ticket the token carries
  std::string clientRealm;
  std::vector<std::string> clientName;
  int64_t ctime = 0;
  int32_t cusec = 0;
  std::optional<uint32_t> seqNumber;
  std::vector<std::pair<int32_t, platform::Bytes>> authorizationData;
  bool checkedByKerberos = false;  // krb5_rd_req accepted it as well
};

class FakeTicketServer {
 public:
  FakeTicketServer(std::string userName, std::string digest, FakeTicketKey sessionKey);

  const std::string& userName() const { return userName_; }
  const FakeTicketKey& sessionKey() const { return sessionKey_; }

  // A DER AS-REP for the account.
  platform::Bytes asRep(const FakeReplyOptions& options);
  // A DER Ticket of one more application, carrying the session key, sealed with that application's key.
  platform::Bytes ticket(const std::string& service, const FakeTicketTimes& times, int32_t ticketEnctype = kFakeAes128);
  static platform::Bytes krbError(int32_t errorCode);
  // Kind as 8 little-endian bytes, then each record behind its 2-byte little-endian length.
  static platform::Bytes blob(uint64_t kind, const std::vector<platform::Bytes>& records);

  // Checks a token text at server time `serverNow`. On failure answers nullopt and says why in `why`.
  std::optional<FakeCheckedToken> checkToken(const std::string& token, int64_t serverNow, std::string* why = nullptr);

  // The server's own ciphers, exposed for checks of the client's ciphers.
  static platform::Bytes stringToKey(int32_t enctype, const platform::Bytes& keyString, const platform::Bytes& salt);
  static platform::Bytes encrypt(const FakeTicketKey& key, int32_t usage, const platform::Bytes& plain);
  static std::optional<platform::Bytes> decrypt(const FakeTicketKey& key, int32_t usage, const platform::Bytes& cipher);

 private:
  struct Issued {
    std::string service;
    int32_t enctype;
    platform::Bytes serviceKey;
  };
  platform::Bytes sealTicket(const std::string& service, const FakeTicketTimes& times, int32_t ticketEnctype,
                             const std::string& clientName, const std::string& clientRealm, uint32_t flags,
                             const std::vector<std::pair<int32_t, platform::Bytes>>& addresses);
  std::optional<FakeCheckedToken> checkWithKerberos(const platform::Bytes& apReq, const Issued& issued,
                                                    int64_t serverNow, std::string& why);

  std::string userName_;
  std::string digest_;
  FakeTicketKey sessionKey_;
  std::map<platform::Bytes, Issued> issued_;  // tickets handed out, by their DER bytes
};

}  // namespace kivotest
