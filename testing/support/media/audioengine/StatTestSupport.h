#pragma once
// Test helpers of the audio engine's call statistics: a data source that keeps what is sent, stand-ins of
// the figures' sources, and a reader of the statistics report as the media server sees it.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/audioengine/AudioNetAdapter.h"
#include "media/audioengine/AudioPlayUnit.h"
#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/GeneralStat.h"

namespace audiosdk {

inline uint32_t le32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}

class RecordingDataSource : public IDataSource {
 public:
  bool isReady() override { return true; }
  bool send(const char* data, int len) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.emplace_back(data, size_t(len));
    return true;
  }
  bool sendVoice(const char* data, int len) override { return send(data, len); }
  void registerUriHandler(int, UriDataHandler*) override {}
  // The packets sent with this uri, in order.
  std::vector<std::string> withUri(uint32_t uri) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& p : sent_)
      if (p.size() >= 10 && le32At(p, 4) == uri) out.push_back(p);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
};

// The statistics report as the server reads it: the uid, the item count and the (key, value) items.
struct ParsedReport {
  uint32_t uid = 0;
  uint32_t count = 0;
  std::vector<std::pair<uint16_t, uint32_t>> items;
  std::vector<uint16_t> keys() const {
    std::vector<uint16_t> k;
    for (const auto& i : items) k.push_back(i.first);
    return k;
  }
  // The value of the last item with this key (0 when absent).
  uint32_t operator[](uint16_t key) const {
    uint32_t v = 0;
    for (const auto& i : items)
      if (i.first == key) v = i.second;
    return v;
  }
};

inline std::optional<ParsedReport> parseReport(const std::string& p) {
  if (p.size() < 18 || le32At(p, 0) != p.size() || le32At(p, 4) != 0x36302) return std::nullopt;
  ParsedReport r;
  r.uid = le32At(p, 10);
  r.count = le32At(p, 14);
  if (p.size() != 18 + 6 * size_t(r.count)) return std::nullopt;
  for (size_t at = 18; at < p.size(); at += 6) {
    const uint16_t key = uint16_t(uint8_t(p[at]) | uint8_t(p[at + 1]) << 8);
    r.items.emplace_back(key, le32At(p, at + 2));
  }
  return r;
}

// The wire order of each group's keys.
inline std::vector<uint16_t> connStatKeys() {
  std::vector<uint16_t> k = {33, 34, 1, 4, 5, 6, 11, 12, 96, 97, 98};
  for (uint16_t i = 141; i <= 155; ++i) k.push_back(i);
  return k;
}
inline std::vector<uint16_t> playStatKeys() { return {20, 21, 22, 160, 35, 36, 94}; }
inline std::vector<uint16_t> callingStatKeys() {
  std::vector<uint16_t> k = {133, 132, 67, 62, 61, 110, 113, 114};
  for (uint16_t i = 118; i <= 123; ++i) k.push_back(i);
  for (uint16_t i = 125; i <= 130; ++i) k.push_back(i);
  k.push_back(137);
  return k;
}
inline std::vector<uint16_t> callOverStatKeys() { return {135, 136, 65, 66, 102, 103, 41, 40, 106, 95, 162}; }

// The links, packet counts and peer-ping figures of a media client.
class FakeConnectionStat : public IConnectionStat {
 public:
  void getLinkStats(LinkStatItem* items, int max, int* count) override {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& l : links) {
      if (n >= max) break;
      items[n++] = l;
    }
    *count = n;
  }
  void getPacketCount(uint32_t* s, uint32_t* r) override {
    std::lock_guard<std::mutex> lock(mutex);
    *s = sent;
    *r = received;
  }
  void getP2pRttStat(P2pRttResult& result) override {
    std::lock_guard<std::mutex> lock(mutex);
    result = rtt;
  }
  std::mutex mutex;
  std::vector<LinkStatItem> links;
  uint32_t sent = 0, received = 0;
  P2pRttResult rtt;
};

class FakePlayStat : public IPlayStat {
 public:
  void getSpeakerStats(AudioPlayerStatsItem* entries, int max, int* count) override {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& s : speakers) {
      if (n >= max) break;
      entries[n++] = s;
    }
    *count = n;
    speakers.clear();  // lost and played since the last read
  }
  int getActivePlayerCount() override { return players; }
  int getLastCodecType() override { return codec; }
  void getVoiceStat(VoiceStat& s) override {
    std::lock_guard<std::mutex> lock(mutex);
    s = voice;
  }
  std::mutex mutex;
  std::vector<AudioPlayerStatsItem> speakers;
  VoiceStat voice;
  int players = 0, codec = 0;
};

class FakeSendStat : public INetVoiceStat {
 public:
  void getSendStat(int* s, int* r, int* f) override {
    *s = sent;
    *r = resent;
    *f = first;
  }
  int sent = 0, resent = 0, first = 0;
};

inline LinkStatItem udpLink(uint64_t read, uint64_t written, int32_t rttMs = 0, int32_t rttRs = 0) {
  LinkStatItem l;
  l.isUdp = 1;
  l.udpBytesRead = read;
  l.udpBytesWritten = written;
  l.rttMs = rttMs;
  l.rttRs = rttRs;
  return l;
}

}  // namespace audiosdk
