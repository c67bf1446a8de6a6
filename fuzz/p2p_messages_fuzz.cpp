// The peer-to-peer manager over a sequence of received messages whose bytes come from the input, each from
// the proxy or from one of four peer addresses, with timer ticks in between: punches, punch answers, leave
// notices, pings and keep-alives, peer lists, relayed punches and pings, subscriptions and their answers,
// verdicts, downstream lists, peer video and video from the proxy. Each record of the input:
//   control (1 byte: bit 0 from the proxy, bits 1-2 the peer, bit 3 a 100 ms tick before, bit 4 a 3.1 s tick)
//   packet length (2 bytes), packet (a whole packet with its 10-byte header).
#include <chrono>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "media/base/MediaLibrary.h"
#include "media/base/MediaPlatform.h"
#include "media/p2p/P2PManager.h"
#include "testing/support/media/p2p/P2PTestSupport.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/VideoStream.h"
#include "platform/core/Clock.h"

namespace {

void silentHost(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "1.0");
  if (code == kHostEventIsBackground) *static_cast<uint8_t*>(payload) = 0;
}

std::shared_ptr<platform::ManualClock> gClock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gClock = std::make_shared<platform::ManualClock>();
  platform::Clock::install(gClock);
  if (!IsLibraryInitialized()) LibraryInitialize(silentHost, 0, MediaPlatformStartup());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gClock) LLVMFuzzerInitialize(nullptr, nullptr);
  kivofuzz::InputSplitter in(data, size);
  p2ptest::FakeHost host;
  p2ptest::FakeLink link;
  host.link = &link;
  host.streamIds = {uint64_t(500) << 32 | 1, uint64_t(501) << 32 | 2};
  host.publishers = {500, 501};
  host.syncTimes[500] = {1000, 0};
  host.syncTimes[100] = {1000, 0};
  P2PSessionIdentity identity;
  identity.uid = 100;
  identity.subSid = 9;
  P2PManager manager(&host, 7, identity);
  manager.streamManager()->setPeerRole(1);
  while (in.left() > 0) {
    const uint8_t control = in.byte();
    const uint16_t length = uint16_t(in.byte() | (in.byte() << 8));
    const std::vector<uint8_t> packet = in.bytes(length);
    if (control & 0x08) gClock->advance(std::chrono::milliseconds(100));
    if (control & 0x10) gClock->advance(std::chrono::milliseconds(3100));
    if (control & 0x18) manager.onTimer(PlatTickCountMs());
    ProtocolBase* raw = nullptr;
    CreateProtocolFromPacket(packet.data(), int32_t(packet.size()), &raw);
    ProtocolPtr<> msg(raw);
    if (!msg) continue;
    msg->setProtocolLength(uint32_t(packet.size()) - 10);
    const P2PSource source = (control & 1) ? P2PSource::Proxy()
                                           : P2PSource::Peer(0x0100007F, uint16_t(6001 + ((control >> 1) & 3)));
    if ((control & 1) && (msg->GetUri() == ProtocolVideo::kUri2 || msg->GetUri() == ProtocolVideo::kUri3))
      manager.onServerVideo(static_cast<ProtocolVideo*>(msg.get()));
    else
      manager.onProtocolArrived(msg.get(), source);
  }
  return 0;
}
