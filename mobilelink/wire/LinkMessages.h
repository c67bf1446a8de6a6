#pragma once
// The mobile link's own packets: key exchange, location-service login, link-server login and keep-alive,
// forwarding to another user or the peer of a call, wrapped answers and offline messages; plus the
// server address record and the client version word. Sent-only messages answer false to reading,
// received-only ones answer false to writing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mobilelink/wire/ProtoUtil.h"

namespace linkuri {
inline constexpr int32_t kExchangeKey = 4356;          // 17 << 8 | 4
inline constexpr int32_t kExchangeKeyRes = 5380;       // 21 << 8 | 4
inline constexpr int32_t kLoginLbs = 512257;           // 2001 << 8 | 1
inline constexpr int32_t kLoginLbsRes = 512513;        // 2002 << 8 | 1
inline constexpr int32_t kPrepareLoginLinkd = 512279;  // 2001 << 8 | 23
inline constexpr int32_t kPrepareLoginLinkdRes = 512535;
inline constexpr int32_t kLoginLinkd = 512791;
inline constexpr int32_t kLoginLinkdRes = 513047;
inline constexpr int32_t kPingImLinkd = 791;
inline constexpr int32_t kIMSleepPing = 11799;
inline constexpr int32_t kGlobalKick = 34839;
inline constexpr int32_t kPingCheckConn = 128279;
inline constexpr int32_t kPingCheckConnRes = 128535;
inline constexpr int32_t kWrapRequest = 68119;
inline constexpr int32_t kForwardToPeer = 2340;
inline constexpr int32_t kForwardToUser = 512292;
inline constexpr int32_t kForwardToUserAck = 512804;
inline constexpr int32_t kFetchAppUserInfo = 513060;
inline constexpr int32_t kFetchAppUserInfoRes = 513316;
inline constexpr int32_t kOfflineMsgRequest = 1460;
inline constexpr int32_t kOfflineMsgRequestRes = 1716;
inline constexpr int32_t kOfflineMsgAck = 1972;
inline constexpr int32_t kTransparentMsg = 10696;     // 41 << 8 | 200
inline constexpr int32_t kTransparentMsgAck = 10952;  // 42 << 8 | 200
}  // namespace linkuri

// Bit-field helper of the forwarding records' flag word.
inline int32_t setBits(int32_t flag, int shift, int width, int32_t value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  return static_cast<int32_t>((static_cast<uint32_t>(flag) & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
}
inline int32_t getBits(int32_t flag, int shift, int width) {
  return static_cast<int32_t>((static_cast<uint32_t>(flag) >> shift) & ((1u << width) - 1u));
}

struct PExchangeKey : Marshallable {
  platform::Bytes publicKey;
  platform::Bytes rsaE;
  int32_t size() const override { return ProtoUtil::sizeOfData(publicKey) + ProtoUtil::sizeOfData(rsaE); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer&) override { return false; }
};

struct PExchangeKeyRes : Marshallable {
  std::optional<platform::Bytes> encSessionKey;
  int32_t size() const override { return encSessionKey ? ProtoUtil::sizeOfData(*encSessionKey) : 0; }
  bool marshall(ByteBuffer&) const override { return false; }
  bool unmarshall(ByteBuffer& buf) override;
};

struct PCS_LoginLbs : Marshallable {
  std::string appId;
  std::string appSecret;
  int32_t authType = 0;
  std::string userId;
  platform::Bytes token;
  std::string deviceId;
  int32_t sdkVersion = 0;
  int32_t userFlag = 0;
  int32_t uid = 0;  // written only for auth type 3
  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer&) override { return false; }
};

struct CImLinkdInfo : Marshallable {
  platform::Bytes ip;  // dotted IPv4 text
  int32_t groupId = 0;
  std::vector<int16_t> arrPort;
  int32_t size() const override;
  bool marshall(ByteBuffer&) const override { return false; }
  bool unmarshall(ByteBuffer& buf) override;
};

struct PCS_LoginLbsRes : Marshallable {
  int32_t resCode = 0;
  std::string userId;
  int32_t uid = 0;
  platform::Bytes cookie;
  int32_t timestamp = 0;
  int32_t appId = 0;
  int32_t clientIp = 0;
  std::optional<std::vector<CImLinkdInfo>> linkds;
  int32_t size() const override;
  bool marshall(ByteBuffer&) const override { return false; }
  bool unmarshall(ByteBuffer& buf) override;
  std::string description() const;  // without the cookie
};

struct PCS_PrepareLoginLinkd : Marshallable {
  int32_t uid = 0;
  platform::Bytes cookie;
  std::string secret;
  std::string userName;
  std::string deviceId;
  int32_t userFlag = 0;
  int16_t status = 0;
  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer&) override { return false; }
};

// Empty bodies.
struct PCS_LoginLinkd : Marshallable {
  int32_t size() const override { return 0; }
  bool marshall(ByteBuffer&) const override { return true; }
  bool unmarshall(ByteBuffer&) override { return false; }
};
struct PCS_Empty : Marshallable {
  int32_t size() const override { return 0; }
  bool marshall(ByteBuffer&) const override { return true; }
  bool unmarshall(ByteBuffer&) override { return true; }
};
struct PCS_IMSleepPing : PCS_Empty {};
struct PCS_OfflineMsgRequestNormal : PCS_Empty {};
struct PCS_OfflineMsgNormalACK : PCS_Empty {};

struct PCS_PingImLinkd : Marshallable {
  int32_t status = 0;
  void markIsScreenOn(bool on) { status = on ? (status | 1) : (status & ~1); }
  int32_t size() const override { return 4; }
  bool marshall(ByteBuffer& buf) const override { buf.putInt32(status); return true; }
  bool unmarshall(ByteBuffer& buf) override { status = buf.getInt32(); return true; }
};

struct PCS_PingCheckConn : Marshallable {
  int32_t mUid = 0;
  int32_t size() const override { return 4; }
  bool marshall(ByteBuffer& buf) const override { buf.putInt32(mUid); return true; }
  bool unmarshall(ByteBuffer& buf) override { mUid = buf.getInt32(); return true; }
};
struct PCS_PingCheckConnRes : PCS_PingCheckConn {};

struct PCS_WrapRequest : Marshallable {
  int32_t uri = 0;
  platform::Bytes packData;
  std::vector<int64_t> vecKeys;
  int32_t sVid = 0;
  int8_t retryCount = 0;
  int8_t routerNumber = 0;
  int32_t taskId = 0;
  int32_t flags = 0;
  void enableFlag(int32_t bits) { flags |= bits; }
  void disableFlag(int32_t bits) { flags &= ~bits; }
  bool isFlagSet(int32_t bits) const { return (flags & bits) == bits; }
  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct CImForwardInfo : Marshallable {
  int32_t flag = 0;
  int32_t senderUid = 0;
  int32_t toUid = 0;
  int32_t seqId = 0;
  int32_t suffixId = 0;
  void setUpType(int32_t v) { flag = setBits(flag, 0, 4, v); }
  void setForwardDir(int32_t v) { flag = setBits(flag, 4, 4, v); }
  void setNum(int32_t v) { flag = setBits(flag, 8, 8, v); }
  void setSenderType(int32_t v) { flag = setBits(flag, 16, 4, v); }
  int32_t upType() const { return getBits(flag, 0, 4); }
  int32_t forwardDir() const { return getBits(flag, 4, 4); }
  int32_t num() const { return getBits(flag, 8, 8); }
  int32_t senderType() const { return getBits(flag, 16, 4); }
  int32_t size() const override { return 20; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PCS_ForwardToPeer : Marshallable {
  CImForwardInfo forwardInfo;
  int32_t oUri = 0;
  platform::Bytes packData;
  int32_t size() const override { return 28 + static_cast<int32_t>(packData.size()); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct CForwardInfo : Marshallable {
  int32_t flag = 0;
  int32_t senderUid = 0;
  int32_t tarUid = 0;
  std::string senderName;
  std::string toName;
  int32_t appId = 0;
  int32_t seqId = 0;
  void setUpType(int32_t v) { flag = setBits(flag, 0, 4, v); }
  void setForwardType(int32_t v) { flag = setBits(flag, 4, 4, v); }
  void setNum(int32_t v) { flag = setBits(flag, 8, 8, v); }
  void setSenderType(int32_t v) { flag = setBits(flag, 16, 4, v); }
  int32_t upType() const { return getBits(flag, 0, 4); }
  int32_t forwardType() const { return getBits(flag, 4, 4); }
  int32_t num() const { return getBits(flag, 8, 8); }
  int32_t senderType() const { return getBits(flag, 16, 4); }
  int32_t size() const override {
    return ProtoUtil::sizeOfString(senderName) + ProtoUtil::sizeOfString(toName) + 20;
  }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PCS_ForwardToUser : Marshallable {
  CForwardInfo forwardInfo;
  int32_t uOUri = 0;
  std::optional<platform::Bytes> packetData;
  int32_t size() const override {
    return forwardInfo.size() + ProtoUtil::sizeOfData(packetData ? *packetData : platform::Bytes()) + 4;
  }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PCS_ForwardToUserAck : Marshallable {
  int32_t senderUid = 0;
  int32_t appId = 0;
  int32_t seqId = 0;
  int16_t resCode = 0;
  int32_t size() const override { return 14; }
  bool marshall(ByteBuffer&) const override { return false; }
  bool unmarshall(ByteBuffer& buf) override;
};

// One message the server kept while the user was offline.
struct OfflineMsgRec : Marshallable {
  int32_t uid = 0;
  int32_t m_uSendTime = 0;
  int32_t m_uSeqId = 0;
  int32_t m_uOUri = 0;
  int32_t m_uTextType = 0;
  platform::Bytes text;
  int32_t size() const override { return 20 + ProtoUtil::sizeOfData(text); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct OfflineMsgRecList : Marshallable {
  int32_t count = 0;
  std::vector<OfflineMsgRec> msgList;
  int32_t size() const override { return 4 + ProtoUtil::sizeOfArray(msgList); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PSC_OfflineMsgRequestNormalRes : Marshallable {
  std::map<int32_t, OfflineMsgRecList> msgDict;
  int32_t size() const override { return ProtoUtil::sizeOfDictionary(msgDict); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

// A server's address and ports.
struct IpInfo : Marshallable {
  uint32_t mIp = 0;  // first octet in the low byte
  std::vector<int64_t> mTcpPorts;
  std::vector<int64_t> mUdpPorts;
  IpInfo() = default;
  IpInfo(uint32_t ip, std::vector<int64_t> tcp, std::vector<int64_t> udp)
      : mIp(ip), mTcpPorts(std::move(tcp)), mUdpPorts(std::move(udp)) {}
  static std::string getIpString(uint32_t ip);
  int32_t size() const override {
    return 4 + ProtoUtil::sizeOfArray(mTcpPorts, ProtoUtil::kInt16) + ProtoUtil::sizeOfArray(mUdpPorts, ProtoUtil::kInt16);
  }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
  bool operator==(const IpInfo& o) const {
    return mIp == o.mIp && mTcpPorts == o.mTcpPorts && mUdpPorts == o.mUdpPorts;
  }
};

class ClientVerUtil {
 public:
  static int utilNetTypeToClientNetType(int netType);
  static int32_t composeClientVer(int netType);
  static int getNetType(int32_t version) { return (version >> 12) & 0xF; }
};

// Transparent-message payloads (inside PCS_ForwardToUser).
struct PTransparentMsg : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mMsgId = 0;
  std::string mTransparentMsg;
  int32_t size() const override { return 8 + ProtoUtil::sizeOfString(mTransparentMsg); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PTransparentMsgAck : Marshallable {
  int32_t mMsgId = 0;
  int32_t size() const override { return 4; }
  bool marshall(ByteBuffer& buf) const override { buf.putInt32(mMsgId); return true; }
  bool unmarshall(ByteBuffer& buf) override { mMsgId = buf.getInt32(); return true; }
};
