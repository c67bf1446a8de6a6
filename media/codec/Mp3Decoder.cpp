#include "media/codec/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>

CMp3Decoder::~CMp3Decoder() { Close(); }

bool CMp3Decoder::Open(const MediaLibrary::AudioStreamFormat& /*format*/) {
  Close();
  int error = MPG123_OK;
  handle_ = mpg123_new(nullptr, &error);
  if (handle_ == nullptr) return false;
  // Per-handle settings only: no console output, CRC checks where the stream has them, 16-bit output.
  mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(handle_);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(handle_) != MPG123_OK) {
    Close();
    return false;
  }
  rate_ = 0;
  channels_ = 0;
  return true;
}

int CMp3Decoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 8) * kMp3FrameOutputBytes;
  return 0;
}

int CMp3Decoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  if (handle_ == nullptr || outputLength == nullptr) return -1;
  int capacity = output != nullptr ? *outputLength : 0;
  *outputLength = 0;
  if (input == nullptr) return 0;
  int consumed = 0;
  int produced = 0;
  // Read before feeding: what the library still holds goes out first, so it never holds much more than
  // one buffer of input.
  bool needMore = false;
  int idle = 0;
  while (capacity - produced >= kMp3FrameOutputBytes) {
    if (needMore) {
      // Feed only when the library has run dry, and never more than its buffer's worth at once.
      if (consumed >= inputLength) break;
      int slice = std::min(inputLength - consumed, kMp3InputBufferBytes);
      if (mpg123_feed(handle_, input + consumed, size_t(slice)) != MPG123_OK) break;
      consumed += slice;
    }
    size_t done = 0;
    int result = mpg123_read(handle_, output + produced, size_t(capacity - produced), &done);
    produced += int(std::min(done, size_t(capacity - produced)));
    if (result == MPG123_NEW_FORMAT) {
      int encoding = 0;
      mpg123_getformat(handle_, &rate_, &channels_, &encoding);
    }
    // Without output the library needs more input (or, for a broken stream, fresh input to resync);
    // a format change alone may be followed by samples at once, but only a few times in a row.
    if (done > 0) {
      idle = 0;
      needMore = false;
    } else if (result == MPG123_NEW_FORMAT && ++idle < 4) {
      needMore = false;
    } else {
      idle = 0;
      needMore = true;
    }
  }
  *outputLength = produced;
  return consumed;
}

void CMp3Decoder::Close() {
  if (handle_ == nullptr) return;
  mpg123_delete(handle_);
  handle_ = nullptr;
}
