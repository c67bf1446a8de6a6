#pragma once
// The channel session's peer-to-peer managers: one P2PManager per video app id, made on first use (never for
// the voice's app id 0) and dropped with the peer-to-peer mode or the session; the port each manager reaches
// its app id's media link through, remade when that link changes and dropped with it; and what the links
// reach their app id's manager through, kept for the session's whole life (a link's socket thread may hold
// one while the manager itself is dropped). The job owns it and uses it under the job lock; a manager's own
// calls back into the job may make or drop managers, which every walk here survives.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "media/link/MediaLinkTypes.h"
#include "media/p2p/P2PHost.h"

class MediaLink;
class MediaLinkP2PPort;
class P2PManager;

class SessionP2PManagers {
 public:
  using MakeLinkView = std::function<std::unique_ptr<MediaLinkP2PManager>(uint32_t appId)>;

  // host: what the managers reach the session through; makeView: what a link of an app id is given.
  SessionP2PManagers(P2PSessionHost* host, MakeLinkView makeView);
  ~SessionP2PManagers();
  SessionP2PManagers(const SessionP2PManagers&) = delete;
  SessionP2PManagers& operator=(const SessionP2PManagers&) = delete;

  // The app id's manager, made with the session's identity when there is none; null for app id 0.
  P2PManager* Get(uint32_t appId, const P2PSessionIdentity& identity);
  // The app id's manager if there is one.
  P2PManager* Find(uint32_t appId) const;
  // Drops the app id's manager and its port.
  void Delete(uint32_t appId);
  // Drops every manager and port; the links' views stay.
  void DestroyAll();
  // Each manager's tick, over the app ids there were when it began.
  void Tick(uint32_t now);
  // What the app id's link reaches its manager through (made once, kept while this lives); null for 0.
  MediaLinkP2PManager* LinkView(uint32_t appId);
  // The manager's view of the app id's link (null when there is none; remade when the link changed).
  P2PLink* PortOf(uint32_t appId, MediaLink* link);
  void DropPort(uint32_t appId);

 private:
  P2PSessionHost* host_;
  MakeLinkView makeView_;
  std::map<uint32_t, std::unique_ptr<MediaLinkP2PManager>> linkViews_;
  std::map<uint32_t, std::unique_ptr<P2PManager>> managers_;
  std::map<uint32_t, std::pair<MediaLink*, std::unique_ptr<MediaLinkP2PPort>>> ports_;
};
