// The loopback front end of the channel benchmarks: alice's account and one top channel served by the
// channel service with a media proxy, alice signed in and the channel joined.
#pragma once
#include <chrono>
#include <memory>

#include "BenchHome.h"
#include "platform/core/RunLoop.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelModel.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "utils/codec/HashUtils.h"

namespace kivobench {

class LoopbackHall {
 public:
  static constexpr uint32_t kAlice = 10001;

  // Starts the peers and adds alice's account; false when a peer did not start.
  bool start() {
    if (!peer.start({0, 0, 0}) || !proxy.start({0}, {0})) return false;
    accounts = std::make_unique<kivotest::AccountFrontend>(peer);
    kivotest::PeerAccount alice;
    alice.username = "alice";
    alice.digest = HashUtils::sha1HexString("password");
    alice.uid = kAlice;
    alice.passport = "alice_pp";
    accounts->addAccount(alice);
    channels = std::make_unique<kivotest::ChannelFrontend>(peer);
    return true;
  }

  // Serves `hall` with the media proxy.
  void addChannel(kivotest::PeerChannel hall) {
    kivotest::PeerMediaProxy media;
    media.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) media.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) media.udpPorts.push_back(p);
    hall.proxies = {media};
    channels->addChannel(hall);
  }

  // Signs alice in and joins the top channel `sid`; true once the client stands in `entry`.
  bool signInAndJoin(uint32_t sid, uint32_t entry) {
    auto& loop = platform::RunLoop::main();
    auto& auth = AuthModel::sharedObject();
    auth.setHostName("127.0.0.1", peer.ports());
    auth.login("alice", "password");
    auto& channel = ChannelModel::sharedObject();
    return loop.runUntil([&] { return auth.loggedIn(); }, std::chrono::seconds(10)) &&
           channel.joinChannel(sid, 0, 30, false, true) &&
           loop.runUntil([&] { return channel.sid() == entry; }, std::chrono::seconds(10));
  }

  kivotest::FrontendPeer peer;
  kivotest::MediaProxyPeer proxy;
  std::unique_ptr<kivotest::AccountFrontend> accounts;
  std::unique_ptr<kivotest::ChannelFrontend> channels;
};

}  // namespace kivobench
