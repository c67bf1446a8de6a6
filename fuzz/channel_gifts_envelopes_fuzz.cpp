// The channel room's envelopes about flowers, VIP and nobles, session cards and singer photos as the link
// hands them on: an envelope read as the link reads it offered to the channel wrapper, whose transmitted
// social answers are parsed once more; every message handed on is read whole.
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/channel/ChannelWrapper.h"

namespace {

class Reader : public ChannelGiftsWrapperDelegate {
 public:
  void onFlowerConfigNotify(const KvProtos::FlowerConfigNotify& m) override {
    sum_ += m.ready_count() + m.grow_period() + m.max_count();
  }
  void onFlowerGiftNotify(const KvProtos::FlowerGiftNotify& m) override {
    for (const auto& g : m.gifts()) sum_ += g.count();
  }
  void onFlowerSyncMyData(const KvProtos::FlowerSyncMyData& m) override { sum_ += m.remain_time(); }
  void onFlowerChannelConfigNotify(const KvProtos::FlowerChannelConfigNotify& m) override {
    sum_ += m.subsid();
  }
  void onSessionVipList(const KvProtos::SessionVipList& m) override {
    for (const auto& v : m.vip_infos()) sum_ += v.uid() + v.vip_grade();
  }
  void onSessionNobleNotify(const KvProtos::SessionNobleNotify& m) override {
    // Paired only as far as both lists reach.
    for (int i = 0; i < m.uids_size() && i < m.grades_size(); ++i) sum_ += m.uids(i) + m.grades(i);
    for (const auto& nick : m.nicks()) sum_ += nick.size();
  }
  void onSessionCardAck(const KvProtos::SessionCardAck& m) override {
    for (const auto& c : m.cards())
      if (c.image_urls_size() > 0) sum_ += c.image_urls(0).size();
  }
  void onSingerCardPush(const KvProtos::SingerCardPush& m) override { sum_ += m.photo_urls_size(); }
  void onAppAddedNotify(const KvProtos::AppAddedNotify& m) override { sum_ += m.app_type(); }
  void onSingerPhotoAck(const KvSocProtos::SingerPhotoAck& m) override {
    for (const auto& p : m.photos())
      if (p.photo_urls_size() > 0) sum_ += p.uid() + p.photo_urls(0).size();
  }

 private:
  uint64_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  static Reader reader;
  static ChannelWrapper wrapper(link);
  wrapper.setGiftsDelegate(&reader);
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
    return proto->ParsePartialFromArray(data, int(size)) && proto->IsInitialized();
  });
  if (protocol) (void)wrapper.handleProtocol(protocol);
  return 0;
}
