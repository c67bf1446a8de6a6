/*
 * Queues received texts and times their delivery: Add schedules a notice, Take hands the queue
 * over and ends that notice, and Repost renews it when texts still wait.
 */
#include "media/session/SessionTexts.h"

#include <utility>

void SessionTexts::Activated() {
  noticeTick_ = 0;
  noticeSent_ = false;
}

void SessionTexts::Clear() {
  texts_.clear();
  noticeTick_ = 0;
  noticePosted_ = false;
}

SessionTexts::Notice SessionTexts::Add(Text text, uint32_t now) {
  texts_.push_back(std::move(text));
  Notice notice;
  if (noticePosted_) return notice;
  const uint32_t elapsed = now - noticeTick_;
  notice.post = true;
  // With the last notice due at 1000, a text at 1050 waits 200 - 50 = 150 ms.
  notice.delayMs = !noticeSent_ || elapsed >= kNoticeMs ? 0 : kNoticeMs - elapsed;
  noticeSent_ = true;
  noticeTick_ = now + notice.delayMs;
  noticePosted_ = true;
  return notice;
}

bool SessionTexts::Repost(uint32_t now) {
  noticePosted_ = false;
  if (texts_.empty()) return false;
  noticePosted_ = true;
  noticeTick_ = now;
  return true;
}

std::vector<SessionTexts::Text> SessionTexts::Take() {
  std::vector<Text> out;
  out.swap(texts_);
  noticePosted_ = false;
  return out;
}
