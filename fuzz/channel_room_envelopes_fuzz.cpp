// The channel room's notices as the link hands them on: an envelope read as the link reads it (a partial
// parse, then the required-field check) offered to the channel wrapper, whose room notices reach a delegate
// that reads them as the channel model does (the UTF-16LE chat text, the queue's lists and times).
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/channel/ChannelTextCoding.h"
#include "service/channel/ChannelWrapper.h"

namespace {

class Reader : public ChannelRoomWrapperDelegate {
 public:
  void onTextChatNotify(const KvProtos::TextChatNotify& m) override {
    const std::string text = utf8FromChannelTextBytes(m.text());
    // Two bytes make one unit, and one unit at most three UTF-8 bytes.
    if (text.size() > m.text().size() / 2 * 3) __builtin_trap();
    if (channelTextBytesFromUtf8(text).size() % 2 != 0) __builtin_trap();
  }
  void onSessionMicqueueListNotify(const KvProtos::SessionMicqueueListNotify& m) override {
    const auto& info = m.info();
    const uint32_t remain =
        info.total_time() > info.elapsed_time() ? info.total_time() - info.elapsed_time() : 0;
    if (remain > info.total_time()) __builtin_trap();
    (void)info.uids().size();
  }
  void onSessionChorusListChanged(const KvProtos::SessionChorusListChanged& m) override {
    (void)m.change_type();
    (void)m.uids().size();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  static Reader reader;
  static ChannelWrapper wrapper(link, nullptr);
  wrapper.setRoomDelegate(&reader);
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
    return proto->ParsePartialFromArray(data, int(size)) && proto->IsInitialized();
  });
  if (!protocol) return 0;
  (void)wrapper.handleProtocol(protocol);
  return 0;
}
