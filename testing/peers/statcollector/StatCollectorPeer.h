#pragma once
// A statistics collector on 127.0.0.1: accepts TCP connections and keeps every packet it reads (the
// 4-byte little-endian length word counts the whole packet). Runs on its own thread.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

class StatCollectorPeer {
 public:
  static constexpr uint32_t kMaxPacket = 64 * 1024;

  // Listens on an ephemeral port, or on the given one (kivo-peers); port() is 0 when that port was taken.
  explicit StatCollectorPeer(uint16_t port = 0);
  ~StatCollectorPeer();
  StatCollectorPeer(const StatCollectorPeer&) = delete;
  StatCollectorPeer& operator=(const StatCollectorPeer&) = delete;

  uint16_t port() const { return port_; }
  std::vector<std::vector<uint8_t>> packets() const;
  int connections() const { return connections_.load(); }
  // Connections the collector saw closed by the client.
  int closedConnections() const { return closed_.load(); }

 private:
  void run();
  void serve(int fd);

  int listenFd_ = -1;
  int wakeFd_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> closed_{0};
  mutable platform::Mutex mutex_;
  std::vector<std::vector<uint8_t>> packets_ GUARDED_BY(mutex_);
  std::thread thread_;
};

}  // namespace kivotest
