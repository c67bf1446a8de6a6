#include "platform/device/Pasteboard.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

class PasteboardTest : public kivotest::KivoTest {};

TEST_F(PasteboardTest, KeepsTheLastTextCountsChangesAndAnnouncesThem) {
  auto& board = Pasteboard::generalPasteboard();
  EXPECT_FALSE(board.string());
  int announced = 0;
  NotificationCenter::defaultCenter().addObserver(this, kPasteboardChangedNotification,
                                                  [&](const Notification&) { ++announced; });
  board.setString("\xE4\xBD\xA0\xE5\xA5\xBD kivo://channel/100");
  board.setString("second");
  EXPECT_EQ(board.string(), "second");
  EXPECT_EQ(board.changeCount(), 2);
  EXPECT_EQ(announced, 2);
  board.setStrings({});
  EXPECT_FALSE(board.string());
  NotificationCenter::defaultCenter().removeObserver(this);
}

}  // namespace
}  // namespace platform
