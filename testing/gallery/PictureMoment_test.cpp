#include "testing/gallery/PictureMoment.h"

#include <gtest/gtest.h>

#include "testing/screen/ScreenTest.h"
#include "ui/widgets/MessageBox.h"

namespace kivotest {
namespace {

class PictureMomentTest : public ScreenTest {};

// A toast that was on the screen as the last action began belongs to an earlier step; one shown since does
// not, and one gone is not found.
TEST_F(PictureMomentTest, FindsOnlyAToastThatWasShownBeforeTheLastAction) {
  EXPECT_EQ(toastShownBefore(driver, visibleToasts(driver)), "");
  MessageBox::error("系统错误");
  driver.settle();
  const Toasts before = visibleToasts(driver);
  ASSERT_EQ(before.size(), 1u);
  MessageBox::show("验证码已发送");
  driver.settle();
  EXPECT_EQ(toastShownBefore(driver, before), "系统错误");
  EXPECT_EQ(toastShownBefore(driver, {}), "");
  clock().advanceSeconds(MessageBox::kDuration + MessageBox::kFadeDuration + 0.1);
  driver.settle();
  ASSERT_TRUE(driver.findAll<ToastView>().empty());
  EXPECT_EQ(toastShownBefore(driver, before), "");
}

// The clock goes on to the first whole second of its monotonic time at or after the real time, and never back.
TEST(PictureTimeTest, MovesTheClockToTheFirstWholeSecondAtOrAfterTheRealTime) {
  struct Case {
    const char* name;
    int64_t monotonic, wall, real, expected;
  };
  const Case cases[] = {
      {"at the time, on a whole second", 5000000, 100000000, 100000000, 0},
      {"at the time, into a second", 5300000, 100000000, 100000000, 700000},
      {"behind by whole seconds", 5000000, 99000000, 100000000, 1000000},
      {"behind, into a second", 5300000, 97500000, 100000000, 2700000},
      {"ahead: only to its next whole second", 5300000, 103000000, 100000000, 700000},
      {"ahead, on a whole second", 5000000, 103000000, 100000000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(microsToPictureTime(c.monotonic, c.wall, c.real), c.expected) << c.name;
}

}  // namespace
}  // namespace kivotest
