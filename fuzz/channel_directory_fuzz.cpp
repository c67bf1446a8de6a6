// The channel directory's answers and the live notices as the link hands them on: an envelope read as the
// link reads it (a partial parse, then the required-field check) offered to the directory wrapper, the
// live-notice core and the channel wrapper (search answers), whose delegates read every field they pass on.
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/channel/ChannelCategoryWrapper.h"
#include "service/channel/ChannelWrapper.h"
#include "service/channel/LiveShowCore.h"

namespace {

size_t sink = 0;

class Reader : public ChannelCategoryWrapperDelegate,
               public ChannelWrapperDelegate,
               public LiveShowCoreDelegate {
 public:
  void onFavoriteAck(const KvProtos::FavoriteAck& ack) override {
    for (const auto& f : ack.favorites()) sink += f.sid() + f.asid() + f.desc().size() + f.icon_url().size();
  }
  void onGuildAck(const KvProtos::GuildAck& ack) override { guilds(ack.guilds()); }
  void onGuildListAck(const KvProtos::GuildListAck& ack) override { guilds(ack.guilds()); }
  void onSessionLeaveGuildAck(const KvProtos::SessionLeaveGuildAck& ack) override { sink += ack.sid(); }
  void onAddRemoveFavoriteAck(const KvProtos::AddRemoveFavoriteAck& ack) override { sink += ack.sid(); }
  void onSearchChannelByNameAck(const KvProtos::SearchChannelByNameAck& ack) override {
    for (const auto& c : ack.channels()) sink += c.sid() + c.asid() + c.name().size() + c.logo_url().size();
    sink += ack.total_count();
  }
  void onSystemMessage(const std::string& text, uint32_t appId, uint32_t msgType, uint32_t msgClass,
                       uint32_t waitTime) override {
    sink += text.size() + appId + msgType + msgClass + waitTime;
  }
  void onFollowNotice(const std::string& text, uint32_t type) override { sink += text.size() + type; }

 private:
  static void guilds(const google::protobuf::RepeatedPtrField<KvProtos::GuildItem>& items) {
    for (const auto& g : items) sink += g.sid() + g.role() + g.desc().size() + g.icon_url().size();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  static Reader reader;
  static ChannelCategoryWrapper directory(link, &reader);
  static ChannelWrapper channel(link, &reader);
  static LiveShowCore live(link);
  live.setDelegate(&reader);
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
    return proto->ParsePartialFromArray(data, int(size)) && proto->IsInitialized();
  });
  if (!protocol) return 0;
  if (!directory.handleProtocol(protocol) && !live.wrapper().handleProtocol(protocol))
    (void)channel.handleProtocol(protocol);
  return 0;
}
