#include "service/account/ticket/TicketCipher.h"

#include <krb5/krb5.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

#include "utils/codec/HashUtils.h"

using platform::Bytes;

namespace {

constexpr int32_t kAes128 = 17;
constexpr int kPbkdf2Iterations = 10;
constexpr size_t kKeyLength = 16;

// Columns common to every entry: those of AES-128 with HMAC-SHA1-96.
constexpr UAuthEnctype entry(int32_t enctype, const char* name, bool aes, uint8_t pre, uint8_t post, int passes) {
  return UAuthEnctype{enctype, name, 16, 16, 16, 20, 64, 16, 16, 0, 12, 15, 0, aes, pre, post, passes};
}

constexpr std::array<UAuthEnctype, 9> kEnctypes{{
    entry(kAes128, "fm", true, 0, 0, 0),
    entry(275, "functype", false, 0, 0, 1),
    entry(276, "functype", false, 2, 0, 1),
    entry(277, "functype", false, 3, 0, 1),
    entry(278, "functype", false, 5, 0, 1),
    entry(279, "functype", false, 0, 2, 1),
    entry(280, "functype", false, 0, 3, 1),
    entry(281, "functype", false, 0, 5, 1),
    entry(282, "functype", false, 0, 0, 2),
}};

// One library context for the AES calls, made on first use.
krb5_context kerberosContext() {
  struct Holder {
    krb5_context context = nullptr;
    Holder() {
      if (krb5_init_secure_context(&context) != 0) context = nullptr;
    }
    ~Holder() {
      if (context) krb5_free_context(context);
    }
  };
  static Holder holder;
  return holder.context;
}

void shiftBytes(Bytes& data, int delta) {
  for (auto& b : data) b = static_cast<uint8_t>(b + delta);
}

// The odd part of a non-zero byte: its trailing zero bits shifted out.
unsigned oddPart(uint8_t k) {
  unsigned a = k;
  while (a != 0 && (a & 1) == 0) a >>= 1;
  return a;
}

// Inverse of an odd number modulo 256, found by trial as the values are tiny.
unsigned inverseMod256(unsigned a) {
  for (unsigned b = 1; b < 256; ++b) {
    if ((a * b) % 256 == 1) return b;
  }
  return 0;
}

krb5_keyblock keyblockOf(const UAuthKey& key) {
  krb5_keyblock block{};
  block.enctype = key.enctype;
  block.length = static_cast<unsigned>(key.contents.size());
  block.contents = const_cast<krb5_octet*>(key.contents.data());
  return block;
}

int32_t aesEncrypt(const UAuthKey& key, int32_t usage, std::span<const uint8_t> plain, Bytes& out) {
  size_t length = 0;
  if (int32_t rc = krb5_c_encrypt_length(kerberosContext(), key.enctype, plain.size(), &length)) return rc;
  out.assign(length, 0);
  krb5_keyblock block = keyblockOf(key);
  krb5_data input{};
  input.length = static_cast<unsigned>(plain.size());
  input.data = const_cast<char*>(reinterpret_cast<const char*>(plain.data()));
  krb5_enc_data output{};
  output.enctype = key.enctype;
  output.ciphertext.length = static_cast<unsigned>(out.size());
  output.ciphertext.data = reinterpret_cast<char*>(out.data());
  if (int32_t rc = krb5_c_encrypt(kerberosContext(), &block, usage, nullptr, &input, &output)) return rc;
  out.resize(output.ciphertext.length);
  return 0;
}

int32_t aesDecrypt(const UAuthKey& key, int32_t usage, std::span<const uint8_t> cipher, Bytes& out) {
  out.assign(cipher.size(), 0);
  krb5_keyblock block = keyblockOf(key);
  krb5_enc_data input{};
  input.enctype = key.enctype;
  input.ciphertext.length = static_cast<unsigned>(cipher.size());
  input.ciphertext.data = const_cast<char*>(reinterpret_cast<const char*>(cipher.data()));
  krb5_data output{};
  output.length = static_cast<unsigned>(out.size());
  output.data = reinterpret_cast<char*>(out.data());
  if (int32_t rc = krb5_c_decrypt(kerberosContext(), &block, usage, nullptr, &input, &output)) return rc;
  out.resize(output.length);
  return 0;
}

// Runs `step` and clears the output when it fails.
template <class Out, class Step>
int32_t clearingOnFailure(Out& out, Step step) {
  int32_t rc = step();
  if (rc != 0) out = Out{};
  return rc;
}

}  // namespace

int32_t uauth_find_enctype(int32_t enctype, const UAuthEnctype*& out) {
  for (const auto& e : kEnctypes) {
    if (e.enctype == enctype) {
      out = &e;
      return 0;
    }
  }
  out = nullptr;
  return KRB5_BAD_ENCTYPE;
}

Bytes uauth_sha1(std::span<const uint8_t> data) { return dataForSHA1(Bytes(data.begin(), data.end())); }

int32_t uauth_key_string(std::span<const uint8_t> password, const Bytes* keySalt, int32_t ticketEnctype, Bytes& out) {
  return clearingOnFailure(out, [&]() -> int32_t {
    if (!keySalt) {
      out.assign(password.begin(), password.end());
      return 0;
    }
    if (keySalt->size() < 6) return KRB5KDC_ERR_PREAUTH_FAILED;
    Bytes first(password.begin(), password.end());
    first.insert(first.end(), keySalt->begin(), keySalt->begin() + 6);
    Bytes h = uauth_sha1(first);
    if (ticketEnctype == kAes128) {
      out = std::move(h);
      return 0;
    }
    if (keySalt->size() < 7) return KRB5KDC_ERR_PREAUTH_FAILED;
    h.insert(h.end(), keySalt->begin() + 6, keySalt->end());
    out = uauth_sha1(h);
    return 0;
  });
}

int32_t uauth_pbkdf2_sha1(std::span<const uint8_t> password, std::span<const uint8_t> salt, int iterations,
                          size_t length, Bytes& out) {
  static const uint8_t kEmpty = 0;
  out.assign(length, 0);
  const char* pass = password.empty() ? reinterpret_cast<const char*>(&kEmpty)
                                      : reinterpret_cast<const char*>(password.data());
  const unsigned char* saltBytes = salt.empty() ? &kEmpty : salt.data();
  if (PKCS5_PBKDF2_HMAC_SHA1(pass, static_cast<int>(password.size()), saltBytes, static_cast<int>(salt.size()),
                             iterations, static_cast<int>(length), out.data()) != 1) {
    out.clear();
    return KRB5_CRYPTO_INTERNAL;
  }
  return 0;
}

int32_t uauth_expand_key(std::span<const uint8_t> source, size_t length, Bytes& out) {
  out.clear();
  out.reserve(length);
  size_t i = 0;
  while (out.size() < length) {
    if (i == source.size()) {
      // A whole pass without one non-zero byte can never fill the output.
      if (out.empty()) return KRB5_BAD_MSIZE;
      i = 0;
    }
    if (source[i] != 0) out.push_back(source[i]);
    ++i;
  }
  return 0;
}

int32_t uauth_own_string_to_key(std::span<const uint8_t> keyString, std::span<const uint8_t> salt, Bytes& out) {
  return clearingOnFailure(out, [&]() -> int32_t {
    Bytes a, b;
    if (uauth_expand_key(keyString, kKeyLength, a) != 0) return KRB5_BAD_MSIZE;
    if (uauth_expand_key(salt, kKeyLength, b) != 0) return KRB5_BAD_MSIZE;
    out.assign(kKeyLength, 0);
    for (size_t i = 0; i < kKeyLength; ++i) {
      unsigned c = a[i] ^ 0x48u;
      unsigned d = b[i] ^ 0x24u;
      unsigned e = c * c + 7 * d + 29;
      out[i] = static_cast<uint8_t>((e % 256 + e / 256) % 256);
    }
    return 0;
  });
}

int32_t uauth_chain_encrypt(std::span<const uint8_t> key, Bytes& data) {
  Bytes k;
  if (int32_t rc = uauth_expand_key(key, data.size(), k)) return rc;
  Bytes x = data;
  for (size_t i = 1; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(oddPart(k[i]) * x[i] + x[i - 1] * unsigned{k[i - 1]});
  }
  return 0;
}

int32_t uauth_chain_decrypt(std::span<const uint8_t> key, Bytes& data) {
  Bytes k;
  if (int32_t rc = uauth_expand_key(key, data.size(), k)) return rc;
  for (size_t i = 1; i < data.size(); ++i) {
    unsigned b = inverseMod256(oddPart(k[i]));
    data[i] = static_cast<uint8_t>(b * static_cast<uint8_t>(data[i] - data[i - 1] * unsigned{k[i - 1]}));
  }
  return 0;
}

int32_t uauth_string_to_key(int32_t enctype, std::span<const uint8_t> keyString, std::span<const uint8_t> salt,
                            UAuthKey& out) {
  return clearingOnFailure(out, [&]() -> int32_t {
    const UAuthEnctype* type = nullptr;
    if (int32_t rc = uauth_find_enctype(enctype, type)) return rc;
    out.enctype = enctype;
    if (type->aes) return uauth_pbkdf2_sha1(keyString, salt, kPbkdf2Iterations, type->keyBytes, out.contents);
    return uauth_own_string_to_key(keyString, salt, out.contents);
  });
}

int32_t uauth_encrypt(const UAuthKey& key, int32_t usage, std::span<const uint8_t> plain, Bytes& out) {
  return clearingOnFailure(out, [&]() -> int32_t {
    const UAuthEnctype* type = nullptr;
    if (int32_t rc = uauth_find_enctype(key.enctype, type)) return rc;
    if (type->aes) return aesEncrypt(key, usage, plain, out);
    // Own enctypes ignore the key usage and leave header and trailer zero.
    Bytes data(plain.begin(), plain.end());
    shiftBytes(data, type->preShift);
    for (int pass = 0; pass < type->passes; ++pass) {
      if (int32_t rc = uauth_chain_encrypt(key.contents, data)) return rc;
    }
    shiftBytes(data, type->postShift);
    out.assign(type->header, 0);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), type->trailer, 0);
    return 0;
  });
}

int32_t uauth_decrypt(const UAuthKey& key, int32_t usage, int32_t cipherEnctype, std::span<const uint8_t> cipher,
                      Bytes& out) {
  return clearingOnFailure(out, [&]() -> int32_t {
    if (key.enctype != cipherEnctype) return KRB5_BAD_ENCTYPE;
    const UAuthEnctype* type = nullptr;
    if (int32_t rc = uauth_find_enctype(key.enctype, type)) return rc;
    if (cipher.size() < type->header + type->trailer) return KRB5_BAD_MSIZE;
    if (type->aes) return aesDecrypt(key, usage, cipher, out);
    Bytes data(cipher.begin() + static_cast<ptrdiff_t>(type->header), cipher.end() - static_cast<ptrdiff_t>(type->trailer));
    shiftBytes(data, -type->postShift);
    for (int pass = 0; pass < type->passes; ++pass) {
      if (int32_t rc = uauth_chain_decrypt(key.contents, data)) return rc;
    }
    shiftBytes(data, -type->preShift);
    out = std::move(data);
    return 0;
  });
}
