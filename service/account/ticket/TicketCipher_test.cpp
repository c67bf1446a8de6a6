#include "service/account/ticket/TicketCipher.h"

#include <gtest/gtest.h>
#include <krb5/krb5.h>

#include <random>
#include <string>
#include <string_view>

#include "testing/fakes/ticket/FakeTicketServer.h"

#include "testing/fixture/Hex.h"

namespace {

using kivotest::FakeTicketKey;
using kivotest::FakeTicketServer;
using platform::Bytes;

using kivotest::bytesOf;

Bytes hex(std::string_view text) { return kivotest::hexBytes(text); }

const int32_t kOwnEnctypes[] = {275, 276, 277, 278, 279, 280, 281, 282};

TEST(TicketCipherTest, TableKnowsAesAndTheOwnEnctypesOnly) {
  for (int32_t enctype : {17, 275, 276, 277, 278, 279, 280, 281, 282}) {
    const UAuthEnctype* e = nullptr;
    ASSERT_EQ(0, uauth_find_enctype(enctype, e)) << enctype;
    EXPECT_EQ(enctype, e->enctype);
    EXPECT_STREQ(enctype == 17 ? "fm" : "functype", e->name);
    EXPECT_EQ(16u, e->blockSize);
    EXPECT_EQ(16u, e->keyBytes);
    EXPECT_EQ(16u, e->header);
    EXPECT_EQ(12u, e->trailer);
    EXPECT_EQ(0u, e->padding);
    EXPECT_EQ(20u, e->hashSize);
    EXPECT_EQ(15, e->requiredChecksum);
  }
  for (int32_t enctype : {0, 1, 16, 18, 23, 274, 283}) {
    const UAuthEnctype* e = nullptr;
    EXPECT_EQ(KRB5_BAD_ENCTYPE, uauth_find_enctype(enctype, e)) << enctype;
    UAuthKey key;
    EXPECT_EQ(KRB5_BAD_ENCTYPE, uauth_string_to_key(enctype, bytesOf("pw"), bytesOf("salt"), key));
    EXPECT_TRUE(key.contents.empty());
  }
}

TEST(TicketCipherTest, KeyExpansionRepeatsTheNonZeroBytes) {
  Bytes out;
  ASSERT_EQ(0, uauth_expand_key(Bytes{0x01, 0x00, 0x02}, 16, out));
  EXPECT_EQ(hex("01020102010201020102010201020102"), out);
  ASSERT_EQ(0, uauth_expand_key(Bytes{0x00, 0x00, 0x07}, 3, out));
  EXPECT_EQ((Bytes{7, 7, 7}), out);
  EXPECT_EQ(KRB5_BAD_MSIZE, uauth_expand_key(Bytes{0, 0, 0}, 16, out));
  EXPECT_EQ(KRB5_BAD_MSIZE, uauth_expand_key(Bytes{}, 16, out));
}

TEST(TicketCipherTest, OwnStringToKeyWorkedExamples) {
  // A = 01.., B = 02..: c = 0x01^0x48 = 73, d = 0x02^0x24 = 38, e = 73*73 + 7*38 + 29 = 5624,
  // (5624 mod 256) + (5624 div 256) = 248 + 21 = 269 -> 0x0D.
  Bytes key;
  ASSERT_EQ(0, uauth_own_string_to_key(Bytes{0x01}, Bytes{0x02}, key));
  EXPECT_EQ(Bytes(16, 0x0D), key);

  UAuthKey k;
  ASSERT_EQ(0, uauth_string_to_key(275, bytesOf("secret"), bytesOf("KV.COMalice"), k));
  EXPECT_EQ(275, k.enctype);
  EXPECT_EQ(hex("cf2fa322fd1da8077a41d647e454313e"), k.contents);

  EXPECT_EQ(KRB5_BAD_MSIZE, uauth_string_to_key(276, bytesOf("secret"), Bytes(8, 0), k));
  EXPECT_TRUE(k.contents.empty());
  EXPECT_EQ(KRB5_BAD_MSIZE, uauth_string_to_key(276, Bytes{}, bytesOf("salt"), k));
}

TEST(TicketCipherTest, AesStringToKeyIsTenRoundsOfPbkdf2UsedDirectly) {
  UAuthKey k;
  ASSERT_EQ(0, uauth_string_to_key(17, bytesOf("secret"), bytesOf("KV.COMalice"), k));
  EXPECT_EQ(17, k.enctype);
  EXPECT_EQ(hex("993b44f5b68d640442462ee719e60549"), k.contents);
}

// PBKDF2-HMAC-SHA1 vectors of the AES Kerberos profile (128-bit output).
TEST(TicketCipherTest, Pbkdf2MatchesPublishedVectors) {
  const struct {
    int iterations;
    const char* password;
    const char* salt;
    const char* key;
  } cases[] = {
      {1, "password", "ATHENA.MIT.EDUraeburn", "cdedb5281bb2f801565a1122b2563515"},
      {2, "password", "ATHENA.MIT.EDUraeburn", "01dbee7f4a9e243e988b62c73cda935d"},
      {1200, "password", "ATHENA.MIT.EDUraeburn", "5c08eb61fdf71e4e4ec3cf6ba1f5512b"},
  };
  for (const auto& c : cases) {
    Bytes out;
    ASSERT_EQ(0, uauth_pbkdf2_sha1(bytesOf(c.password), bytesOf(c.salt), c.iterations, 16, out));
    EXPECT_EQ(hex(c.key), out) << c.iterations;
  }
}

TEST(TicketCipherTest, KeyStringFromPreAuthenticationValue) {
  const std::string digest = "0123456789abcdef0123456789abcdef01234567";
  Bytes out;
  // No type-150 entry: the digest text itself.
  ASSERT_EQ(0, uauth_key_string(bytesOf(digest), nullptr, 17, out));
  EXPECT_EQ(bytesOf(digest), out);

  Bytes nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(0, uauth_key_string(bytesOf(digest), &nine, 17, out));
  EXPECT_EQ(hex("a853131440145e401ec3c3768810e9b23eec9d9c"), out);  // SHA-1(digest || 01..06)
  ASSERT_EQ(0, uauth_key_string(bytesOf(digest), &nine, 275, out));
  EXPECT_EQ(hex("145523840648ca0bb656205077a33f13ce3e0ab9"), out);  // SHA-1(that || 07 08 09)

  Bytes six{1, 2, 3, 4, 5, 6};
  ASSERT_EQ(0, uauth_key_string(bytesOf(digest), &six, 17, out));
  EXPECT_EQ(hex("a853131440145e401ec3c3768810e9b23eec9d9c"), out);
  EXPECT_EQ(KRB5KDC_ERR_PREAUTH_FAILED, uauth_key_string(bytesOf(digest), &six, 276, out));
  EXPECT_TRUE(out.empty());
  Bytes five{1, 2, 3, 4, 5};
  EXPECT_EQ(KRB5KDC_ERR_PREAUTH_FAILED, uauth_key_string(bytesOf(digest), &five, 17, out));
}

TEST(TicketCipherTest, ChainCipherWorkedExamples) {
  // Key 01 02 03 04: Y1 = 1*1 + 0*1 = 1, Y2 = 3*2 + 1*2 = 8, Y3 = odd(4)*3 + 2*3 = 9.
  Bytes data{0, 1, 2, 3};
  Bytes key;
  for (int i = 1; i <= 16; ++i) key.push_back(static_cast<uint8_t>(i));
  ASSERT_EQ(0, uauth_chain_encrypt(key, data));
  EXPECT_EQ((Bytes{0x00, 0x01, 0x08, 0x09}), data);
  ASSERT_EQ(0, uauth_chain_decrypt(key, data));
  EXPECT_EQ((Bytes{0, 1, 2, 3}), data);

  Bytes zeroKey(16, 0);
  Bytes some{1, 2};
  EXPECT_EQ(KRB5_BAD_MSIZE, uauth_chain_encrypt(zeroKey, some));
}

TEST(TicketCipherTest, OwnEnctypesWorkedExamples) {
  Bytes keyBytes;
  for (int i = 1; i <= 16; ++i) keyBytes.push_back(static_cast<uint8_t>(i));
  const Bytes plain{0x00, 0x01, 0x02, 0x03, 0x10, 0x80, 0xFF};
  const struct {
    int32_t enctype;
    const char* data;
  } cases[] = {
      {275, "000108095cd0f9"}, {276, "020512116ee013"}, {277, "0307171577e820"}, {278, "050b211d89f83a"},
      {279, "02030a0b5ed2fb"}, {280, "03040b0c5fd3fc"}, {281, "05060d0e61d5fe"}, {282, "00011a21f03caf"},
  };
  for (const auto& c : cases) {
    UAuthKey key{c.enctype, keyBytes};
    Bytes cipher;
    ASSERT_EQ(0, uauth_encrypt(key, 11, plain, cipher)) << c.enctype;
    ASSERT_EQ(plain.size() + 28, cipher.size());
    EXPECT_EQ(Bytes(16, 0), Bytes(cipher.begin(), cipher.begin() + 16));
    EXPECT_EQ(hex(c.data), Bytes(cipher.begin() + 16, cipher.end() - 12)) << c.enctype;
    EXPECT_EQ(Bytes(12, 0), Bytes(cipher.end() - 12, cipher.end()));
    // Header and trailer are ignored, and so is the key usage.
    for (size_t i = 0; i < 16; ++i) cipher[i] = 0xEE;
    Bytes back;
    ASSERT_EQ(0, uauth_decrypt(key, 3, c.enctype, cipher, back));
    EXPECT_EQ(plain, back);
  }
}

TEST(TicketCipherTest, OwnCiphertextSizes) {
  UAuthKey key{280, Bytes(16, 0x42)};
  Bytes out{1};
  EXPECT_EQ(0, uauth_decrypt(key, 3, 280, Bytes(28, 0x99), out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(KRB5_BAD_MSIZE, uauth_decrypt(key, 3, 280, Bytes(27, 0x99), out));
  EXPECT_EQ(KRB5_BAD_ENCTYPE, uauth_decrypt(key, 3, 281, Bytes(40, 0x99), out));
  EXPECT_TRUE(out.empty());
}

TEST(TicketCipherTest, AesFollowsTheKerberosProfile) {
  UAuthKey key;
  ASSERT_EQ(0, uauth_string_to_key(17, bytesOf("secret"), bytesOf("KV.COMalice"), key));
  const Bytes plain = bytesOf("an encrypted part of some length");
  Bytes cipher;
  ASSERT_EQ(0, uauth_encrypt(key, 3, plain, cipher));
  EXPECT_EQ(plain.size() + 28, cipher.size());
  Bytes back;
  ASSERT_EQ(0, uauth_decrypt(key, 3, 17, cipher, back));
  EXPECT_EQ(plain, back);

  // The server's side (MIT Kerberos) reads it, and only under the same key usage.
  FakeTicketKey serverKey{17, key.contents};
  EXPECT_EQ(plain, FakeTicketServer::decrypt(serverKey, 3, cipher));
  EXPECT_FALSE(FakeTicketServer::decrypt(serverKey, 11, cipher));
  EXPECT_EQ(KRB5KRB_AP_ERR_BAD_INTEGRITY, uauth_decrypt(key, 11, 17, cipher, back));
  EXPECT_TRUE(back.empty());
  cipher[20] ^= 1;
  EXPECT_EQ(KRB5KRB_AP_ERR_BAD_INTEGRITY, uauth_decrypt(key, 3, 17, cipher, back));
  EXPECT_EQ(KRB5_BAD_MSIZE, uauth_decrypt(key, 3, 17, Bytes(27, 0), back));
}

// The client's ciphers against the server's independent ones, over random keys, salts and data.
TEST(TicketCipherTest, AgreesWithTheServerSide) {
  std::mt19937 rng(42);
  auto randomBytes = [&](size_t n) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());  // zero bytes are common
    return b;
  };
  for (int i = 0; i < 2000; ++i) {
    int32_t enctype = kOwnEnctypes[i % 8];
    Bytes keyString = randomBytes(1 + rng() % 40), salt = randomBytes(1 + rng() % 20);
    UAuthKey key;
    int32_t rc = uauth_string_to_key(enctype, keyString, salt, key);
    Bytes serverKey = FakeTicketServer::stringToKey(enctype, keyString, salt);
    ASSERT_EQ(serverKey.empty(), rc != 0);
    if (rc != 0) continue;
    ASSERT_EQ(serverKey, key.contents);

    Bytes plain = randomBytes(rng() % 64);
    Bytes cipher;
    ASSERT_EQ(0, uauth_encrypt(key, 11, plain, cipher));
    ASSERT_EQ(plain, FakeTicketServer::decrypt(FakeTicketKey{enctype, key.contents}, 11, cipher));
    Bytes serverCipher = FakeTicketServer::encrypt(FakeTicketKey{enctype, key.contents}, 3, plain);
    Bytes back;
    ASSERT_EQ(0, uauth_decrypt(key, 3, enctype, serverCipher, back));
    ASSERT_EQ(plain, back);
  }
}

}  // namespace
