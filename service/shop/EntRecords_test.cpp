// The entertainment records against the bytes worked by hand, the outer payload limit, the zipped list and
// short or damaged input.
#include "service/shop/EntRecords.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "testing/ent/EntGoldenBytes.h"
#include "testing/fixture/Hex.h"

namespace {

using kivotest::wire;
namespace golden = kivotest::entgolden;

// Each record is filled, packed and compared with fixed bytes, so a changed field order, width or
// length prefix shows up here even if the reader was changed in the same way.
TEST(EntRecordsTest, OutgoingRecordsMatchTheHandWorkedBytes) {
  ReqGiftQXTProps gift;
  gift.giftType = 20;
  gift.count = 1;
  gift.fromUid = 1000;
  gift.toUid = 2000;
  gift.topSid = 88;
  gift.fromNickName = "a";
  gift.toNickName = "b";
  gift.extInfo = {{"giftSource", "iphone"}, {"2", "iphone"}};
  // The gift is compared bare first and then inside its envelope: if only the second check fails,
  // the fault lies in the wrapping and not in the record.
  EXPECT_EQ(golden::giftRequestInner(), ent::packToString(gift));
  EXPECT_EQ(golden::giftRequestMessage(), ent::buildUserActionMessage(ent::packToString(gift), 2008, 20, 100));

  ReqUserFreePropsData free;
  free.extInfo = {{"req_source", "iphone"}};
  EXPECT_EQ(golden::freePropsQueryMessage(), ent::buildUserActionMessage(ent::packToString(free), 2008, 20, 1013));

  MoneyConfirmRes answer;
  answer.uid = 1000;
  answer.choice = 1;
  answer.orderId = "o1";
  // The three bytes include a zero and 0xff, so code that treats this field as C text would lose
  // part of it.
  answer.appData = wire("0100ff");
  EXPECT_EQ(golden::deductionAnswerMessage(), ent::buildUserActionMessage(ent::packToString(answer), 2008, 1009, 2));

  ReqActivityChannelInfo query;
  query.intInfo = {{"version", 1}, {"topSid", 88}, {"subSid", 5}, {"terminal", 1}};
  EXPECT_EQ(golden::activityQueryMessage(), ent::buildActivityMessage(ent::packToString(query), 2013, 1));
}

// Reading goes inwards in steps: the outer message gives a type pair and a payload, the payload
// gives a list or a single wrapper, and that wrapper's own payload gives the record. Each step
// parses only the bytes that the step before it delivered.
TEST(EntRecordsTest, IncomingRecordsReadFromTheHandWorkedBytes) {
  pCommonData common;
  ent::unpackFromString(golden::giftResultListMessage(), common);
  EXPECT_EQ(300, common.maxType);
  // An ASSERT, since the type decides which record the payload is parsed as; 102 goes with a list
  // here, while the activity answer below carries 123 and a single wrapped message.
  ASSERT_EQ(102u, common.minType);
  PComboAppActionMsg list;
  ent::unpackFromString(common.payload, list);
  // Must stop the test when it fails, because msgs[0] is read next.
  ASSERT_EQ(1u, list.msgs.size());
  EXPECT_EQ(2008u, list.msgs[0].moduleId);
  EXPECT_EQ(101u, list.msgs[0].minType);
  RspGiftQXTProps rsp;
  ent::unpackFromString(list.msgs[0].payload, rsp);
  EXPECT_EQ(9, rsp.resCode);
  EXPECT_EQ((ent::StrMap{{"4", "3"}, {"5", "2"}}), rsp.extInfo);

  pCommonData request;
  ent::unpackFromString(golden::deductionRequestListMessage(), request);
  PComboAppActionMsg requests;
  ent::unpackFromString(request.payload, requests);
  ASSERT_EQ(1u, requests.msgs.size());
  MoneyConfirmReq req;
  ent::unpackFromString(requests.msgs[0].payload, req);
  EXPECT_EQ("o1", req.orderId);
  EXPECT_EQ(1000u, req.uid);
  EXPECT_EQ(50u, req.amount);
  EXPECT_EQ("ok?", req.notifyText);
  EXPECT_EQ("", req.confirmUrl);
  EXPECT_EQ(wire("0100ff"), req.appData);

  pCommonData activity;
  ent::unpackFromString(golden::activityAnswerMessage(), activity);
  ASSERT_EQ(123u, activity.minType);
  PComboAppReqActivityClientMsg msg;
  ent::unpackFromString(activity.payload, msg);
  EXPECT_EQ(2013u, msg.maxType);
  EXPECT_EQ(2u, msg.minType);
  ActivityChannelInfo info;
  ent::unpackFromString(msg.payload, info);
  EXPECT_EQ(1u, info.status);
  EXPECT_EQ("http://a/m", info.strInfo["main"]);
  EXPECT_EQ("2", info.strInfo["mainversion"]);
}

TEST(EntRecordsTest, OuterPayloadLimitHoldsAtItsEdge) {
  pCommonData common;
  common.minType = 101;
  common.payload.assign(65535, 'x');
  // Two 32-bit types, a 16-bit length and the payload make 65,545 bytes. 65,535 is the largest
  // length that 16 bits can hold, so one byte more has to throw rather than wrap to a length of 0.
  EXPECT_EQ(4u + 4 + 2 + 65535, ent::packToString(common).size());
  common.payload.push_back('x');
  try {
    ent::packToString(common);
    // Reached only when packing did not throw; it records the failure and leaves the test.
    FAIL() << "a 65,536-byte payload was written";
  } catch (const sox::PackError& e) {
    EXPECT_STREQ("push_varstr: szMsg too big", e.what());
  }
}

// The module id and maxType are fixed, so that list entries differ only in what the tests check,
// minType and payload.
comboAppClient::ModuleMsg moduleMsg(uint32_t minType, std::string payload) {
  comboAppClient::ModuleMsg m;
  m.moduleId = 2008;
  m.maxType = 20;
  m.minType = minType;
  m.payload = std::move(payload);
  return m;
}

// Writes a zipped list field by field instead of through the record's own writer, so that
// rawLength can disagree with the real size of the list.
std::string zippedList(const std::string& list, uint32_t rawLength) {
  // compressBound gives the worst-case size. compress takes that as the room available and puts
  // the real size in its place, so the text must be cut afterwards or it would end in unused zero
  // bytes.
  uLongf size = compressBound(uLong(list.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(list.data()),
           uLong(list.size()));
  out.resize(size);
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  p.push_uint32(300).push_uint32(120).push_uint8(1).push_uint32(rawLength);
  p.push_varstr32(out);
  // Copied by pointer and size because the bytes contain zeros, and before the local buffer goes
  // away.
  return std::string(p.data(), p.size());
}

TEST(EntRecordsTest, ZippedListsReadPlainAndCompressedAndEndEmptyWhenTheyCannotInflate) {
  PComboAppActionCZipMsg written;
  written.msgs = {moduleMsg(101, "r1"), moduleMsg(1010, "r2")};
  // The same two messages go through both forms, so the plain and the compressed branch must give
  // equal results.
  for (uint8_t zipped : {0, 1}) {
    written.zipped = zipped;
    PComboAppActionCZipMsg read;
    ent::unpackFromString(ent::packToString(written), read);
    ASSERT_EQ(2u, read.msgs.size()) << int(zipped);
    EXPECT_EQ("r2", read.msgs[1].payload);
    EXPECT_EQ(1010u, read.msgs[1].minType);
  }
  PComboAppActionMsg plain;
  plain.msgs = written.msgs;
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  // Only the container is marshalled, without the record's leading fields, since that is what the
  // compressed text holds.
  sox::marshal_container(p, plain.msgs);
  const std::string list(p.data(), p.size());

  struct Case {
    const char* what;
    std::string bytes;
  };
  // Carries the exact length and is read successfully at the end, which shows that the cases below
  // fail because of their one change and not because of how the helper builds them.
  const std::string good = zippedList(list, uint32_t(list.size()));
  std::string damaged = good;
  // A zlib stream ends in a four-byte Adler-32 checksum and the third byte from the end lies
  // inside it, so the data itself is intact and only the check can reveal the damage.
  damaged[damaged.size() - 3] ^= 0x5a;
  // The first two cases change only the declared length: one byte too few, and one above the cap.
  // The last drops the four checksum bytes while the text's length prefix still counts them.
  const Case cases[] = {
      {"inflates past rawLength", zippedList(list, uint32_t(list.size()) - 1)},
      {"over the cap", zippedList(list, ent::kMaxInflatedListBytes + 1)},
      {"damaged", damaged},
      {"cut short", good.substr(0, good.size() - 4)},
  };
  for (const auto& c : cases) {
    PComboAppActionCZipMsg read;
    ent::unpackFromString(c.bytes, read);
    EXPECT_TRUE(read.msgs.empty()) << c.what;
  }
  PComboAppActionCZipMsg read;
  ent::unpackFromString(good, read);
  EXPECT_EQ(2u, read.msgs.size());
}

TEST(EntRecordsTest, ShortInputReadsLenientlyAndListsKeepWhatWasReadWhole) {
  pCommonData headerOnly;
  // Little-endian 300 and 102, and then nothing, not even the payload's length.
  ent::unpackFromString(wire("2c010000 66000000"), headerOnly);
  EXPECT_EQ(102u, headerOnly.minType);
  EXPECT_TRUE(headerOnly.payload.empty());

  MoneyConfirmReq cut;
  // The prefix announces five characters and only two follow; the fields after the text keep their
  // defaults.
  ent::unpackFromString(wire("0500") + "ab", cut);  // a text cut to the bytes that remain
  EXPECT_EQ("ab", cut.orderId);
  EXPECT_EQ(0u, cut.uid);

  PComboAppActionMsg two;
  two.msgs = {moduleMsg(101, "first"), moduleMsg(101, "second")};
  const std::string bytes = ent::packToString(two);
  PComboAppActionMsg partial;
  // Ten bytes are more than the six characters of "second", while the first message stays whole.
  ent::unpackFromString(bytes.substr(0, bytes.size() - 10), partial);
  ASSERT_EQ(2u, partial.msgs.size());  // the second one cut short reads leniently
  EXPECT_EQ("first", partial.msgs[0].payload);

  PComboAppActionMsg hugeCount;
  // A count of 4,294,967,295 with no entry behind it: the reader has to end with the input and not
  // rely on the count.
  ent::unpackFromString(wire("2c010000 66000000 ffffffff"), hugeCount);
  EXPECT_TRUE(hugeCount.msgs.empty());
}

// Every prefix of each golden record and many generated records go through the readers without a fault.
TEST(EntRecordsTest, EveryPrefixAndGeneratedRecordsReadWithoutFault) {
#if defined(__SANITIZE_THREAD__)
  // A sweep of one thread's reads: the other builds run it. Under ThreadSanitizer every short read's
  // exception costs about a millisecond, which takes the sweep past the test time-out.
  GTEST_SKIP() << "single-threaded parser sweep, run by the other builds";
#endif
  // Feeds the same payload to the three wrapper readers whatever its type says, then the raw bytes
  // to the eight inner records. Nothing is compared; the test passes if no reader throws or
  // crashes.
  auto readAll = [](const std::string& bytes) {
    pCommonData common;
    ent::unpackFromString(bytes, common);
    PComboAppActionMsg list;
    ent::unpackFromString(common.payload, list);
    PComboAppActionCZipMsg zipped;
    ent::unpackFromString(common.payload, zipped);
    PComboAppReqActivityClientMsg activity;
    ent::unpackFromString(common.payload, activity);
    RspGiftQXTProps a;
    RspUserFreePropsData b;
    MoneyConfirmReq c;
    ActivityChannelInfo d;
    CommDailyPKInfo e;
    CommDailyMissionInfo f;
    CommGroupPKInfo g;
    MusicActivityBcMsg h;
    for (sox::Marshallable* r : std::initializer_list<sox::Marshallable*>{&a, &b, &c, &d, &e, &f, &g, &h})
      ent::unpackFromString(bytes, *r);
  };
  // The bound is inclusive, so both the empty input and the whole message are read.
  for (const std::string& g : {golden::giftResultListMessage(), golden::deductionRequestListMessage(),
                               golden::activityAnswerMessage(), golden::giftRequestMessage()})
    for (size_t n = 0; n <= g.size(); ++n) readAll(g.substr(0, n));
  // A fixed seed gives the same sequence on each run, so a failing input can be reproduced.
  std::mt19937 rng(70);
  for (int i = 0; i < 100000; ++i) {
    std::string bytes(rng() % 48, '\0');
    // About one byte in four has a random value and the rest are 0, 1 or 2. Small bytes form short
    // lengths and counts that fit into at most 47 bytes, which lets the readers get past the first
    // fields.
    for (auto& ch : bytes) ch = char(rng() % 4 == 0 ? rng() : rng() % 3);
    readAll(bytes);
  }
}

}  // namespace
