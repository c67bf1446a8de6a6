#pragma once
// Makes call signalling reliable: every request the handshakes send that expects an answer is kept with its
// packet, resent on its own schedule of time-outs while no answer comes, and reported to the session when its
// last attempt expires. The check runs once a second on the link loop (LinkQueue), so a manual clock drives
// it, and holds a background task of the application while it runs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "mobilelink/call/SdkCallSession.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/device/Application.h"

namespace platform {
class Timer;
}

// Waiting times of the attempts of one request and its answer.
struct QAConfig {
  int32_t mReqUri = 0;
  int32_t mResUri = 0;
  std::vector<int32_t> mTimeoutVec;  // seconds, first attempt first
  int32_t mMaxRetryTimes = 0;
};

// One watched request with the packet as it was sent (header included).
struct QAByteBufferElem {
  QAConfig mQaConfig;
  int32_t mType = 0;  // 0: a packet that is resent
  int32_t mCheckTimes = -1;
  int32_t mRetryTimes = 0;
  ByteBuffer mPackData;
};

class CallQualityAssurance : public CallQualityWatch {
 public:
  // The wait for the called user's answer: watched beside every invitation, cleared by the answer.
  static constexpr int32_t kAnswerWaitUri = 1;
  static constexpr int32_t kAnswerWaitResUri = 2;
  static constexpr double kPassSeconds = 1.0;

  using Resend = std::function<void(const ByteBuffer&)>;
  // `resend` puts a kept packet on the link again (the call manager's dispatchToLinkd).
  explicit CallQualityAssurance(Resend resend);
  ~CallQualityAssurance() override;
  CallQualityAssurance(const CallQualityAssurance&) = delete;
  CallQualityAssurance& operator=(const CallQualityAssurance&) = delete;

  void start(SdkCallSession& session) override;
  void addToQAList(int32_t reqUri, const ByteBuffer& packet) override EXCLUDES(mutex_);
  void removeDataFromQAList(int32_t resUri, int32_t reqUri) override EXCLUDES(mutex_);
  void stopQaThread() override EXCLUDES(mutex_);
  int32_t getCallEndReasonByTimer(int32_t uri, bool isLocal) override;
  bool canRelease() const override EXCLUDES(mutex_);

  void clear() EXCLUDES(mutex_);
  // Request uris pending, in key order (tests and logs).
  std::vector<int32_t> pendingUris() const EXCLUDES(mutex_);
  bool isChecking() const { return isRunning_; }
  static const std::map<int32_t, QAConfig>& configTable();

 private:
  void startChecking();
  void onQaPass() EXCLUDES(mutex_);
  void timeoutErrorHandler(const QAByteBufferElem& elem) EXCLUDES(mutex_);
  void stopCall(const QAByteBufferElem& elem) EXCLUDES(mutex_);
  void stopBgTask();

  Resend resend_;
  SdkCallSession* mCallSession = nullptr;
  std::map<int32_t, int32_t> mQaRes2ReqConfig;
  // The watched requests may be read from another thread (pendingUris); everything else lives on the link
  // loop.
  mutable platform::Mutex mutex_;
  std::map<int32_t, QAByteBufferElem> mQAElemMap GUARDED_BY(mutex_);
  bool isRunning_ = false;
  std::shared_ptr<platform::Timer> timer_;
  platform::BackgroundTaskId bgTask_ = platform::kInvalidBackgroundTask;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
