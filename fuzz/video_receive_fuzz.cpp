// The video engine's receive path over a stream of datagrams: each is read as a video data packet (or an
// acknowledgement, or a peer ping), and the data packets go through frame assembly into the jitter buffer
// and the downlink resend control, as the receiver hands them on. The first byte of each record is its
// length (0: the rest of the input), then the datagram. Packets may drive at most the bounded windows of
// those components: no crash, no hang, no growth past them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "media/videoengine/DownlinkResendController.h"
#include "media/videoengine/VideoProxyMessages.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "media/videoengine/SortCache.h"
#include "media/videoengine/VideoJitterBufferImpl2.h"

namespace {

class Sink : public videosdk::IResendVideoDataSender, public videosdk::ILastPlaySeqProvider {
 public:
  void pushResendVideoData(const uint8_t*, uint32_t) override {}
  int32_t lastPlaySeq() override { return played; }
  int32_t played = 0;
};

template <class M>
bool parse(const std::vector<uint8_t>& bytes, M& m) {
  try {
    kivomobile::sox::Unpack u(bytes.data(), uint32_t(bytes.size()));
    m.unmarshal(u);
    return true;
  } catch (const kivomobile::sox::PacketError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  Sink sink;
  videosdk::VideoJitterBufferImpl2 buffer(nullptr, videosdk::VideoId{});
  videosdk::SortCache cache(&buffer);
  videosdk::DownlinkResendController resend(&sink, nullptr, &sink);
  resend.stop();
  int records = 0;
  while (in.left() > 0 && records++ < 4096) {
    const uint8_t n = in.byte();
    const std::vector<uint8_t> datagram = in.bytes(n == 0 ? in.left() : n);
    if (datagram.size() >= 2 && (datagram[0] & 0x0F) == videosdk::PPackVideoStreamDataAck::kCompactType) {
      videosdk::PPackVideoStreamDataAck ack;
      parse(datagram, ack);
      continue;
    }
    if (datagram.size() >= 1 && datagram[0] == 0xFF) {
      kivomobile::protocol::session::PP2pPing3 ping;
      parse(std::vector<uint8_t>(datagram.begin() + 1, datagram.end()), ping);
      continue;
    }
    auto packet = std::make_shared<videosdk::PPackVideoStreamData>();
    if (!parse(datagram, *packet)) continue;
    if (packet->getFrameType() != 0) resend.onVideoPacket(*packet);
    cache.push(packet);
    if (records % 8 == 0) {
      sink.played = int32_t(packet->frameSeq);
      resend.onTimer();
      buffer.poll();
    }
  }
  resend.onTimer();
  buffer.poll();
  return 0;
}
