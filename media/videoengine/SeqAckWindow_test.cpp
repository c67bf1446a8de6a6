#include "media/videoengine/SeqAckWindow.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace videosdk {
namespace {

SeqAckWindow marked(std::initializer_list<uint16_t> seqs) {
  SeqAckWindow w;
  for (uint16_t s : seqs) w.mark(s);
  return w;
}

TEST(SeqAckWindowTest, AckBitsTellWhichOfTheEightBeforeArrived) {
  // 103 arrived, 102 did not, 101 and 100 did.
  EXPECT_EQ(marked({100, 101, 103, 104}).ackBits(104), 13);
  EXPECT_EQ(marked({100, 101, 103, 104}).ackBits(103), 6);  // 102 did not arrive, 101 and 100 did
  // Nothing ahead of the newest and nothing more than 63 behind it.
  EXPECT_EQ(marked({100, 101, 103, 104}).ackBits(105), 0);
  EXPECT_EQ(marked({100, 200}).ackBits(136), 0);
}

TEST(SeqAckWindowTest, OldNumbersAndJumps) {
  // 64 to 120 behind the newest: ignored.
  SeqAckWindow w = marked({200, 199, 130});
  EXPECT_EQ(w.ackBits(200), 0x01);
  // More than 120 behind counts as newer: it becomes the newest with only its own bit.
  w.mark(60);
  EXPECT_EQ(w.ackBits(60), 0);
  w.mark(59);
  EXPECT_EQ(w.ackBits(60), 0x01);
  EXPECT_EQ(w.ackBits(200), 0);
  // A jump of 64 or more forward leaves only the new number.
  SeqAckWindow j = marked({10, 11, 12});
  j.mark(76);
  EXPECT_EQ(j.ackBits(76), 0);
  j.mark(75);
  EXPECT_EQ(j.ackBits(76), 0x01);
  // Less than 64 forward keeps the history.
  SeqAckWindow k = marked({10, 11, 12});
  k.mark(14);
  EXPECT_EQ(k.ackBits(14), 0x0E);
}

TEST(SeqAckWindowTest, WrapsLikeAnyOtherStep) {
  SeqAckWindow w = marked({65534, 65535, 1});
  EXPECT_EQ(w.ackBits(1), 0x06);  // 0 did not arrive, 65535 and 65534 did
  EXPECT_EQ(SeqAckWindow::seqDiff(1, 65535), 2);
}

}  // namespace
}  // namespace videosdk
