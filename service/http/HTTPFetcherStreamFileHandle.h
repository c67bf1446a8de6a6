#pragma once
// The file handle of a stream-mode download: stores nothing, counts the body and hands every chunk to the
// HTTP fetcher.
#include <cstdint>

#include "platform/core/Types.h"
#include "service/http/URLFetcher.h"

class HTTPFetcherStreamFileHandle;

class HTTPFetcherStreamFileHandleProtocol {
 public:
  virtual ~HTTPFetcherStreamFileHandleProtocol() = default;
  virtual void onPerReceivedData(const platform::Bytes& data, HTTPFetcherStreamFileHandle& handle) = 0;
};

// A file handle that stores nothing: every write is counted and handed on to the delegate, chunk by chunk.
class HTTPFetcherStreamFileHandle : public URLFetcherFileHandle {
 public:
  explicit HTTPFetcherStreamFileHandle(HTTPFetcherStreamFileHandleProtocol* delegate) : delegate_(delegate) {}

  void writeData(const platform::Bytes& data) override;
  uint64_t offsetInFile() const override { return offset_; }
  // Answers the length; moves nothing.
  uint64_t seekToEndOfFile() override { return length_; }
  // Moves only within the length.
  void seekToFileOffset(uint64_t offset) override;
  void truncateFileAtOffset(uint64_t offset) override;

  HTTPFetcherStreamFileHandleProtocol* delegate() const { return delegate_; }
  void setDelegate(HTTPFetcherStreamFileHandleProtocol* delegate) { delegate_ = delegate; }

 private:
  uint64_t offset_ = 0;
  uint64_t length_ = 0;
  HTTPFetcherStreamFileHandleProtocol* delegate_;  // not owned
};
