#include "mobilelink/wire/LinkMessages.h"

#include <cstdio>

bool PExchangeKey::marshall(ByteBuffer& buf) const {
  ProtoUtil::marshallData(buf, publicKey);
  ProtoUtil::marshallData(buf, rsaE);
  return true;
}

bool PExchangeKeyRes::unmarshall(ByteBuffer& buf) {
  encSessionKey = ProtoUtil::unmarshallData(buf);
  return true;
}

int32_t PCS_LoginLbs::size() const {
  return ProtoUtil::sizeOfString(appId) + ProtoUtil::sizeOfString(appSecret) + ProtoUtil::sizeOfString(userId) +
         ProtoUtil::sizeOfData(token) + ProtoUtil::sizeOfString(deviceId) + 12 + (authType == 3 ? 4 : 0);
}

bool PCS_LoginLbs::marshall(ByteBuffer& buf) const {
  ProtoUtil::marshallString(buf, appId);
  ProtoUtil::marshallString(buf, appSecret);
  buf.putInt32(authType);
  ProtoUtil::marshallString(buf, userId);
  ProtoUtil::marshallData(buf, token);
  ProtoUtil::marshallString(buf, deviceId);
  buf.putInt32(sdkVersion);
  buf.putInt32(userFlag);
  if (authType == 3) buf.putInt32(uid);
  return true;
}

int32_t CImLinkdInfo::size() const {
  return ProtoUtil::sizeOfData(ip) + 4 + 4 + 2 * static_cast<int32_t>(arrPort.size());
}

bool CImLinkdInfo::unmarshall(ByteBuffer& buf) {
  ip = ProtoUtil::unmarshallData(buf).value_or(platform::Bytes());
  groupId = buf.getInt32();
  const int32_t n = buf.getInt32();
  arrPort.clear();
  // No bound of its own: every port takes two bytes of the packet, so a false count runs out of input.
  for (int32_t i = 0; i < n; ++i) arrPort.push_back(buf.getInt16());
  return true;
}

int32_t PCS_LoginLbsRes::size() const {
  int32_t n = 4 + ProtoUtil::sizeOfString(userId) + 4 + ProtoUtil::sizeOfData(cookie) + 12 + 4;
  if (linkds)
    for (const auto& l : *linkds) n += l.size();
  return n;
}

bool PCS_LoginLbsRes::unmarshall(ByteBuffer& buf) {
  resCode = buf.getInt32();
  userId = ProtoUtil::unmarshallString(buf);
  uid = buf.getInt32();
  cookie = ProtoUtil::unmarshallData(buf).value_or(platform::Bytes());
  timestamp = buf.getInt32();
  appId = buf.getInt32();
  clientIp = buf.getInt32();
  linkds = ProtoUtil::unmarshallArray<CImLinkdInfo>(buf);
  return true;
}

std::string PCS_LoginLbsRes::description() const {
  char line[256];
  snprintf(line, sizeof line, "resCode=%d userId=%s uid=%d cookieSize=%zu ts=%d appId=%d linkds=%zu", resCode,
           userId.c_str(), uid, cookie.size(), timestamp, appId, linkds ? linkds->size() : size_t(0));
  return line;
}

int32_t PCS_PrepareLoginLinkd::size() const {
  return ProtoUtil::sizeOfData(cookie) + ProtoUtil::sizeOfString(secret) + ProtoUtil::sizeOfString(userName) +
         ProtoUtil::sizeOfString(deviceId) + 10;
}

bool PCS_PrepareLoginLinkd::marshall(ByteBuffer& buf) const {
  buf.putInt32(uid);
  ProtoUtil::marshallData(buf, cookie);
  ProtoUtil::marshallString(buf, secret);
  ProtoUtil::marshallString(buf, userName);
  ProtoUtil::marshallString(buf, deviceId);
  buf.putInt32(userFlag);
  buf.putInt16(status);
  return true;
}

int32_t PCS_WrapRequest::size() const {
  return static_cast<int32_t>(packData.size()) + ProtoUtil::sizeOfArray(vecKeys, ProtoUtil::kInt32) + 22;
}

bool PCS_WrapRequest::marshall(ByteBuffer& buf) const {
  buf.putInt32(uri);
  buf.putInt32(static_cast<int32_t>(packData.size()));
  if (!packData.empty()) buf.putData(packData);
  ProtoUtil::marshallArray(buf, vecKeys, ProtoUtil::kInt32);
  buf.putInt32(sVid);
  buf.putInt8(retryCount);
  buf.putInt8(routerNumber);
  buf.putInt32(taskId);
  buf.putInt32(flags);
  return true;
}

bool PCS_WrapRequest::unmarshall(ByteBuffer& buf) {
  uri = buf.getInt32();
  const int32_t len = buf.getInt32();
  if (len < 1 || len > ProtoUtil::kMaxDataLength) return false;
  packData = buf.getData(len);
  vecKeys = ProtoUtil::unmarshallNumberArray(buf, ProtoUtil::kInt32).value_or(std::vector<int64_t>());
  sVid = buf.getInt32();
  retryCount = buf.getInt8();
  routerNumber = buf.getInt8();
  taskId = buf.getInt32();
  flags = buf.getInt32();
  return true;
}

bool CImForwardInfo::marshall(ByteBuffer& buf) const {
  buf.putInt32(flag).putInt32(senderUid).putInt32(toUid).putInt32(seqId).putInt32(suffixId);
  return true;
}

bool CImForwardInfo::unmarshall(ByteBuffer& buf) {
  flag = buf.getInt32();
  senderUid = buf.getInt32();
  toUid = buf.getInt32();
  seqId = buf.getInt32();
  suffixId = buf.getInt32();
  return true;
}

bool PCS_ForwardToPeer::marshall(ByteBuffer& buf) const {
  forwardInfo.marshall(buf);
  buf.putInt32(oUri);
  buf.putInt32(static_cast<int32_t>(packData.size()));
  if (!packData.empty()) buf.putData(packData);
  return true;
}

bool PCS_ForwardToPeer::unmarshall(ByteBuffer& buf) {
  forwardInfo.unmarshall(buf);
  oUri = buf.getInt32();
  const int32_t len = buf.getInt32();
  packData = len > 0 ? buf.getData(len) : platform::Bytes();
  if (len < 0) throw ByteBufferError("PCS_ForwardToPeer: negative length");
  return true;
}

bool CForwardInfo::marshall(ByteBuffer& buf) const {
  buf.putInt32(flag).putInt32(senderUid).putInt32(tarUid);
  ProtoUtil::marshallString(buf, senderName);
  ProtoUtil::marshallString(buf, toName);
  buf.putInt32(appId).putInt32(seqId);
  return true;
}

bool CForwardInfo::unmarshall(ByteBuffer& buf) {
  flag = buf.getInt32();
  senderUid = buf.getInt32();
  tarUid = buf.getInt32();
  senderName = ProtoUtil::unmarshallString(buf);
  toName = ProtoUtil::unmarshallString(buf);
  appId = buf.getInt32();
  seqId = buf.getInt32();
  return true;
}

bool PCS_ForwardToUser::marshall(ByteBuffer& buf) const {
  forwardInfo.marshall(buf);
  buf.putInt32(uOUri);
  ProtoUtil::marshallData(buf, packetData ? *packetData : platform::Bytes());
  return true;
}

bool PCS_ForwardToUser::unmarshall(ByteBuffer& buf) {
  forwardInfo.unmarshall(buf);
  uOUri = buf.getInt32();
  packetData = ProtoUtil::unmarshallData(buf);
  return true;
}

bool PCS_ForwardToUserAck::unmarshall(ByteBuffer& buf) {
  senderUid = buf.getInt32();
  appId = buf.getInt32();
  seqId = buf.getInt32();
  resCode = buf.getInt16();
  return true;
}

bool OfflineMsgRec::marshall(ByteBuffer& buf) const {
  buf.putInt32(uid).putInt32(m_uSendTime).putInt32(m_uSeqId).putInt32(m_uOUri).putInt32(m_uTextType);
  ProtoUtil::marshallData(buf, text);
  return true;
}

bool OfflineMsgRec::unmarshall(ByteBuffer& buf) {
  uid = buf.getInt32();
  m_uSendTime = buf.getInt32();
  m_uSeqId = buf.getInt32();
  m_uOUri = buf.getInt32();
  m_uTextType = buf.getInt32();
  text = ProtoUtil::unmarshallData(buf).value_or(platform::Bytes());
  return true;
}

bool OfflineMsgRecList::marshall(ByteBuffer& buf) const {
  buf.putInt32(count);
  ProtoUtil::marshallArray(buf, msgList);
  return true;
}

bool OfflineMsgRecList::unmarshall(ByteBuffer& buf) {
  count = buf.getInt32();
  msgList = ProtoUtil::unmarshallArray<OfflineMsgRec>(buf).value_or(std::vector<OfflineMsgRec>());
  return true;
}

bool PSC_OfflineMsgRequestNormalRes::marshall(ByteBuffer& buf) const {
  ProtoUtil::marshallDictionary(buf, msgDict);
  return true;
}

bool PSC_OfflineMsgRequestNormalRes::unmarshall(ByteBuffer& buf) {
  msgDict = ProtoUtil::unmarshallDictionary<OfflineMsgRecList>(buf).value_or(std::map<int32_t, OfflineMsgRecList>());
  return true;
}

std::string IpInfo::getIpString(uint32_t ip) {
  char text[20];
  snprintf(text, sizeof text, "%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, (ip >> 24) & 0xFF);
  return text;
}

bool IpInfo::marshall(ByteBuffer& buf) const {
  buf.putInt32(static_cast<int32_t>(mIp));
  ProtoUtil::marshallArray(buf, mTcpPorts, ProtoUtil::kInt16);
  ProtoUtil::marshallArray(buf, mUdpPorts, ProtoUtil::kInt16);
  return true;
}

bool IpInfo::unmarshall(ByteBuffer& buf) {
  mIp = static_cast<uint32_t>(buf.getInt32());
  mTcpPorts = ProtoUtil::unmarshallNumberArray(buf, ProtoUtil::kInt16).value_or(std::vector<int64_t>());
  mUdpPorts = ProtoUtil::unmarshallNumberArray(buf, ProtoUtil::kInt16).value_or(std::vector<int64_t>());
  return true;
}

int ClientVerUtil::utilNetTypeToClientNetType(int netType) {
  if (netType == 1) return 1;
  if (netType == 6) return 4;
  return 0;
}

int32_t ClientVerUtil::composeClientVer(int netType) {
  return static_cast<int32_t>((0x10101u & ~0xF000u) | ((static_cast<uint32_t>(netType) & 0xFu) << 12));
}

bool PTransparentMsg::marshall(ByteBuffer& buf) const {
  buf.putInt32(mSrcUid).putInt32(mMsgId);
  ProtoUtil::marshallString(buf, mTransparentMsg);
  return true;
}

bool PTransparentMsg::unmarshall(ByteBuffer& buf) {
  mSrcUid = buf.getInt32();
  mMsgId = buf.getInt32();
  mTransparentMsg = ProtoUtil::unmarshallString(buf);
  return true;
}
