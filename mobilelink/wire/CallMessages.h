#pragma once
// The call signalling messages of the mobile link (service 200): the channel requests to the link server and
// their answers, the messages the two parties of a call forward to each other, the records they nest, the
// call end codes, and the in-memory records the call code hands around. Reads of outside input raise
// ByteBufferError (or its subclass KivoInvalidDataException) on short or malformed data; receivers catch it
// and drop the packet.
#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mobilelink/wire/LinkMessages.h"

namespace calluri {
inline constexpr int32_t kRequestChannel2 = 4552;      // 17 << 8 | 200
inline constexpr int32_t kRequestChannel2Res = 4808;   // 18 << 8 | 200
inline constexpr int32_t kJoinChannel2 = 5064;         // 19 << 8 | 200
inline constexpr int32_t kJoinChannelRes = 1224;       // 4 << 8 | 200
inline constexpr int32_t kLeaveChannel = 1480;         // 5 << 8 | 200
inline constexpr int32_t kLeaveChannelRes = 1736;      // 6 << 8 | 200
inline constexpr int32_t kReGetMediaServer = 5576;     // 21 << 8 | 200
inline constexpr int32_t kReGetMediaServerRes = 5832;  // 22 << 8 | 200
inline constexpr int32_t kStartCall = 6088;            // 23 << 8 | 200
inline constexpr int32_t kStopCall = 6344;             // 24 << 8 | 200
inline constexpr int32_t kStartCallRes = 6600;         // 25 << 8 | 200
inline constexpr int32_t kAlerting = 7112;             // 27 << 8 | 200
inline constexpr int32_t kContractAck = 7368;          // 28 << 8 | 200
inline constexpr int32_t kExChangeInfo = 8136;         // 31 << 8 | 200
inline constexpr int32_t kExChangeInfoAck = 8392;      // 32 << 8 | 200
inline constexpr int32_t kStartCallConfirm = 8648;     // 33 << 8 | 200
inline constexpr int32_t kStartCallConfirmAck = 8904;  // 34 << 8 | 200
inline constexpr int32_t kStopCallAck = 9160;          // 35 << 8 | 200
inline constexpr int32_t kCheckConnection = 9416;      // 36 << 8 | 200
inline constexpr int32_t kCheckConnectionAck = 9672;   // 37 << 8 | 200
}  // namespace calluri

// End codes of a call (multiples of 256): carried in PStopCall::mErrorReason and PeerInfo::callReason and
// handed to the call controller with the end, reject and idle results.
namespace callend {
inline constexpr int32_t kStatHangup = 256;          // stop kind: plain hang-up
inline constexpr int32_t kStatFailure = 512;         // stop kind: failure
inline constexpr int32_t kChannelRequestFailed = 2048;
inline constexpr int32_t kChannelJoinFailed = 2304;
inline constexpr int32_t kNoAlerting = 2560;
inline constexpr int32_t kNoConfirm = 2816;
inline constexpr int32_t kNoAnswer = 3072;
inline constexpr int32_t kCheckConnectionLost = 4864;
inline constexpr int32_t kNormal = 5632;  // plain hang-up; the neutral end reason
inline constexpr int32_t kRemoteSyscallBusy = 6144;
inline constexpr int32_t kRemoteGroupBusy = 6400;
inline constexpr int32_t kRemoteCalledBusy = 6656;
inline constexpr int32_t kOwnCallInTheWay = 6912;
inline constexpr int32_t kRemoteCallConnectedBusy = 7168;
inline constexpr int32_t kPeerChannelJoinFailed = 7424;
inline constexpr int32_t kPeerNoAlerting = 7680;
inline constexpr int32_t kPeerNoConfirm = 7936;
inline constexpr int32_t kPeerNoAnswer = 8192;
inline constexpr int32_t kUserRejected = 8704;
inline constexpr int32_t kPeerCheckConnectionLost = 9728;
inline constexpr int32_t kUiPingTimeout = 9984;
inline constexpr int32_t kCalleeNotRegistered = 10240;
inline constexpr int32_t kCalleeNotOnline = 10496;
inline constexpr int32_t kCalleeQueryTimeout = 10752;
}  // namespace callend

// A read that finds data no sender may produce (a map longer than 512 entries). Receivers catch it as the
// ByteBufferError it is.
class KivoInvalidDataException : public ByteBufferError {
 public:
  using ByteBufferError::ByteBufferError;
};

// The call signalling's own map form: a count, then per entry the key, the separator byte '=' and the value
// as a short byte string. Reading refuses more than 512 entries, reads none for a count of 0 or less, and
// skips entries whose value is empty or too long.
class SeparatedMap {
 public:
  using Map = std::map<int32_t, platform::Bytes>;
  static constexpr int8_t kSeparator = 0x3D;
  static void marshall(ByteBuffer& buf, const Map& map);
  static int32_t size(const Map& map);
  // Reads the count and checks it; the entries are read by readEntries.
  static int32_t readCount(ByteBuffer& buf);
  static void readEntry(ByteBuffer& buf, int32_t key, Map& into);
  static Map unmarshall(ByteBuffer& buf);
};

// A party's description attached to an invitation or an answer.
struct PeerInfo : Marshallable {
  int16_t height = 0;
  int16_t width = 0;
  int32_t version = 0;
  int32_t callReason = 0;
  int32_t callSeqid = 0;
  int8_t platform = 0;
  int8_t net = 0;
  int8_t mCallType = 0;
  int32_t size() const override { return 19; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
  std::string description() const;
  // Field by field: the base (the marshalling interface) holds no state to compare.
  bool operator==(const PeerInfo& other) const {
    return height == other.height && width == other.width && version == other.version &&
           callReason == other.callReason && callSeqid == other.callSeqid && platform == other.platform &&
           net == other.net && mCallType == other.mCallType;
  }
};

// The media servers assigned to one user of a channel.
struct PKivoMediaServerInfo : Marshallable {
  int32_t mSrcId = 0;
  int32_t mPipUid = 0;
  int32_t mTimestamp = 0;
  std::optional<platform::Bytes> mCookie;
  std::optional<std::vector<IpInfo>> mMediaProxyInfo;
  std::optional<std::vector<IpInfo>> mVideoProxyInfo;
  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
  std::string description() const;  // without the cookie
};

struct PKivoUserInfo : Marshallable {
  int32_t mSrcId = 0;
  int32_t mIp = 0;
  int8_t mClientType = 0;
  int32_t size() const override { return 9; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

// Option bits of the channel and media-server requests.
namespace callflag {
inline constexpr int16_t kBase = 0x11;
inline constexpr int16_t kVideo = 0x02;
inline constexpr int16_t kExistingChannel = 0x20;
inline constexpr int16_t kGroup = 0x80;  // join requests only
}  // namespace callflag

struct PRequestChannel2 : Marshallable {
  int32_t mReqId = 0;
  int32_t mSrcId = 0;
  int16_t mFlag = 0;
  std::vector<PKivoUserInfo> mUinfos;
  int32_t mSid = 0;
  int32_t mAppId = 0;
  int32_t size() const override { return 18 + ProtoUtil::sizeOfArray(mUinfos); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PRequestChannel2Res : Marshallable {
  int32_t mReqId = 0;
  int32_t mSrcId = 0;
  int32_t mSid = 0;
  int32_t mSidTimestamp = 0;
  std::optional<std::vector<PKivoMediaServerInfo>> mMsInfos;
  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PJoinChannel2 : Marshallable {
  int32_t mReqId = 0;
  int32_t mSrcId = 0;
  int32_t mSid = 0;
  int16_t flag = 0;
  int32_t mIp = 0;
  int8_t mClientType = 0;
  int32_t mAppId = 0;
  int32_t size() const override { return 23; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PJoinChannelRes : Marshallable {
  int16_t mResCode = 0;
  int32_t mReqId = 0;
  int32_t mSrcId = 0;
  int32_t mSid = 0;
  int32_t mUid = 0;
  std::optional<platform::Bytes> mCookie;
  int32_t mTimestamp = 0;
  int32_t mSidTimestamp = 0;
  std::optional<std::vector<IpInfo>> mMediaProxyInfo;
  std::optional<std::vector<IpInfo>> mVideoProxyInfo;
  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  // false on a cookie length below 0 or above 262144.
  bool unmarshall(ByteBuffer& buf) override;
};

struct PLeaveChannel : Marshallable {
  int32_t mReqid = 0;
  int32_t mSrcId = 0;
  int32_t mUid = 0;
  int32_t mSid = 0;
  int32_t size() const override { return 16; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

// Read only: the client never builds one, so size() answers -1 (which packProto refuses) and marshall false.
struct PLeaveChannelRes : Marshallable {
  int16_t mResCode = 0;
  int32_t mReqid = 0;
  int32_t mSrcId = 0;
  int32_t mUid = 0;
  int32_t mSid = 0;
  int32_t size() const override { return -1; }
  bool marshall(ByteBuffer&) const override { return false; }
  bool unmarshall(ByteBuffer& buf) override;
};

struct PReGetMediaServer : Marshallable {
  int32_t mReqId = 0;
  int32_t mSrcId = 0;
  int32_t mUid = 0;
  int32_t mIp = 0;
  int32_t mSid = 0;
  int16_t mFlag = 0;
  int32_t size() const override { return 22; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PReGetMediaServerRes : Marshallable {
  int32_t mReqId = 0;
  int32_t mSrcId = 0;
  int32_t mSid = 0;
  int32_t mUid = 0;
  std::optional<std::vector<IpInfo>> mMediaProxyInfo;
  std::optional<std::vector<IpInfo>> mVideoProxyInfo;
  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

// The invitation.
struct PStartCall : Marshallable {
  static constexpr int8_t kVersionHasMediaServer = 0x01;
  int32_t mSrcUid = 0;
  int32_t mTarUid = 0;
  int8_t mVersion = 0;
  int32_t mSid = 0;
  std::optional<SeparatedMap::Map> mAttenderInfo;
  int32_t mTimestamp = 0;
  std::optional<PKivoMediaServerInfo> mMsInfo;
  int16_t mFlag = 0;
  std::optional<platform::Bytes> mOtherInfo;  // read only: always written empty
  int32_t mGid = 0;
  std::optional<PeerInfo> mPeerInfo;
  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
  std::string description() const;

 private:
  bool writesMediaServer() const { return (mVersion & kVersionHasMediaServer) != 0 && mMsInfo.has_value(); }
};

struct PAlerting : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mSid = 0;
  int32_t mSsrcId = 0;
  int32_t mDsrcId = 0;
  int32_t mVersion = 0;
  int32_t mPlatform = 0;
  int32_t size() const override { return 24; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PStartCallConfirm : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mSid = 0;
  int32_t mDsrcId = 0;
  int32_t size() const override { return 12; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PStartCallConfirmAck : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mSid = 0;
  int32_t mDsrcId = 0;  // written only if nonzero
  int32_t size() const override { return mDsrcId != 0 ? 12 : 8; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

// The callee's accept or reject.
struct PStartCallRes : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mSid = 0;
  bool mAccept = false;  // any byte other than 1 reads as rejected
  std::optional<platform::Bytes> mOtherInfo;  // read only: always written empty
  std::optional<PeerInfo> mPeerInfo;
  int32_t size() const override { return 11 + (mPeerInfo ? mPeerInfo->size() : 0); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PContractAck : Marshallable {
  int32_t mAckUri = 0;
  int32_t mSrcUid = 0;
  int32_t mSid = 0;
  int32_t mDsrcId = 0;  // written only if nonzero
  int32_t size() const override { return mDsrcId != 0 ? 16 : 12; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PStopCall : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mSid = 0;
  int16_t mErrorReason = 0;
  int16_t mErrStat = 0;
  int32_t mDsrcId = 0;  // written only if nonzero
  int32_t size() const override { return mDsrcId != 0 ? 16 : 12; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PStopCallAck : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mSid = 0;
  int32_t mDsrcId = 0;
  int32_t size() const override { return 12; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PExChangeInfo : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mTarUid = 0;
  int32_t mTimestamp = 0;
  std::optional<SeparatedMap::Map> mExChangeInfo;
  int32_t size() const override { return 12 + SeparatedMap::size(mExChangeInfo.value_or(SeparatedMap::Map())); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PExChangeInfoAck : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mTimestamp = 0;
  int32_t size() const override { return 8; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

struct PCheckConnection : Marshallable {
  int32_t mSrcUid = 0;
  int32_t mSid = 0;
  int32_t mDSrcId = 0;
  int32_t size() const override { return 12; }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};
struct PCheckConnectionAck : PCheckConnection {};

// In-memory records the call code hands around (never marshalled).

struct CallUserInfo {
  int32_t mCallAcceptType = 0;
  std::vector<IpInfo> mOnRegetMediaProxyInfo;
  int32_t mCallType = 0;
  std::vector<IpInfo> mOnRegetVideoProxyInfo;
  int32_t mSid = 0;
  std::string mTargetUserName;
  int32_t mDsrcId = 0;
  int32_t mTargetUid = 0;
  int32_t mPlatform = 0;
  int32_t mRemoteH = 0;
  std::vector<PKivoMediaServerInfo> msInfos;
  int32_t mRemoteW = 0;
  int32_t mSsrcId = 0;
  int32_t mUid = 0;
  int32_t mNet = 0;
  int32_t mGid = 0;
  int32_t mVersion = 0;
  CallUserInfo() = default;
  explicit CallUserInfo(int32_t uid) : mUid(uid) {}
  std::string toString() const { return std::string(); }
};

struct CallStats {
  int64_t mBeginTime = 0;
  int64_t mEndTime = 0;
  int64_t mChannelResTs = 0;
  int64_t mChannelReqTs = 0;
  int32_t mErrReason = 0;
  int32_t mUid = 0;
  int32_t mAccept = 0;
  int32_t mTargetUid = 0;
  int32_t mCallType = 0;
  CallStats() = default;
  CallStats(int32_t uid, int32_t targetUid) : mUid(uid), mTargetUid(targetUid) {}
  int64_t getDuringTime() const { return mEndTime - mBeginTime; }
};

struct CallStartAVInfo {
  int64_t mReqTs = 0;
  int64_t mBeginTs = 0;
  int64_t mResTs = 0;
  int32_t mSSrcId = 0;
  int32_t mSid = 0;
  std::string description() const;
};

// One entry of the call manager's result queue.
struct QueueMessage {
  int32_t mMessageId = 0;  // the result code
  std::any mObject;
  int32_t mSsrcId = 0;  // the call id
  std::any mObjectInfo;
};
