/*
 * Holds the session's numeric settings and bit rates behind one lock, and derives from the
 * settings whether P2P and cycle detection may be used. Lookups answer 0 for anything not set.
 */
#include "media/session/SessionAttributes.h"

namespace {

// The video configuration a session starts with, until the proxy sends its own.
const std::map<uint8_t, uint32_t>& DefaultVideoConfiguration() {
  static const std::map<uint8_t, uint32_t> defaults = {
      {0, 0},    {1, 1},   {2, 3},   {3, 2},    {4, 134},  {7, 600},  {8, 300},         {9, 2000},
      {10, 100}, {12, 800}, {14, 90}, {15, 10},  {16, 50},  {17, 500}, {18, 0},          {22, 0},
      {23, 0},   {24, 0},  {25, 0},  {26, 0xFFFFFFFFu}, {27, 0}, {30, 0}, {31, 20},      {32, 10},
      {33, 0},   {46, 0},  {47, 0},
  };
  return defaults;
}

}  // namespace

SessionAttributes::SessionAttributes() {
  tables_[0] = DefaultVideoConfiguration();
  tables_[1] = {{0, 1}};
}

void SessionAttributes::SetAttributes(const std::map<uint8_t, uint32_t>& attributes) {
  platform::MutexLock hold(lock_);
  // The whole table is replaced, not merged: a default whose key is absent from the new map reads
  // as 0 from then on.
  tables_[0] = attributes;
}

uint32_t SessionAttributes::GetAttribute(uint8_t key, uint32_t table) {
  platform::MutexLock hold(lock_);
  if (table > 1) return 0;
  auto it = tables_[table].find(key);
  return it == tables_[table].end() ? 0 : it->second;
}

bool SessionAttributes::IsP2PModeAllowed() {
  // With the defaults this is false, since key 25 is 0. Key 33 sets the degree: 1 allows P2P
  // alone, 2 or more allows cycle detection as well.
  return GetAttribute(25, 0) > 1 && GetAttribute(46, 0) != 0 && GetAttribute(47, 0) != 0 &&
         GetAttribute(33, 0) != 0;
}

bool SessionAttributes::IsCycleDetectAllowed() {
  return GetAttribute(25, 0) > 1 && GetAttribute(46, 0) != 0 && GetAttribute(47, 0) != 0 &&
         GetAttribute(33, 0) > 1;
}

void SessionAttributes::SetTotalBitRate(uint32_t rate) {
  platform::MutexLock hold(lock_);
  totalBitRate_ = rate;
}

uint32_t SessionAttributes::GetValueLocked() {
  // Takes the lock itself, so a caller must not already hold it.
  platform::MutexLock hold(lock_);
  return totalBitRate_;
}

void SessionAttributes::SetStreamBitRate(uint32_t publisherUid, uint32_t rate) {
  platform::MutexLock hold(lock_);
  streams_[publisherUid].bitRate = rate;
}

uint32_t SessionAttributes::GetStreamBitRate(uint32_t publisherUid) {
  platform::MutexLock hold(lock_);
  auto it = streams_.find(publisherUid);
  return it == streams_.end() ? 0 : it->second.bitRate;
}
