#pragma once
// The channel wrapper's calls for the room's flowers, VIP and noble lists, session cards and singer photos,
// which the channel model takes to show gifts and cards in the channel room.
#include "kivo_cs.pb.h"
#include "kivo_soc.pb.h"

// What the channel wrapper hands on about flowers, VIP and noble state, session cards and singer photos.
// Each message is passed only when its envelope carries it.
class ChannelGiftsWrapperDelegate {
 public:
  virtual ~ChannelGiftsWrapperDelegate() = default;
  virtual void onFlowerConfigNotify(const KvProtos::FlowerConfigNotify& /*m*/) {}
  virtual void onFlowerGiftNotify(const KvProtos::FlowerGiftNotify& /*m*/) {}
  virtual void onFlowerSyncMyData(const KvProtos::FlowerSyncMyData& /*m*/) {}
  virtual void onFlowerChannelConfigNotify(const KvProtos::FlowerChannelConfigNotify& /*m*/) {}
  virtual void onSessionVipList(const KvProtos::SessionVipList& /*m*/) {}
  virtual void onSessionNobleNotify(const KvProtos::SessionNobleNotify& /*m*/) {}
  virtual void onSessionCardAck(const KvProtos::SessionCardAck& /*m*/) {}
  virtual void onSingerCardPush(const KvProtos::SingerCardPush& /*m*/) {}
  // Applications added to or removed from the channel, as far as nobles go; the video delegate takes
  // them as well.
  virtual void onAppAddedNotify(const KvProtos::AppAddedNotify& /*m*/) {}
  virtual void onAppRemovedNotify(const KvProtos::AppRemovedNotify& /*m*/) {}
  // A transmitted social answer of singer photos.
  virtual void onSingerPhotoAck(const KvSocProtos::SingerPhotoAck& /*m*/) {}
};
