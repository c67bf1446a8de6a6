/*
 * Turns statistics records into the key and value pairs of a report to the media server. Records
 * push their figures in a fixed order, and the report writes a uid and a pair count before handing
 * over to its collector for the pairs. A record's count() is a fixed number in the header, apart
 * from the code that pushes, so a pair added or dropped here needs the same change there.
 * Unmarshalling reads nothing and logs an error.
 */
#include "media/videoengine/StatRecords.h"

#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/PlayStat.h"

namespace videosdk {

namespace {

// The int64_t parameter takes both int32_t and uint32_t fields without loss, and the cast then
// keeps the low 32 bits. A count of 3000000000 passes unchanged, while -1 goes out as 4294967295.
void pair(kivomobile::sox::Pack& p, uint16_t key, int64_t value) {
  p.push_uint16(key);
  p.push_uint32(uint32_t(value));
}

void notReadable(const char* what) { KIVO_RT_LOG('E', "%s is never read back", what); }

}  // namespace

void VideoConStat::marshal(kivomobile::sox::Pack& p) const {
  KIVO_RT_LOG(
      'D',
      "[ms-stat][VideoConStat] sendCodeRate:%d recvCodeRate:%d pktSendTotal:%d pktDataSendNoDup:%d "
      "pktDataSendAll:%d pktDataSendNoAck:%d avgSendQueueLen:%d maxSendQueueLen:%d avgSendWaitTime:%d "
      "maxSendWaitTime:%d maxRto:%d minRto:%d avgRto:%d pktRecvTotal:%d pktDataRecvNoDup:%d "
      "pktDataRecvAll:%d pktDataRecvLost:%d pktDataRecvPlayed:%d pktDataSendFec:%d sendFecCodeRate:%d "
      "pktDataRecvRestored:%d pktDataRecvLinkLost:%d configVideoCodeRate:%d configFrameRate:%d "
      "recvFecCodeRate:%d captureRate:%d frameRate:%d",
      sendCodeRate, recvCodeRate, pktSendTotal, pktDataSendNoDup, pktDataSendAll, pktDataSendNoAck,
      avgSendQueueLen, maxSendQueueLen, avgSendWaitTime, maxSendWaitTime, maxRto, minRto, avgRto,
      pktRecvTotal, pktDataRecvNoDup, pktDataRecvAll, pktDataRecvLost, pktDataRecvPlayed, pktDataSendFec,
      sendFecCodeRate, pktDataRecvRestored, pktDataRecvLinkLost, configVideoCodeRate, configFrameRate,
      recvFecCodeRate, captureRate, frameRate);
  pair(p, 33, sendCodeRate);
  pair(p, 34, recvCodeRate);
  pair(p, 1, pktSendTotal);
  pair(p, 5, pktDataSendNoDup);
  pair(p, 6, pktDataSendAll);
  pair(p, 25, pktDataSendNoAck);
  pair(p, 26, avgSendQueueLen);
  pair(p, 27, maxSendQueueLen);
  pair(p, 28, avgSendWaitTime);
  pair(p, 29, maxSendWaitTime);
  pair(p, 30, maxRto);
  // minRto starts at 0x7FFFFFFF, so 2147483647 goes out under this key when no IRTOProvider has
  // filled it.
  pair(p, 31, minRto);
  pair(p, 32, avgRto);
  pair(p, 4, pktRecvTotal);
  pair(p, 11, pktDataRecvNoDup);
  pair(p, 12, pktDataRecvAll);
  pair(p, 38, pktDataRecvLost);
  pair(p, 39, pktDataRecvPlayed);
  pair(p, 68, pktDataSendFec);
  pair(p, 71, sendFecCodeRate);
  pair(p, 69, pktDataRecvRestored);
  pair(p, 70, pktDataRecvLinkLost);
  // The five buckets take the consecutive keys 44 to 48. With 22 pairs before them and five after,
  // the record comes to the 32 that count() returns.
  for (size_t i = 0; i < pktDataRecvLinkLostDist.size(); ++i)
    pair(p, uint16_t(44 + i), pktDataRecvLinkLostDist[i]);
  pair(p, 90, configVideoCodeRate);
  pair(p, 91, configFrameRate);
  pair(p, 93, recvFecCodeRate);
  pair(p, 92, captureRate);
  pair(p, 89, frameRate);
}

void VideoConStat::unmarshal(const kivomobile::sox::Unpack&) { notReadable("VideoConStat"); }

void PlayStat::marshal(kivomobile::sox::Pack& p) const {
  KIVO_RT_LOG('D',
              "[ms-stat][PlayStat]framePlayed:%d, frameLoss:%d, frameDiscard:%d asmQueueLen:%d jitterLen:%d, "
              "jitterTimeLen:%d",
              framePlayed, frameLoss, frameDiscard, asmQueueLen, jitterLen, jitterTimeLen);
  pair(p, 20, framePlayed);
  pair(p, 21, frameLoss);
  pair(p, 22, frameDiscard);
  pair(p, 35, asmQueueLen);
  pair(p, 36, jitterLen);
  pair(p, 94, jitterTimeLen);
}

void PlayStat::unmarshal(const kivomobile::sox::Unpack&) { notReadable("PlayStat"); }

void MiscStat::marshal(kivomobile::sox::Pack& p) const {
  KIVO_RT_LOG('D', "[ms-stat][MiscStat]network:%d, peerNetType:%d, cpu:%d, mem:%d", network, peerNetType, cpu,
              mem);
  pair(p, 67, network);
  pair(p, 137, peerNetType);
  pair(p, 61, cpu);
  pair(p, 62, mem);
}

void MiscStat::unmarshal(const kivomobile::sox::Unpack&) { notReadable("MiscStat"); }

void CallStat::marshal(kivomobile::sox::Pack& p) const {
  KIVO_RT_LOG('D', "[ms-stat][CallStat] sendBytes:%d recvBytes:%d callTime:%d connectTime:%d p2pLastTime:%d",
              int(sendBytes), int(recvBytes), int(callTime), int(connectTime), p2pLastTime);
  pair(p, 63, sendBytes);
  pair(p, 64, recvBytes);
  // The field holds the start time until the final report, so it is a duration only once
  // sendReportLocked has converted it.
  pair(p, 65, callTime);
  pair(p, 66, connectTime);
  pair(p, 95, p2pLastTime);
}

void CallStat::unmarshal(const kivomobile::sox::Unpack&) { notReadable("CallStat"); }

void RateControlStat::marshal(kivomobile::sox::Pack& p) const {
  // Runs parallel to values by index, so values[0] goes out under key 85 and values[24] under 22.
  // Keys 89 to 93 and 20 to 22 also belong to VideoConStat and PlayStat.
  static constexpr uint16_t kKeys[25] = {85, 86, 87, 88, 72, 73, 74, 75, 76, 77, 78, 79, 80,
                                         81, 82, 83, 84, 90, 91, 93, 92, 89, 20, 21, 22};
  for (size_t i = 0; i < values.size(); ++i) pair(p, kKeys[i], values[i]);
}

void RateControlStat::unmarshal(const kivomobile::sox::Unpack&) { notReadable("RateControlStat"); }

void PNotifyVideoPkgNumToMS::marshal(kivomobile::sox::Pack& p) const {
  p.push_uint32(uid);
  // Without a collector the report is a uid, a count of 0 and no pairs. Otherwise the count has to
  // match what stats->marshal() pushes.
  p.push_uint32(uint32_t(stats ? stats->count() : 0));
  if (stats) stats->marshal(p);
}

void PNotifyVideoPkgNumToMS::unmarshal(const kivomobile::sox::Unpack&) {
  notReadable("PNotifyVideoPkgNumToMS");
}

}  // namespace videosdk
