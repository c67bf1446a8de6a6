#pragma once
// The channel session job's clocks: the count of its 100 ms ticks and what of the periodic step is due at a
// tick (a network type sample each second, the receiver quality report every 200 ticks), the countdown of a
// forced video reconnect in ticks, the network type changes between two quality reports, and the spacing of
// the voice packet count report (60 s) and of the reception log (6 s). Time is passed in; the job owns the
// clocks and calls them under the job lock only.
#include <cstdint>

class SessionTimers {
 public:
  static constexpr uint32_t kNetworkCheckMs = 1000;
  static constexpr uint32_t kQualityReportTicks = 200;  // 20 s of 100 ms ticks
  static constexpr uint32_t kCountReportMs = 60000;
  static constexpr uint32_t kReceptionLogMs = 6000;

  // The tick and what it is due to do.
  void Tick() { ++ticks_; }
  uint32_t Ticks() const { return ticks_; }
  // Whether the network type is to be sampled at now (more than a second after the last sample, which now
  // becomes).
  bool NetworkCheckDue(uint32_t now);
  // A sampled network type (0 none or unknown): a change to another known type counts as a switch.
  void NoteNetworkType(int32_t type);
  uint32_t NetworkSwitches() const { return networkSwitches_; }
  // The quality report carries the switches since the previous one.
  void ResetNetworkSwitches() { networkSwitches_ = 0; }
  bool QualityReportDue() const { return ticks_ % kQualityReportTicks == 0; }

  // The forced reconnect: -1 idle, else the ticks left.
  void ArmForceConnect(int32_t ticks) { forceCountdown_ = ticks; }
  int32_t ForceCountdown() const { return forceCountdown_; }
  // One tick of the countdown; true when the reconnect is due now (the countdown then goes idle).
  bool CountDownForceConnect();

  // The voice packet count report: the tick it counts from, and whether one is due at now (more than 60 s
  // after that tick, which now becomes).
  void SetCountReportTick(uint32_t tick) { countReportTick_ = tick; }
  bool CountReportDue(uint32_t now);
  // The reception log: the ms since the last one when one is due at now (more than 6 s), else 0.
  void SetReceptionLogTick(uint32_t tick) { receptionLogTick_ = tick; }
  uint32_t ReceptionLogDue(uint32_t now);

 private:
  uint32_t ticks_ = 0;
  uint32_t networkCheckTick_ = 0;
  int32_t lastNetworkType_ = 0;
  uint32_t networkSwitches_ = 0;
  int32_t forceCountdown_ = -1;
  uint32_t countReportTick_ = 0;
  uint32_t receptionLogTick_ = 0;
};
