#include "media/session/SessionLinkSet.h"

#include <algorithm>
#include <utility>

using MediaLibrary::MediaSrvAddr;

std::vector<MediaSrvAddr> SessionLinkSet::AcceptAddrs(const MediaSrvAddr* addrs, uint32_t count) {
  std::vector<MediaSrvAddr> kept;
  for (uint32_t i = 0; addrs != nullptr && i < count; ++i) {
    MediaSrvAddr a = addrs[i];
    if (a.ip == 0 || a.tcpPortCount == 0 || a.udpPortCount == 0) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const MediaSrvAddr& k) { return k.ip == a.ip; })) continue;
    // A port count beyond what the record holds is clamped: nothing reads or writes past its port arrays.
    a.tcpPortCount = std::min(a.tcpPortCount, MediaLibrary::kMediaSrvMaxPorts);
    a.udpPortCount = std::min(a.udpPortCount, MediaLibrary::kMediaSrvMaxPorts);
    kept.push_back(a);
  }
  return kept;
}

void SessionLinkSet::StoreAddrs(uint32_t appId, std::vector<MediaSrvAddr> kept, uint32_t videoVersion,
                                uint32_t timestamp) {
  if (kept.empty())
    entries_.erase(appId);
  else
    entries_[appId] = Entry{std::move(kept), videoVersion, timestamp};
}

SessionLinkSet::Entry* SessionLinkSet::FindEntry(uint32_t appId) {
  auto it = entries_.find(appId);
  return it == entries_.end() ? nullptr : &it->second;
}

bool SessionLinkSet::HasVideoV2Addrs(uint32_t appId) const {
  auto it = entries_.find(appId);
  return it != entries_.end() && it->second.videoVersion == 2;
}

MediaLink* SessionLinkSet::Find(uint32_t appId) const {
  auto it = links_.find(appId);
  return it == links_.end() ? nullptr : it->second;
}

MediaLink* SessionLinkSet::Make(uint32_t appId) {
  MediaLink* link = maker_->MakeLink(appId, entries_.at(appId));
  links_[appId] = link;
  return link;
}

void SessionLinkSet::Release(uint32_t appId) {
  if (MediaLink* link = Take(appId)) maker_->ReleaseLink(link);
}

MediaLink* SessionLinkSet::Take(uint32_t appId) {
  auto it = links_.find(appId);
  if (it == links_.end()) return nullptr;
  MediaLink* link = it->second;
  links_.erase(it);
  return link;
}

std::map<uint32_t, MediaLink*> SessionLinkSet::TakeAll() {
  std::map<uint32_t, MediaLink*> links;
  links.swap(links_);
  return links;
}

int32_t SessionLinkSet::Enforce(uint32_t appId, bool wanted) {
  const bool useful = wanted && entries_.count(appId) != 0;
  const bool linked = links_.count(appId) != 0;
  if (useful && !linked) {
    Make(appId);
    return 1;
  }
  if (!useful && linked) {
    Release(appId);
    return -1;
  }
  return 0;
}
