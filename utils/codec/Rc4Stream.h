#pragma once
// One RC4 keystream. RC4 is no longer a sound cipher, but the service's peers speak it: the front-end link
// and the media servers' secure TCP links after their key exchange, and the photo server's uid lists. Only
// those wire formats may use it.
#include <cstdint>
#include <memory>

class Rc4Stream {
 public:
  Rc4Stream();
  ~Rc4Stream();  // wipes the key schedule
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
