/*
 * Checks the key exchange ciphers through their public calls, with OpenSSL playing the proxy's
 * side. The modulus read from the process-wide helper goes into encryptUnder, and Decrypt must
 * turn the result back into the same key bytes. RC4 is held against fixed key streams, and then
 * separate cipher objects over one key are compared with each other. A cipher object remembers its
 * place in the key stream, so the order of Crypt calls matters, while the key pair is shared and
 * only read.
 */
#include "media/base/CipherHelpers.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

class CipherHelpersTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
  }
};

// What the proxy does with the key it receives: PKCS #1 v1.5 encryption under (n, e).
std::vector<uint8_t> encryptUnder(const std::vector<uint8_t>& n, const std::vector<uint8_t>& e,
                                  const std::vector<uint8_t>& plain) {
  // BN_bin2bn reads big-endian bytes, the order in which GetN and GetE write them, so nothing has
  // to be reversed.
  BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  // The builder refers to the numbers instead of copying them: bn and be must stay alive until
  // OSSL_PARAM_BLD_to_param has run.
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(fromData);
  EVP_PKEY_fromdata(fromData, &key, EVP_PKEY_PUBLIC_KEY, params);
  std::vector<uint8_t> out(512);
  // Goes in as the capacity and comes back as the bytes written, 64 for a 512-bit modulus.
  size_t outLength = out.size();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  // These calls report failure as 0 or as a negative number, hence the comparison with 1. Any
  // failure gives an empty vector, which the caller's size check catches.
  if (!ctx || EVP_PKEY_encrypt_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx, out.data(), &outLength, plain.data(), plain.size()) != 1)
    outLength = 0;
  out.resize(outLength);
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(fromData);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  return out;
}

std::vector<uint8_t> publicN() {
  std::vector<uint8_t> n(static_cast<size_t>(GetRSAHelper()->GetNSize()));
  GetRSAHelper()->GetN(n.data(), static_cast<uint32_t>(n.size()));
  return n;
}

std::string hexOf(const uint8_t* data, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    // High half first, in upper case, to match the expected strings: the byte 0x0A becomes "0A".
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

}  // namespace

TEST_F(CipherHelpersTest, PublicKeyIs512BitsWithExponent3) {
  MediaLibrary::RSAHelper* rsa = GetRSAHelper();
  ASSERT_NE(rsa, nullptr);
  EXPECT_EQ(rsa, GetRSAHelper());
  EXPECT_EQ(rsa->GetNSize(), 64);
  EXPECT_EQ(rsa->GetESize(), 1);
  uint8_t n[64];
  EXPECT_EQ(rsa->GetN(n, 64), 64);
  EXPECT_GE(n[0], 0x80);  // big-endian, no leading zero: the top bit of a 512-bit modulus
  EXPECT_EQ(n[63] & 1, 1);  // odd
  EXPECT_EQ(rsa->GetN(n, 63), kBaseBadArgument);
  EXPECT_EQ(rsa->GetN(nullptr, 64), kBaseBadArgument);
  uint8_t e[4] = {};
  // There is room for four bytes, yet 1 comes back: the result is the exponent's length, not the
  // capacity.
  EXPECT_EQ(rsa->GetE(e, 4), 1);
  EXPECT_EQ(e[0], 3);
  EXPECT_EQ(rsa->GetE(e, 0), kBaseBadArgument);
}

TEST_F(CipherHelpersTest, KeyIsMadeOnceEvenWhenAskedFromManyThreads) {
  std::vector<MediaLibrary::RSAHelper*> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own slot of a vector sized beforehand, so the slots need no lock; they
  // are read only after the joins.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = GetRSAHelper(); });
  for (auto& t : threads) t.join();
  for (auto* helper : seen) EXPECT_EQ(helper, GetRSAHelper());
}

TEST_F(CipherHelpersTest, DecryptsTheProxysAnswer) {
  MediaLibrary::RSAHelper* rsa = GetRSAHelper();
  const std::vector<uint8_t> key = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                    0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
  // PKCS #1 v1.5 padding takes at least 11 bytes, so a 64-byte modulus carries up to 53, and the
  // 16-byte key fits.
  std::vector<uint8_t> answer = encryptUnder(publicN(), {3}, key);
  ASSERT_EQ(answer.size(), 64u);

  uint8_t out[16];
  EXPECT_EQ(rsa->Decrypt(answer.data(), 64, out, 16), 16);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), key);
  EXPECT_EQ(rsa->Decrypt(answer.data(), 64, out, 15), kBaseBufferTooSmall);

  // One changed bit alters the whole deciphered block. The code expected is the same as for the
  // short buffer above, so a caller cannot tell the two cases apart.
  answer[10] ^= 0x40;
  EXPECT_EQ(rsa->Decrypt(answer.data(), 64, out, 16), kBaseBufferTooSmall);
  // One byte longer than the modulus, so it cannot be a ciphertext under this key.
  std::vector<uint8_t> tooLong(65, 1);
  EXPECT_EQ(rsa->Decrypt(tooLong.data(), 65, out, 16), kBaseBufferTooSmall);
}

TEST_F(CipherHelpersTest, DecryptArgumentsAreChecked) {
  MediaLibrary::RSAHelper* rsa = GetRSAHelper();
  uint8_t out[16];
  const uint8_t in[64] = {};
  // Input and output are both missing here, and the missing output decides the result. With an
  // output present, a null input counts as empty even when its length is 64.
  EXPECT_EQ(rsa->Decrypt(nullptr, 0, nullptr, 16), kBaseBadArgument);
  EXPECT_EQ(rsa->Decrypt(in, 0, out, 16), 0);
  EXPECT_EQ(rsa->Decrypt(nullptr, 64, out, 16), 0);
}

TEST_F(CipherHelpersTest, RC4MatchesTheKnownKeyStreams) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const Case& c : cases) {
    // A new cipher for each case, because every key starts its own stream. strlen leaves the
    // terminating zero out of key and text: the 9 characters of "Plaintext" give 18 hex digits.
    MediaLibrary::RC4Helper* rc4 =
        CreateRC4Helper(reinterpret_cast<const uint8_t*>(c.key), static_cast<uint32_t>(strlen(c.key)));
    ASSERT_NE(rc4, nullptr);
    std::vector<uint8_t> data(c.plain, c.plain + strlen(c.plain));
    rc4->Crypt(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(hexOf(data.data(), data.size()), c.cipher) << c.key;
    ReleaseRC4Helper(rc4);
  }
}

TEST_F(CipherHelpersTest, RC4StreamContinuesAcrossCallsAndRoundTrips) {
  const uint8_t key[] = {1, 2, 3, 4, 5, 6, 7, 8};
  MediaLibrary::RC4Helper* whole = CreateRC4Helper(key, sizeof key);
  MediaLibrary::RC4Helper* pieces = CreateRC4Helper(key, sizeof key);
  MediaLibrary::RC4Helper* back = CreateRC4Helper(key, sizeof key);
  std::vector<uint8_t> plain(16);
  // The bytes run 0, 7, 14 up to 105 and all differ, so a misplaced byte would show.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> a = plain, b = plain;
  whole->Crypt(a.data(), 16);
  pieces->Crypt(b.data(), 10);
  // The second piece must take key stream bytes 10 to 15. If the stream restarted with each call,
  // b would differ from a.
  pieces->Crypt(b.data() + 10, 6);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, plain);
  // RC4 is an exclusive-or with the key stream, so enciphering again undoes it. That takes a
  // cipher still at position 0; the other two have moved 16 bytes on.
  back->Crypt(a.data(), 16);
  EXPECT_EQ(a, plain);
  // Null data with a length, then a real buffer with length 0: neither may change anything.
  whole->Crypt(nullptr, 16);
  whole->Crypt(a.data(), 0);
  EXPECT_EQ(a, plain);
  ReleaseRC4Helper(whole);
  ReleaseRC4Helper(pieces);
  ReleaseRC4Helper(back);
  ReleaseRC4Helper(nullptr);
}

TEST_F(CipherHelpersTest, RC4NeedsAKey) {
  const uint8_t key[] = {9};
  EXPECT_EQ(CreateRC4Helper(key, 0), nullptr);
  EXPECT_EQ(CreateRC4Helper(nullptr, 5), nullptr);
}
