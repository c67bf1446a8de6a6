#pragma once
// The packet traces of the receive simulator: one line per packet, "send_ms stream packet arrival", where
// stream is a (voice) or v (video) and arrival is the arrival time in ms, lost-up (lost before the proxy) or
// lost-down (lost between the proxy and this client). Lines starting with # are comments.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace receivesim {

// One packet of the trace: when it left, on which stream, its number within that stream, and when it
// arrived; or where it was lost: on the speaker's leg to the proxy (which then cannot resend it) or on the
// proxy's leg to this client.
enum class Loss : uint8_t { kNone, kUplink, kDownlink };
struct TraceEntry {
  uint32_t sendMs = 0;
  char stream = 'a';  // 'a' voice, 'v' video
  uint32_t packet = 0;
  Loss loss = Loss::kNone;
  uint32_t arrivalMs = 0;
};

// Appends the trace's entries to out; false at the first malformed line (out then holds the lines before).
bool ParseTrace(std::istream& in, std::vector<TraceEntry>* out);
bool ReadTrace(const std::string& path, std::vector<TraceEntry>* out);
bool WriteTrace(const std::string& path, const std::vector<TraceEntry>& trace);

}  // namespace receivesim
