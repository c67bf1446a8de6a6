// The entertainment service's own records against the bytes worked by hand, and its reader against the
// client's hand-worked gift request.
#include "testing/peers/frontend/EntertainmentService.h"

#include <gtest/gtest.h>

#include "testing/ent/EntGoldenBytes.h"

namespace {

using kivotest::EntertainmentService;
namespace golden = kivotest::entgolden;

TEST(EntertainmentServiceTest, RecordsMatchTheHandWorkedBytes) {
  // The votes {3, 2} must appear as the entries "4" = "3" and "5" = "2" at the end of the result.
  EXPECT_EQ(golden::giftResultListMessage(),
            EntertainmentService::moduleList(
                {EntertainmentService::moduleMsg(2008, 20, 101, EntertainmentService::giftResult(9, {{3, 2}}))}, 0));
  std::string msg = EntertainmentService::moduleMsg(
      2200, 2013, 2, EntertainmentService::activityInfo(1, {{"main", "http://a/m"}, {"mainversion", "2"}}));
  // The handler appends these four zeros itself, outside moduleMsg, so the test has to do the
  // same.
  msg += std::string(4, '\0');
  EXPECT_EQ(golden::activityAnswerMessage(), EntertainmentService::outer(123, msg));
}

TEST(EntertainmentServiceTest, ReadsTheClientsGiftRequestAndShortInputLeniently) {
  const auto gift = EntertainmentService::readGiftRequest(golden::giftRequestInner());
  ASSERT_TRUE(gift);
  EXPECT_EQ(20u, gift->giftType);
  EXPECT_EQ(1000u, gift->fromUid);
  EXPECT_EQ(2000u, gift->toUid);
  EXPECT_EQ(88u, gift->topSid);
  EXPECT_EQ("b", gift->toNickName);
  const std::vector<std::pair<std::string, std::string>> ext{{"2", "iphone"}, {"giftSource", "iphone"}};
  EXPECT_EQ(ext, gift->extInfo);
  // Every cut is tried, the empty input included. The results are dropped: the loop only shows
  // that no length makes the reader throw or crash.
  for (size_t n = 0; n < golden::giftRequestInner().size(); ++n)
    EntertainmentService::readGiftRequest(golden::giftRequestInner().substr(0, n));
}

// The query is given its length of 32 (4 + 12 + 12 + 4) because its zero bytes would otherwise end
// the string early.
TEST(EntertainmentServiceTest, ReadsTheChannelOfAnActivityQueryAndShortInputLeniently) {
  // Two numbers, "subSid" 4002 and "topSid" 4001, then an empty text map.
  const std::string query("\x02\x00\x00\x00"
                          "\x06\x00subSid\xa2\x0f\x00\x00"
                          "\x06\x00topSid\xa1\x0f\x00\x00"
                          "\x00\x00\x00\x00",
                          32);
  const auto numbers = EntertainmentService::readActivityQuery(query);
  EXPECT_EQ((std::map<std::string, uint32_t>{{"subSid", 4002}, {"topSid", 4001}}), numbers);
  // A cut may leave a shortened name or a 0, but never an extra entry: each pass of the loop adds
  // at most one, and the count is 2 or, when itself cut, 0.
  for (size_t n = 0; n < query.size(); ++n) EXPECT_LE(EntertainmentService::readActivityQuery(query.substr(0, n)).size(), 2u);
  // A count far beyond the bytes ends with them.
  EXPECT_TRUE(EntertainmentService::readActivityQuery(std::string("\xff\xff\xff\xff", 4)).empty());
}

}  // namespace
