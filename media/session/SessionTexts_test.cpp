// The session's received texts on their own: the delivery notices of a burst, a replaced job anchor and a
// deactivation.
#include "media/session/SessionTexts.h"

#include <gtest/gtest.h>

namespace {

SessionTexts::Text TextOf(uint32_t uid) {
  SessionTexts::Text t;
  t.uid = uid;
  t.text = {'h', 0, 'i', 0};
  return t;
}

TEST(SessionTextsTest, NoticesOfABurstAreAtLeast200MsApartAndTheLastTextNeverWaitsForALaterOne) {
  struct Step {
    uint32_t now;
    bool take;  // the notice on its way arrives first
    bool post;  // then a text comes: a notice posted
    uint32_t delay;
  };
  const Step steps[] = {
      {1000, false, true, 0},   // the first text of an activation: at once
      {1010, false, false, 0},  // one is on its way: the text waits for it
      {1050, true, true, 150},  // the last notice was due at 1000: this one 200 ms after it, at 1200
      {1400, true, true, 0},    // the 200 ms are up
      {1400, true, true, 200},  // right after a notice
      {1600, false, false, 0},
  };
  SessionTexts texts;
  texts.Activated();
  size_t waiting = 0;
  for (const Step& s : steps) {
    if (s.take) {
      EXPECT_EQ(texts.Take().size(), waiting) << s.now;
      waiting = 0;
    }
    const SessionTexts::Notice notice = texts.Add(TextOf(s.now), s.now);
    ++waiting;
    EXPECT_EQ(notice.post, s.post) << s.now;
    EXPECT_EQ(notice.delayMs, s.delay) << s.now;
  }
  const std::vector<SessionTexts::Text> last = texts.Take();
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].uid, 1400u);
  EXPECT_EQ(last[1].uid, 1600u);
  EXPECT_EQ(last[1].text, (std::vector<uint8_t>{'h', 0, 'i', 0}));
}

TEST(SessionTextsTest, AReplacedAnchorGetsANoticeOnlyForTextsWaiting) {
  SessionTexts texts;
  texts.Activated();
  EXPECT_FALSE(texts.Repost(500));
  EXPECT_TRUE(texts.Add(TextOf(1), 1000).post);
  EXPECT_TRUE(texts.Repost(1020));                // the notice died with the old anchor
  EXPECT_FALSE(texts.Add(TextOf(2), 1030).post);  // the new one is on its way
  EXPECT_EQ(texts.Take().size(), 2u);
  EXPECT_EQ(texts.Add(TextOf(3), 1100).delayMs, 120u);  // 200 ms after the reposted notice
}

TEST(SessionTextsTest, ADeactivationDropsTheTextsAndTheNextActivationStartsAtOnce) {
  SessionTexts texts;
  texts.Activated();
  texts.Add(TextOf(1), 1000);
  texts.Add(TextOf(2), 1010);
  texts.Clear();
  EXPECT_EQ(texts.Waiting(), 0u);
  EXPECT_TRUE(texts.Take().empty());
  texts.Activated();
  const SessionTexts::Notice notice = texts.Add(TextOf(3), 1020);
  EXPECT_TRUE(notice.post);
  EXPECT_EQ(notice.delayMs, 0u);
}

}  // namespace
