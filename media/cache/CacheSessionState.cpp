/*
 * Answers each query through callbacks held in one process-wide record that is replaced whole,
 * never changed in place. A query takes a shared pointer to the record under the lock and calls
 * outside it, so a replacement meanwhile leaves the callback in use alive. An unset callback gives
 * false or 0.
 */
#include "media/cache/CacheSessionState.h"

#include <memory>
#include <mutex>

#include "platform/core/ThreadAnnotations.h"

namespace {

platform::Mutex g_mutex;
std::shared_ptr<const CacheSessionAnswers> g_answers GUARDED_BY(g_mutex) =
    std::make_shared<CacheSessionAnswers>();

std::shared_ptr<const CacheSessionAnswers> Answers() {
  platform::MutexLock lock(g_mutex);
  return g_answers;
}

}  // namespace

void SetCacheSessionAnswers(CacheSessionAnswers answers) {
  auto next = std::make_shared<const CacheSessionAnswers>(std::move(answers));
  platform::MutexLock lock(g_mutex);
  g_answers = std::move(next);
}

bool IsFastPushCompleted(uint64_t streamId) {
  auto a = Answers();
  return a->isFastPushCompleted ? a->isFastPushCompleted(streamId) : false;
}

bool IsSessionInBackground() {
  auto a = Answers();
  return a->isInBackground ? a->isInBackground() : false;
}

uint32_t SessionForegroundTick() {
  auto a = Answers();
  return a->foregroundTick ? a->foregroundTick() : 0;
}
