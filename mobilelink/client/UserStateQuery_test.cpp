/*
 * Checks the user state question against a fake link that records the packets sent and feeds
 * answers straight into the registered handlers. The tests pin the byte layout of both packets,
 * the matching by sequence id, the time-out and the dropped question, then feed cut and randomly
 * damaged answers. Sequence ids depend on the clock, so tests that answer a question first read
 * its id from the recorded request.
 */
#include "mobilelink/client/UserStateQuery.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

namespace {

// A logged-in link that keeps what is sent and hands packets to the handlers of their uri.
class FakeLink : public DataSource {
 public:
  bool connected = true;
  std::vector<platform::Bytes> sent;
  std::map<int32_t, std::set<UriDataHandler*>> handlers;

  bool isConnected() const override { return connected; }
  bool send(const ByteBuffer& packet) override {
    sent.push_back(packet.data());
    return true;
  }
  bool ensureSend(const ByteBuffer& packet, int32_t) override { return send(packet); }
  void regUri(int32_t uri, UriDataHandler* h) override { handlers[uri].insert(h); }
  void unregUri(int32_t uri, UriDataHandler* h) override { handlers[uri].erase(h); }
  void regWrapUri(int32_t, WrapUriDataHandler*) override {}
  void unregWrapUri(int32_t, WrapUriDataHandler*) override {}
  void deliver(const ByteBuffer& packet) {
    const int32_t uri = ProtoUtil::peekUri(packet);
    // Iterates over a copy, because a handler may unregister itself while it is being called,
    // which would invalidate an iterator into the live set.
    for (auto* h : std::set<UriDataHandler*>(handlers[uri])) {
      // Reading moves the buffer's position, so each handler gets a buffer of its own.
      ByteBuffer copy = ByteBuffer::wrap(packet.data());
      h->onUri(uri, copy, true, false);
    }
  }
};

// Builds a complete packet, head included, which is why deliver passes hasHead as true.
ByteBuffer answer(const std::string& name, int16_t resCode, int32_t seqId) {
  PCS_FetchAppUserInfoRes res;
  res.senderUid = 7;
  res.toName = kivotest::bytesOf(name);
  res.appId = 5;
  res.seqId = seqId;
  res.resCode = resCode;
  return *ProtoUtil::packProto(PCS_FetchAppUserInfoRes::kUri, res);
}

class UserStateQueryTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    config_ = std::make_unique<KivoConfig>(home() + "/user.dat");
    config_->userData().uid = 7;
    config_->userData().appId = 5;
    queries_ = std::make_unique<UserStateQueries>(&link_, config_.get());
  }
  // The sequence id is the last field of the request, so it is the final four bytes whatever the
  // name's length.
  int32_t sentSeqId(size_t i) const { return ByteBuffer::wrap(link_.sent.at(i)).getInt32At(link_.sent.at(i).size() - 4); }

  // The queries hold plain pointers to the link and the configuration, so they are declared after
  // both and destroyed before them.
  FakeLink link_;
  std::unique_ptr<KivoConfig> config_;
  std::unique_ptr<UserStateQueries> queries_;
  std::vector<std::pair<std::string, int>> results_;
  QueryUserState::Handler record() {
    return [this](const std::string& name, int res) { results_.emplace_back(name, res); };
  }
};

TEST_F(UserStateQueryTest, RequestBytesForAbc) {
  queries_->queryUserState("abc", record());
  ASSERT_EQ(link_.sent.size(), 1u);
  const platform::Bytes& p = link_.sent[0];
  // 10 bytes of head, 4 of sender id, 2 of name length, 3 of name, 4 of application id and 4 of
  // sequence id make 27.
  ASSERT_EQ(p.size(), 27u);
  // The last four bytes change with the clock, so they are left out of the comparison and only
  // checked to be positive.
  const platform::Bytes head(p.begin(), p.end() - 4);
  EXPECT_EQ(head, kivotest::hexBytes("1b000000 24d40700 c800"  // length 27, uri 513060, result 200
                                     "07000000 0300 616263 05000000"));
  EXPECT_GT(sentSeqId(0), 0);
}

TEST_F(UserStateQueryTest, AnswerBytesReadBack) {
  // An id with four different bytes shows the byte order: 0x01020304 must appear as 04 03 02 01.
  const ByteBuffer packet = answer("abc", 4, 0x01020304);
  EXPECT_EQ(packet.data(), kivotest::hexBytes("1d000000 24d50700 c800"  // length 29, uri 513316
                                              "07000000 0300 616263 05000000 04030201 0400"));
}

TEST_F(UserStateQueryTest, AnswerGoesToTheQuestionWithItsSequenceId) {
  queries_->queryUserState("abc", record());
  queries_->queryUserState("bob", record());
  ASSERT_EQ(link_.sent.size(), 2u);
  const int32_t first = sentSeqId(0), second = sentSeqId(1);
  EXPECT_NE(first, second);  // two questions within one second still differ

  // Answering the second question first shows that matching goes by id and not by order; the first
  // must keep running.
  link_.deliver(answer("bob", 0, second));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], (std::pair<std::string, int>("bob", 0)));
  EXPECT_EQ(queries_->running(), 1u);

  link_.deliver(answer("bob", 0, second));  // a repeat reaches no one
  link_.deliver(answer("abc", 4, first));
  ASSERT_EQ(results_.size(), 2u);
  EXPECT_EQ(results_[1], (std::pair<std::string, int>("abc", 4)));
  EXPECT_EQ(queries_->running(), 0u);
  runFor(60);
  EXPECT_EQ(results_.size(), 2u);  // no time-out after the answer
}

TEST_F(UserStateQueryTest, NoAnswerTimesOutWithThree) {
  queries_->queryUserState("abc", record());
  // Stops half a second short of the time-out, then passes it by half a second, so both an early
  // and a missing time-out fail.
  runFor(KivoEnv::ipReadTimeout() - 0.5);
  EXPECT_TRUE(results_.empty());
  runFor(1);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], (std::pair<std::string, int>("abc", QueryUserState::kResTimeout)));
}

TEST_F(UserStateQueryTest, QuestionWhileLinkIsDownIsDropped) {
  link_.connected = false;
  queries_->queryUserState("abc", record());
  // No operation was created, so not even a time-out may reach the handler.
  runFor(60);
  EXPECT_TRUE(link_.sent.empty());
  EXPECT_TRUE(results_.empty());
}

TEST_F(UserStateQueryTest, ShortAnswersNeverCrash) {
  queries_->queryUserState("abc", record());
  const int32_t seq = sentSeqId(0);
  const platform::Bytes golden = answer("abc", 4, seq).data();
  // Every prefix of the answer: none carries the whole sequence id and result, so none is taken ...
  for (size_t n = 0; n < golden.size() - 2; ++n) {
    // The packet has 29 bytes and the id fills offsets 23 to 26. The longest prefix here has 26
    // bytes, so the id is always at least one byte short and reads as 0.
    platform::Bytes prefix(golden.begin(), golden.begin() + n);
    ByteBuffer buf = ByteBuffer::wrap(prefix);
    for (auto* h : std::set<UriDataHandler*>(link_.handlers[PCS_FetchAppUserInfoRes::kUri]))
      h->onUri(PCS_FetchAppUserInfoRes::kUri, buf, true, false);
  }
  EXPECT_TRUE(results_.empty());
  // ... except the one that lacks only the result code, which is reported with the fields read.
  platform::Bytes noResult(golden.begin(), golden.end() - 2);
  // With 27 bytes the id is whole and matches, so the question ends with resCode at its initial 0
  // instead of the 4 that was cut off.
  link_.deliver(ByteBuffer::wrap(noResult));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], (std::pair<std::string, int>("abc", 0)));
}

TEST_F(UserStateQueryTest, OversizedNameLengthIsRefused) {
  // A length word beyond the body.
  ByteBuffer buf = ByteBuffer::wrap(kivotest::hexBytes("07000000 ffff 6162"));
  PCS_FetchAppUserInfoRes res;
  // The length says 65535 but two bytes follow. Called directly, unmarshall lets the error out;
  // onUri and handleUri catch it.
  EXPECT_THROW(res.unmarshall(buf), ByteBufferError);
}

TEST_F(UserStateQueryTest, GeneratedAnswersCallTheHandlerAtMostOnce) {
  queries_->queryUserState("abc", record());
  const int32_t seq = sentSeqId(0);
  // A fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  const platform::Bytes golden = answer("abc", 4, seq).data();
  for (int i = 0; i < 100000; ++i) {
    platform::Bytes bytes = golden;
    // The golden packet has 29 bytes, so sizes run from 0 to 36: cut short, exact, or padded with
    // up to seven zero bytes.
    bytes.resize(random() % (golden.size() + 8));
    for (int flips = random() % 4; flips > 0 && !bytes.empty(); --flips) bytes[random() % bytes.size()] = random();
    ByteBuffer buf = ByteBuffer::wrap(bytes);
    for (auto* h : std::set<UriDataHandler*>(link_.handlers[PCS_FetchAppUserInfoRes::kUri]))
      h->onUri(PCS_FetchAppUserInfoRes::kUri, buf, true, false);
  }
  // The first packet whose id survives ends the question and uses up the handler, so later matches
  // must add nothing.
  EXPECT_LE(results_.size(), 1u);
}

}  // namespace
