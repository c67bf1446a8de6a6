#pragma once
// Result codes of the media library's base layer (sockets, ciphers, stream parameters); 0 is success.
// kBaseBadArgument is the one bad-argument code of the whole library: every folder above answers it.
#include <cstdint>

enum BaseResult : int32_t {
  kSocketNotConnected = -961,  // a send before the socket connected
  kSocketBusy = -962,          // a connect while one is in progress
  kBaseBufferTooSmall = -969,  // an output too small (the needed length written back), or a failed decryption
  kSocketFailure = -976,       // the socket failed
  kSocketClosed = -977,        // the peer closed or the receive failed
  kBaseBadArgument = -999,     // a missing or unusable argument
  kBaseNotHandled = -1000,     // a parameter code not handled
};
