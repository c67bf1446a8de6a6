#pragma once
// The channel session job's link set: the server address entries the owner gave per app id (app id 0 the
// media proxy of the voice, every other a video proxy's app id) and the one media link made from each entry.
// It decides which given addresses are kept, whether an entry's link must be made anew and whether an app id
// has its link; the links themselves are made and released by the job through LinkMaker, which knows what a
// link logs in with. The job owns the set and calls it under the job lock only; the set never reads a link.
#include <cstdint>
#include <map>
#include <vector>

#include "media/link/MediaLinkTypes.h"

class MediaLink;

class SessionLinkSet {
 public:
  // One app id's entry: the accepted addresses in the order given, the video protocol version (1 or 2 for a
  // video app id; whatever was given for app id 0) and the owner's timestamp of the list, which a link made
  // from the entry carries as its joined time.
  struct Entry {
    std::vector<MediaLibrary::MediaSrvAddr> addrs;
    uint32_t videoVersion = 0;
    uint32_t timestamp = 0;
  };
  // What makes the link of an entry (logging in at once) and releases a link the set gave up.
  class LinkMaker {
   public:
    virtual ~LinkMaker() = default;
    virtual MediaLink* MakeLink(uint32_t appId, const Entry& entry) = 0;
    virtual void ReleaseLink(MediaLink* link) = 0;
  };

  explicit SessionLinkSet(LinkMaker* maker) : maker_(maker) {}
  SessionLinkSet(const SessionLinkSet&) = delete;
  SessionLinkSet& operator=(const SessionLinkSet&) = delete;

  // The addresses.
  // A video app id's list counts only with video protocol version 1 or 2.
  static bool IsAcceptedVideoVersion(uint32_t appId, uint32_t videoVersion) {
    return appId == 0 || videoVersion == 1 || videoVersion == 2;
  }
  // The usable addresses of a list, in order: a non-zero IPv4 address not kept before, with TCP and UDP
  // ports; port counts beyond what the record holds are clamped.
  static std::vector<MediaLibrary::MediaSrvAddr> AcceptAddrs(const MediaLibrary::MediaSrvAddr* addrs,
                                                              uint32_t count);
  // Stores the app id's entry, or erases it when nothing was kept.
  void StoreAddrs(uint32_t appId, std::vector<MediaLibrary::MediaSrvAddr> kept, uint32_t videoVersion,
                  uint32_t timestamp);
  Entry* FindEntry(uint32_t appId);
  // The app id's entry, made empty when it has none.
  Entry& EntryOf(uint32_t appId) { return entries_[appId]; }
  std::map<uint32_t, Entry>& Entries() { return entries_; }
  bool HasVideoV2Addrs(uint32_t appId) const;

  // The links.
  MediaLink* Find(uint32_t appId) const;
  const std::map<uint32_t, MediaLink*>& Links() const { return links_; }
  bool Empty() const { return links_.empty(); }
  // Whether the app id's link must be made anew for its entry: the list has another timestamp than the
  // link's joined time or, for a video app id, another video protocol version.
  static bool NeedsNewLink(uint32_t appId, const Entry& entry, uint32_t joinedTime, uint32_t linkVersion) {
    return joinedTime != entry.timestamp || (appId != 0 && linkVersion != entry.videoVersion);
  }
  // Makes and keeps the app id's link from its entry (which it has).
  MediaLink* Make(uint32_t appId);
  // Forgets the app id's link and releases it (nothing without one).
  void Release(uint32_t appId);
  // Forgets the app id's link without releasing it; the caller releases it.
  MediaLink* Take(uint32_t appId);
  std::map<uint32_t, MediaLink*> TakeAll();
  void Put(uint32_t appId, MediaLink* link) { links_[appId] = link; }
  // A video app id has its link exactly while it has an entry and the job wants it: makes or releases the
  // link to match. 1 a link was made, -1 one was released, 0 nothing changed.
  int32_t Enforce(uint32_t appId, bool wanted);

 private:
  LinkMaker* maker_;
  std::map<uint32_t, Entry> entries_;
  std::map<uint32_t, MediaLink*> links_;
};
