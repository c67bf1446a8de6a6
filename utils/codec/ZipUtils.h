#pragma once
// Deflate compression of a whole buffer in the gzip or zlib wrapper, as the log file is compressed before the
// feedback upload sends it.
#include "platform/core/Types.h"

// Deflate compression of a whole buffer.
class ZipUtils {
 public:
  // The compressed bytes in the gzip wrapper (withGZipHeader) or the zlib wrapper; empty on failure, which is
  // written to the error log (an empty input is a failure).
  static platform::Bytes gzipData(const platform::Bytes& data, bool withGZipHeader);
};
