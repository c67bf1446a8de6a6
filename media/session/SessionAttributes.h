#pragma once
// The video configuration a media proxy sends a channel session (byte-keyed 32-bit attributes), the session's
// total video bit rate and each publisher's stream bit rate, with the fixed combinations that decide whether
// peer-to-peer distribution and subscribe-cycle detection are supported.
#include <cstdint>
#include <map>

#include "platform/core/ThreadAnnotations.h"

inline constexpr uint32_t kDefaultTotalBitRate = 150000;
inline constexpr uint32_t kDefaultStreamBitRate = 100000;

struct StreamAttributes {
  uint32_t bitRate = kDefaultStreamBitRate;
};

class SessionAttributes {
 public:
  SessionAttributes();
  SessionAttributes(const SessionAttributes&) = delete;
  SessionAttributes& operator=(const SessionAttributes&) = delete;

  // Replaces table 0 whole: its defaults do not survive.
  void SetAttributes(const std::map<uint8_t, uint32_t>& attributes);
  // 0 for a key the table does not hold (or a table other than 0 and 1).
  uint32_t GetAttribute(uint8_t key, uint32_t table);

  uint32_t GetAttribute23() { return GetAttribute(23, 0); }
  uint32_t GetAttribute24() { return GetAttribute(24, 0); }
  bool HasAttribute30() { return GetAttribute(30, 0) != 0; }
  bool HasAttribute46() { return GetAttribute(46, 0) != 0; }
  bool IsP2PModeAllowed();
  bool IsCycleDetectAllowed();
  uint32_t GetSubscribeMode() { return GetAttribute(0, 1); }

  void SetTotalBitRate(uint32_t rate);
  uint32_t GetValueLocked();
  void SetStreamBitRate(uint32_t publisherUid, uint32_t rate);
  // 0 for a publisher without an entry.
  uint32_t GetStreamBitRate(uint32_t publisherUid);

 private:
  platform::Mutex lock_;
  std::map<uint8_t, uint32_t> tables_[2] GUARDED_BY(lock_);
  std::map<uint32_t, StreamAttributes> streams_ GUARDED_BY(lock_);
  uint32_t totalBitRate_ GUARDED_BY(lock_) = kDefaultTotalBitRate;
};
