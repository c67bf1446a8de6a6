// The wire RSA key against an independent encryptor (the loopback front end's).
#include "utils/codec/WireRsaKey.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Log.h"
#include "testing/peers/frontend/FrontendFrames.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/LogCapture.h"

namespace {

using kivotest::bytesOf;

// Key generation is slow, so the tests share one key, made before the first and deleted after the
// last. It may be null when generation failed, so a test must assert key_ before using it or
// calling encryptTo().
class WireRsaKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = WireRsaKey::generate().release(); }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }
  // Only the exported public bytes reach the encryptor, so a wrong byte order or length in
  // modulus() or exponent() shows up as a failed decryption.
  static std::optional<std::string> encryptTo(const std::string& plain) {
    const std::string n(key_->modulus().begin(), key_->modulus().end());
    const std::string e(key_->exponent().begin(), key_->exponent().end());
    return kivotest::peerEncryptToKey(n, e, plain);
  }
  static WireRsaKey* key_;
};
WireRsaKey* WireRsaKeyTest::key_ = nullptr;

TEST_F(WireRsaKeyTest, IsA512BitKeyWithExponentThree) {
  ASSERT_TRUE(key_);
  ASSERT_EQ(key_->modulus().size(), 64u);
  EXPECT_GE(key_->modulus()[0], 0x80);  // all 512 bits used, no leading zero byte
  EXPECT_EQ(key_->modulus().back() & 1, 1);
  EXPECT_EQ(key_->exponent(), (platform::Bytes{3}));
}

TEST_F(WireRsaKeyTest, DecryptsWhatThePeerEnciphered) {
  ASSERT_TRUE(key_);
  // Up to the longest message PKCS #1 v1.5 fits into 64 bytes: 53.
  for (size_t length : {1u, 16u, 53u}) {
    std::string plain(length, '\0');
    // The pattern varies the bytes and, at i = 39, gives 39 * 13 + 5 = 512, which is stored as 0.
    // The 53-byte message therefore holds a zero byte, which must not be mistaken for the one that
    // ends the padding.
    for (size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i * 13 + 5);
    auto encrypted = encryptTo(plain);
    ASSERT_TRUE(encrypted) << length;
    EXPECT_EQ(key_->decrypt(bytesOf(*encrypted).data(), encrypted->size()), bytesOf(plain)) << length;
  }
}

TEST_F(WireRsaKeyTest, RefusesWhatDoesNotDecrypt) {
  ASSERT_TRUE(key_);
  auto good = encryptTo("0123456789abcdef");
  ASSERT_TRUE(good);
  const platform::Bytes cipher = bytesOf(*good);
  EXPECT_FALSE(key_->decrypt(nullptr, 0));
  EXPECT_FALSE(key_->decrypt(cipher.data(), 0));
  // RSA ciphertext is as long as the modulus, 64 bytes here, so both 63 and 65 bytes must be
  // refused.
  EXPECT_FALSE(key_->decrypt(cipher.data(), cipher.size() - 1));  // truncated
  platform::Bytes longer = cipher;
  longer.push_back(0);
  EXPECT_FALSE(key_->decrypt(longer.data(), longer.size()));          // oversized
  // Read as a number, 64 bytes of 0xFF are the largest 512-bit value, so the right length alone is
  // not enough.
  EXPECT_FALSE(key_->decrypt(platform::Bytes(64, 0xFF).data(), 64));  // not below the modulus
}

// Fails if generate() ever hands out a stored key instead of making one.
TEST(WireRsaKeyGenerateTest, EveryKeyIsNew) {
  auto a = WireRsaKey::generate();
  auto b = WireRsaKey::generate();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->modulus(), b->modulus());
}

TEST(WireRsaKeyGenerateTest, RetriesFailedAttemptsUpToABound) {
  struct Case {
    int failures;  // attempts that fail before one succeeds
    bool made;
    // With 4 failures the fifth and last attempt still succeeds; with 100 the loop stops after 5
    // calls and answers null.
    int calls;
  } cases[] = {{0, true, 1}, {2, true, 3}, {4, true, 5}, {100, false, 5}};
  for (const auto& c : cases) {
    // A new capture for each case keeps the line counts apart.
    kivotest::LogCapture log;
    int calls = 0;
    auto key = WireRsaKey::generate([&]() -> std::unique_ptr<WireRsaKey> {
      // `calls` is raised before the comparison: with 2 failures, calls 1 and 2 answer null and
      // call 3 makes a real key.
      return ++calls <= c.failures ? nullptr : WireRsaKey::generateOnce();
    });
    log.stop();
    EXPECT_EQ(static_cast<bool>(key), c.made) << c.failures;
    EXPECT_EQ(calls, c.calls) << c.failures;
    if (c.made) {
      EXPECT_TRUE(log->lines().empty());
    } else {
      // One line for the whole failure, not one per attempt.
      ASSERT_EQ(log->lines().size(), 1u);
      EXPECT_TRUE(log->contains("Failed to generate an RSA-512 key with exponent 3 in 5 attempts"));
    }
  }
}

}  // namespace
