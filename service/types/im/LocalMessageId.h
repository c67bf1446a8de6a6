#pragma once
// The ids of one-to-one and group messages this device creates: unique per second and past every id the IM
// store already holds, so no new message is dropped as a duplicate.
#include <cstdint>

// Ids of the messages this device creates (one-to-one and group): the creation time in whole seconds,
// moved past the last id handed out, so two messages created in the same second never share an id. The
// stores insert messages with "INSERT OR IGNORE" (a message received twice is kept once), so a shared id
// would silently drop the second message.
class LocalMessageId {
 public:
  static uint32_t next();
  // Makes later ids larger than an id already stored (the IM store reports the largest stored local ids
  // when it opens). An id more than an hour ahead of the clock cannot be a local id and is ignored.
  static void noteUsed(uint64_t id);
  static void reset();

  static constexpr int64_t kMaxLeadSeconds = 3600;
};
