#pragma once
// Reliable sending: a packet is resent on a fixed schedule until a packet with the awaited answer uri
// arrives or its time-out passes. Runs on the link loop (LinkQueue).
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "mobilelink/sdk/LinkRegistry.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"

struct EnsureItem {
  ByteBuffer msg;
  int32_t resUri = 0;
  int64_t startTS = 0;  // monotonic milliseconds
  int32_t timeout = 0;  // seconds
  int32_t resendCount = 0;
  int64_t nextTS = 0;
};

class EnsureSender {
 public:
  explicit EnsureSender(DataSource* dataSource) : dataSource_(dataSource) {}
  ~EnsureSender();
  EnsureSender(const EnsureSender&) = delete;
  EnsureSender& operator=(const EnsureSender&) = delete;

  void send(const ByteBuffer& packet, int32_t resUri) { sendWithTimeout(packet, resUri, 10, 2); }
  void sendWithTimeout(const ByteBuffer& packet, int32_t resUri, int32_t timeout, int32_t resendCount);
  // A packet with this uri arrived: stop resending every item awaiting it.
  void onRes(int32_t uri);
  void reset();
  size_t pendingCount() const;

 private:
  void startCheckTask();
  void stopCheckTask();
  void checkTask();

  DataSource* dataSource_;
  mutable platform::Mutex mutex_;
  std::deque<EnsureItem> ensureQueue_ GUARDED_BY(mutex_);
  bool isChecking_ = false;
  platform::RunLoop::Id checkId_ = 0;
};

// Duplicate filtering of forwarded packets by sequence number, per uri and per sending user.
class DuplicateCleaner {
 public:
  void addDuplicateCheck(int32_t uri, int32_t maxLimit);
  void removeDuplicateCheck(int32_t uri);
  bool isDuplicateMsg(int32_t uri, int32_t seq);
  bool addSeqByUid(int32_t uid, int32_t seq);
  void resetMaxSeqByUid(int32_t uid);

 private:
  struct SeqRecorder {
    int32_t mUri = 0;
    int32_t mMaxlimit = 0;
    std::deque<int32_t> mSeqVector;
  };
  platform::Mutex recorderMutex_;
  std::map<int32_t, SeqRecorder> mSeqRecorderMap_ GUARDED_BY(recorderMutex_);
  platform::Mutex uidMutex_;
  std::map<int32_t, int32_t> mMaxSeqByUidsMap_ GUARDED_BY(uidMutex_);
};
