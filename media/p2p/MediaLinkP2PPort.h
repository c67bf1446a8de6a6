#pragma once
// The media link of an application id as the peer-to-peer manager reaches it: the session hands this out
// from P2PSessionHost::FindMediaLink for its video links.
#include "media/link/MediaLink.h"
#include "media/p2p/P2PHost.h"

class MediaLinkP2PPort : public P2PLink {
 public:
  explicit MediaLinkP2PPort(MediaLink* link) : link_(link) {}
  bool IsLinkReady(int32_t kind) override { return link_->IsLinkReady(kind); }
  bool IsLoggedIn() override { return link_->IsLoggedIn(); }
  bool SendProtocol(int32_t kind, ProtocolBase* message) override { return link_->SendProtocol(kind, message); }
  bool SendProtocolDirect(ProtocolBase* message, uint32_t ip, uint16_t port) override {
    return link_->SendProtocolDirect(message, ip, port);
  }
  void SendToMediaProxy(ProtocolBase* message) override { link_->SendToMediaProxy(message); }
  LinkStatics* GetAttachedObject() override { return link_->GetAttachedObject(); }
  uint32_t GetSentProtocolCnt() override { return link_->GetSentProtocolCnt(); }
  void SetPeerSources(const std::set<std::pair<uint32_t, uint16_t>>& sources) override {
    link_->SetPeerSources(sources);
  }

 private:
  MediaLink* link_;
};
