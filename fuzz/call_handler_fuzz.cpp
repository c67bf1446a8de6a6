// The call signalling's receive road as the link delivers it: forwarded packets from peers and users, the
// forwarding service's answers and the link server's channel answers reach a call manager whose call is in
// the state the first byte picks. Every packet must be read or dropped; the manager's answers go to a link
// that only counts them.
#include <cstdint>

#include "FuzzSupport.h"
#include "mobilelink/call/CallManager.h"
#include "platform/core/RunLoop.h"

namespace {

class CountingLink : public DataSource {
 public:
  size_t sent = 0;
  std::map<int32_t, UriDataHandler*> handlers;
  bool isConnected() const override { return true; }
  bool send(const ByteBuffer&) override {
    ++sent;
    return true;
  }
  bool ensureSend(const ByteBuffer& p, int32_t) override { return send(p); }
  void regUri(int32_t uri, UriDataHandler* h) override { handlers[uri] = h; }
  void unregUri(int32_t uri, UriDataHandler*) override { handlers.erase(uri); }
  void regWrapUri(int32_t, WrapUriDataHandler*) override {}
  void unregWrapUri(int32_t, WrapUriDataHandler*) override {}
};

const int32_t kRoutes[] = {linkuri::kForwardToPeer,       linkuri::kForwardToUser,
                           linkuri::kForwardToUserAck,    calluri::kRequestChannel2Res,
                           calluri::kJoinChannelRes,      calluri::kLeaveChannelRes,
                           calluri::kReGetMediaServerRes};
const int32_t kInner[] = {calluri::kStartCall,         calluri::kStopCall,          calluri::kStartCallRes,
                          calluri::kAlerting,          calluri::kContractAck,       calluri::kExChangeInfo,
                          calluri::kExChangeInfoAck,   calluri::kStartCallConfirm,  calluri::kStartCallConfirmAck,
                          calluri::kStopCallAck,       calluri::kCheckConnection,   calluri::kCheckConnectionAck,
                          calluri::kJoinChannelRes,    calluri::kRequestChannel2Res};

platform::Bytes packet(int32_t uri, const platform::Bytes& body) {
  ByteBuffer b(static_cast<int32_t>(body.size()) + ProtoUtil::kHeaderLength);
  b.putInt32(static_cast<int32_t>(body.size()) + ProtoUtil::kHeaderLength).putInt32(uri).putInt16(200);
  if (!body.empty()) b.putData(body);
  return b.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  CountingLink link;
  KivoConfig config("/nonexistent/fuzz.dat");
  config.userData().uid = 100;
  config.userData().name = "ann";
  {
    CallManager calls(&link, &config);
    switch (in.byte() % 3) {
      case 0: break;  // no call
      case 1: calls.startCall(false, "bob", 0); break;
      default: calls.onStartGroupCall(); break;
    }
    while (in.left() > 3) {
      const uint8_t route = in.byte();
      const uint8_t inner = in.byte();
      const size_t length = in.byte() + 256u * (in.byte() & 0x3);
      platform::Bytes body = in.bytes(length);
      const int32_t uri = kRoutes[route % std::size(kRoutes)];
      if (uri == linkuri::kForwardToPeer && (route & 0x80)) {
        // A well-formed forward around a fuzzed call message.
        PCS_ForwardToPeer f;
        f.forwardInfo.senderUid = 200;
        f.forwardInfo.seqId = inner;
        f.oUri = kInner[inner % std::size(kInner)];
        f.packData = body;
        body = platform::Bytes();
        ByteBuffer b(f.size());
        f.marshall(b);
        body = b.data();
      }
      ByteBuffer buf = ByteBuffer::wrap(packet(uri, body));
      calls.onUri(uri, buf, true, false);
    }
  }
  platform::RunLoop::main().reset();
  return 0;
}
