// Plays a packet trace with losses and reordering through the session's receive path and reports how the
// losses were recovered. Usage:
//   kivo_receive_sim [--out DIR] [--loss RATE] [--reorder RATE] [--duration-ms N] [--seed N]
//                    [--trace FILE] [--write-trace FILE] [--check]
// --check fails (exit 1) unless the run recovered losses by resend, splicing and concealment and played
// audio and pictures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ReceiveSimulator.h"

int main(int argc, char** argv) {
  receivesim::Config config;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--out") config.outDir = next();
    else if (a == "--loss") config.lossRate = std::atof(next());
    else if (a == "--reorder") config.reorderRate = std::atof(next());
    else if (a == "--duration-ms") config.durationMs = uint32_t(std::strtoul(next(), nullptr, 10));
    else if (a == "--seed") config.seed = uint32_t(std::strtoul(next(), nullptr, 10));
    else if (a == "--trace") config.traceIn = next();
    else if (a == "--write-trace") config.traceOut = next();
    else if (a == "--check") check = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  receivesim::Report report;
  if (!receivesim::Run(config, &report)) return 1;
  std::printf("%s", receivesim::FormatReport(report).c_str());
  if (check) {
    const bool ok = report.voiceRecoveredByResend + report.videoRecoveredByResend > 0 &&
                    report.audioFramesSpliced > 0 && report.audioFramesConcealed > 0 && report.audioBytesPlayed > 0 &&
                    report.picturesPlayed > 0 && report.videoResendRequests > 0;
    if (!ok) {
      std::fprintf(stderr, "check failed: the run did not recover by resend, splicing and concealment\n");
      return 1;
    }
  }
  return 0;
}
