// The link's RSA key pair and cipher states, checked against the front end's own (independent) code.
#include "service/link/LinkCrypto.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/peers/frontend/FrontendFrames.h"
#include "testing/fixture/Hex.h"

namespace {

using kivotest::bytesOf;

TEST(CSecurityCipherTest, MatchesTheClassicTestVectorInBothDirections) {
  // Key "Key", plaintext "Plaintext" -> BB F3 16 E8 D9 40 AF 0A D3.
  CSecurityCipher cipher(bytesOf("Key"));
  platform::Bytes data = bytesOf("Plaintext");
  cipher.encipher(data.data(), data.size());
  EXPECT_EQ(data, (platform::Bytes{0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}));
  cipher.decipher(data.data(), data.size());  // the receive state starts its own keystream
  EXPECT_EQ(data, bytesOf("Plaintext"));
}

TEST(CSecurityCipherTest, KeystreamContinuesAcrossCallsAndAgreesWithThePeer) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string key(16, '\0');
    for (auto& c : key) c = static_cast<char>(rng());
    std::string plain(1000 + round, '\0');
    for (auto& c : plain) c = static_cast<char>(rng());

    CSecurityCipher ours(bytesOf(key));
    platform::Bytes mine = bytesOf(plain);
    // In uneven pieces: one keystream, however the bytes are split.
    size_t off = 0;
    for (size_t piece = 1; off < mine.size(); piece = piece * 3 % 17 + 1) {
      const size_t n = std::min(piece, mine.size() - off);
      ours.encipher(mine.data() + off, n);
      off += n;
    }
    kivotest::PeerRc4 theirs(key);
    std::string peer = plain;
    theirs.process(peer);
    ASSERT_EQ(mine, bytesOf(peer)) << "round " << round;
  }
}

TEST(CSecurityCipherTest, DirectionsRunIndependently) {
  const platform::Bytes key = bytesOf("0123456789abcdef");
  CSecurityCipher cipher(key);
  platform::Bytes sent = bytesOf("hello");
  cipher.encipher(sent.data(), sent.size());
  // The receive state has not moved: it deciphers what a peer enciphered from the start of its stream.
  kivotest::PeerRc4 peerSend(std::string(key.begin(), key.end()));
  std::string fromPeer = "hello";
  peerSend.process(fromPeer);
  platform::Bytes received = bytesOf(fromPeer);
  cipher.decipher(received.data(), received.size());
  EXPECT_EQ(received, bytesOf("hello"));
  EXPECT_EQ(sent, bytesOf(fromPeer));  // both streams start at the same keystream
}

class RsaHelperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { helper_ = RSA_Helper::create().release(); }
  static void TearDownTestSuite() {
    delete helper_;
    helper_ = nullptr;
  }
  static RSA_Helper* helper_;
};
RSA_Helper* RsaHelperTest::helper_ = nullptr;

TEST_F(RsaHelperTest, ExportsA512BitModulusAndExponentThree) {
  ASSERT_TRUE(helper_);
  const auto key = helper_->exportPublicKey();
  ASSERT_EQ(key.modulus.size(), 64u);
  EXPECT_NE(key.modulus[0], 0);  // no leading zero byte
  EXPECT_EQ(key.exponent, (platform::Bytes{3}));
}

TEST_F(RsaHelperTest, DecryptsOnlyA16ByteSessionKey) {
  ASSERT_TRUE(helper_);
  const auto key = helper_->exportPublicKey();
  const std::string modulus(key.modulus.begin(), key.modulus.end());
  const std::string exponent(key.exponent.begin(), key.exponent.end());
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 32u}) {
    std::string plain(length, '\0');
    for (size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i * 7 + 1);
    auto encrypted = kivotest::peerEncryptToKey(modulus, exponent, plain);
    ASSERT_TRUE(encrypted) << length;
    auto decrypted = helper_->decryptSessionKey(bytesOf(*encrypted));
    if (length == 16) {
      ASSERT_TRUE(decrypted);
      EXPECT_EQ(*decrypted, bytesOf(plain));
    } else {
      EXPECT_FALSE(decrypted) << length;
    }
  }
  EXPECT_FALSE(helper_->decryptSessionKey({}));
  EXPECT_FALSE(helper_->decryptSessionKey(platform::Bytes(64, 0x55)));
}

}  // namespace
