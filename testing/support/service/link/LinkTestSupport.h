#pragma once
// Test support for the link's tests: a fixture with a loopback front end and a link of the test's own,
// and a wrapper that records what it is offered. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/link/BaseWrapper.h"
#include "service/link/ProtoLink.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace linktest {

// Offered every message; takes those its rule accepts (none by default).
class RecordingWrapper : public BaseWrapper {
 public:
  using Rule = std::function<bool(const ProxyProtocol&)>;
  explicit RecordingWrapper(std::shared_ptr<ProtoLink> link, Rule take = nullptr)
      : BaseWrapper(std::move(link)), take_(std::move(take)) {}

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override {
    seen.push_back(protocol);
    if (onHandle) onHandle(*protocol);
    return take_ ? take_(*protocol) : false;
  }

  std::vector<int> types() const {
    std::vector<int> out;
    for (const auto& p : seen) out.push_back(static_cast<int>(p->kvProto().type()));
    return out;
  }

  std::vector<std::shared_ptr<ProxyProtocol>> seen;
  std::function<void(const ProxyProtocol&)> onHandle;

 private:
  Rule take_;
};

inline KvProtos::KvProto transmitNotify(int transmitType, const std::string& data, uint32_t number = 0) {
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::TRANSMIT_DATA_NOTIFY);
  auto* notice = proto.mutable_transmit_data_notify();
  notice->set_type(static_cast<KvProtos::TransmitType>(transmitType));
  notice->set_data(data);
  notice->set_number(number);
  return proto;
}

inline KvProtos::KvProto transmitSend(int transmitType, const std::string& data, uint32_t number = 0) {
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::TRANSMIT_DATA_SEND);
  auto* send = proto.mutable_transmit_data_send();
  send->set_type(static_cast<KvProtos::TransmitType>(transmitType));
  send->set_data(data);
  send->set_number(number);
  return proto;
}

// A loopback front end on three ephemeral ports and a link to it (fallback: the same host).
class LinkPeerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    log = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log);
    ASSERT_TRUE(peer.start({0, 0, 0}));
    link = makeLink("127.0.0.1", {"127.0.0.1"});
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kProtoLinkStateNotification, [this](const platform::Notification& n) {
      stateNotices.push_back(n.userInfo[kProtoLinkStateConnectedKey].asBool());
    });
    center.addObserver(this, kProtoLinkFailToSelectServerNotification,
                       [this](const platform::Notification&) { ++failNotices; });
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    link.reset();
    peer.stop();
    platform::Logger::removeAllWriters();
    KivoTest::TearDown();
  }

  std::shared_ptr<ProtoLink> makeLink(const std::string& host, const std::vector<std::string>& fallback) {
    return std::make_shared<ProtoLink>(host, peer.ports(), fallback, peer.ports());
  }

  bool connectLink() {
    if (!link->connect()) return false;
    return runUntil([this] { return link->isConnected(); });
  }

  // Runs the main loop until the peer has received n envelopes of the type.
  bool peerGot(int type, size_t n = 1) {
    return runUntil([&] { return peer.receivedOfType(type).size() >= n; });
  }
  bool peerClosed(size_t n) {
    return runUntil([&] { return peer.waitForClosedSessions(n, 1); });
  }

  // The peer's session of the link's active socket: once the losing probes are closed, the one still open.
  uint64_t activeSession() {
    uint64_t id = 0;
    runUntil([&] {
      size_t open = 0;
      for (const auto& s : peer.sessions())
        if (s.open && s.keyed) {
          ++open;
          id = s.id;
        }
      return open == 1;
    });
    return id;
  }

  // Group and user-information requests: what the front end receives from `action`, the envelopes the
  // link itself writes (key exchange, heartbeats) left out, up to a logout marker written after it.
  std::vector<KvProtos::KvProto> envelopesSentBy(const std::function<void()>& action) {
    peer.clearReceived();
    action();
    KvProtos::KvProto marker;
    marker.set_type(KvProtos::KvProto::LOGOUT_REQ);
    link->writeProto(ProxyProtocol::protocolWithKvProto(marker));
    EXPECT_TRUE(peerGot(KvProtos::KvProto::LOGOUT_REQ));
    std::vector<KvProtos::KvProto> out;
    for (const auto& r : peer.received()) {
      const int type = static_cast<int>(r.proto.type());
      if (r.ciphered && type != KvProtos::KvProto::LOGOUT_REQ && type != KvProtos::KvProto::HEART_BEAT_REQ &&
          type != KvProtos::KvProto::HEART_BEAT_ACK)
        out.push_back(r.proto);
    }
    return out;
  }

  kivotest::FrontendPeer peer;
  std::shared_ptr<ProtoLink> link;
  std::shared_ptr<platform::MemoryLogWriter> log;
  std::vector<bool> stateNotices;
  int failNotices = 0;
};

}  // namespace linktest
