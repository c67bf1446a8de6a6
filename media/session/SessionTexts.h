#pragma once
// The channel session's received texts on their way to the owner: each is kept until a delivery notice on
// the job anchor hands the ones waiting over at once. At most one notice is on its way, and notices are at
// least 200 ms apart from the second one of an activation on: a text that comes sooner is delivered by a
// notice due when the 200 ms are up, so the last text of a burst never waits for a later one. The job owns
// it and uses it under the job lock.
#include <cstddef>
#include <cstdint>
#include <vector>

class SessionTexts {
 public:
  // One received text waiting for delivery (UTF-16LE text and nickname bytes).
  struct Text {
    uint32_t color = 0;
    uint32_t uid = 0;
    uint32_t sid = 0;
    std::vector<uint8_t> text;
    std::vector<uint8_t> nick;
  };
  static constexpr uint32_t kNoticeMs = 200;
  // What the job does after a text is kept.
  struct Notice {
    bool post = false;  // post a delivery notice
    uint32_t delayMs = 0;
  };

  // An activation starts without a notice sent: its first text is delivered at once.
  void Activated();
  // A deactivation drops the texts waiting (their notice dies with the job anchor).
  void Clear();
  // Keeps a received text; a notice is posted unless one is on its way.
  Notice Add(Text text, uint32_t now);
  // The job anchor was replaced, and a notice posted to the old one with it: true when texts are waiting
  // and get a notice of their own, now.
  bool Repost(uint32_t now);
  // The texts waiting, handed over by the notice.
  std::vector<Text> Take();
  size_t Waiting() const { return texts_.size(); }

 private:
  std::vector<Text> texts_;
  uint32_t noticeTick_ = 0;    // when the last notice was (or is) due
  bool noticePosted_ = false;  // a notice is on its way
  bool noticeSent_ = false;    // a notice went out since activation
};
