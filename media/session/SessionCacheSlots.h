#pragma once
// The channel session job's speaker cache slots: eight slots, each the anchor of one speaker's context (its
// stream cache, the packet parser that feeds it and the stream processor that decodes for it), and the
// play-out pulls through them. Slots are made and emptied by the job under its lock; the pulls come from the
// audio render thread without it, each through the slot's anchor, which keeps the context alive while the
// pull runs. The newest picture of a pull goes to the render target (the job's owner).
#include <atomic>
#include <cstdint>

#include "media/base/ObserverAnchor.h"
#include "media/base/StreamFormat.h"

class SessionStreamCache;
class SessionNetPacketParse;
class SessionStreamProcessor;
class SynTimeTable;

inline constexpr int kSessionCacheSlots = 8;

class SessionCacheSlots {
 public:
  // Where the pictures of a pull go: the owner's anchor, the sender it is told, and the sub-channel that
  // makes the pictures' user group id.
  class RenderTarget {
   public:
    virtual MediaLibrary::ObserverAnchor* RenderOwner() = 0;
    virtual void* RenderSender() = 0;
    virtual uint32_t RenderSubSid() = 0;

   protected:
    ~RenderTarget() = default;
  };
  // One speaker's slot.
  struct Context {
    RenderTarget* target = nullptr;
    SessionStreamCache* cache = nullptr;
    SessionNetPacketParse* parser = nullptr;
    SessionStreamProcessor* processor = nullptr;  // owned by the cache
    int32_t slot = -1;
    uint64_t streamId = 0;
  };
  // What a new speaker's cache and parser are made with.
  struct Speaker {
    uint32_t uid = 0;
    uint64_t streamId = 0;
    uint32_t ownUid = 0;
    uint32_t subSid = 0;
    MediaLibrary::ObserverAnchor* jobAnchor = nullptr;  // the cache's and the parser's reports go there
    MediaLibrary::AudioStreamFormat format{};
    SynTimeTable* syncTable = nullptr;
  };

  explicit SessionCacheSlots(RenderTarget* target) : target_(target) {}
  SessionCacheSlots(const SessionCacheSlots&) = delete;
  SessionCacheSlots& operator=(const SessionCacheSlots&) = delete;

  // The slot whose parser serves the uid, or kSessionNoCacheSlot.
  int32_t Find(uint32_t uid) const;
  Context* Get(int32_t slot) const;
  // Makes the speaker's slot in the first free one: its number, or kSessionNoCacheSlot when all are taken.
  int32_t Create(const Speaker& speaker);
  // Empties the slot and answers its anchor (null when it was empty); Free then ends the slot's life.
  MediaLibrary::ObserverAnchor* Take(int32_t slot);
  // Waits until no pull runs through the anchor, then deletes the slot's parser, cache and processor.
  static void Free(MediaLibrary::ObserverAnchor* anchor);
  // The streams opened in all slots: video ones and audio ones (app id 0).
  void CountOpenedStreams(uint32_t* video, uint32_t* audio) const;

  // Play-out (render thread). The pulled bytes of one slot into the buffer; with videoOnly only a slot
  // without opened audio is pulled (its pictures shown, its sound, if any, discarded).
  uint32_t Pull(int32_t slot, float seconds, void* buffer, uint32_t capacity, bool videoOnly);

 private:
  struct PullRequest;
  static bool OnSlotEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* record);

  RenderTarget* target_;
  std::atomic<MediaLibrary::ObserverAnchor*> slots_[kSessionCacheSlots] = {};
};
