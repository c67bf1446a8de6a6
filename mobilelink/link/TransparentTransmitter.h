#pragma once
// Transparent messages: short texts from one user to another through the link server, wrapped in
// forward-to-user packets, resent until acknowledged or timed out, acknowledged on receipt and filtered
// for duplicates per sender. Runs on the link loop (LinkQueue); its delegate is told there.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/sdk/UserData.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"

// The process-wide forward sequence numbers, seeded from the wall clock in milliseconds.
class ForwardSeqGenerator {
 public:
  static int64_t nextSeq();
  static void reset();  // tests
};

class TransparentTrasmitterDelegate {
 public:
  virtual ~TransparentTrasmitterDelegate() = default;
  // The server's forwarding code, 0 when the receiver acknowledged first, 4 on time-out.
  virtual void onTransmitMessageRes(int32_t msgId, int resCode) = 0;
  virtual void onRecvTransmitMessage(const std::string& senderUserId, const std::string& msg) = 0;
};

class TransparentTrasmitter : public UriDataHandler {
 public:
  static constexpr int kResTimeout = 4;
  static constexpr size_t kMaxSenders = 100;
  static constexpr size_t kMaxIdsPerSender = 200;
  // Longest text that fits the short byte-string form with the payload's other fields.
  static constexpr size_t kMaxTextBytes = 32000;

  explicit TransparentTrasmitter(DataSource* linkd, KivoConfig* config = nullptr);
  ~TransparentTrasmitter() override;
  TransparentTrasmitter(const TransparentTrasmitter&) = delete;
  TransparentTrasmitter& operator=(const TransparentTrasmitter&) = delete;

  // Sends a text to a user; answers its message id, or -1 for a text too long to send. From any thread: the
  // caller waits while the link loop sends.
  int32_t transparentMsg(const std::string& text, const std::string& toUser);
  void transparentMsgAck(const std::string& toUser, int32_t msgId);
  static int32_t genTransparentMsgId();
  int32_t removeSendMessage(int32_t seq, int32_t msgId);
  size_t pendingCount() const;

  void setDelegate(TransparentTrasmitterDelegate* d) { delegate_ = d; }
  TransparentTrasmitterDelegate* delegate() const { return delegate_.load(); }

  void onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;

 private:
  struct TrasmitterMsgItem {
    ByteBuffer msg;
    int32_t msgId = 0;
    int32_t seqId = 0;
    int64_t startTS = 0;
    int32_t timeout = 0;
    int32_t resendCount = 0;
    int64_t nextTS = 0;
  };
  struct TrasmitterInfo {
    int64_t lastRecTs = 0;
    std::deque<int32_t> list;
  };

  int32_t transparentMsgNow(const std::string& text, const std::string& toUser);
  std::optional<ByteBuffer> sendToLinkd(const Marshallable& payload, int32_t uri, int64_t seq,
                                        const std::string& toUser);
  std::optional<std::string> handleTransparentMsg(int32_t srcUid, int32_t msgId, const std::string& text);
  void startCheckTimeout();
  void stopCheckTimeout();
  void checkTimeout();

  DataSource* dataSource_;
  KivoConfig* config_;
  mutable platform::Mutex queueMutex_;
  std::deque<TrasmitterMsgItem> mTrasmitterMsgQueue_ GUARDED_BY(queueMutex_);
  platform::Mutex infoMutex_;
  std::map<int32_t, TrasmitterInfo> mTrasmitterInfoMap_ GUARDED_BY(infoMutex_);
  bool isCheckingTimeout_ = false;
  platform::RunLoop::Id timer_ = 0;
  std::atomic<TransparentTrasmitterDelegate*> delegate_{nullptr};
};
