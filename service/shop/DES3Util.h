#pragma once
// The triple-DES cipher of the coin deduction confirmation exchange, with the key and vector from the
// configuration file's "paymentConfirm" section, used by the payment confirmation.
#include <string>

// The cipher of the deduction confirmation exchange: triple DES with three keys in CBC mode, PKCS#7
// padding, standard Base64 with "=" padding on one line. The confirmation endpoint enciphers its data with
// the service's fixed key and vector and expects the user's choice enciphered with them, so they cannot be
// chosen per install; they are read from the configuration's "paymentConfirm" section ("cipherKey", 24
// characters, and "cipherIv", 8 characters), whose defaults are the service's values. Neither the key nor
// any clear text passing through here is ever logged.
class DES3Util {
 public:
  // Base64 of the enciphered UTF-8 bytes; the empty text when the cipher fails.
  static std::string encrypt(const std::string& text);
  // The deciphered bytes of a Base64 text; the empty text when decoding or the cipher fails.
  static std::string decrypt(const std::string& base64);
};
