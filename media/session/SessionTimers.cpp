#include "media/session/SessionTimers.h"

bool SessionTimers::NetworkCheckDue(uint32_t now) {
  if (now - networkCheckTick_ <= kNetworkCheckMs) return false;
  networkCheckTick_ = now;
  return true;
}

void SessionTimers::NoteNetworkType(int32_t type) {
  if (type == 0) return;
  if (type != lastNetworkType_) ++networkSwitches_;
  lastNetworkType_ = type;
}

bool SessionTimers::CountDownForceConnect() {
  if (forceCountdown_ > 0) --forceCountdown_;
  if (forceCountdown_ != 0) return false;
  forceCountdown_ = -1;
  return true;
}

bool SessionTimers::CountReportDue(uint32_t now) {
  if (now - countReportTick_ <= kCountReportMs) return false;
  countReportTick_ = now;
  return true;
}

uint32_t SessionTimers::ReceptionLogDue(uint32_t now) {
  const uint32_t elapsed = now - receptionLogTick_;
  if (elapsed <= kReceptionLogMs) return 0;
  receptionLogTick_ = now;
  return elapsed;
}
