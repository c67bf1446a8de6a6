/*
 * Test doubles for the rate control, listener and time-out source of a send window: a test sets
 * the public values that the getters return, then inspects the recorded samples, key-frame
 * requests and wake count.
 */
#pragma once
// Fakes of the send windows' neighbours shared by the window and rate-control tests.
#include <cstdint>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/videoengine/ISendRateControl.h"
#include "media/videoengine/ISendWindowListener.h"
#include "media/videoengine/RTOProvider.h"

namespace videosdk::testsupport {

// Cuts the shared clock's tick to 32 bits, the same form ReceiverSide.cpp uses for its times.
inline int32_t engineNowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

class FakeRateControl : public ISendRateControl {
 public:
  uint32_t getInitCodeRate() override { return initCodeRate; }
  uint32_t getSendRate() override { return sendRate; }
  void addBandwidthSample(int32_t v) override { samples.push_back(v); }

  uint32_t initCodeRate = 800000;
  uint32_t sendRate = 800000;
  std::vector<int32_t> samples;
};

class FakeWindowListener : public ISendWindowListener {
 public:
  // Keeps the argument as well as the call, so a test can check the order of true and false
  // requests.
  void requestKeyFrame(bool request) override { requests.push_back(request); }
  void wake() override { ++wakes; }

  std::vector<bool> requests;
  int wakes = 0;
};

class FakeRto : public RTOProvider {
 public:
  int32_t rto() override { return value; }
  int32_t value = 300;
};

}  // namespace videosdk::testsupport
