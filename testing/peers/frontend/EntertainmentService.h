#pragma once
// The front end's entertainment service (transparent data of transmit type 4), written from the server's
// side with its own readers and writers of the little-endian records: it reads the client's user actions
// (kind 101) and activity messages (kind 123), answers gift requests with result records, keeps free props
// per user and answers each user's free-props query with that user's, answers activity queries, and pushes
// deduction requests, broadcasts, module lists (kind 102, or 120 plain or zipped) and damaged, truncated
// and oversized records on request. Everything it receives is recorded.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

struct EntReceived {
  uint32_t kind = 0;  // 101 or 123
  uint32_t moduleId = 0, maxType = 0, minType = 0;
  std::string payload;  // the inner record
  std::string data;     // the whole transparent data
};

struct EntGiftRequest {
  uint32_t giftType = 0, count = 0, fromUid = 0, toUid = 0, topSid = 0;
  std::string fromNickName, toNickName;
  std::vector<std::pair<std::string, std::string>> extInfo;  // in wire order
};

class EntertainmentService {
 public:
  explicit EntertainmentService(FrontendPeer& peer);
  ~EntertainmentService();
  EntertainmentService(const EntertainmentService&) = delete;
  EntertainmentService& operator=(const EntertainmentService&) = delete;

  // The result code of the next gift requests; code 9 carries the vote entries when given.
  void setGiftResult(uint16_t code, std::optional<std::pair<int, int>> votes = std::nullopt);
  // Gifts are charged to their sender: the charger answers each gift request of a signed-in sender with its
  // result code (0 given, 1 not enough coins) in place of the one set above. Called on the peer's thread.
  using GiftCharger = std::function<uint16_t(uint32_t uid, const EntGiftRequest& gift)>;
  void setGiftCharger(GiftCharger charger);
  // Which user a session signed in as (the account service knows); without it no session has free props.
  void setUidResolver(std::function<uint32_t(uint64_t session)> resolver);
  // The free props of a user (type -> count as texts); the free-props query of a session signed in as that
  // user answers them, any other an empty list.
  void setFreeProps(uint32_t uid, std::map<std::string, std::string> props);
  void setActivity(uint32_t status, std::string main, std::string full, std::string version);
  // The activity of one top channel, answered to the queries that name it (their "topSid") in place of the
  // one above.
  void setChannelActivity(uint32_t topSid, uint32_t status, std::string main, std::string full, std::string version);

  // Pushes (to the active session). `zipped`: 0 kind 102, 1 kind 120 plain, 2 kind 120 zipped.
  bool pushDeductionRequest(const std::string& orderId, uint32_t uid, const std::string& text,
                            const std::string& confirmUrl, const std::string& appData, int zipped = 0);
  bool pushActivityRecord(uint32_t minType, const std::string& payload);
  bool pushRaw(const std::string& data);
  // Broken records a client must survive, each built from a deduction request without an address:
  //   Truncated   the kind-102 list cut in the middle of its module message
  //   Oversized   a kind-102 list whose payload is over the outer record's 65,535 bytes, its 16-bit length
  //               wrapped as a careless writer would
  //   ZipOverCap  a zipped kind-120 list whose announced raw length is over the client's 16 MiB cap
  //   ZipDamaged  a zipped kind-120 list whose zlib stream is corrupted
  enum class Damage { Truncated, Oversized, ZipOverCap, ZipDamaged };
  bool pushDamaged(Damage damage);
  static std::string damagedRecord(Damage damage);

  std::vector<EntReceived> received() const;
  static std::optional<EntGiftRequest> readGiftRequest(const std::string& payload);
  // The service's records, for tests of both sides.
  static std::string outer(uint32_t kind, const std::string& payload);
  static std::string moduleMsg(uint32_t moduleId, uint32_t maxType, uint32_t minType, const std::string& inner);
  static std::string moduleList(const std::vector<std::string>& modules, int zipped);
  static std::string giftResult(uint16_t code, std::optional<std::pair<int, int>> votes);
  static std::string activityInfo(uint32_t status, const std::map<std::string, std::string>& strInfo);
  // The numbers of an activity query (its first map, name to value); what is cut short reads as absent.
  static std::map<std::string, uint32_t> readActivityQuery(const std::string& payload);

  struct State;

 private:
  FrontendPeer& peer_;
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
