/*
 * Converts a statistics record to and from its wire form and supplies the arithmetic that Average
 * needs for a moving mean. Marshalling and unmarshalling list the values by hand in one shared
 * order, while sum, difference and division go through eachField. A new field therefore has to be
 * added to marshal, unmarshal, eachField and dump alike.
 */
#include "media/videoengine/PeerStat.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace videosdk {

// Sends the float's bit pattern as an integer, so 1.0 travels as 0x3F800000 and no precision is
// lost. memcpy reinterprets the bits without breaking the aliasing rules.
void PeerStat::marshalFloat(kivomobile::sox::Pack& p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  p.push_uint32(bits);
}

float PeerStat::unmarshalFloat(const kivomobile::sox::Unpack& p) {
  const uint32_t bits = p.pop_uint32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The order is the wire format: no tags are written, so a swapped pair would be read into the
// wrong fields unnoticed. avgDecodeTime has to stay last, because the reader infers its absence
// from the bytes left over.
void PeerStat::marshal(kivomobile::sox::Pack& p) const {
  marshalFloat(p, encodeFrameRate);
  marshalFloat(p, playFrameRate);
  p.push_uint32(codeRate);
  p.push_uint32(iFrameVal);
  marshalFloat(p, playPktLossRate);
  marshalFloat(p, playFrameLossRate);
  marshalFloat(p, linkRecvLossRate);
  marshalFloat(p, upResendRate);
  marshalFloat(p, downResendRate);
  marshalFloat(p, audioResendRate);
  p.push_uint32(rto);
  p.push_uint32(playPktCodeRate);
  p.push_uint32(recvPktCodeRate);
  p.push_uint32(sendPktCodeRate);
  p.push_uint32(sendWindow);
  p.push_uint32(avgDecodeTime);
}

void PeerStat::unmarshal(const kivomobile::sox::Unpack& p) {
  encodeFrameRate = unmarshalFloat(p);
  playFrameRate = unmarshalFloat(p);
  codeRate = p.pop_uint32();
  iFrameVal = p.pop_uint32();
  playPktLossRate = unmarshalFloat(p);
  playFrameLossRate = unmarshalFloat(p);
  linkRecvLossRate = unmarshalFloat(p);
  upResendRate = unmarshalFloat(p);
  downResendRate = unmarshalFloat(p);
  audioResendRate = unmarshalFloat(p);
  rto = p.pop_uint32();
  playPktCodeRate = p.pop_uint32();
  recvPktCodeRate = p.pop_uint32();
  sendPktCodeRate = p.pop_uint32();
  sendWindow = p.pop_uint32();
  avgDecodeTime = p.size() >= 4 ? p.pop_uint32() : 0;
}

namespace {

// Calls f on matching fields of a and b. The lambdas passed in are generic because the fields mix
// float and uint32_t.
template <class F>
void eachField(PeerStat& a, const PeerStat& b, F&& f) {
  f(a.encodeFrameRate, b.encodeFrameRate);
  f(a.playFrameRate, b.playFrameRate);
  f(a.codeRate, b.codeRate);
  f(a.iFrameVal, b.iFrameVal);
  f(a.playPktLossRate, b.playPktLossRate);
  f(a.playFrameLossRate, b.playFrameLossRate);
  f(a.linkRecvLossRate, b.linkRecvLossRate);
  f(a.upResendRate, b.upResendRate);
  f(a.downResendRate, b.downResendRate);
  f(a.audioResendRate, b.audioResendRate);
  f(a.rto, b.rto);
  f(a.playPktCodeRate, b.playPktCodeRate);
  f(a.recvPktCodeRate, b.recvPktCodeRate);
  f(a.sendPktCodeRate, b.sendPktCodeRate);
  f(a.sendWindow, b.sendWindow);
  f(a.avgDecodeTime, b.avgDecodeTime);
}

}  // namespace

void PeerStat::sumTo(PeerStat& sum) const {
  eachField(sum, *this, [](auto& s, const auto& v) { s += v; });
}

// Takes out a record added earlier with sumTo. Unsigned integers wrap the same way in both
// directions, so an overflow in between does not disturb the integer sums.
void PeerStat::minusFrom(PeerStat& sum) const {
  eachField(sum, *this, [](auto& s, const auto& v) { s -= v; });
}

void PeerStat::divide(uint32_t count) {
  if (count == 0) return;
  // Only fills eachField's second parameter; the lambda ignores it. Integer fields truncate, so 7
  // divided by 2 becomes 3.
  const PeerStat none;
  eachField(*this, none, [count](auto& s, const auto&) {
    if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(s)>>)
      s /= float(count);
    else
      s /= count;
  });
}

std::string PeerStat::dump() const {
  char text[512];
  std::snprintf(
      text, sizeof text,
      "encodeFrameRate:%f playFrameRate:%f codeRate:%u iFrameVal:%u playPktLossRate:%f "
      "playFrameLossRate:%f linkRecvLossRate:%f upResendRate:%f downResendRate:%f audioResendRate:%f "
      "rto:%u playPktCodeRate:%u recvPktCodeRate:%u sendPktCodeRate:%u sendWindow:%u avgDecodeTime:%u",
      double(encodeFrameRate), double(playFrameRate), codeRate, iFrameVal, double(playPktLossRate),
      double(playFrameLossRate), double(linkRecvLossRate), double(upResendRate), double(downResendRate),
      double(audioResendRate), rto, playPktCodeRate, recvPktCodeRate, sendPktCodeRate, sendWindow,
      avgDecodeTime);
  return text;
}

}  // namespace videosdk
