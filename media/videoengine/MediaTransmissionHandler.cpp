#include "media/videoengine/MediaTransmissionHandler.h"

#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SharedRecords.h"

namespace videosdk {

namespace {

// Header, sid, uid, the third field and the first word of the content.
constexpr uint32_t kMinRelayLength = PMediaTransmissionData::kWrappedOffset + 4;

}  // namespace

void MediaTransmissionHandler::registerPeerCmd(int command, IPeerCmd* handler) {
  peerCmds_[command] = handler;
}

void MediaTransmissionHandler::registerWrapDataHandler(int uri, IUriHandler* handler) {
  wrapHandlers_[uri] = handler;
}

bool MediaTransmissionHandler::onData(int uri, const char* data, uint32_t length) {
  if (uint32_t(uri) != PMediaTransmissionData::uri) {
    KIVO_RT_LOG('E', "relay handler given uri %u", uint32_t(uri));
    return false;
  }
  if (data == nullptr || length < kMinRelayLength) return false;
  kivomobile::core::Request request(data, length);
  request.popHeader();
  if (request.getResCode() != kivomobile::kResCodeSuccess) return false;
  PMediaTransmissionData envelope;
  request.getPackData() >> envelope;

  const auto& reader = request.getPackData();
  const uint32_t first = reader.peek_uint32();
  if (const auto cmd = peerCmds_.find(int32_t(first)); cmd != peerCmds_.end()) {
    reader.pop_uint32();
    if (cmd->second) cmd->second->onPeerCmd(int32_t(first), reader.data(), reader.size());
    return true;
  }

  const char* inner = data + PMediaTransmissionData::kWrappedOffset;
  const uint32_t innerLength = length - PMediaTransmissionData::kWrappedOffset;
  if (kivomobile::readUint32Unaligned(inner) == innerLength &&
      innerLength >= kivomobile::kPacketHeaderLength) {
    const int32_t innerUri = int32_t(kivomobile::peekUri(inner));
    if (const auto handler = wrapHandlers_.find(innerUri); handler != wrapHandlers_.end() && handler->second)
      handler->second->onData(innerUri, inner, innerLength);
    return true;
  }
  KIVO_RT_LOG('W', "unrecognized wrapped message in PMediaTransmissionData. peerCmd=%u", first);
  return false;
}

}  // namespace videosdk
