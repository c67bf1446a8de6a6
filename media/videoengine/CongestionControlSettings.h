#pragma once
// Process-wide congestion-control settings of the video engine, written through the engine's function
// interface and read at each use by the sender, the send windows, the rate control, the FEC generator and the
// control hub.
#include <atomic>
#include <cstdint>

namespace videosdk {

class CongestionControlSettings {
 public:
  // The one instance; zero-filled on first use. Tests start each case from a fresh one.
  static CongestionControlSettings& instance();
  static void resetSharedObject();

  // 0 none (plain window); 1 and 2 TCP-friendly rate control with their own loss and timer rules.
  int32_t mode() const { return mode_.load(std::memory_order_relaxed); }
  void setMode(int32_t mode) { mode_.store(mode, std::memory_order_relaxed); }
  // With a mode other than 0, build the modified TCP-friendly window.
  int32_t modifiedEnabled() const { return modified_.load(std::memory_order_relaxed); }
  void setModifiedEnabled(int32_t on) { modified_.store(on, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> mode_{0};
  std::atomic<int32_t> modified_{0};
};

}  // namespace videosdk
