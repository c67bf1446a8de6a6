#pragma once
// The ticket client's ciphers: AES-128 (enctype 17) and the ticket server's own enctypes 275 to 282, the
// string-to-key from the password digest and salt, and the key usages of the AS-REP and AP-REQ.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/core/Types.h"
#include "service/account/ticket/KrbMessages.h"

// The ticket client's cipher suite: AES-128 (Kerberos enctype 17) with a cheap string-to-key, and the
// service's own byte-arithmetic enctypes 275 to 282. Every operation answers 0 or a Kerberos error code,
// and clears its output on failure.

// Key usages of the ticket client.
inline constexpr int32_t kUAuthUsageAsRepEncPart = 3;
inline constexpr int32_t kUAuthUsageApReqAuthenticator = 11;
// Pre-authentication entry whose value salts the key string.
inline constexpr int32_t kUAuthPaKeySalt = 150;

struct UAuthEnctype {
  int32_t enctype;
  const char* name;
  size_t blockSize;
  size_t keyBytes;
  size_t keyLength;
  size_t hashSize;
  size_t hashBlockSize;
  size_t prfLength;
  size_t header;
  size_t padding;
  size_t trailer;
  int32_t requiredChecksum;
  uint32_t flags;
  // Own enctypes: shift added to every byte before (pre) or after (post) the chain step, and chain passes.
  bool aes;
  uint8_t preShift;
  uint8_t postShift;
  int passes;
};

// The table entry of an enctype, or KRB5_BAD_ENCTYPE.
int32_t uauth_find_enctype(int32_t enctype, const UAuthEnctype*& out);

// The string fed to string-to-key, from the password candidate and the value of the reply's first
// pre-authentication entry of type 150 (nullptr when there is none).
int32_t uauth_key_string(std::span<const uint8_t> password, const platform::Bytes* keySalt, int32_t ticketEnctype,
                         platform::Bytes& out);

int32_t uauth_string_to_key(int32_t enctype, std::span<const uint8_t> keyString, std::span<const uint8_t> salt,
                            UAuthKey& out);

// Ciphertexts are header (16) + data + trailer (12) bytes.
int32_t uauth_encrypt(const UAuthKey& key, int32_t usage, std::span<const uint8_t> plain, platform::Bytes& out);
int32_t uauth_decrypt(const UAuthKey& key, int32_t usage, int32_t cipherEnctype, std::span<const uint8_t> cipher,
                      platform::Bytes& out);

// The pieces of the own enctypes.
int32_t uauth_expand_key(std::span<const uint8_t> source, size_t length, platform::Bytes& out);
int32_t uauth_own_string_to_key(std::span<const uint8_t> keyString, std::span<const uint8_t> salt,
                                platform::Bytes& out);
int32_t uauth_chain_encrypt(std::span<const uint8_t> key, platform::Bytes& data);
int32_t uauth_chain_decrypt(std::span<const uint8_t> key, platform::Bytes& data);

// PBKDF2 with HMAC-SHA1.
int32_t uauth_pbkdf2_sha1(std::span<const uint8_t> password, std::span<const uint8_t> salt, int iterations,
                          size_t length, platform::Bytes& out);
platform::Bytes uauth_sha1(std::span<const uint8_t> data);
