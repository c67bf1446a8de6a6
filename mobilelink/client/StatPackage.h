#pragma once
// The statistics package of one finished call as the statistics server takes it (uri 512200), and the
// bounded queue of packed packages still waiting to be sent.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mobilelink/client/CallStat.h"
#include "mobilelink/wire/ProtoUtil.h"
#include "platform/core/ThreadAnnotations.h"

class PClientCallStaticPkg : public Marshallable {
 public:
  static constexpr int32_t kUri = 512200;  // command 2000, service 200

  int16_t mMediaType = 0;
  int32_t mAppType = 0;
  int32_t mSid = 0;
  int16_t mPeerNetType = 0;
  int32_t mFromUid = 0;
  std::map<int16_t, platform::Bytes> mInfoMap;
  int16_t mNetType = 0;
  std::map<int16_t, int32_t> mCallStatMap;

  void convert(const CallStat& stat);
  int32_t size() const override;
  // false when a text entry is longer than its 16-bit length can say.
  bool marshall(ByteBuffer& buf) const override;
  // The client never receives this package.
  bool unmarshall(ByteBuffer&) override { return false; }
  // The whole packet with its header; nullopt when it will not marshal.
  static std::optional<ByteBuffer> pack(const CallStat& stat);
};

// Packed packages not yet sent, oldest first. The queue keeps at most `capacity` of them: when the server
// stays out of reach, the oldest are dropped rather than letting the queue and its file grow without end.
class HistoryQueue {
 public:
  static constexpr size_t kDefaultCapacity = 50;
  explicit HistoryQueue(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // false when the oldest item had to make room.
  bool push(platform::Bytes item);
  std::optional<platform::Bytes> poll();
  size_t size() const;
  size_t capacity() const { return capacity_; }

  // The list as the root of a keyed archive, replacing the file.
  bool saveToFile(const std::string& path) const;
  // nullptr when the file is missing or unreadable; items beyond the capacity (oldest first) are dropped.
  static std::unique_ptr<HistoryQueue> loadFromFile(const std::string& path, size_t capacity = kDefaultCapacity);

 private:
  size_t capacity_;
  mutable platform::Mutex mutex_;
  std::deque<platform::Bytes> items_ GUARDED_BY(mutex_);
};
