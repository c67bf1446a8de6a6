/*
 * Turns packet traces into text and back, one entry per line. ReadTrace opens the file and leaves
 * the format to ParseTrace, which appends entries as it goes; WriteTrace starts with a # line that
 * ParseTrace skips.
 */
#include "bench/ReceiveTrace.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace receivesim {

bool ParseTrace(std::istream& in, std::vector<TraceEntry>* out) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TraceEntry e;
    std::string arrival;
    if (!(fields >> e.sendMs >> e.stream >> e.packet >> arrival) || (e.stream != 'a' && e.stream != 'v')) return false;
    if (arrival == "lost-up") {
      // A lost packet has no arrival time, so arrivalMs stays 0 and only loss tells it from an
      // arrival at 0 ms.
      e.loss = Loss::kUplink;
    } else if (arrival == "lost-down") {
      e.loss = Loss::kDownlink;
    } else {
      char* end = nullptr;
      const unsigned long v = std::strtoul(arrival.c_str(), &end, 10);
      // The field must be a number to its last character: "120" passes, "120ms" stops at the m and
      // fails.
      if (end == arrival.c_str() || *end != 0 || v > 0xFFFFFFFFul) return false;
      e.arrivalMs = uint32_t(v);
    }
    out->push_back(e);
  }
  return true;
}

bool ReadTrace(const std::string& path, std::vector<TraceEntry>* out) {
  std::ifstream in(path);
  return in && ParseTrace(in, out);
}

bool WriteTrace(const std::string& path, const std::vector<TraceEntry>& trace) {
  std::ofstream out(path);
  if (!out) return false;
  out << "# send_ms stream packet arrival_ms|lost-up|lost-down\n";
  for (const TraceEntry& e : trace) {
    out << e.sendMs << ' ' << e.stream << ' ' << e.packet << ' ';
    if (e.loss != Loss::kNone) {
      out << (e.loss == Loss::kUplink ? "lost-up\n" : "lost-down\n");
    } else {
      out << e.arrivalMs << '\n';
    }
  }
  return bool(out);
}

}  // namespace receivesim
