// The FEC receiver over received video packets. The first input byte is the last played frame (minus 1);
// then each datagram is a time step (one byte, in 10 ms), a length (two bytes, little-endian) and that many
// bytes, read as a video packet and shown to the receiver as the player does. Rebuilt packets re-enter it.
// Every rebuilt packet must be a data packet with a payload that fits the receiver's buffer.
#include <chrono>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "media/runtime/KivomobileSox.h"
#include "media/videoengine/FecReceiver.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "platform/core/Clock.h"

namespace {

class Player : public videosdk::FecReceiverOwner {
 public:
  explicit Player(int32_t lastPlayed) : lastPlayed_(lastPlayed), receiver_(this) {}
  void onVideoPacket(std::shared_ptr<videosdk::PPackVideoStreamData> packet) override {
    if (packet->restored &&
        (packet->getFrameType() == 0 || packet->payload.empty() ||
         packet->payload.size() > size_t(videosdk::FecReceiver::kBufferSize))) {
      __builtin_trap();
    }
    receiver_.onPacket(packet);
  }
  int32_t lastPlaySeq() override { return lastPlayed_; }

 private:
  int32_t lastPlayed_;

 public:
  videosdk::FecReceiver receiver_;
};

platform::ManualClock& manualClock() {
  static auto clock = [] {
    auto c = std::make_shared<platform::ManualClock>();
    platform::Clock::install(c);
    return c;
  }();
  return *clock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ManualClock& clock = manualClock();
  kivofuzz::InputSplitter in(data, size);
  Player player(int32_t(in.byte()) - 1);
  while (in.left() >= 3) {
    clock.advance(std::chrono::milliseconds(10 * in.byte()));
    const size_t length = in.byte() | size_t(in.byte()) << 8;
    const auto bytes = in.bytes(length);
    auto packet = std::make_shared<videosdk::PPackVideoStreamData>();
    try {
      packet->unmarshal(kivomobile::sox::Unpack(bytes.data(), uint32_t(bytes.size())));
    } catch (const kivomobile::sox::UnpackError&) {
      continue;
    }
    player.onVideoPacket(packet);
  }
  return 0;
}
