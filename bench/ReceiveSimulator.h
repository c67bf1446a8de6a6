#pragma once
// The receive simulator: one speaker's voice and video, coded for real, cut into packets and played as a
// packet trace (send time, arrival time or loss, reordering) through the session's receive path (packet
// parser, session stream cache, stream processor) under the manual clock. A simulated media proxy answers
// the parser's resend requests over the same lossy path. Out come the played audio as WAV, the played
// pictures as Y4M, a log of resend requests, and the figures of recovery by resend, splicing and
// concealment.
#include <cstdint>
#include <string>
#include <vector>

#include "bench/ReceiveTrace.h"

namespace receivesim {

struct Config {
  uint32_t durationMs = 10000;
  double lossRate = 0.05;        // packets lost on either leg, on average
  double burstContinue = 0.3;    // chance that the packet after a lost one is lost too
  double uplinkLossShare = 0.3;  // share of loss bursts on the speaker's leg: the proxy never holds those
  double reorderRate = 0.02;
  uint32_t baseDelayMs = 40;  // one way, sender to this client
  uint32_t jitterMs = 20;
  uint32_t reorderDelayMs = 60;
  uint32_t proxyRoundTripMs = 40;  // a resend request to the proxy and the packet back
  uint32_t seed = 1;
  uint32_t width = 96, height = 64;
  uint32_t maxPacketBytes = 300;
  std::string outDir = ".";
  std::string traceIn;   // read this trace instead of making one
  std::string traceOut;  // write the trace played
};

struct Report {
  // The trace.
  uint32_t voicePackets = 0, voiceLost = 0, videoPackets = 0, videoLost = 0, reordered = 0;
  uint32_t uplinkLost = 0;
  // Resends.
  uint32_t voiceResendRequests = 0, videoResendRequests = 0;
  uint32_t resendsLost = 0, resendsDelivered = 0, resendsNotHeld = 0;
  uint32_t voiceRecoveredByResend = 0, videoRecoveredByResend = 0;
  uint32_t resentVideoRecognised = 0;
  // Audio.
  uint32_t audioFramesDecoded = 0, audioFramesSpliced = 0, audioFramesConcealed = 0;
  uint32_t audioUnderruns = 0, audioBufferings = 0, audioBytesPlayed = 0;
  // Video.
  uint32_t videoFramesSent = 0, videoFramesPushed = 0, keyFramesPushed = 0;
  uint32_t videoFramesDecoded = 0, picturesDecoded = 0, picturesPlayed = 0;
  uint32_t duplicatePackets = 0, discardedPackets = 0;
  uint32_t playDelayMs = 0;
  // The smallest fixed delay after capture at which every video frame that arrived whole (no packet lost)
  // would have been complete: what a player that knew the trace beforehand would choose.
  uint32_t bestFixedDelayMs = 0;
  // Mean time from capture to the pull that handed a picture to play-out (the play delay above is taken when
  // a frame is decoded, which runs ahead of play-out).
  uint32_t shownDelayMs = 0;
};

// Runs the simulation; false (with a reason on standard error) when it could not run.
bool Run(const Config& config, Report* report);
std::string FormatReport(const Report& report);

}  // namespace receivesim
