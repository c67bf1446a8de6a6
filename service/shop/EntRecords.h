#pragma once
// The records the channel's entertainment modules exchange with the client as transparent data of transmit
// type 4: an outer `pCommonData` (max type 300, a kind, the kind's record), module messages, and the inner
// records of gifts, free props, coin deduction confirmation and channel activities. All are little-endian
// on the lenient `sox` marshalling: short input reads as zeros, cut texts and shorter containers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/runtime/Sox.h"
#include "platform/core/Types.h"

namespace ent {

inline constexpr uint32_t kCommonMaxType = 300;
inline constexpr uint32_t kKindUserAction = 101;    // client to service: one ModuleMsg
inline constexpr uint32_t kKindActionList = 102;    // service to client: a list of ModuleMsg
inline constexpr uint32_t kKindZippedList = 120;    // service to client: a list, zlib-compressed by its flag
inline constexpr uint32_t kKindActivity = 123;      // both ways: one activity message

inline constexpr uint32_t kGiftModuleId = 2008;
inline constexpr uint32_t kActivityModuleId = 2200;
inline constexpr uint32_t kGiftMaxType = 20;
inline constexpr uint32_t kGiftReqMinType = 100;
inline constexpr uint32_t kGiftRspMinType = 101;
inline constexpr uint32_t kFreePropsReqMinType = 1013;
inline constexpr uint32_t kFreePropsRspMinType = 1010;
inline constexpr uint32_t kMoneyConfirmMaxType = 1009;
inline constexpr uint32_t kMoneyConfirmReqMinType = 1;
inline constexpr uint32_t kMoneyConfirmResMinType = 2;
inline constexpr uint32_t kActivityMaxType = 2013;
inline constexpr uint32_t kActivityQueryMinType = 1;
inline constexpr uint32_t kActivityInfoMinType = 2;
inline constexpr uint32_t kDailyPKMinType = 3;
inline constexpr uint32_t kDailyMissionMinType = 4;
inline constexpr uint32_t kGroupPKMinType = 5;
inline constexpr uint32_t kMusicBcMinType = 6;

// The inflated size of a zipped list is announced by the peer; nothing larger is ever allocated.
inline constexpr uint32_t kMaxInflatedListBytes = 16u * 1024 * 1024;

using StrMap = std::map<std::string, std::string>;
using IntMap = std::map<std::string, uint32_t>;

// Marshals a record into a byte string.
std::string packToString(const sox::Marshallable& record);
// Unmarshals a record from a byte string (lenient).
void unpackFromString(const std::string& bytes, sox::Marshallable& record);

}  // namespace ent

// The outer record: the whole data of one transparent-data message.
class pCommonData : public sox::Marshallable {
 public:
  int32_t maxType = int32_t(ent::kCommonMaxType);
  uint32_t minType = 0;
  std::string payload;
  // Throws sox::PackError "push_varstr: szMsg too big" for a payload over 65,535 bytes.
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

namespace comboAppClient {

class ModuleMsg : public sox::Marshallable {
 public:
  uint32_t moduleId = 0;
  uint32_t maxType = 0;
  uint32_t minType = 0;
  std::string payload;
  std::map<uint32_t, std::string> extInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace comboAppClient

// Kind 102. A read failure keeps the messages read before it.
class PComboAppActionMsg : public sox::Marshallable {
 public:
  uint32_t header1 = 300;
  uint32_t header2 = 102;
  std::vector<comboAppClient::ModuleMsg> msgs;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// Kind 120: the list plain or zlib-compressed. Inflation failure (or more than rawLength, or more than the
// cap) leaves the list empty.
class PComboAppActionCZipMsg : public sox::Marshallable {
 public:
  uint32_t header1 = 300;
  uint32_t header2 = 120;
  uint8_t zipped = 0;
  std::vector<comboAppClient::ModuleMsg> msgs;
  // Writes the list compressed when `zipped` is set (the service's side; used by tests and peers).
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// Kind 123.
class PComboAppReqActivityClientMsg : public comboAppClient::ModuleMsg {
 public:
  ent::StrMap strInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class ReqGiftQXTProps : public sox::Marshallable {
 public:
  uint32_t giftType = 10000000;
  uint32_t count = 0;
  uint32_t fromUid = 0;
  uint32_t toUid = 0;
  uint32_t topSid = 0;
  std::string fromNickName;
  std::string toNickName;
  ent::StrMap extInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class RspGiftQXTProps : public sox::Marshallable {
 public:
  uint16_t resCode = 0;
  uint32_t giftType = 10000000;
  uint32_t field2 = 0, field3 = 0, field4 = 0, field5 = 0;
  std::string text;
  uint32_t field6 = 0;
  ent::StrMap extInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class ReqUserFreePropsData : public sox::Marshallable {
 public:
  uint32_t reserved = 0;
  ent::StrMap extInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class RspUserFreePropsData : public sox::Marshallable {
 public:
  uint32_t reserved = 0;
  ent::StrMap freeProps;
  ent::StrMap extInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class MoneyConfirmReq : public sox::Marshallable {
 public:
  std::string orderId;
  uint32_t uid = 0;
  uint32_t moneyType = 0;
  uint32_t amount = 0;
  std::string notifyText;
  std::string confirmUrl;
  std::string appData;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class MoneyConfirmRes : public sox::Marshallable {
 public:
  uint32_t uid = 0;
  uint32_t choice = 3;
  std::string orderId;
  std::string reserved;
  std::string appData;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class ReqActivityChannelInfo : public sox::Marshallable {
 public:
  ent::IntMap intInfo;
  ent::StrMap strInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class ActivityChannelInfo : public sox::Marshallable {
 public:
  std::string text;
  uint32_t status = 0;
  ent::IntMap intInfo;
  ent::StrMap strInfo;
  ent::StrMap extInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class CommDailyPKInfo : public sox::Marshallable {
 public:
  ent::IntMap intInfo;
  ent::StrMap strInfo1;
  ent::StrMap strInfo2;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class CommDailyMissionInfo : public sox::Marshallable {
 public:
  ent::StrMap strInfo1;
  ent::StrMap strInfo2;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class GroupPKAttendant : public sox::Marshallable {
 public:
  uint32_t uid = 0;
  std::string name;
  std::string iconUrl;
  uint32_t ticket = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class CommGroupPKInfo : public sox::Marshallable {
 public:
  ent::IntMap intInfo;
  std::vector<GroupPKAttendant> attendants;
  ent::StrMap strInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

class MusicActivityBcMsg : public sox::Marshallable {
 public:
  uint32_t maxType = 0;
  uint32_t minType = 0;
  std::string payload;
  ent::StrMap extInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

namespace ent {

// The three steps of an outgoing message: inner record -> module message (kind 101) -> pCommonData.
std::string buildUserActionMessage(const std::string& innerPayload, uint32_t moduleId, uint32_t maxType,
                                   uint32_t minType);
// Inner record -> activity message (module 2200, kind 123) -> pCommonData.
std::string buildActivityMessage(const std::string& innerPayload, uint32_t maxType, uint32_t minType);

}  // namespace ent
