#include "mobilelink/wire/CallMessages.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char line[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  return line;
}

unsigned u32(int32_t v) { return static_cast<uint32_t>(v); }

// Arrays of records that a reader may find absent: absent is written as the count 0 alone.
template <class T>
void putRecords(ByteBuffer& buf, const std::optional<std::vector<T>>& values) {
  ProtoUtil::marshallArray(buf, values.value_or(std::vector<T>()));
}
template <class T>
int32_t sizeOfRecords(const std::optional<std::vector<T>>& values) {
  return values ? ProtoUtil::sizeOfArray(*values) : 4;
}
int32_t sizeOfShortData(const std::optional<platform::Bytes>& data) {
  return ProtoUtil::sizeOfData(data.value_or(platform::Bytes()));
}

}  // namespace

// --- separated map ---

void SeparatedMap::marshall(ByteBuffer& buf, const Map& map) {
  buf.putInt32(static_cast<int32_t>(map.size()));
  for (const auto& [key, value] : map) {
    buf.putInt32(key);
    buf.putInt8(kSeparator);
    ProtoUtil::marshallData(buf, value);
  }
}

int32_t SeparatedMap::size(const Map& map) {
  int32_t n = 4;
  for (const auto& [key, value] : map) n += 4 + 1 + ProtoUtil::sizeOfData(value);
  return n;
}

int32_t SeparatedMap::readCount(ByteBuffer& buf) {
  const int32_t count = buf.getInt32();
  if (count > ProtoUtil::kMaxArrayCount) throw KivoInvalidDataException("separated map: too many entries");
  return count < 0 ? 0 : count;
}

void SeparatedMap::readEntry(ByteBuffer& buf, int32_t key, Map& into) {
  buf.getInt8();  // the separator; its value is not checked
  auto value = ProtoUtil::unmarshallData(buf);
  if (value) into[key] = std::move(*value);  // an empty or over-long value is skipped
}

SeparatedMap::Map SeparatedMap::unmarshall(ByteBuffer& buf) {
  Map map;
  const int32_t count = readCount(buf);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t key = buf.getInt32();
    readEntry(buf, key, map);
  }
  return map;
}

// --- nested records ---

bool PeerInfo::marshall(ByteBuffer& buf) const {
  buf.putInt16(height).putInt16(width).putInt32(version).putInt32(callReason).putInt32(callSeqid);
  buf.putInt8(platform).putInt8(net).putInt8(mCallType);
  return true;
}

bool PeerInfo::unmarshall(ByteBuffer& buf) {
  height = buf.getInt16();
  width = buf.getInt16();
  version = buf.getInt32();
  callReason = buf.getInt32();
  callSeqid = buf.getInt32();
  platform = buf.getInt8();
  net = buf.getInt8();
  mCallType = buf.getInt8();
  return true;
}

std::string PeerInfo::description() const {
  return format("height = %u, width = %u, version = %u, callReason = %u, callSeqid = %u, platform = %u, net = %u"
                "calltype = %u",
                static_cast<unsigned>(static_cast<uint16_t>(height)),
                static_cast<unsigned>(static_cast<uint16_t>(width)), u32(version), u32(callReason), u32(callSeqid),
                static_cast<unsigned>(static_cast<uint8_t>(platform)), static_cast<unsigned>(static_cast<uint8_t>(net)),
                static_cast<unsigned>(static_cast<uint8_t>(mCallType)));
}

int32_t PKivoMediaServerInfo::size() const {
  return 12 + sizeOfShortData(mCookie) + sizeOfRecords(mMediaProxyInfo) + sizeOfRecords(mVideoProxyInfo);
}

bool PKivoMediaServerInfo::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcId).putInt32(mPipUid).putInt32(mTimestamp);
  ProtoUtil::marshallData(buf, mCookie.value_or(platform::Bytes()));
  putRecords(buf, mMediaProxyInfo);
  putRecords(buf, mVideoProxyInfo);
  return true;
}

bool PKivoMediaServerInfo::unmarshall(ByteBuffer& buf) {
  mSrcId = buf.getInt32();
  mPipUid = buf.getInt32();
  mTimestamp = buf.getInt32();
  mCookie = ProtoUtil::unmarshallData(buf);
  mMediaProxyInfo = ProtoUtil::unmarshallArray<IpInfo>(buf);
  mVideoProxyInfo = ProtoUtil::unmarshallArray<IpInfo>(buf);
  return true;
}

std::string PKivoMediaServerInfo::description() const {
  return format("srcId = %u, pipUid = %u, timestamp = %u, mediaProxies = %zu, videoProxies = %zu", u32(mSrcId),
                u32(mPipUid), u32(mTimestamp), mMediaProxyInfo ? mMediaProxyInfo->size() : 0,
                mVideoProxyInfo ? mVideoProxyInfo->size() : 0);
}

bool PKivoUserInfo::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcId).putInt32(mIp).putInt8(mClientType);
  return true;
}

bool PKivoUserInfo::unmarshall(ByteBuffer& buf) {
  mSrcId = buf.getInt32();
  mIp = buf.getInt32();
  mClientType = buf.getInt8();
  return true;
}

// --- requests to the link server and its answers ---

bool PRequestChannel2::marshall(ByteBuffer& buf) const {
  buf.putInt32(mReqId).putInt32(mSrcId).putInt16(mFlag);
  ProtoUtil::marshallArray(buf, mUinfos);
  buf.putInt32(mSid).putInt32(mAppId);
  return true;
}

bool PRequestChannel2::unmarshall(ByteBuffer& buf) {
  mReqId = buf.getInt32();
  mSrcId = buf.getInt32();
  mFlag = buf.getInt16();
  mUinfos = ProtoUtil::unmarshallArray<PKivoUserInfo>(buf).value_or(std::vector<PKivoUserInfo>());
  mSid = buf.getInt32();
  mAppId = buf.getInt32();
  return true;
}

int32_t PRequestChannel2Res::size() const { return 16 + sizeOfRecords(mMsInfos); }

bool PRequestChannel2Res::marshall(ByteBuffer& buf) const {
  buf.putInt32(mReqId).putInt32(mSrcId).putInt32(mSid).putInt32(mSidTimestamp);
  putRecords(buf, mMsInfos);
  return true;
}

bool PRequestChannel2Res::unmarshall(ByteBuffer& buf) {
  mReqId = buf.getInt32();
  mSrcId = buf.getInt32();
  mSid = buf.getInt32();
  mSidTimestamp = buf.getInt32();
  mMsInfos = ProtoUtil::unmarshallArray<PKivoMediaServerInfo>(buf);
  return true;
}

bool PJoinChannel2::marshall(ByteBuffer& buf) const {
  buf.putInt32(mReqId).putInt32(mSrcId).putInt32(mSid).putInt16(flag).putInt32(mIp).putInt8(mClientType);
  buf.putInt32(mAppId);
  return true;
}

bool PJoinChannel2::unmarshall(ByteBuffer& buf) {
  mReqId = buf.getInt32();
  mSrcId = buf.getInt32();
  mSid = buf.getInt32();
  flag = buf.getInt16();
  mIp = buf.getInt32();
  mClientType = buf.getInt8();
  mAppId = buf.getInt32();
  return true;
}

int32_t PJoinChannelRes::size() const {
  return 28 + static_cast<int32_t>(mCookie ? mCookie->size() : 0) + sizeOfRecords(mMediaProxyInfo) +
         sizeOfRecords(mVideoProxyInfo);
}

bool PJoinChannelRes::marshall(ByteBuffer& buf) const {
  buf.putInt16(mResCode).putInt32(mReqId).putInt32(mSrcId).putInt32(mSid).putInt32(mUid);
  ProtoUtil::marshallData(buf, mCookie.value_or(platform::Bytes()));
  buf.putInt32(mTimestamp).putInt32(mSidTimestamp);
  putRecords(buf, mMediaProxyInfo);
  putRecords(buf, mVideoProxyInfo);
  return true;
}

bool PJoinChannelRes::unmarshall(ByteBuffer& buf) {
  mResCode = buf.getInt16();
  mReqId = buf.getInt32();
  mSrcId = buf.getInt32();
  mSid = buf.getInt32();
  mUid = buf.getInt32();
  const int32_t cookieLength = buf.getInt16();
  if (cookieLength < 0 || cookieLength > ProtoUtil::kMaxDataLength) return false;
  mCookie.reset();
  if (cookieLength > 0) mCookie = buf.getData(cookieLength);
  mTimestamp = buf.getInt32();
  mSidTimestamp = buf.getInt32();
  mMediaProxyInfo = ProtoUtil::unmarshallArray<IpInfo>(buf);
  mVideoProxyInfo = ProtoUtil::unmarshallArray<IpInfo>(buf);
  return true;
}

bool PLeaveChannel::marshall(ByteBuffer& buf) const {
  buf.putInt32(mReqid).putInt32(mSrcId).putInt32(mUid).putInt32(mSid);
  return true;
}

bool PLeaveChannel::unmarshall(ByteBuffer& buf) {
  mReqid = buf.getInt32();
  mSrcId = buf.getInt32();
  mUid = buf.getInt32();
  mSid = buf.getInt32();
  return true;
}

bool PLeaveChannelRes::unmarshall(ByteBuffer& buf) {
  mResCode = buf.getInt16();
  mReqid = buf.getInt32();
  mSrcId = buf.getInt32();
  mUid = buf.getInt32();
  mSid = buf.getInt32();
  return true;
}

bool PReGetMediaServer::marshall(ByteBuffer& buf) const {
  buf.putInt32(mReqId).putInt32(mSrcId).putInt32(mUid).putInt32(mIp).putInt32(mSid).putInt16(mFlag);
  return true;
}

bool PReGetMediaServer::unmarshall(ByteBuffer& buf) {
  mReqId = buf.getInt32();
  mSrcId = buf.getInt32();
  mUid = buf.getInt32();
  mIp = buf.getInt32();
  mSid = buf.getInt32();
  mFlag = buf.getInt16();
  return true;
}

int32_t PReGetMediaServerRes::size() const {
  return 16 + sizeOfRecords(mMediaProxyInfo) + sizeOfRecords(mVideoProxyInfo);
}

bool PReGetMediaServerRes::marshall(ByteBuffer& buf) const {
  buf.putInt32(mReqId).putInt32(mSrcId).putInt32(mSid).putInt32(mUid);
  putRecords(buf, mMediaProxyInfo);
  putRecords(buf, mVideoProxyInfo);
  return true;
}

bool PReGetMediaServerRes::unmarshall(ByteBuffer& buf) {
  mReqId = buf.getInt32();
  mSrcId = buf.getInt32();
  mSid = buf.getInt32();
  mUid = buf.getInt32();
  mMediaProxyInfo = ProtoUtil::unmarshallArray<IpInfo>(buf);
  mVideoProxyInfo = ProtoUtil::unmarshallArray<IpInfo>(buf);
  return true;
}

// --- messages between the parties ---

int32_t PStartCall::size() const {
  // 13 fixed bytes, the map, the time stamp, the media server slot, flag + empty other info + gid, peer info.
  return 13 + SeparatedMap::size(mAttenderInfo.value_or(SeparatedMap::Map())) + 4 +
         (writesMediaServer() ? mMsInfo->size() : 4) + 8 + (mPeerInfo ? mPeerInfo->size() : 0);
}

bool PStartCall::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mTarUid).putInt8(mVersion).putInt32(mSid);
  SeparatedMap::marshall(buf, mAttenderInfo.value_or(SeparatedMap::Map()));
  buf.putInt32(mTimestamp);
  if (writesMediaServer()) {
    mMsInfo->marshall(buf);
  } else {
    buf.putInt32(0);
  }
  buf.putInt16(mFlag).putInt16(0).putInt32(mGid);
  if (mPeerInfo) mPeerInfo->marshall(buf);
  return true;
}

bool PStartCall::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mTarUid = buf.getInt32();
  mVersion = buf.getInt8();
  mSid = buf.getInt32();
  mAttenderInfo = SeparatedMap::unmarshall(buf);
  mTimestamp = buf.getInt32();
  mMsInfo.reset();
  if ((mVersion & kVersionHasMediaServer) != 0) {
    PKivoMediaServerInfo info;
    info.unmarshall(buf);
    mMsInfo = std::move(info);
  } else {
    buf.getInt32();
  }
  mFlag = buf.getInt16();
  mOtherInfo.reset();
  mGid = 0;
  mPeerInfo.reset();
  if (buf.hasRemaining()) mOtherInfo = ProtoUtil::unmarshallData(buf);
  if (buf.hasRemaining()) mGid = buf.getInt32();
  if (buf.hasRemaining()) {
    PeerInfo peer;
    peer.unmarshall(buf);
    mPeerInfo = peer;
  }
  return true;
}

std::string PStartCall::description() const {
  std::string out = format("mSrcUid:%u / mTargetUid:%u / mVersion:%u / mSid:%u / mAttenderInfo.len:%zu / ",
                           u32(mSrcUid), u32(mTarUid), static_cast<unsigned>(static_cast<uint8_t>(mVersion)),
                           u32(mSid), mAttenderInfo ? mAttenderInfo->size() : 0);
  if (mMsInfo) out += " mMsInfo.info: " + mMsInfo->description() + " / ";
  if (mOtherInfo) out.append(mOtherInfo->begin(), mOtherInfo->end());
  return out;
}

bool PAlerting::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mSid).putInt32(mSsrcId).putInt32(mDsrcId).putInt32(mVersion).putInt32(mPlatform);
  return true;
}

bool PAlerting::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mSid = buf.getInt32();
  mSsrcId = buf.getInt32();
  mDsrcId = buf.getInt32();
  mVersion = buf.getInt32();
  mPlatform = buf.getInt32();
  return true;
}

bool PStartCallConfirm::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mSid).putInt32(mDsrcId);
  return true;
}

bool PStartCallConfirm::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mSid = buf.getInt32();
  mDsrcId = buf.getInt32();
  return true;
}

bool PStartCallConfirmAck::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mSid);
  if (mDsrcId != 0) buf.putInt32(mDsrcId);
  return true;
}

bool PStartCallConfirmAck::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mSid = buf.getInt32();
  mDsrcId = buf.remaining() >= 4 ? buf.getInt32() : 0;
  return true;
}

bool PStartCallRes::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mSid).putInt8(mAccept ? 1 : 0).putInt16(0);
  if (mPeerInfo) mPeerInfo->marshall(buf);
  return true;
}

bool PStartCallRes::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mSid = buf.getInt32();
  mAccept = buf.getInt8() == 1;
  mOtherInfo.reset();
  mPeerInfo.reset();
  if (buf.hasRemaining()) mOtherInfo = ProtoUtil::unmarshallData(buf);
  if (buf.hasRemaining()) {
    PeerInfo peer;
    peer.unmarshall(buf);
    mPeerInfo = peer;
  }
  return true;
}

bool PContractAck::marshall(ByteBuffer& buf) const {
  buf.putInt32(mAckUri).putInt32(mSrcUid).putInt32(mSid);
  if (mDsrcId != 0) buf.putInt32(mDsrcId);
  return true;
}

bool PContractAck::unmarshall(ByteBuffer& buf) {
  mAckUri = buf.getInt32();
  mSrcUid = buf.getInt32();
  mSid = buf.getInt32();
  mDsrcId = buf.remaining() >= 4 ? buf.getInt32() : 0;
  return true;
}

bool PStopCall::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mSid).putInt16(mErrorReason).putInt16(mErrStat);
  if (mDsrcId != 0) buf.putInt32(mDsrcId);
  return true;
}

bool PStopCall::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mSid = buf.getInt32();
  mErrorReason = buf.getInt16();
  mErrStat = buf.getInt16();
  mDsrcId = buf.remaining() >= 4 ? buf.getInt32() : 0;
  return true;
}

bool PStopCallAck::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mSid).putInt32(mDsrcId);
  return true;
}

bool PStopCallAck::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mSid = buf.getInt32();
  mDsrcId = buf.getInt32();
  return true;
}

bool PExChangeInfo::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mTarUid).putInt32(mTimestamp);
  SeparatedMap::marshall(buf, mExChangeInfo.value_or(SeparatedMap::Map()));
  return true;
}

bool PExChangeInfo::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mTarUid = buf.getInt32();
  mTimestamp = buf.getInt32();
  mExChangeInfo = SeparatedMap::unmarshall(buf);
  return true;
}

bool PExChangeInfoAck::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mTimestamp);
  return true;
}

bool PExChangeInfoAck::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mTimestamp = buf.getInt32();
  return true;
}

bool PCheckConnection::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mSid).putInt32(mDSrcId);
  return true;
}

bool PCheckConnection::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mSid = buf.getInt32();
  mDSrcId = buf.getInt32();
  return true;
}

// --- in-memory records ---

std::string CallStartAVInfo::description() const {
  return format("sid = %u, ssrcid = %u, beginTs = %llu, reqTs = %llu, resTs = %llu ", u32(mSid), u32(mSSrcId),
                static_cast<unsigned long long>(mBeginTs), static_cast<unsigned long long>(mReqTs),
                static_cast<unsigned long long>(mResTs));
}
