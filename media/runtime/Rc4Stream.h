#pragma once
// One RC4 keystream. The media servers' secure TCP links encipher with RC4 after their key exchange, so the
// call engines must speak it although it is no longer a sound cipher; nothing else may use this.
#include <cstdint>
#include <memory>

namespace kivomobile_network {

class Rc4Stream {
 public:
  Rc4Stream();
  ~Rc4Stream();
  Rc4Stream(const Rc4Stream&) = delete;
  Rc4Stream& operator=(const Rc4Stream&) = delete;

  // Starts the keystream from the key schedule of `key`; answers false for an empty key.
  bool setKey(const unsigned char* key, int length);
  // Enciphers or deciphers n bytes (in and out may be the same bytes).
  void process(const void* in, void* out, uint32_t n);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kivomobile_network
