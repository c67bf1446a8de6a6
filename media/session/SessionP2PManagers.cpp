/*
 * Keeps one peer-to-peer manager per non-zero app id, along with the port to that app id's link
 * and the view its link is given. Get makes a manager on first use and Find only looks it up,
 * which Tick relies on to skip managers dropped during its walk. Managers and ports go together in
 * Delete and DestroyAll, while views are never erased.
 */
#include "media/session/SessionP2PManagers.h"

#include "media/base/MediaLog.h"
#include "media/p2p/MediaLinkP2PPort.h"
#include "media/p2p/P2PManager.h"

namespace {
constexpr int32_t kLinkModule = 100;
}  // namespace

SessionP2PManagers::SessionP2PManagers(P2PSessionHost* host, MakeLinkView makeView)
    : host_(host), makeView_(std::move(makeView)) {}

// Defined here because the header only forward-declares the manager and port types, and unique_ptr
// needs them complete to destroy them.
SessionP2PManagers::~SessionP2PManagers() = default;

// The identity is used only when a manager is made; an existing one is returned as it is, whatever
// identity is passed.
P2PManager* SessionP2PManagers::Get(uint32_t appId, const P2PSessionIdentity& identity) {
  if (appId == 0) return nullptr;
  auto it = managers_.find(appId);
  if (it != managers_.end()) return it->second.get();
  auto manager = std::make_unique<P2PManager>(host_, appId, identity);
  P2PManager* made = manager.get();
  managers_[appId] = std::move(manager);
  MediaLog(kMediaLogInfo, kLinkModule, "create p2p manager for appid %u", appId);
  return made;
}

P2PManager* SessionP2PManagers::Find(uint32_t appId) const {
  auto it = managers_.find(appId);
  return it == managers_.end() ? nullptr : it->second.get();
}

void SessionP2PManagers::Delete(uint32_t appId) {
  auto it = managers_.find(appId);
  if (it == managers_.end()) return;
  // Out of the table before it goes: what its destruction calls finds it gone.
  std::unique_ptr<P2PManager> gone = std::move(it->second);
  managers_.erase(it);
  // The manager goes before its port, so the port still exists while the manager is being
  // destroyed.
  gone.reset();
  ports_.erase(appId);
}

void SessionP2PManagers::DestroyAll() {
  std::map<uint32_t, std::unique_ptr<P2PManager>> managers;
  managers.swap(managers_);
  managers.clear();
  ports_.clear();
}

void SessionP2PManagers::Tick(uint32_t now) {
  // A manager's tick may make or drop managers only through the job's own calls, which this copy survives.
  std::vector<uint32_t> apps;
  for (const auto& [appId, manager] : managers_) apps.push_back(appId);
  for (uint32_t appId : apps)
    if (P2PManager* manager = Find(appId)) manager->onTimer(now);
}

MediaLinkP2PManager* SessionP2PManagers::LinkView(uint32_t appId) {
  if (appId == 0) return nullptr;
  std::unique_ptr<MediaLinkP2PManager>& view = linkViews_[appId];
  if (!view) view = makeView_(appId);
  return view.get();
}

P2PLink* SessionP2PManagers::PortOf(uint32_t appId, MediaLink* link) {
  if (!link) {
    ports_.erase(appId);
    return nullptr;
  }
  auto& entry = ports_[appId];
  // The same link keeps its port, so pointers handed out earlier stay valid; another link frees
  // the old port.
  if (entry.first != link || !entry.second) {
    entry.first = link;
    entry.second = std::make_unique<MediaLinkP2PPort>(link);
  }
  return entry.second.get();
}

void SessionP2PManagers::DropPort(uint32_t appId) { ports_.erase(appId); }
