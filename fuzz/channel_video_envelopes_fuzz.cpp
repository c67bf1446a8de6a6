// The channel's video, live, application, props and education envelopes as the link hands them on: an
// envelope read as the link reads it offered to the channel wrapper; every message handed on is read whole.
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/channel/ChannelWrapper.h"

namespace {

// Runs one serialized envelope through a channel wrapper and folds fields of the messages that
// come back into one running sum. The entry point parses the input, drops it if it is malformed or
// incomplete, and otherwise passes it to the wrapper, which reports to this delegate. Link,
// delegate and wrapper are built on the first input and reused, so state left by one input is
// still there for the next.
class Reader : public ChannelVideoWrapperDelegate {
 public:
  void onSessionVideoStreamNotify(const KvProtos::SessionVideoStreamNotify& m) override {
    for (const auto& s : m.streams()) sum_ += s.stream_id() + s.app_id();
    sum_ += m.subsid();
  }
  void onSessionVideoInfoChanged(const KvProtos::SessionVideoInfoChanged& m) override {
    // Only the number of TCP ports is read, not the ports; the cast turns that int count into a
    // 64-bit unsigned operand.
    for (const auto& p : m.video_proxies()) sum_ += p.ipv4() + uint64_t(p.tcp_ports().port_size());
    sum_ += m.config().is_new_protocol() + m.config().video_group_id() + m.app_id() + m.user_group_id();
  }
  void onSessionVideoConfigNotify(const KvProtos::SessionVideoConfigNotify& m) override {
    sum_ += m.app_id() + m.config().video_group_id();
  }
  void onVideoQueuePositionNotify(const KvProtos::VideoQueuePositionNotify& m) override {
    sum_ += m.position() + m.is_full();
  }
  void onVideoPunishNotify(const KvProtos::VideoPunishNotify& m) override {
    sum_ += m.type() + m.message().size();
  }
  void onVideoStartAck(const KvProtos::VideoStartAck& m) override {
    sum_ += m.result() + m.sid() + m.subsid() + m.program_id().size() + m.app_id() + m.live_room_type();
  }
  void onUpdateVideoDescriptionAck(const KvProtos::UpdateVideoDescriptionAck& m) override {
    sum_ += m.result();
  }
  void onQueryVideoRoomAck(const KvProtos::QueryVideoRoomAck& m) override { sum_ += m.result() + m.sid(); }
  void onBindVideoRoomAck(const KvProtos::BindVideoRoomAck& m) override { sum_ += m.result() + m.sid(); }
  void onChannelAppAdded(const KvProtos::AppAddedNotify& m) override { sum_ += m.app_type(); }
  void onChannelAppRemoved(const KvProtos::AppRemovedNotify& m) override { sum_ += m.app_type(); }
  void onAppInfoAck(const KvProtos::AppInfoAck& m) override { sum_ += m.result() + m.app_version(); }
  void onSessionTemplateAck(const KvProtos::SessionTemplateAck& m) override {
    sum_ += m.subsid() + m.template_type();
  }
  void onPropsGiftNotify(const KvProtos::PropsGiftNotify& m) override {
    for (const auto& g : m.gifts())
      sum_ += g.gift_type() + g.count() + g.from_nick().size() + g.to_nick().size();
  }
  void onPropsConfigNotify(const KvProtos::PropsConfigNotify& m) override {
    sum_ += m.v4_url().size() + m.normal_url().size() + m.special_url().size() + m.free_url().size();
  }

 private:
  // Unsigned, so a long run wraps modulo 2^64 instead of overflowing. It is not reset between
  // inputs.
  uint64_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  static Reader reader;
  static ChannelWrapper wrapper(link);
  // Must come before handleProtocol, so that the first input already has a receiver. Later calls
  // pass the same pointer, valid because the reader is static.
  wrapper.setVideoDelegate(&reader);
  // An empty input parses as an empty message, so IsInitialized alone decides whether it goes on.
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
    return proto->ParsePartialFromArray(data, int(size)) && proto->IsInitialized();
  });
  if (protocol) (void)wrapper.handleProtocol(protocol);
  return 0;
}
