#pragma once
// The channel wrapper's calls for the channel's video streams, the own live broadcast, the channel's
// applications and template and props gifts, which the channel model takes.
#include "kivo_cs.pb.h"

// What the channel wrapper hands on about the channel's video, the own live broadcast, the channel's
// applications and template, props gifts and the education notices. Each message is passed only when its
// envelope carries it.
class ChannelVideoWrapperDelegate {
 public:
  virtual ~ChannelVideoWrapperDelegate() = default;
  // The channel's video.
  virtual void onSessionVideoStreamNotify(const KvProtos::SessionVideoStreamNotify& /*m*/) {}
  virtual void onSessionVideoInfoChanged(const KvProtos::SessionVideoInfoChanged& /*m*/) {}
  virtual void onSessionVideoConfigNotify(const KvProtos::SessionVideoConfigNotify& /*m*/) {}
  virtual void onVideoQueuePositionNotify(const KvProtos::VideoQueuePositionNotify& /*m*/) {}
  // The own live.
  virtual void onVideoPunishNotify(const KvProtos::VideoPunishNotify& /*m*/) {}
  virtual void onVideoStartAck(const KvProtos::VideoStartAck& /*m*/) {}
  virtual void onUpdateVideoDescriptionAck(const KvProtos::UpdateVideoDescriptionAck& /*m*/) {}
  virtual void onQueryVideoRoomAck(const KvProtos::QueryVideoRoomAck& /*m*/) {}
  virtual void onBindVideoRoomAck(const KvProtos::BindVideoRoomAck& /*m*/) {}
  // Applications and template.
  virtual void onChannelAppAdded(const KvProtos::AppAddedNotify& /*m*/) {}
  virtual void onChannelAppRemoved(const KvProtos::AppRemovedNotify& /*m*/) {}
  virtual void onAppInfoAck(const KvProtos::AppInfoAck& /*m*/) {}
  virtual void onSessionTemplateAck(const KvProtos::SessionTemplateAck& /*m*/) {}
  // Props.
  virtual void onPropsGiftNotify(const KvProtos::PropsGiftNotify& /*m*/) {}
  virtual void onPropsConfigNotify(const KvProtos::PropsConfigNotify& /*m*/) {}
};
