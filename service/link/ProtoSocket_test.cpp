// Frames of the front-end link (exact bytes, compression, malformed input) and one link socket against
// the loopback front end: key exchange, ciphering, heartbeats, split and batched frames, bad frames.
#include "service/link/ProtoSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_soc.pb.h"
#include "platform/core/InFlight.h"
#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/frontend/FrontendFrames.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/support/service/link/LinkTestSupport.h"
#include "utils/codec/ZipUtils.h"

#include "testing/fixture/Hex.h"
#include "testing/fixture/LogCapture.h"

namespace {

using KvProtos::KvProto;

platform::Bytes hex(std::string_view text) { return kivotest::hexBytes(text); }

// Sets the type and nothing else, so the serialised body is two bytes and the heart_beat_req field
// stays absent.
KvProto heartbeat() {
  KvProto proto;
  proto.set_type(KvProto::HEART_BEAT_REQ);
  return proto;
}

// ---- Frames ----

TEST(ProtoFrameTest, HeartbeatFrameIsLengthWordAndTypeAlone) {
  // The length word comes low byte first: 02 00 00 00 announces two body bytes. In the body, 08 is
  // the tag of field 1 as a varint and 05 is the heartbeat request's type.
  EXPECT_EQ(protoframe::encodeFrame(heartbeat()), hex("02 00 00 00 08 05"));
}

// The length word 0F counts 15 body bytes: three for the type field, two for the tag of field 280,
// one for the nested length 09, and nine nested bytes (2 + 5 + 2). The closing 18 00 shows that a
// number set to zero is still written.
TEST(ProtoFrameTest, TransmitDataFrameBytes) {
  // Type 279 (varint 97 02), field 280 (tag C2 11) holding type 4, data "abc", number 0.
  EXPECT_EQ(protoframe::encodeFrame(linktest::transmitSend(4, "abc", 0)),
            hex("0F 00 00 00 08 97 02 C2 11 09 08 04 12 03 61 62 63 18 00"));
}

TEST(ProtoFrameTest, CompressesOnlyWhenStrictlyShorter) {
  // Small: the zlib stream is longer, so the body travels plain with bit 31 clear.
  auto small = protoframe::encodeBody(heartbeat());
  // encodeBody yields nothing for an envelope it refuses, so the result is checked before it is
  // dereferenced.
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->compressed);

  const KvProto big = linktest::transmitSend(4, std::string(4000, 'x'));
  auto body = protoframe::encodeBody(big);
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->compressed);
  EXPECT_LT(body->bytes.size(), big.ByteSizeLong());
  const platform::Bytes frame = protoframe::encodeFrame(big);
  // Bit 31 of the length word marks a compressed body. With the low byte first, that is the top
  // bit of the fourth byte.
  EXPECT_EQ(frame[3] & 0x80, 0x80);
  // Masking the fourth byte with 0x7f removes the compression flag and leaves a 31-bit length. It
  // counts the compressed bytes that follow, not the plain size: 2A 00 00 80 would announce 42
  // compressed bytes.
  EXPECT_EQ(frame[4 - 4] | frame[1] << 8 | frame[2] << 16 | (frame[3] & 0x7f) << 24,
            static_cast<int>(body->bytes.size()));
  // The writer's stream is zlib (RFC 1950): the peer's plain zlib reader takes it.
  auto plain = kivotest::peerInflate(body->bytes, 1 << 20);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, big.SerializeAsString());

  // Random bytes do not compress: plain.
  std::mt19937 rng(3);
  // The fixed seed gives the same noise on each run, so the outcome cannot vary. Deflate adds
  // overhead to data it cannot shrink, which makes the plain form the shorter one.
  std::string noise(3000, '\0');
  for (auto& c : noise) c = static_cast<char>(rng());
  auto noisy = protoframe::encodeBody(linktest::transmitSend(4, noise));
  ASSERT_TRUE(noisy);
  EXPECT_FALSE(noisy->compressed);
}

TEST(ProtoFrameTest, ReaderTakesZlibAndGzipBodies) {
  const KvProto proto = linktest::transmitNotify(4, std::string(500, 'q'), 9);
  const std::string plain = proto.SerializeAsString();
  const platform::Bytes plainBytes(plain.begin(), plain.end());
  // The flag picks the container that gzipData writes. decodeBody is told just that the body is
  // compressed, so it has to cope with either container by itself.
  for (bool gzip : {false, true}) {
    const platform::Bytes zipped = ZipUtils::gzipData(plainBytes, gzip);
    KvProto out;
    ASSERT_TRUE(protoframe::decodeBody(zipped.data(), zipped.size(), true, &out)) << gzip;
    EXPECT_EQ(out.transmit_data_notify().data(), std::string(500, 'q'));
  }
}

TEST(ProtoFrameTest, RefusesIncompleteEnvelopes) {
  // An envelope without its type (only field 4 set) parses no further than that: refused.
  const platform::Bytes noType = hex("20 01");
  KvProto out;
  EXPECT_FALSE(protoframe::decodeBody(noType.data(), noType.size(), false, &out));
  // An exchange-key answer without its result code (field 1, required).
  KvProto ack;
  ack.set_type(KvProto::EXCHANGE_KEY_ACK);
  ack.mutable_exchange_key_ack()->set_encrypted_key("k");
  // The partial serialiser skips the check for required fields, which is how the test obtains
  // bytes that the ordinary writer would refuse to produce.
  const std::string partial = ack.SerializePartialAsString();
  EXPECT_FALSE(
      protoframe::decodeBody(reinterpret_cast<const uint8_t*>(partial.data()), partial.size(), false, &out));
  // And the writer refuses to make either.
  EXPECT_FALSE(protoframe::encodeBody(ack));
  // encodeFrame reports a refusal as an empty result. That cannot be mistaken for a frame, because
  // even an empty body would have its four-byte length word.
  EXPECT_TRUE(protoframe::encodeFrame(ack).empty());
}

TEST(ProtoFrameTest, EveryPrefixOfAGoldenBodyIsRefused) {
  const KvProto proto = linktest::transmitNotify(4, std::string(300, 'z') + "end", 77);
  const std::string plain = proto.SerializeAsString();
  const std::string zipped = kivotest::peerDeflate(plain);
  for (size_t n = 0; n < plain.size(); ++n) {
    KvProto out;
    const bool ok = protoframe::decodeBody(reinterpret_cast<const uint8_t*>(plain.data()), n, false, &out);
    // A prefix may end on a field boundary after the type: it parses, but never with the full data.
    if (ok) {
      // A cut just behind the type field gives a valid envelope with no data in it. Comparing the
      // data tells such a harmless short parse from one that passes truncated content off as
      // whole.
      EXPECT_NE(out.transmit_data_notify().data(), proto.transmit_data_notify().data()) << n;
    }
  }
  // Compressed prefixes must all fail, with no exception for field boundaries. A zlib stream ends
  // in a checksum, so even the cut that loses one last byte leaves the stream unfinished, although
  // all the deflated data may be present.
  for (size_t n = 0; n < zipped.size(); ++n) {
    KvProto out;
    EXPECT_FALSE(protoframe::decodeBody(reinterpret_cast<const uint8_t*>(zipped.data()), n, true, &out)) << n;
  }
  // The uncut stream must be accepted; otherwise the refusals above could come from a bad input
  // instead of from the cuts.
  KvProto full;
  EXPECT_TRUE(
      protoframe::decodeBody(reinterpret_cast<const uint8_t*>(zipped.data()), zipped.size(), true, &full));
  EXPECT_EQ(full.transmit_data_notify().number(), 77u);
}

TEST(ProtoFrameTest, InflatedSizeIsCapped) {
  // The data field alone is 1024 bytes over the inflated limit, and a run of zero bytes deflates
  // to a tiny fraction of its size.
  KvProto proto = linktest::transmitNotify(4, std::string(protoframe::kMaxInflatedLength + 1024, '\0'));
  const std::string zipped = kivotest::peerDeflate(proto.SerializeAsString());
  // This must hold for the test to mean anything: with the compressed body under the wire limit,
  // the refusal below has to come from the limit on inflated size.
  ASSERT_LT(zipped.size(), protoframe::kMaxBodyLength);  // small on the wire
  KvProto out;
  EXPECT_FALSE(
      protoframe::decodeBody(reinterpret_cast<const uint8_t*>(zipped.data()), zipped.size(), true, &out));
}

TEST(ProtoFrameTest, GeneratedInputNeverCrashes) {
  std::mt19937 rng(11);
  const std::string golden = linktest::transmitNotify(4, "payload", 5).SerializeAsString();
  const std::string goldenZipped = kivotest::peerDeflate(golden);
  size_t parsed = 0;
  KvProto out;  // reused: each parse starts by clearing it
  // The index deals out four kinds of input in turn: 0 mutates the plain golden body, 1 mutates
  // the compressed one, 2 is random bytes read as plain, and 3 is random bytes read as compressed.
  for (int i = 0; i < 100000; ++i) {
    std::string input;
    const bool compressed = i % 2 == 1;
    if (i % 4 < 2) {
      input = compressed ? goldenZipped : golden;  // mutate a golden body
      // The bound is drawn again on each pass, so one to four positions are overwritten. The same
      // position may be hit twice, and a byte may be replaced by its own value.
      for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k)
        input[rng() % input.size()] = static_cast<char>(rng());
    } else {
      input.resize(rng() % 48);
      for (auto& c : input) c = static_cast<char>(rng());
    }
    if (protoframe::decodeBody(reinterpret_cast<const uint8_t*>(input.data()), input.size(), compressed,
                               &out)) {
      ++parsed;
      // Whatever the bytes were, a body reported as decoded must have all its required fields,
      // since callers read the envelope without checking again.
      EXPECT_TRUE(out.IsInitialized());
    }
  }
  // Without at least one successful parse the check inside the loop would never have run, and the
  // test would pass without proving anything.
  EXPECT_GT(parsed, 0u);
}

TEST(ProtoFrameTest, TraceLeavesOutOnlyTheFrequentTypes) {
  // Covering the whole range, and not just the three excluded numbers, also catches a type that is
  // left out of the trace by mistake.
  for (uint32_t type = 0; type < 400; ++type)
    EXPECT_EQ(ProtoSocket::needLogProtocol(type), type != 36 && type != 37 && type != 227) << type;
}

// ---- One socket against the loopback front end ----

class RecordingDelegate : public ProtoSocketDelegate {
 public:
  // Reports are counted instead of flagged, so a test can tell one report from two. The counters
  // and the list are not reset during a test.
  void onSocket(ProtoSocket&, const std::string& h, uint16_t p) override {
    ++connected;
    host = h;
    port = p;
  }
  void onSocketDidDisconnect(ProtoSocket&) override { ++disconnected; }
  void onSocket(ProtoSocket&, const std::shared_ptr<ProxyProtocol>& protocol) override {
    read.push_back(protocol);
  }

  int connected = 0;
  int disconnected = 0;
  std::string host;
  uint16_t port = 0;
  std::vector<std::shared_ptr<ProxyProtocol>> read;
};

// Gives each test a running loopback peer, a recording delegate and one unconnected socket wired
// to that delegate. The socket holds a plain pointer to the delegate, so sock is declared after it
// and is destroyed before it. The RSA helper is shared by the whole suite and must outlive the
// sockets that point to it.
class ProtoSocketTest : public kivotest::KivoTest {
 protected:
  // release() hands ownership to the static pointer, which TearDownTestSuite deletes once the last
  // test is done.
  static void SetUpTestSuite() { rsa_ = RSA_Helper::create().release(); }
  static void TearDownTestSuite() {
    delete rsa_;
    rsa_ = nullptr;
  }

  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
    sock = ProtoSocket::create(&delegate, rsa_);
  }
  void TearDown() override {
    // The test lets go of its socket before the peer stops, so the fixture's client side is given
    // up first.
    sock.reset();
    peer.stop();
    KivoTest::TearDown();
  }

  // Waits for the delegate's report, not just for TCP, so on success the key exchange is complete
  // and traffic is enciphered. The counter stays above zero afterwards, so this wait proves
  // something for the first connection of a test only.
  bool connectSocket() {
    return sock->connectToHost("127.0.0.1", peer.ports()[0]) &&
           runUntil([this] { return delegate.connected > 0; });
  }
  uint64_t session() { return peer.latestKeyedSession().value_or(0); }
  bool peerGot(int type, size_t n = 1) {
    return runUntil([&] { return peer.receivedOfType(type).size() >= n; });
  }
  // n is the total since the start of the test, not the number of new envelopes, because the list
  // is not cleared between calls.
  bool readCount(size_t n) {
    return runUntil([&] { return delegate.read.size() >= n; });
  }

  static RSA_Helper* rsa_;
  kivotest::FrontendPeer peer;
  RecordingDelegate delegate;
  std::shared_ptr<ProtoSocket> sock;
  kivotest::LogCapture log;
};
RSA_Helper* ProtoSocketTest::rsa_ = nullptr;

TEST_F(ProtoSocketTest, KeyExchangeInClearThenCipheredBothWays) {
  ASSERT_TRUE(connectSocket());
  EXPECT_TRUE(sock->isConnected());
  EXPECT_EQ(delegate.host, "127.0.0.1");
  EXPECT_EQ(delegate.port, peer.ports()[0]);
  EXPECT_TRUE(log->contains("ProtoSocket to 127.0.0.1:" + std::to_string(peer.ports()[0]) + " is connected"));

  auto requests = peer.receivedOfType(KvProto::EXCHANGE_KEY_REQ);
  ASSERT_EQ(requests.size(), 1u);
  // The public key has to travel in clear, because no RC4 key exists until the peer has answered
  // this very request.
  EXPECT_FALSE(requests[0].ciphered);
  const auto& req = requests[0].proto.exchange_key_req();
  // The exponent is sent as raw bytes, not as digits: a one-byte string whose value is 3. The
  // 64-byte modulus is likewise a raw 512-bit number.
  EXPECT_EQ(req.public_exponent(), std::string(1, '\x03'));
  EXPECT_EQ(req.modulus().size(), 64u);
  EXPECT_FALSE(req.has_flag());

  // Client to peer: enciphered (the peer deciphers it with the key it chose).
  ASSERT_TRUE(sock->writeProto(ProxyProtocol(linktest::transmitSend(4, "up"))));
  ASSERT_TRUE(peerGot(KvProto::TRANSMIT_DATA_SEND));
  auto up = peer.receivedOfType(KvProto::TRANSMIT_DATA_SEND);
  EXPECT_TRUE(up[0].ciphered);
  EXPECT_EQ(up[0].proto.transmit_data_send().data(), "up");

  // Peer to client: the first bytes after the key answer are enciphered too.
  ASSERT_TRUE(peer.send(session(), linktest::transmitNotify(4, "down", 3)));
  // RC4 is a stream cipher whose state moves on with each byte. Reading this envelope shows that
  // the socket began deciphering at exactly the right byte; starting one byte early or late would
  // garble all that follows.
  ASSERT_TRUE(readCount(1));
  EXPECT_EQ(delegate.read[0]->kvProto().transmit_data_notify().data(), "down");
  EXPECT_EQ(delegate.read[0]->type(), ProxyProtocol::kTypeKvProto);
}

TEST_F(ProtoSocketTest, WithoutRsaHelperTheSocketClosesSilently) {
  auto bare = ProtoSocket::create(&delegate, nullptr);
  // Starting the connection still succeeds. The missing helper matters once TCP is up and the key
  // request has to be composed, so the failure shows as a closed session and a log line.
  ASSERT_TRUE(bare->connectToHost("127.0.0.1", peer.ports()[0]));
  ASSERT_TRUE(runUntil([this] { return peer.waitForClosedSessions(1, 1); }));
  EXPECT_TRUE(log->contains("Rsa helper is needed to compose ExchangeKeyReq message"));
  EXPECT_TRUE(peer.received().empty());
  // Lets pending main-loop work finish first, so that a late disconnect report would be counted
  // before the zeros are checked.
  runUntilIdle();
  EXPECT_EQ(delegate.connected, 0);
  EXPECT_EQ(delegate.disconnected, 0);
}

// One bad answer to the key request: the label for failure messages, what the peer replies, and a
// piece of the log line that shows which check refused it.
struct BadKeyCase {
  const char* name;
  kivotest::FrontendKeyExchange plan;
  const char* logText;
};

TEST_F(ProtoSocketTest, BadKeyExchangeAnswersCloseTheProbe) {
  auto plan = [](int result, size_t keyLength, bool omitKey) {
    kivotest::FrontendKeyExchange p;
    p.result = result;
    p.keyLength = keyLength;
    p.omitKey = omitKey;
    return p;
  };
  // The lengths 15 and 17 lie on either side of the accepted 16 bytes. The last case reports
  // success but carries no key, so a good result code alone must not be enough. The expected
  // exchange messages stop at the colon because the port is known only at run time.
  const std::vector<BadKeyCase> cases = {
      {"15-byte key", plan(0, 15, false), "Failed to decrypt rc4 key"},
      {"17-byte key", plan(0, 17, false), "Failed to decrypt rc4 key"},
      {"result 1", plan(1, 16, false), "Failed to exchange key with 127.0.0.1:"},
      {"key left out", plan(0, 16, true), "Failed to exchange key with 127.0.0.1:"},
  };
  size_t closed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neighbouring cases expect the same text, so without clearing, the 17-byte case would pass on
    // the line left by the 15-byte case.
    log->clear();
    // The plan has to be in place before the probe connects, since the probe sends its key request
    // as soon as TCP is up.
    peer.setKeyExchange([&c](const kivotest::FrontendSession&) { return c.plan; });
    auto probe = ProtoSocket::create(&delegate, rsa_);
    ASSERT_TRUE(probe->connectToHost("127.0.0.1", peer.ports()[0]));
    // The peer's count of closed sessions runs across all cases: the third case waits for three,
    // not for one.
    ++closed;
    ASSERT_TRUE(runUntil([&] { return peer.waitForClosedSessions(closed, 1); }));
    EXPECT_TRUE(log->contains(c.logText));
    EXPECT_FALSE(probe->isConnected());
    runUntilIdle();
    EXPECT_EQ(delegate.connected, 0);
    EXPECT_EQ(delegate.disconnected, 0);  // it never was connected
  }
}

TEST_F(ProtoSocketTest, FramesSplitIntoSingleBytesArriveWhole) {
  ASSERT_TRUE(connectSocket());
  kivotest::FrontendSendOptions dribble;
  // One-byte chunks allow a read to end anywhere, including inside the four-byte length word, so
  // the socket must keep a partial word or body until the rest arrives.
  dribble.chunkSize = 1;
  dribble.chunkDelayMs = 0;
  ASSERT_TRUE(peer.send(session(), linktest::transmitNotify(4, "first", 1), dribble));
  dribble.compression = kivotest::FrontendSendOptions::Compression::Always;
  ASSERT_TRUE(peer.send(session(), linktest::transmitNotify(4, std::string(200, 's'), 2), dribble));
  // Three does not divide the four-byte length word: the word's last byte shares a chunk with the
  // first two bytes of the body.
  dribble.chunkSize = 3;
  ASSERT_TRUE(peer.send(session(), linktest::transmitNotify(4, "third", 3), dribble));
  ASSERT_TRUE(readCount(3));
  EXPECT_EQ(delegate.read[0]->kvProto().transmit_data_notify().data(), "first");
  EXPECT_EQ(delegate.read[1]->kvProto().transmit_data_notify().data(), std::string(200, 's'));
  EXPECT_EQ(delegate.read[2]->kvProto().transmit_data_notify().number(), 3u);
}

TEST_F(ProtoSocketTest, SeveralFramesInOneWriteArriveInOrder) {
  ASSERT_TRUE(connectSocket());
  std::vector<KvProto> batch;
  // Odd entries are long runs of one letter, even ones are the word "short". Entry 3 holds 1000
  // times 'a' + 3, which is the 'd' checked at the end. Mixed sizes make a wrong step from one
  // frame to the next show up.
  for (uint32_t i = 0; i < 6; ++i)
    batch.push_back(linktest::transmitNotify(4, i % 2 ? std::string(1000, 'a' + i) : "short", i));
  ASSERT_TRUE(peer.sendBatch(session(), batch));
  ASSERT_TRUE(readCount(6));
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(delegate.read[i]->kvProto().transmit_data_notify().number(), i);
  EXPECT_EQ(delegate.read[3]->kvProto().transmit_data_notify().data(), std::string(1000, 'd'));
}

TEST_F(ProtoSocketTest, CompressedFramesBothWays) {
  ASSERT_TRUE(connectSocket());
  const std::string big(20000, 'k');
  ASSERT_TRUE(sock->writeKvProto(linktest::transmitSend(4, big)));
  ASSERT_TRUE(sock->writeKvProto(linktest::transmitSend(4, "tiny")));
  ASSERT_TRUE(peerGot(KvProto::TRANSMIT_DATA_SEND, 2));
  auto got = peer.receivedOfType(KvProto::TRANSMIT_DATA_SEND);
  EXPECT_TRUE(got[0].compressed);
  EXPECT_EQ(got[0].proto.transmit_data_send().data(), big);
  EXPECT_FALSE(got[1].compressed);

  kivotest::FrontendSendOptions always;
  always.compression = kivotest::FrontendSendOptions::Compression::Always;
  ASSERT_TRUE(peer.send(session(), linktest::transmitNotify(4, big), always));
  // The reader must go by the flag in the length word and not assume that a compressed body is
  // smaller than its content.
  ASSERT_TRUE(
      peer.send(session(), linktest::transmitNotify(4, "z"), always));  // longer than plain: still read
  ASSERT_TRUE(readCount(2));
  EXPECT_EQ(delegate.read[0]->kvProto().transmit_data_notify().data(), big);
  EXPECT_EQ(delegate.read[1]->kvProto().transmit_data_notify().data(), "z");
}

TEST_F(ProtoSocketTest, BadFramesAreDroppedAndTheStreamGoesOn) {
  ASSERT_TRUE(connectSocket());
  auto frame = [](const std::string& body, bool compressed) { return kivotest::peerFrame(body, compressed); };
  KvProto noResult;  // an answer lacking its required result must not read as success
  noResult.set_type(KvProto::EXCHANGE_KEY_ACK);
  noResult.mutable_exchange_key_ack();
  // Each bad body sits behind a correct length word. That is what lets the socket drop the body
  // alone and still find the start of the next frame.
  std::string raw;
  raw += frame("\xff\xff\xff", false);                       // malformed
  raw += frame(std::string("\x20\x01", 2), false);           // no type
  raw += frame(noResult.SerializePartialAsString(), false);  // required field missing
  raw += frame("not zlib at all", true);                     // compressed garbage
  raw += frame("", false);                                   // empty body
  ASSERT_TRUE(peer.sendRaw(session(), raw));
  ASSERT_TRUE(peer.send(session(), linktest::transmitNotify(4, "after", 1)));
  ASSERT_TRUE(readCount(1));
  // TCP keeps the order, so once "after" has been read the five bad frames have already been dealt
  // with, and a count of one shows that none was passed on.
  EXPECT_EQ(delegate.read.size(), 1u);
  EXPECT_EQ(delegate.read[0]->kvProto().transmit_data_notify().data(), "after");
  EXPECT_TRUE(sock->isConnected());
  // The logged numbers are body lengths without the length word: three 0xFF bytes here, and the 15
  // characters of "not zlib at all" below.
  EXPECT_TRUE(log->contains("Failed to parse the protocol, the protocol data length is 3"));
  EXPECT_TRUE(log->contains("Failed to parse the compressed protocol, the protocol data length is 15"));
}

TEST_F(ProtoSocketTest, OversizedLengthWordClosesTheConnection) {
  ASSERT_TRUE(connectSocket());
  std::string word(4, '\0');
  // One above the limit is the smallest length that must be refused. No body follows, so the
  // socket has to decide on the length word alone.
  const uint32_t tooLong = protoframe::kMaxBodyLength + 1;
  for (int k = 0; k < 4; ++k) word[static_cast<size_t>(k)] = static_cast<char>(tooLong >> (8 * k));
  ASSERT_TRUE(peer.sendRaw(session(), word));
  ASSERT_TRUE(runUntil([this] { return delegate.disconnected == 1; }));
  EXPECT_FALSE(sock->isConnected());
  EXPECT_TRUE(log->contains("exceeds the limit"));
}

TEST_F(ProtoSocketTest, RefusedWrites) {
  // Before the key exchange finished: writeProto refuses, writeKvProto of a valid envelope would go in clear.
  peer.setKeyExchange([](const kivotest::FrontendSession&) {
    kivotest::FrontendKeyExchange p;
    // With the key request left unanswered, TCP is up but the exchange stays pending, which is the
    // state in which the two write methods differ.
    p.action = kivotest::FrontendKeyExchange::Action::Drop;
    return p;
  });
  // No connection has been attempted yet, so even writeKvProto, which does not wait for the key
  // exchange, has to refuse.
  EXPECT_FALSE(sock->writeKvProto(heartbeat()));
  EXPECT_TRUE(log->contains("Failed to send protocol, the socket is disconnected"));
  ASSERT_TRUE(sock->connectToHost("127.0.0.1", peer.ports()[0]));
  // Once the request has reached the peer, TCP is certainly up, so the refusal that follows is due
  // to the unfinished key exchange.
  ASSERT_TRUE(peerGot(KvProto::EXCHANGE_KEY_REQ));
  EXPECT_FALSE(sock->writeProto(ProxyProtocol(heartbeat())));
  EXPECT_TRUE(log->contains("Failed to send protocol due to no proper connection"));
  ASSERT_TRUE(sock->writeKvProto(heartbeat()));
  ASSERT_TRUE(peerGot(KvProto::HEART_BEAT_REQ));
  EXPECT_FALSE(peer.receivedOfType(KvProto::HEART_BEAT_REQ)[0].ciphered);
}

TEST_F(ProtoSocketTest, RefusesUnknownKindsAndIncompleteEnvelopes) {
  ASSERT_TRUE(connectSocket());
  EXPECT_FALSE(sock->writeProto(ProxyProtocol()));
  EXPECT_TRUE(log->contains("Unrecognized protocol type."));

  KvProto incomplete;
  incomplete.set_type(KvProto::EXCHANGE_KEY_REQ);
  incomplete.mutable_exchange_key_req()->set_modulus("m");  // exponent (required) missing
  // Lines logged while connecting must go, because the exact number and order of the lines are
  // checked next.
  log->clear();
  EXPECT_FALSE(sock->writeProto(ProxyProtocol(incomplete)));
  // The runtime's line, then the serialiser's two, in this order.
  const auto lines = log->lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Protocol buffer log from file "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("missing required fields"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("Exception catched during serializing the protocol, uri:1"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("Failed to serialize proto, uri:1"), std::string::npos) << lines[2];
  EXPECT_FALSE(sock->writeKvProto(KvProto()));  // no type at all
  EXPECT_TRUE(log->contains("Failed to serialize proto, uri:0"));

  // Nothing of those reached the peer: the next envelope it sees is the valid one.
  ASSERT_TRUE(sock->writeProto(ProxyProtocol(linktest::transmitSend(4, "valid"))));
  // Had a refused envelope been sent, it would have arrived ahead of this one on the same
  // connection, so waiting for the valid one is enough to rule that out.
  ASSERT_TRUE(peerGot(KvProto::TRANSMIT_DATA_SEND));
  auto all = peer.received();
  ASSERT_EQ(all.size(), 2u);  // the key exchange and the valid one
  EXPECT_EQ(all[1].proto.transmit_data_send().data(), "valid");
}

TEST_F(ProtoSocketTest, AnswersServerHeartbeats) {
  ASSERT_TRUE(connectSocket());
  // The number is above the largest signed 32-bit value, so an answer that passed it through a
  // signed type and lost its meaning would be noticed.
  ASSERT_TRUE(peer.sendHeartBeat(session(), 0xA1B2C3D4, std::string("challenge")));
  ASSERT_TRUE(peer.sendHeartBeat(session(), 7));  // no field 3
  KvProto bare;
  bare.set_type(KvProto::HEART_BEAT_REQ);  // no request message at all
  ASSERT_TRUE(peer.send(session(), bare));
  ASSERT_TRUE(peerGot(KvProto::HEART_BEAT_ACK, 3));
  auto acks = peer.receivedOfType(KvProto::HEART_BEAT_ACK);
  EXPECT_TRUE(acks[0].ciphered);
  EXPECT_EQ(acks[0].proto.heart_beat_ack().number(), 0xA1B2C3D4u);
  EXPECT_EQ(acks[0].proto.heart_beat_ack().blob(), kivotest::FrontendPeer::heartBeatAnswer("challenge"));
  EXPECT_EQ(acks[0].proto.heart_beat_ack().blob().size(), 16u);
  EXPECT_EQ(acks[1].proto.heart_beat_ack().number(), 7u);
  // The answer mirrors the request: without a challenge there is no blob, and without a request
  // message there is no acknowledgement message, just the type.
  EXPECT_FALSE(acks[1].proto.heart_beat_ack().has_blob());
  EXPECT_FALSE(acks[2].proto.has_heart_beat_ack());
  EXPECT_TRUE(delegate.read.empty());  // heartbeats are the socket's own
}

TEST_F(ProtoSocketTest, HeartbeatWithoutAcknowledgementDisconnectsAfterFiveSeconds) {
  ASSERT_TRUE(connectSocket());
  // The acknowledgement must be suppressed before the heartbeat goes out, or the peer's answer
  // could stop the time-out under test.
  peer.dropType(KvProto::HEART_BEAT_ACK);
  sock->writeHeatBeat();
  ASSERT_TRUE(peerGot(KvProto::HEART_BEAT_REQ));
  EXPECT_TRUE(peer.receivedOfType(KvProto::HEART_BEAT_REQ)[0].ciphered);
  EXPECT_FALSE(peer.receivedOfType(KvProto::HEART_BEAT_REQ)[0].proto.has_heart_beat_req());
  // 4.9 s falls just short of the 5 s limit, and the further 0.2 s brings the total to 5.1 s, just
  // past it.
  runFor(4.9);
  EXPECT_TRUE(sock->isConnected());
  runFor(0.2);
  EXPECT_FALSE(sock->isConnected());
  // isConnected() turns false at once, but the delegate hears of it on a later turn of the main
  // loop, hence the wait.
  ASSERT_TRUE(runUntil([this] { return delegate.disconnected == 1; }));
  EXPECT_TRUE(runUntil([this] { return peer.waitForClosedSessions(1, 1); }));
}

TEST_F(ProtoSocketTest, SecondHeartbeatRestartsTheTimeout) {
  ASSERT_TRUE(connectSocket());
  peer.dropType(KvProto::HEART_BEAT_ACK);
  sock->writeHeatBeat();
  runFor(3);
  sock->writeHeatBeat();
  // The second heartbeat at 3 s moves the deadline from 5 s to 8 s. At 7.5 s the old deadline has
  // passed and the connection must still stand; 0.6 s later, at 8.1 s, it must be gone.
  runFor(4.5);  // 7.5 s after the first
  EXPECT_TRUE(sock->isConnected());
  runFor(0.6);
  EXPECT_FALSE(sock->isConnected());
}

TEST_F(ProtoSocketTest, AcknowledgedHeartbeatKeepsTheConnection) {
  ASSERT_TRUE(connectSocket());
  // The peer answers, then sends a marker: once the marker is read, the answer has been handled.
  peer.onType(KvProto::HEART_BEAT_REQ, [](const KvProto&, kivotest::FrontendSession& s) {
    KvProto ack;
    ack.set_type(KvProto::HEART_BEAT_ACK);
    s.send(ack);
    s.send(linktest::transmitNotify(4, "marker"));
  });
  sock->writeHeatBeat();
  ASSERT_TRUE(readCount(1));
  // Thirty seconds is six times the heartbeat time-out, so a timer that the acknowledgement had
  // failed to stop would have fired by now.
  runFor(30);
  EXPECT_TRUE(sock->isConnected());
  EXPECT_EQ(delegate.disconnected, 0);
}

// Each request sent is owed its own answer (a FOO_REQ its FOO_ACK, a social request its social answer in a
// transmit notice): a push or an earlier request's answer ends none, a message of no answer owes none, and
// what is still owed ends once its time has passed or with the connection.
TEST_F(ProtoSocketTest, EachRequestIsOwedItsOwnAnswerUntilItComesItsTimePassesOrTheConnectionEnds) {
  using platform::InFlight;
  ASSERT_TRUE(connectSocket());
  EXPECT_FALSE(InFlight::answersOwed());  // the key exchange's answer came
  KvSocProtos::KvSoc social;
  social.set_type(KvSocProtos::KvSoc::SOC_RECORDING_RECENT_LIST_REQ);
  // The social request is answered at once, after a push; the next request's answer is held.
  peer.holdType(KvProto::MY_INFO_ACK);
  peer.onType(KvProto::MY_INFO_REQ, [](const KvProto&, kivotest::FrontendSession& s) {
    KvProto ack;
    ack.set_type(KvProto::MY_INFO_ACK);
    ack.mutable_my_info_ack()->set_result(KvProtos::MyInfoAck::RESULT_SUCCESS);
    s.send(ack);
  });
  peer.onType(KvProto::TRANSMIT_DATA_SEND, [](const KvProto&, kivotest::FrontendSession& s) {
    s.send(linktest::transmitNotify(4, "push"));
    KvSocProtos::KvSoc answer;
    answer.set_type(KvSocProtos::KvSoc::SOC_RECORDING_RECENT_LIST_ACK);
    s.send(linktest::transmitNotify(1, answer.SerializeAsString()));
  });
  KvProto request;
  request.set_type(KvProto::LOGOUT_REQ);  // answered by nothing of its name
  ASSERT_TRUE(sock->writeKvProto(request));
  EXPECT_FALSE(InFlight::answersOwed());
  ASSERT_TRUE(sock->writeProto(ProxyProtocol(linktest::transmitSend(1, social.SerializeAsString()))));
  request.set_type(KvProto::MY_INFO_REQ);
  ASSERT_TRUE(sock->writeKvProto(request));
  // These two are the push and the social answer. The answer to MY_INFO_REQ is still held, so
  // something must still be owed.
  ASSERT_TRUE(readCount(2));
  EXPECT_TRUE(InFlight::answersOwed());
  peer.releaseType(KvProto::MY_INFO_ACK);
  ASSERT_TRUE(readCount(3));
  EXPECT_FALSE(InFlight::answersOwed());

  peer.dropType(KvProto::MY_INFO_ACK);
  ASSERT_TRUE(sock->writeKvProto(request));
  // The limit is exact: at 0.99 s the answer is still owed, and at the full 1.0 s it no longer is.
  runFor(ProtoSocket::kAnswerTimeout - 0.01);
  EXPECT_TRUE(InFlight::answersOwed());
  runFor(0.01);
  EXPECT_FALSE(InFlight::answersOwed());
  // The expired request left the connection usable, so a new one can be sent and is owed its own
  // answer. Disconnecting then ends that debt immediately, without waiting for the main loop to
  // report the disconnect.
  ASSERT_TRUE(sock->writeKvProto(request));
  EXPECT_TRUE(InFlight::answersOwed());
  sock->disconnect();
  EXPECT_FALSE(InFlight::answersOwed());
}

TEST_F(ProtoSocketTest, ForegroundSendsAHeartbeatWhenConnected) {
  auto app = platform::Application::shared();
  app->launch(nullptr);
  app->enterBackground();
  // The socket already exists here, as SetUp made it, but it is unconnected. A heartbeat saved up
  // at this point would reach the peer later and make the final count two.
  app->enterForeground();  // not connected yet: nothing to send
  ASSERT_TRUE(connectSocket());
  app->enterBackground();
  app->enterForeground();
  ASSERT_TRUE(peerGot(KvProto::HEART_BEAT_REQ));
  EXPECT_EQ(peer.receivedOfType(KvProto::HEART_BEAT_REQ).size(), 1u);
}

TEST_F(ProtoSocketTest, PeerCloseReportsDisconnectOnce) {
  ASSERT_TRUE(connectSocket());
  ASSERT_TRUE(peer.closeSession(session()));
  ASSERT_TRUE(runUntil([this] { return delegate.disconnected == 1; }));
  EXPECT_FALSE(sock->isConnected());
  EXPECT_TRUE(log->contains("ProtoSocket is disconnected"));
  // Gives a second report the chance to arrive; the earlier wait ended as soon as the first one
  // was counted.
  runUntilIdle();
  EXPECT_EQ(delegate.disconnected, 1);
}

}  // namespace
