#pragma once
// Holds the statistics record of the current call for the call controller and hands it to the statistics
// engine at the call's start and, once, at its end. Main thread only.
#include <cstdint>
#include <memory>

#include "mobilelink/client/CallSeams.h"
#include "mobilelink/sdk/UserData.h"

class StatSdkManager {
 public:
  StatSdkManager(StatSink* statSdk, KivoConfig* config) : statSdk_(statSdk), config_(config) {}
  ~StatSdkManager();
  StatSdkManager(const StatSdkManager&) = delete;
  StatSdkManager& operator=(const StatSdkManager&) = delete;

  // A fresh record for the call whose screen is ready.
  void initStat(bool incoming);
  // Hands the record over once; later calls for the same record do nothing.
  void sendStat();

  CallStat* callStat() { return callStat_.get(); }
  int64_t callStartTime() const { return callStartTime_; }
  void setCallStartTime(int64_t ms) { callStartTime_ = ms; }
  StatSink* statSdk() const { return statSdk_; }
  bool callStatSent() const { return callStatSent_; }

 private:
  bool callStatSent_ = false;
  StatSink* statSdk_;
  KivoConfig* config_;
  int64_t callStartTime_ = 0;
  std::unique_ptr<CallStat> callStat_;
};
