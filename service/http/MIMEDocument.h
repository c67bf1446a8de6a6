#pragma once
// The multipart (RFC 2046) body of uploads: parts with header fields and in-memory or streamed bodies, laid
// out as one input stream with its length and boundary.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Types.h"

// A body read front to back while it is sent.
class InputStream {
 public:
  virtual ~InputStream() = default;
  // Up to maxLength bytes into buffer: the count read, 0 at the end, -1 on a failure.
  virtual int64_t read(uint8_t* buffer, size_t maxLength) = 0;
};

// The body of one part: a length and reads of ranges.
class MIMEData {
 public:
  virtual ~MIMEData() = default;
  virtual uint32_t length() const = 0;
  // Reads `length` bytes of the range into buffer; answers the count delivered (less on a failure).
  virtual size_t getBytes(uint8_t* buffer, uint64_t location, size_t length) = 0;
};

// A part body held in memory.
class MIMEBytesData : public MIMEData {
 public:
  explicit MIMEBytesData(platform::Bytes bytes) : bytes_(std::move(bytes)) {}
  uint32_t length() const override { return static_cast<uint32_t>(bytes_.size()); }
  size_t getBytes(uint8_t* buffer, uint64_t location, size_t length) override;

 private:
  platform::Bytes bytes_;
};

// A multipart document (RFC 2046): parts with their header fields and bodies, sent as one stream in which
// each part opens with "--" and the boundary, then its header lines, an empty line and its body, and the last
// boundary is closed by "--".
class MIMEDocument {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  virtual ~MIMEDocument() = default;

  // Parts keep the order in which they were added.
  void addPartWithHeaders(Headers headers, std::shared_ptr<MIMEData> body);
  void addPartWithHeaders(Headers headers, platform::Bytes body);

  // A boundary that appears in no part held in memory.
  virtual std::string uniqueBoundary();

  // A new stream over the whole body, its length and the boundary. The boundary is chosen on the first call
  // and kept, so a stream made again for a repeated request matches the header already built. False when the
  // body cannot be laid out.
  bool generateInputStream(std::unique_ptr<InputStream>* stream, uint64_t* length, std::string* boundary);

  size_t partCount() const { return parts_.size(); }

 protected:
  struct Part {
    Headers headers;
    std::shared_ptr<MIMEData> body;
  };
  const std::vector<Part>& parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
  std::string boundary_;
};
