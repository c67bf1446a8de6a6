/*
 * Cuts a byte stream into frames as its pieces arrive, drops the samples that come too late, and
 * builds the path that reports the count taken. Bytes of an unfinished frame wait in `pending_`
 * for the next take(). The stream's begin() comes before its first take(), so that lateness is
 * measured from the head.
 */
#include "testing/pagefollow/PageSound.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kivotest {

namespace {

constexpr size_t kHeader = 12;
// The longest frame the page takes: a second.
constexpr uint32_t kMaxCount = 48000;

uint64_t littleEndian(const char* at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= uint64_t(uint8_t(at[i])) << (8 * i);
  return value;
}

}  // namespace

bool PageSound::take(const char* data, size_t size, double arrivalMs, std::vector<Frame>* frames) {
  if (broken_) return false;
  pending_.append(data, size);
  size_t at = 0;
  while (pending_.size() - at >= kHeader) {
    const auto count = uint32_t(littleEndian(pending_.data() + at, 4));
    if (count == 0 || count > kMaxCount) {
      broken_ = true;
      return false;
    }
    if (pending_.size() - at < kHeader + 2 * size_t(count)) break;
    Frame frame;
    frame.playedMs = std::bit_cast<double>(littleEndian(pending_.data() + at + 4, 8));
    frame.count = count;
    const double delay = arrivalMs - frame.playedMs - count * 1000 / kRate;
    // The minimum is updated before it is subtracted, so lateness is never negative and a new
    // quickest frame has 0.
    least_ = std::min(least_, delay);
    frame.lateMs = delay - least_;
    frame.arrivalMs = arrivalMs;
    // For 960 samples 190 ms late, 10 ms * 48 = 480 are kept; at 200 ms or more, none.
    const auto keep = size_t(std::clamp(std::floor((kBoundMs - frame.lateMs) * kRate / 1000), 0.0, double(count)));
    const char* samples = pending_.data() + at + kHeader;
    for (size_t i = count - keep; i < count; ++i)
      frame.heard.push_back(int16_t(uint16_t(littleEndian(samples + 2 * i, 2))));
    taken_ += count;
    at += kHeader + 2 * size_t(count);
    if (frames) frames->push_back(std::move(frame));
  }
  pending_.erase(0, at);
  return true;
}

std::string soundTakenPath(const std::string& token, const std::string& stream, uint64_t taken) {
  return "/sound?token=" + token + "&stream=" + stream + "&played=" + std::to_string(taken);
}

}  // namespace kivotest
