#pragma once
// The display's sound stream as its page plays it, for tests and benchmarks: the frames of the stream's body
// read as they come, each kept or dropped by the time it carries as the page does, and the count of samples
// taken (heard or dropped) that the page says back to the display.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kivotest {

// A page that hears each frame the moment it reads it (it keeps nothing waiting to be played): of a frame that
// comes late, only the newest samples that are still within the bound of when they played at the display are
// heard. A frame's lateness is how much longer it took to come than the quickest of the stream's frames and
// its head.
class PageSound {
 public:
  static constexpr double kRate = 48000;
  // What the page plays is at most this long after it played at the display.
  static constexpr double kBoundMs = 200;

  struct Frame {
    double playedMs = 0;           // when its first sample played at the display, since the stream began
    size_t count = 0;              // its samples
    std::vector<int16_t> heard;    // the newest of them, heard
    double lateMs = 0;
    double arrivalMs = 0;          // when it came, on the clock of take()
  };

  // The stream's head came at `arrivalMs` (on a clock that keeps real time): the stream began then.
  void begin(double arrivalMs) { least_ = arrivalMs; }
  // The body's bytes (dechunked), as they came at `arrivalMs`: appends the frames they complete. False once
  // the stream is malformed.
  bool take(const char* data, size_t size, double arrivalMs, std::vector<Frame>* frames);
  // Samples heard or dropped so far.
  uint64_t taken() const { return taken_; }

 private:
  std::string pending_;
  double least_ = std::numeric_limits<double>::infinity();
  uint64_t taken_ = 0;
  bool broken_ = false;
};

// The path the page posts what it took of a sound stream to (`stream`: the stream's X-Sound-Stream).
std::string soundTakenPath(const std::string& token, const std::string& stream, uint64_t taken);

}  // namespace kivotest
