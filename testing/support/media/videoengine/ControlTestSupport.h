/*
 * Lets a test play every neighbour by hand: a getter hands back a public field as the test last
 * wrote it, and a call that would change something is stored, counted or ignored. Nothing is
 * derived from anything else, so sending a packet moves no traffic counter and a new encoder
 * setting does not show up in the encoder's reported parameters. FakeReceiver owns its FakePlayer,
 * so receive-side figures are set partly on the receiver and partly through its player member. The
 * fields have no locks, so the test and the code it drives are expected to take turns.
 */
#pragma once
// Fakes of the control layer's neighbours (connection, sender, receiver and player, encoder) for the tests
// of the control hub, the statistics and the builder: plain counters the test sets, and records of the
// calls made.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "media/videoengine/ConnectorInterfaces.h"
#include "media/videoengine/FecConfig.h"
#include "media/videoengine/IRTOProvider.h"
#include "media/videoengine/IVideoEncoder.h"
#include "media/videoengine/IVideoSender.h"
#include "media/videoengine/PlayStat.h"
#include "media/videoengine/VideoReceiver.h"

namespace videotest {

// One object stands behind three interfaces, so a test can pass the same instance for each role
// and steer them together.
class FakeConnection : public videosdk::IRawDataSender,
                       public videosdk::IRTOProvider,
                       public videosdk::INetStatProvider {
 public:
  // Copies exactly length bytes, so zero bytes inside a packet survive and the caller may reuse
  // its buffer. Returning the full length reports a complete send: 12 bytes in, 12 returned, one
  // more entry in packets.
  int send(const char* data, uint32_t length) override {
    packets.emplace_back(data, length);
    return int(length);
  }
  int32_t rto() override { return rtoMs; }
  int32_t maxRto() override { return maxRtoMs; }
  int32_t minRto() override { return minRtoMs; }
  // Counts the call only; maxRtoMs and minRtoMs keep their values until the test changes them.
  void resetMaxMinRto() override { ++rtoResets; }
  uint32_t bytesRead() override { return read; }
  uint32_t bytesReadInSvr() override { return readInSvr; }
  uint32_t bytesWriteInSvr() override { return writeInSvr; }
  uint32_t pktsReadInSvr() override { return pktsRead; }
  uint32_t pktsWriteInSvr() override { return pktsWrite; }
  int32_t getP2pLastTime() override { return p2pLastTimeMs; }
  uint32_t latestRttMS() override { return rttMs; }

  std::vector<std::string> packets;
  // The extremes start where a running maximum and minimum would before any sample: a first value
  // of 300 lies above 0 and below 0x7FFFFFFF.
  int32_t rtoMs = 300, maxRtoMs = 0, minRtoMs = 0x7FFFFFFF;
  int rtoResets = 0;
  uint32_t read = 0, readInSvr = 0, writeInSvr = 0, pktsRead = 0, pktsWrite = 0, rttMs = 0;
  int32_t p2pLastTimeMs = 0;
};

class FakeSender : public videosdk::IVideoSender {
 public:
  int32_t emptyFrameSize() override { return 1; }
  void setFrameCountLimit(int frames) override { frameLimits.push_back(frames); }
  void resetSendWindow() override { ++windowResets; }
  // Reads back what setFecConfig stored, or what the test wrote straight into fec, so a caller
  // that reads, changes and writes the configuration builds on its own last change.
  void getFecConfig(videosdk::FecConfig& out) override { fec.copyTo(out); }
  void setFecConfig(const videosdk::FecConfig& config) override { config.copyTo(fec); }
  uint32_t bytesVideoWriteNoDup() override { return bytesNoDup; }
  uint32_t bytesVideoWrite() override { return bytes; }
  uint32_t pktsVideoWriteAll() override { return pktsAll; }
  uint32_t pktsVideoWriteNoDup() override { return pktsNoDup; }
  uint32_t pktsNoAck() override { return noAck; }
  uint32_t queueLength() override { return queue; }
  uint32_t maxQueueLength() override { return maxQueue; }
  uint32_t waitTime() override { return wait; }
  uint32_t maxWaitTime() override { return maxWait; }
  void resetMaxWaitTime() override { ++waitResets; }

  videosdk::FecConfig fec;
  std::vector<int> frameLimits;
  int windowResets = 0, waitResets = 0;
  uint32_t bytesNoDup = 0, bytes = 0, pktsAll = 0, pktsNoDup = 0, noAck = 0, queue = 0, maxQueue = 0,
           wait = 0, maxWait = 0;
};

class FakePlayer : public videosdk::VideoPlayer {
 public:
  void getPlayStat(videosdk::PlayStat& out) override { out.copyFrom(play); }
  int64_t getValidVideoBytes() override { return validBytes; }
  uint32_t getExpectPackets() override { return expected; }
  uint32_t getPlayLossPackets() override { return playLost; }
  uint32_t getLinkRecvPackets() override { return linkRecv; }
  uint32_t getRestoredPackes() override { return restored; }
  std::array<uint32_t, 5> getLossDist() override { return lossDist; }

  videosdk::PlayStat play;
  int64_t validBytes = 0;
  uint32_t expected = 0, playLost = 0, linkRecv = 0, restored = 0;
  // The braces zero all five entries; a plain declaration would leave them indeterminate.
  std::array<uint32_t, 5> lossDist{};
};

class FakeReceiver : public videosdk::VideoReceiver {
 public:
  // Hands out the member itself, so the pointer is the same on each call, lives as long as this
  // receiver and must not be deleted.
  videosdk::VideoPlayer* getVideoPlayer() override { return &player; }
  uint32_t pktsVideoReadAll() override { return readAll; }
  uint32_t pktsVideoReadNoDup() override { return readNoDup; }
  uint32_t getResendNum() override { return resends; }
  uint32_t getResendNoDupNum() override { return resendsNoDup; }

  FakePlayer player;
  uint32_t readAll = 0, readNoDup = 0, resends = 0, resendsNoDup = 0;
};

// Field order must match the brace list in FakeEncoder::updateParams, which fills it by position;
// swapping two int32_t fields would still compile but mix up the recorded values.
struct EncoderParams {
  int32_t frameRate, codeRate, iFrameVal;
  bool lowCodeRate;
  int32_t frameRateFloor;
};

class FakeEncoder : public IVideoEncoder {
 public:
  bool open(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return true; }
  void stop() override {}
  void setCallback(IVideoEncoderCallBack*) override {}
  void putPicture(std::string&) override {}
  void updateParams(int32_t frameRate, int32_t codeRate, int32_t iFrameInterval, bool lowCodeRate,
                    int32_t frameRateFloor) override {
    updates.push_back({frameRate, codeRate, iFrameInterval, lowCodeRate, frameRateFloor});
  }
  void setResolution(int32_t, int32_t, int32_t, int32_t) override {}
  void requestKeyFrame(bool) override {}
  // Rates and interval come from the fields the test sets, not from updates: after updateParams
  // with a frame rate of 20, this still reports capRate, 15 by default.
  void getParams(int32_t& codecKind, int32_t& frameRate, int32_t& codeRate, int32_t& width, int32_t& height,
                 int32_t& iFrameInterval) override {
    codecKind = 0;
    frameRate = capRate;
    codeRate = rate;
    width = 176;
    height = 144;
    iFrameInterval = iFrameVal;
  }
  uint32_t encodedFrameCount() override { return encoded; }
  void wake() override {}

  int32_t capRate = 15, rate = 100000, iFrameVal = 15;
  uint32_t encoded = 0;
  std::vector<EncoderParams> updates;
};

}  // namespace videotest
