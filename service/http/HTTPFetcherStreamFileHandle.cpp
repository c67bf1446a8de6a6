#include "service/http/HTTPFetcherStreamFileHandle.h"

void HTTPFetcherStreamFileHandle::writeData(const platform::Bytes& data) {
  offset_ += data.size();
  length_ += data.size();
  if (delegate_) delegate_->onPerReceivedData(data, *this);
}

void HTTPFetcherStreamFileHandle::seekToFileOffset(uint64_t offset) {
  if (offset < length_) offset_ = offset;
}

void HTTPFetcherStreamFileHandle::truncateFileAtOffset(uint64_t offset) {
  length_ = offset;
  if (offset_ > offset) offset_ = offset;
}
