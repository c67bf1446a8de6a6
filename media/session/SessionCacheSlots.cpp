#include "media/session/SessionCacheSlots.h"

#include <algorithm>

#include "media/base/MediaLibrary.h"
#include "media/cache/SessionStreamCache.h"
#include "media/cache/StreamData.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SessionResult.h"
#include "media/session/SessionStreamProcessor.h"

using MediaLibrary::ObserverAnchor;

namespace {
constexpr const char* kPath = "media/session/SessionCacheSlots.cpp";
constexpr int32_t kPullMessage = -1;
}  // namespace

// The pull request a slot's anchor receives with message -1.
struct SessionCacheSlots::PullRequest {
  int32_t slot = 0;
  float seconds = 0;
  void* buffer = nullptr;
  uint32_t capacity = 0;
  uint32_t pulled = 0;
  bool videoOnly = false;
};

int32_t SessionCacheSlots::Find(uint32_t uid) const {
  for (int32_t i = 0; i < kSessionCacheSlots; ++i) {
    Context* c = Get(i);
    if (c && c->parser->GetUid() == uid) return i;
  }
  return kSessionNoCacheSlot;
}

SessionCacheSlots::Context* SessionCacheSlots::Get(int32_t slot) const {
  if (slot < 0 || slot >= kSessionCacheSlots) return nullptr;
  ObserverAnchor* anchor = slots_[slot].load();
  return anchor ? static_cast<Context*>(anchor->GetContext()) : nullptr;
}

int32_t SessionCacheSlots::Create(const Speaker& speaker) {
  int32_t slot = -1;
  for (int32_t i = 0; i < kSessionCacheSlots && slot < 0; ++i)
    if (!slots_[i].load()) slot = i;
  if (slot < 0) return kSessionNoCacheSlot;
  auto* context = new Context;
  context->target = target_;
  context->slot = slot;
  context->streamId = speaker.streamId;
  context->processor = new SessionStreamProcessor(speaker.format);
  context->processor->SetJob(speaker.syncTable);
  context->processor->SetOwnUid(speaker.ownUid);
  context->processor->SetSpeakerUid(speaker.uid);
  context->cache = new SessionStreamCache(speaker.jobAnchor, context->processor, kCacheFlagDummyVideoInBackground);
  context->cache->SetStreamId(speaker.streamId);
  context->parser = new SessionNetPacketParse(speaker.jobAnchor, speaker.uid, speaker.subSid, speaker.ownUid);
  context->parser->SetStreamCache(context->cache);
  if (speaker.streamId) context->parser->SetStreamId(speaker.streamId);
  ObserverAnchor* anchor = NewObserverAnchor(&SessionCacheSlots::OnSlotEvent);
  anchor->SetContext(context);
  slots_[slot] = anchor;
  return slot;
}

ObserverAnchor* SessionCacheSlots::Take(int32_t slot) {
  if (slot < 0 || slot >= kSessionCacheSlots) return nullptr;
  return slots_[slot].exchange(nullptr);
}

void SessionCacheSlots::Free(ObserverAnchor* anchor) {
  if (!anchor) return;
  auto* context = static_cast<Context*>(anchor->GetContext());
  // Waits until no pull runs through the slot.
  DeleteObserverAnchor(&anchor);
  if (!context) return;
  delete context->parser;
  context->parser = nullptr;
  delete context->cache;  // stops its worker and deletes its processor
  context->cache = nullptr;
  delete context;
}

void SessionCacheSlots::CountOpenedStreams(uint32_t* video, uint32_t* audio) const {
  *video = 0;
  *audio = 0;
  for (int32_t i = 0; i < kSessionCacheSlots; ++i) {
    Context* c = Get(i);
    if (!c) continue;
    std::vector<uint32_t> apps;
    c->cache->GetOpenedStreamAppIds(&apps);
    for (uint32_t app : apps) ++(app == 0 ? *audio : *video);
  }
}

uint32_t SessionCacheSlots::Pull(int32_t slot, float seconds, void* buffer, uint32_t capacity, bool videoOnly) {
  if (slot < 0 || slot >= kSessionCacheSlots) return 0;
  PullRequest request{slot, seconds, buffer, capacity, 0, videoOnly};
  if (ObserverAnchor* anchor = slots_[slot].load())
    PinAndNotifyObserver(anchor, target_->RenderSender(), kPullMessage, &request);
  return request.pulled;
}

bool SessionCacheSlots::OnSlotEvent(ObserverAnchor* anchor, void*, int32_t id, void* record) {
  if (id != kPullMessage) {
    LibAssert(false, kPath, "StreamCacheHandler", "msgid %d", id);
    return false;
  }
  auto* context = static_cast<Context*>(anchor->GetContext());
  auto* request = static_cast<PullRequest*>(record);
  if (!context || !request) return false;
  LibAssert(request->slot == context->slot, kPath, "StreamCacheHandler", "pullidx");
  if (request->capacity == 0) return false;
  if (request->videoOnly && context->cache->IsStreamOpened(0)) return false;
  StreamData data;
  data.Attach(static_cast<uint8_t*>(request->buffer), request->capacity, false);
  context->cache->PullStreams(request->seconds, &data);
  request->pulled = data.GetPulledSize();
  const uint64_t streamId = context->parser->GetStreamId();
  RenderTarget* target = context->target;
  const uint32_t subSid = target->RenderSubSid();
  ObserverAnchor* owner = target->RenderOwner();
  void* sender = target->RenderSender();
  Unpin(anchor, 0);
  uint32_t apps[8] = {};
  const uint32_t appCount = std::min<uint32_t>(data.GetVideoStreamCount(), 8);
  data.GetVideoAppIds(apps, appCount);
  for (uint32_t a = 0; a < appCount; ++a) {
    const uint32_t frames = data.GetVideoCount(apps[a]);
    if (frames == 0) continue;
    // Only the newest picture of a pull is shown; the others are freed with the pull's data.
    uint32_t ts = 0;
    const MediaLibrary::PictureData* picture = data.GetVideoBuffer(apps[a], frames - 1, &ts);
    if (!picture || !picture->data) continue;
    MJSessionVideoRenderMsg message;
    message.streamId = streamId;
    message.userGroupId = uint64_t(subSid) << 32 | apps[a];
    message.timestamp = ts;
    message.picture = *picture;
    PinAndNotifyObserver(owner, sender, kMJSessionMsgVideoRender, &message);
    if (message.picture.data == nullptr) data.DetachBuffer(apps[a], frames - 1);
  }
  return true;
}
