#pragma once
// A client of the loopback front end on a plain (unciphered) connection, for the tests of its services.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "kivo_cs.pb.h"
#include "testing/peers/frontend/FrontendFrames.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

using KvProtos::KvProto;

// A client on a plain connection: writes envelopes and reads the ones it is waiting for.
class PlainClient {
 public:
  explicit PlainClient(const FrontendPeer& peer) : reader_(FrontendPeer::kMaxBodyLength) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(peer.ports()[0]);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~PlainClient() { close(); }
  PlainClient(const PlainClient&) = delete;
  PlainClient& operator=(const PlainClient&) = delete;
  // The client goes away without quitting.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool connected() const { return connected_; }

  bool send(const KvProto& proto) {
    const std::string frame = peerFrame(proto.SerializeAsString(), false);
    return ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
  }

  // The next envelope of `type`, skipping others; nullopt on a time-out, or when one of type `until` comes
  // first (a later answer that shows `type` was not sent before it).
  std::optional<KvProto> next(int type, int until = -1) {
    for (;;) {
      PeerFrame frame;
      while (reader_.next(&frame) != PeerFrameReader::Result::Frame) {
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        reader_.feed(buf, static_cast<size_t>(n));
      }
      if (frame.compressed) {
        auto plain = peerInflate(frame.body, FrontendPeer::kMaxBodyLength);
        if (!plain) return std::nullopt;
        frame.body = *plain;
      }
      KvProto proto;
      if (!proto.ParseFromString(frame.body)) continue;
      if (proto.type() == type) return proto;
      if (proto.type() == until) return std::nullopt;
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  PeerFrameReader reader_;
};

inline KvProto envelope(KvProto::Type type) {
  KvProto proto;
  proto.set_type(type);
  return proto;
}

}  // namespace kivotest
