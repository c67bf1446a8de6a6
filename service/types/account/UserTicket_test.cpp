/*
 * Checks ticket expiry at and around the boundary second, moving the fixture's clock by hand.
 */
#include "service/types/account/UserTicket.h"

#include "testing/fixture/KivoTest.h"

class UserTicketTest : public kivotest::KivoTest {
 protected:
  // Cuts the time to whole seconds just as isValid does; rounding differently would shift the
  // boundary cases by a second.
  uint32_t nowSinceReference() {
    return static_cast<uint32_t>(static_cast<int64_t>(clock().sinceReferenceDate()));
  }
};

TEST_F(UserTicketTest, ValidUntilTheExpirySecond) {
  clock().advanceSeconds(0.75);  // a fraction is dropped, not rounded up
  UserTicket t;
  t.setExpire(nowSinceReference() + 1);
  EXPECT_TRUE(t.isValid());
  t.setExpire(nowSinceReference());  // expiring this very second: no longer valid
  EXPECT_FALSE(t.isValid());
}

TEST_F(UserTicketTest, ValidityFollowsTheClock) {
  UserTicket t;
  t.setExpire(nowSinceReference() + 60);
  clock().advanceSeconds(59.9);
  EXPECT_TRUE(t.isValid());
  clock().advanceSeconds(0.1);
  EXPECT_FALSE(t.isValid());
}
