#include "utils/image/TeaDecrypt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "utils/image/ImageUtils.h"

#include "testing/fixture/Hex.h"

namespace {

platform::Bytes bytes(const std::string& s) { return platform::Bytes(s.begin(), s.end()); }

platform::Bytes fromHex(std::string_view hex) { return kivotest::hexBytes(hex); }

// Standard TEA encryption of one block, for round trips.
void encryptBlock(uint8_t* block, const std::string& key, int cycles) {
  auto le = [](const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  uint8_t k[16] = {};
  for (size_t i = 0; i < 16 && i < key.size(); ++i) k[i] = static_cast<uint8_t>(key[i]);
  uint32_t y = le(block), z = le(block + 4), sum = 0;
  for (int i = 0; i < cycles; ++i) {
    sum += 0x9E3779B9u;
    y += ((z << 4) + le(k)) ^ (z + sum) ^ ((z >> 5) + le(k + 4));
    z += ((y << 4) + le(k + 8)) ^ (y + sum) ^ ((y >> 5) + le(k + 12));
  }
  for (int i = 0; i < 4; ++i)
    block[i] = static_cast<uint8_t>(y >> (8 * i)), block[4 + i] = static_cast<uint8_t>(z >> (8 * i));
}

platform::Bytes decrypt(const platform::Bytes& in, const std::string& key, int cycles = 64) {
  platform::Bytes out;
  TEADecryptBuffer(in.data(), in.size(), key, out, cycles);
  return out;
}

TEST(Tea, PublishedVectorOfThirtyTwoCycles) {
  // The all-zero block under the all-zero key enciphers to 41ea3a0a 94baa940.
  EXPECT_EQ(decrypt(fromHex("0a3aea4140a9ba94"), std::string(), 32), platform::Bytes(8, 0));
}

TEST(Tea, VipFaceBlockWithSixtyFourCycles) {
  EXPECT_EQ(decrypt(fromHex("ef5cd496bfba7bf3"), "0123456789abcdef"), bytes("VIPFACE!"));
  // Longer keys count only their first 16 bytes.
  EXPECT_EQ(decrypt(fromHex("ef5cd496bfba7bf3"), "0123456789abcdefTAIL"), bytes("VIPFACE!"));
}

TEST(Tea, TrailingBytesPassThrough) {
  const platform::Bytes fifteen = fromHex(
      "ef5cd496bfba7bf3"
      "01020304050607");
  const platform::Bytes out = decrypt(fifteen, "0123456789abcdef");
  ASSERT_EQ(out.size(), 15u);
  EXPECT_EQ(platform::Bytes(out.begin(), out.begin() + 8), bytes("VIPFACE!"));
  EXPECT_EQ(platform::Bytes(out.begin() + 8, out.end()), fromHex("01020304050607"));
  EXPECT_EQ(decrypt(fromHex("01020304050607"), "k"), fromHex("01020304050607"));
  EXPECT_TRUE(decrypt({}, "k").empty());
}

TEST(Tea, ShortKeysAreFilledWithZeros) {
  platform::Bytes block = bytes("ABCDEFGH");
  encryptBlock(block.data(), std::string("short") + std::string(11, '\0'), 64);
  EXPECT_EQ(decrypt(block, "short"), bytes("ABCDEFGH"));
}

TEST(Tea, RoundTripsForEveryCycleCount) {
  std::mt19937 rng(9);
  for (int cycles : {16, 32, 64})
    for (int i = 0; i < 500; ++i) {
      platform::Bytes plain(8);
      for (auto& b : plain) b = static_cast<uint8_t>(rng());
      std::string key(rng() % 20, '\0');
      for (auto& c : key) c = static_cast<char>(rng());
      platform::Bytes block = plain;
      encryptBlock(block.data(), key, cycles);
      ASSERT_EQ(decrypt(block, key, cycles), plain);
    }
}

TEST(TeaDeathTest, OtherCycleCountsStopTheProcess) {
  const platform::Bytes block(8, 1);
  platform::Bytes out;
  EXPECT_DEATH(TEADecryptImpl(out, block.data(), block.size(), "k", 48), "false");
}

class VipFaceFileTest : public kivotest::KivoTest {
 protected:
  std::string write(const std::string& name, const platform::Bytes& data) {
    const std::string path = home() + "/" + name;
    EXPECT_TRUE(platform::writeFileAtomically(path, std::string(data.begin(), data.end())));
    return path;
  }
};

TEST_F(VipFaceFileTest, DecryptsTheWholeFile) {
  platform::Bytes file = fromHex("ef5cd496bfba7bf3");
  file.insert(file.end(), {'x', 'y', 'z'});
  EXPECT_EQ(ImageUtils::decodeTEA(write("face.gif", file), "0123456789abcdef"), bytes("VIPFACE!xyz"));
}

TEST_F(VipFaceFileTest, PiecesOfTheFileDecryptLikeTheWhole) {
  std::mt19937 rng(1);
  platform::Bytes data(2500);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  EXPECT_EQ(ImageUtils::decodeTEA(write("big.gif", data), "key"), decrypt(data, "key"));
  // The key is a text: it ends at a zero byte.
  EXPECT_EQ(ImageUtils::decodeTEA(write("big.gif", data), std::string("key\0more", 8)), decrypt(data, "key"));
}

TEST_F(VipFaceFileTest, MissingInputsGiveNothing) {
  const std::string path = write("face.gif", bytes("12345678"));
  EXPECT_TRUE(ImageUtils::decodeTEA("", "key").empty());
  EXPECT_TRUE(ImageUtils::decodeTEA(path, "").empty());
  EXPECT_TRUE(ImageUtils::decodeTEA(home() + "/absent.gif", "key").empty());
  EXPECT_TRUE(ImageUtils::decodeTEA(home(), "key").empty());
  EXPECT_TRUE(ImageUtils::decodeTEA(write("empty.gif", {}), "key").empty());
}

TEST_F(VipFaceFileTest, OversizedFilesGiveNothing) {
  const std::string path = write("huge.gif", bytes("12345678"));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(ImageUtils::kMaxEncipheredFileSize) + 1),
            0);  // sparse
  EXPECT_TRUE(ImageUtils::decodeTEA(path, "key").empty());
}

}  // namespace
