#pragma once
// Frames on the front-end link: a 4-byte little-endian length word whose top bit marks a zlib body, then
// the body, a serialised envelope. The writer and the reader keep their zlib state and buffers from frame
// to frame, so a frame costs its own bytes and no set-up.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kivo_cs.pb.h"
#include "platform/core/Types.h"

class CSecurityCipher;

namespace protoframe {

inline constexpr uint32_t kProtocolCompressionMask = 0x80000000u;
// The largest body the reader accepts, and the largest a compressed body may inflate to.
inline constexpr uint32_t kMaxBodyLength = 4u * 1024 * 1024;
inline constexpr size_t kMaxInflatedLength = 16u * 1024 * 1024;

// Whether a serialised body is worth a deflate attempt. A body goes deflated only when its zlib stream is
// strictly shorter; this spares the attempt where it cannot succeed: bodies too short to carry the stream's
// own 13 bytes, and bodies whose bytes look uniformly random, which deflate cannot shorten. The test: the
// collision count (sum of squared counts) of a byte histogram over the body, or over sixteen 16-byte samples
// spread over a longer one, stays within 1.5 times what as many random bytes give. A body that would shrink
// only through a small compressible part among random bytes, or through repeats of random blocks, goes plain.
bool worthDeflating(const uint8_t* body, size_t length);
// Whether a short body (under 127 bytes: one zlib block) may deflate shorter; true for longer ones. False
// only when an estimate of that block, erring towards trying, shows it cannot come out shorter: short
// texts, whose bytes are not random but too few to pay for the codes, are then sent plain without the
// attempt, as they would have been after it.
bool shortBodyMayShrink(const uint8_t* body, size_t length);

// Turns envelopes into frames. One per connection.
class FrameWriter {
 public:
  FrameWriter();
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Writes the frame of `proto` into `frame` (replacing its contents, reusing its memory): the length word
  // and the body, deflated when that is shorter, then the whole frame enciphered when a cipher is given.
  // False, with `frame` empty, when the envelope cannot be serialised (a required field is missing).
  bool writeFrame(const KvProtos::KvProto& proto, CSecurityCipher* cipher, platform::Bytes* frame,
                  bool* compressed = nullptr);

 private:
  // Deflates `length` bytes into scratch_; false unless the stream is strictly shorter than the input.
  bool deflateShorter(const uint8_t* data, size_t length);

  std::unique_ptr<z_stream> deflater_;       // made on the first attempt, reset for each next one
  std::unique_ptr<z_stream> smallDeflater_;  // the same for short bodies, with a small hash table
  platform::Bytes scratch_;             // its size is its capacity
  size_t scratchLength_ = 0;
};

// Turns frame bodies back into envelopes. One per connection.
class FrameReader {
 public:
  FrameReader();
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Deciphers the body when a cipher is given (the stream's bytes are used up either way), inflates it (zlib
  // or gzip, at most kMaxInflatedLength) when `compressed`, and parses it into `out`. False, leaving `out`
  // unspecified, when the body does not inflate or is not a complete envelope.
  bool readBody(const uint8_t* data, size_t length, bool compressed, CSecurityCipher* cipher,
                KvProtos::KvProto* out);

 private:
  bool inflateBody(const uint8_t* data, size_t length);

  std::unique_ptr<z_stream> inflater_;
  platform::Bytes deciphered_;  // sizes are capacities
  platform::Bytes inflated_;
  size_t inflatedLength_ = 0;
};

void putLengthWord(uint8_t* out, uint32_t word);
uint32_t getLengthWord(const uint8_t* in);

// One-off forms of the above, for tests and tools.
struct Body {
  std::string bytes;
  bool compressed = false;
};
// Nullopt when the envelope cannot be serialised.
std::optional<Body> encodeBody(const KvProtos::KvProto& proto);
// Length word plus body, in clear; empty when the envelope cannot be serialised.
platform::Bytes encodeFrame(const KvProtos::KvProto& proto);
bool decodeBody(const uint8_t* data, size_t length, bool compressed, KvProtos::KvProto* out);

}  // namespace protoframe
