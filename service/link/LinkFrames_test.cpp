// The frame writer and reader kept across frames: the deflate decision, zlib state reused without
// changing a byte, one enciphered stream per direction, and readers that recover after a bad body.
#include "service/link/LinkFrames.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "service/link/LinkCrypto.h"
#include "testing/peers/frontend/FrontendFrames.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

std::string textLike(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"channel ", "voice ",  "the ",  "speaker ", "queue ", "of ",
                                       "gift ",    "flower ", "user ", "text ",    "and ",   "login "};
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < n) out += kWords[rng() % std::size(kWords)];
  out.resize(n);
  return out;
}

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The stream as the front end's own writer makes it: default level, a full flush, then the finish.
std::string referenceStream(const std::string& plain) {
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  std::string out(deflateBound(&zs, plain.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = static_cast<uInt>(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FULL_FLUSH);
  deflate(&zs, Z_FINISH);
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  return out;
}

TEST(LinkFramesTest, WorthDeflatingSparesBodiesThatCannotShrink) {
  struct Case {
    const char* name;
    std::string body;
    bool worth;
  } cases[] = {
      {"thirteen repeated bytes", std::string(13, 'a'), false},  // shorter than the stream's own bytes
      {"fourteen repeated bytes", std::string(14, 'a'), true},
      {"random 64 B", randomBytes(64, 1), false},
      {"random 1 KB", randomBytes(1024, 2), false},
      {"random 256 KB", randomBytes(256 * 1024, 3), false},
      {"text 64 B", textLike(64, 4), true},
      {"text 1 KB", textLike(1024, 5), true},
      {"text 256 KB", textLike(256 * 1024, 6), true},
      {"zeros 4 KB", std::string(4096, '\0'), true},
      {"random 16 KB with text in its second half", randomBytes(8 * 1024, 7) + textLike(8 * 1024, 8), true},
      {"random 16 KB with 1 KB of text",
       randomBytes(8 * 1024, 7) + textLike(1024, 8) + randomBytes(7 * 1024, 9), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(protoframe::worthDeflating(bytesOf(c.body), c.body.size()), c.worth) << c.name;
}

TEST(LinkFramesTest, TheShortBodyEstimateNeverSparesABodyThatWouldShrink) {
  // Short bodies of many kinds: whenever the front end's stream is shorter, the attempt must be made.
  std::mt19937 rng(20);
  const auto drawn = [&](size_t n, const std::string& alphabet) {
    std::string out(n, '\0');
    for (auto& c : out) c = alphabet[rng() % alphabet.size()];
    return out;
  };
  const std::string sparse("\0\0\0\1\2\x7f\x80\xff", 8);
  int spared = 0, shrinking = 0;
  for (int round = 0; round < 400; ++round) {
    const size_t n = 14 + rng() % 113;  // 14 to 126 bytes
    const std::string bodies[] = {
        textLike(n, static_cast<uint32_t>(round)),
        drawn(n, "abcdefghijklmnopqrstuvwxyz"),
        drawn(n, "0123456789"),
        drawn(n, "0123456789abcdef"),
        drawn(n, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
        drawn(n, sparse),
        drawn(n, "aaaaaaaabbbbccd "),
        textLike(n / 2, static_cast<uint32_t>(round)) + randomBytes(n - n / 2, static_cast<uint32_t>(round)),
        std::string(n, '\0'),
    };
    for (const auto& body : bodies) {
      const bool shrinks = referenceStream(body).size() < body.size();
      const bool mayShrink = protoframe::shortBodyMayShrink(bytesOf(body), body.size());
      EXPECT_TRUE(mayShrink || !shrinks) << body.size() << " bytes: " << body;
      shrinking += shrinks;
      spared += !mayShrink;
    }
  }
  EXPECT_GT(shrinking, 1000);
  EXPECT_GT(spared, 1000);  // the estimate does spare attempts
  const std::string longText = textLike(127, 1);
  EXPECT_TRUE(protoframe::shortBodyMayShrink(bytesOf(longText), longText.size()));  // beyond one block
}

TEST(LinkFramesTest, AShortTextThatCannotShrinkGoesPlainAndReadsBack) {
  const KvProto proto = linktest::transmitSend(4, textLike(48, 4));
  const std::string plain = proto.SerializeAsString();
  ASSERT_LT(plain.size(), 127u);
  ASSERT_GE(referenceStream(plain).size(), plain.size());
  EXPECT_FALSE(protoframe::shortBodyMayShrink(bytesOf(plain), plain.size()));
  protoframe::FrameWriter writer;
  protoframe::FrameReader reader;
  const platform::Bytes key(16, 0x33);
  CSecurityCipher sender(key), receiver(key);
  for (int round = 0; round < 2; ++round) {
    platform::Bytes frame;
    bool compressed = true;
    ASSERT_TRUE(writer.writeFrame(proto, &sender, &frame, &compressed));
    EXPECT_FALSE(compressed);
    receiver.decipher(frame.data(), 4);
    const uint32_t word = protoframe::getLengthWord(frame.data());
    EXPECT_EQ(word, static_cast<uint32_t>(plain.size()));  // no compression bit
    KvProto read;
    ASSERT_TRUE(reader.readBody(frame.data() + 4, word, false, &receiver, &read));
    EXPECT_EQ(read.SerializeAsString(), plain);
  }
}

TEST(LinkFramesTest, AReusedWriterMakesTheSameFramesAsTheFrontEndsWriter) {
  // Frames of every kind in a row through one writer: each compressed body is byte for byte the front
  // end's stream of that envelope, and each plain one is its serialisation.
  const KvProto protos[] = {
      linktest::transmitSend(4, textLike(20000, 10)),   linktest::transmitSend(4, randomBytes(3000, 11)),
      linktest::transmitSend(4, textLike(200, 12)),     linktest::transmitSend(4, "x"),
      linktest::transmitSend(4, textLike(60, 14)),      linktest::transmitSend(4, textLike(110, 15)),
      linktest::transmitSend(4, std::string(120, 'a')), linktest::transmitSend(4, textLike(70000, 13)),
      linktest::transmitSend(4, std::string(300, 'q')),
  };
  protoframe::FrameWriter writer;
  for (const auto& proto : protos) {
    const std::string plain = proto.SerializeAsString();
    platform::Bytes frame = {1, 2, 3};  // replaced, not appended to
    bool compressed = false;
    ASSERT_TRUE(writer.writeFrame(proto, nullptr, &frame, &compressed));
    const std::string stream = referenceStream(plain);
    const bool expectCompressed = stream.size() < plain.size();
    EXPECT_EQ(compressed, expectCompressed) << plain.size();
    const std::string& body = expectCompressed ? stream : plain;
    ASSERT_EQ(frame.size(), 4 + body.size());
    EXPECT_EQ(protoframe::getLengthWord(frame.data()),
              static_cast<uint32_t>(body.size()) | (expectCompressed ? 0x80000000u : 0u));
    EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), body) << plain.size();
  }
}

TEST(LinkFramesTest, AStreamOneByteShorterGoesDeflatedOneAsLongGoesPlain) {
  // The writer ends the stream itself after the flush; where the stream has exactly one byte to spare, or
  // none, the frame must still follow the front end's choice, short bodies and long ones alike.
  struct Case {
    size_t size;
    long saved;  // body length minus stream length
  } cases[] = {{40, 1}, {40, 0}, {90, 1}, {90, 0}, {200, 1}, {200, 0}, {600, 1}, {600, 0}};
  protoframe::FrameWriter writer;
  for (const auto& c : cases) {
    // A run of one letter growing into random bytes: the stream's length crosses the body's a byte at a time.
    std::string plain, stream;
    for (size_t text = 0; text <= c.size; ++text) {
      plain = linktest::transmitSend(4, std::string(text, 'a') + randomBytes(c.size - text, 2))
                  .SerializeAsString();
      stream = referenceStream(plain);
      if (static_cast<long>(plain.size()) - static_cast<long>(stream.size()) == c.saved) break;
      plain.clear();
    }
    ASSERT_FALSE(plain.empty()) << c.size << " " << c.saved;
    KvProto proto;
    ASSERT_TRUE(proto.ParseFromString(plain));
    platform::Bytes frame;
    bool compressed = false;
    ASSERT_TRUE(writer.writeFrame(proto, nullptr, &frame, &compressed));
    EXPECT_EQ(compressed, c.saved > 0) << c.size << " " << c.saved;
    EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), c.saved > 0 ? stream : plain) << c.size;
  }
}

TEST(LinkFramesTest, OneCipheredStreamPerDirectionThroughWriterAndReader) {
  const platform::Bytes key(16, 0x5A);
  CSecurityCipher sender(key);
  CSecurityCipher receiver(key);
  protoframe::FrameWriter writer;
  protoframe::FrameReader reader;
  kivotest::PeerRc4 peer(std::string(key.begin(), key.end()));
  const KvProto protos[] = {linktest::transmitNotify(4, textLike(5000, 20), 1),
                            linktest::transmitNotify(4, randomBytes(700, 21), 2),
                            linktest::transmitNotify(4, "small", 3)};
  for (const auto& proto : protos) {
    platform::Bytes frame;
    bool compressed = false;
    ASSERT_TRUE(writer.writeFrame(proto, &sender, &frame, &compressed));
    // The peer deciphers word and body as one stream.
    std::string clear(frame.begin(), frame.end());
    peer.process(clear);
    const uint32_t word = protoframe::getLengthWord(bytesOf(clear));
    EXPECT_EQ((word & 0x80000000u) != 0, compressed);
    ASSERT_EQ(word & 0x7FFFFFFFu, clear.size() - 4);

    // The reader gets the word and the body as two reads, as the socket does.
    receiver.decipher(frame.data(), 4);
    KvProto out;
    ASSERT_TRUE(reader.readBody(frame.data() + 4, frame.size() - 4, compressed, &receiver, &out));
    EXPECT_EQ(out.SerializeAsString(), proto.SerializeAsString());
  }
}

TEST(LinkFramesTest, AReaderGoesOnAfterABadBody) {
  protoframe::FrameReader reader;
  const std::string good = linktest::transmitNotify(4, textLike(3000, 30), 7).SerializeAsString();
  const std::string zipped = kivotest::peerDeflate(good);
  const std::string truncated = zipped.substr(0, zipped.size() / 2);
  const std::string trailing = zipped + "xx";  // bytes after the stream's end
  struct Step {
    const std::string* body;
    bool compressed;
    bool ok;
  } steps[] = {{&zipped, true, true},    {&truncated, true, false}, {&zipped, true, true},
               {&trailing, true, false}, {&good, false, true},      {&zipped, false, false},
               {&zipped, true, true}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    KvProto out;
    const bool ok =
        reader.readBody(bytesOf(*steps[i].body), steps[i].body->size(), steps[i].compressed, nullptr, &out);
    EXPECT_EQ(ok, steps[i].ok) << i;
    if (ok) {
      EXPECT_EQ(out.SerializeAsString(), good) << i;
    }
  }
}

TEST(LinkFramesTest, ABodyInflatingToExactlyTheCapIsTakenOneMoreByteIsNot) {
  // The envelope's own bytes around the data: type 280, field 281 with a length, field 2 with a length.
  const size_t around =
      linktest::transmitNotify(4, std::string(protoframe::kMaxInflatedLength - 64, '\0')).ByteSizeLong() -
      (protoframe::kMaxInflatedLength - 64);
  for (size_t extra : {0u, 1u}) {
    const size_t data = protoframe::kMaxInflatedLength - around + extra;
    const KvProto proto = linktest::transmitNotify(4, std::string(data, '\0'));
    ASSERT_EQ(proto.ByteSizeLong(), protoframe::kMaxInflatedLength + extra);
    const std::string zipped = kivotest::peerDeflate(proto.SerializeAsString());
    KvProto out;
    EXPECT_EQ(protoframe::decodeBody(bytesOf(zipped), zipped.size(), true, &out), extra == 0) << extra;
  }
}

}  // namespace
