/*
 * Compresses a buffer in one pass through zlib's deflate. The output is allocated once at its
 * upper bound, the loop feeds input and collects output until the stream ends, and the result is
 * cut to the bytes written. Each failure logs one line and answers an empty buffer.
 */
#include "utils/codec/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/core/Log.h"

namespace {

const char* kOperation = "ZipUtils::gzipData";

// Kept apart from deflateErrorText because the same zlib code, such as Z_STREAM_ERROR, means
// something else at initialisation than during compression.
const char* initErrorText(int code) {
  switch (code) {
    case Z_VERSION_ERROR: return "The version of zlib.h and the version of the library linked do not match.";
    case Z_MEM_ERROR: return "Insufficient memory.";
    case Z_STREAM_ERROR: return "Invalid parameter passed in to function.";
    default: return "Unknown error code.";
  }
}

const char* deflateErrorText(int code) {
  switch (code) {
    case Z_VERSION_ERROR: return "The version of zlib.h and the version of the library linked do not match.";
    case Z_BUF_ERROR: return "Ran out of output buffer for writing compressed bytes.";
    case Z_MEM_ERROR: return "Memory could not be allocated for processing.";
    case Z_DATA_ERROR: return "The deflate data was invalid or incomplete.";
    case Z_STREAM_ERROR: return "The stream state was inconsistent (e.g., next_in or next_out was NULL).";
    case Z_ERRNO: return "Error occured while reading file.";
    default: return "Unknown error code.";
  }
}

}  // namespace

platform::Bytes ZipUtils::gzipData(const platform::Bytes& data, bool withGZipHeader) {
  if (data.empty()) {
    logError(kOperation, "%s: Error: Can't compress an empty or null NSData object.", kOperation);
    return {};
  }
  // Zeroed fields make zlib use its own allocator, and avail_in of 0 makes the first pass of the
  // loop load input.
  z_stream stream{};
  // 15 is the 32 KB window; adding 16 asks for the gzip wrapper. deflateInit uses the same window
  // with the zlib wrapper.
  int rc = withGZipHeader ? deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
                          : deflateInit(&stream, Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) {
    logError(kOperation, "%s: deflateInit2() Error: \"%s\" Message: \"%s\"", kOperation, initErrorText(rc),
             stream.msg ? stream.msg : "");
    return {};
  }
  // deflateBound covers the worst case of the chosen wrapper, so the one buffer always suffices. zlib counts
  // in 32-bit units, so inputs beyond that go in chunks.
  platform::Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
  const Bytef* in = data.data();
  size_t inLeft = data.size();
  size_t produced = 0;
  while (true) {
    if (stream.avail_in == 0 && inLeft > 0) {
      // With a 32-bit uInt, 5,368,709,120 bytes go in as 4,294,967,295 and then 1,073,741,825.
      // Only once the last chunk is loaded does inLeft reach 0 and the flush mode become Z_FINISH.
      uInt chunk = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
      stream.next_in = const_cast<Bytef*>(in);
      stream.avail_in = chunk;
      in += chunk;
      inLeft -= chunk;
    }
    uInt room = static_cast<uInt>(std::min<size_t>(out.size() - produced, UINT_MAX));
    stream.next_out = out.data() + produced;
    stream.avail_out = room;
    rc = deflate(&stream, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
    // avail_out is what deflate left unused, so the difference is what this call wrote.
    produced += room - stream.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) {
      logError(kOperation, "%s: zlib error while attempting compression: \"%s\" Message: \"%s\"", kOperation,
               deflateErrorText(rc), stream.msg ? stream.msg : "");
      // Frees zlib's internal state, which every exit after a successful initialisation must do.
      deflateEnd(&stream);
      return {};
    }
  }
  out.resize(produced);
  deflateEnd(&stream);
  return out;
}
