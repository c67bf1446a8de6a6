#pragma once
// What the caches ask of the media session's shared data: whether a stream's fast-pushed opening frames are
// complete, whether the application is in the background, and the tick of its last return to the
// foreground. The session installs its answers; until then a stream is not fast-push complete, the
// application is in the foreground and has never returned to it (tick 0).
#include <cstdint>
#include <functional>

struct CacheSessionAnswers {
  std::function<bool(uint64_t streamId)> isFastPushCompleted;
  std::function<bool()> isInBackground;
  std::function<uint32_t()> foregroundTick;
};

// Installs the answers (empty members fall back to the defaults above); an empty record restores them all.
void SetCacheSessionAnswers(CacheSessionAnswers answers);
bool IsFastPushCompleted(uint64_t streamId);
bool IsSessionInBackground();
uint32_t SessionForegroundTick();
