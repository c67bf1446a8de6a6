#include "service/http/MIMEDocument.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>

namespace {

// One stretch of the stream: literal text, or the body of a part.
struct Segment {
  std::string text;
  std::shared_ptr<MIMEData> body;
  uint64_t size() const { return body ? body->length() : text.size(); }
};

class MultipartInputStream : public InputStream {
 public:
  explicit MultipartInputStream(std::vector<Segment> segments) : segments_(std::move(segments)) {}

  int64_t read(uint8_t* buffer, size_t maxLength) override {
    size_t done = 0;
    while (done < maxLength && index_ < segments_.size()) {
      const Segment& s = segments_[index_];
      const uint64_t left = s.size() - offset_;
      if (left == 0) {
        ++index_;
        offset_ = 0;
        continue;
      }
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, maxLength - done));
      if (s.body) {
        if (s.body->getBytes(buffer + done, offset_, n) != n) return -1;  // the file changed under us
      } else {
        std::memcpy(buffer + done, s.text.data() + offset_, n);
      }
      done += n;
      offset_ += n;
    }
    return static_cast<int64_t>(done);
  }

 private:
  std::vector<Segment> segments_;
  size_t index_ = 0;
  uint64_t offset_ = 0;
};

}  // namespace

size_t MIMEBytesData::getBytes(uint8_t* buffer, uint64_t location, size_t length) {
  if (location >= bytes_.size()) return 0;
  const size_t n = std::min<size_t>(length, bytes_.size() - static_cast<size_t>(location));
  std::memcpy(buffer, bytes_.data() + location, n);
  return n;
}

void MIMEDocument::addPartWithHeaders(Headers headers, std::shared_ptr<MIMEData> body) {
  if (!body) body = std::make_shared<MIMEBytesData>(platform::Bytes{});
  parts_.push_back(Part{std::move(headers), std::move(body)});
}

void MIMEDocument::addPartWithHeaders(Headers headers, platform::Bytes body) {
  addPartWithHeaders(std::move(headers), std::make_shared<MIMEBytesData>(std::move(body)));
}

std::string MIMEDocument::uniqueBoundary() {
  static thread_local std::mt19937 rng{std::random_device{}()};
  while (true) {
    char text[32];
    snprintf(text, sizeof text, "END_OF_PART_%08x", static_cast<unsigned>(rng()));
    const std::string_view candidate(text);
    bool clash = false;
    for (const Part& p : parts_) {
      auto* bytes = dynamic_cast<MIMEBytesData*>(p.body.get());
      if (!bytes) continue;
      std::string data(bytes->length(), '\0');
      bytes->getBytes(reinterpret_cast<uint8_t*>(data.data()), 0, data.size());
      if (data.find(candidate) != std::string::npos) {
        clash = true;
        break;
      }
    }
    if (!clash) return std::string(candidate);
  }
}

bool MIMEDocument::generateInputStream(std::unique_ptr<InputStream>* stream, uint64_t* length,
                                       std::string* boundary) {
  if (boundary_.empty()) boundary_ = uniqueBoundary();
  if (boundary_.empty()) return false;
  std::vector<Segment> segments;
  for (const Part& p : parts_) {
    std::string head = "--" + boundary_ + "\r\n";
    for (const auto& [name, value] : p.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    segments.push_back(Segment{std::move(head), nullptr});
    segments.push_back(Segment{{}, p.body});
    segments.push_back(Segment{"\r\n", nullptr});
  }
  segments.push_back(Segment{"--" + boundary_ + "--\r\n", nullptr});
  uint64_t total = 0;
  for (const Segment& s : segments) total += s.size();
  if (length) *length = total;
  if (boundary) *boundary = boundary_;
  if (stream) *stream = std::make_unique<MultipartInputStream>(std::move(segments));
  return true;
}
