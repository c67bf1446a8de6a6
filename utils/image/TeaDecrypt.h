#pragma once
// The TEA decryption of the enciphered VIP emotion files, block by block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

// TEA decryption in electronic-codebook fashion, as VIP emotion files are enciphered: each 8-byte block
// (two little-endian words y, z) is deciphered on its own; a last group of fewer than 8 bytes passes through
// unchanged, so the output is exactly as long as the input. The key's first 16 bytes are used, a shorter
// key filled up with zero bytes (four little-endian words k0..k3). Cycles must be 16, 32 or 64: any other
// count is a programming error that stops the process.

// Appends the decryption of the first 8 of `remaining` input bytes, or the fewer than 8 bytes unchanged.
void TEADecryptImpl(platform::Bytes& output, const uint8_t* input, size_t remaining, const std::string& key,
                    int cycles);
// Decrypts a whole buffer, appending to the output.
void TEADecryptBuffer(const uint8_t* input, size_t length, const std::string& key, platform::Bytes& output,
                      int cycles);
