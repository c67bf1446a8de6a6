// The channel session job's periodic step (every 100 ms: network sampling, the peer-to-peer managers' ticks,
// the countdown of a forced video reconnect and, every 200 ticks, the receiver quality report to each video
// proxy), the video configuration a video proxy sends and its forced reconnect orders.
#include <cstdlib>
#include <random>
#include <string>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/cache/PlayStatistics.h"
#include "media/link/LinkStatics.h"
#include "media/link/MediaLink.h"
#include "media/p2p/MediaLinkP2PPort.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2PStaticsCollector.h"
#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/QualityStatistics.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/session/MediaJobSessionP2PHost.h"
#include "media/session/SessionAttributes.h"
#include "media/session/SessionDataStore.h"

using MediaLibrary::MediaSrvAddr;

namespace {

constexpr int32_t kLinkModule = 100;
constexpr int32_t kNetworkModule = 107;
constexpr int32_t kWifi = 3;
constexpr int32_t k3G = 2;
// The platform kind of this build: the network type comes from the owner, not from the link.
constexpr int32_t kPlatformKind = 0;

// The number after the last "." of the client version text, 0 when there is none.
uint32_t ClientVersionNumber() {
  // Digits are read from just after the last dot up to the first other character: "7.1.45" and
  // "7.1.45-beta" both give 45, while "7.1." and "7.1.x" give 0, as does a null text.
  const char* text = LibGetGlobalConfig();
  if (!text) return 0;
  const std::string version(text);
  const size_t dot = version.rfind('.');
  if (dot == std::string::npos) return 0;
  uint32_t value = 0;
  bool any = false;
  for (size_t i = dot + 1; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i) {
    value = value * 10 + uint32_t(version[i] - '0');
    any = true;
  }
  return any ? value : 0;
}

// What every stream's figures in the receiver quality report share.
struct ReceiverFigures {
  uint32_t myUid = 0;
  uint32_t topSid = 0;
  uint32_t appId = 0;
  bool p2p = false;
  int32_t network = 0;   // sampled for each stream
  uint32_t bitRate = 0;  // the stream publisher's
  uint32_t networkSwitches = 0;
  uint32_t stayTime = 0;
  uint32_t signalLevel = 0;
  uint32_t foreground = 0;
};

// The figures of one played stream in the receiver quality report, logged as they are reported.
protocol::session::QualityStatistics StreamQualityFigures(uint64_t streamId, PlayStatics& play,
                                                          const LinkFlowReport& flow,
                                                          const ReceiverFigures& f) {
  // The publisher's uid is the upper half of the stream id: 0x0000002A00000001 belongs to uid 42.
  const uint32_t publisher = uint32_t(streamId >> 32);
  protocol::session::QualityStatistics q;
  auto& a = q.statistics;
  auto& b = q.statistics2;
  a[300] = play.GetPlayCount(kPlayMediaVideo);
  a[301] = play.GetLossCount(kPlayMediaVideo);
  b[302] = play.GetResendCount();
  b[303] = play.GetLateCount();
  b[304] = play.GetPlayDelay();
  b[305] = play.GetTotalDelay();
  b[306] = play.GetWatchDelay();
  b[307] = play.GetPendDelay();
  b[308] = play.GetTotalRtt();
  a[309] = play.GetJitterChange(kPlayMediaVideo);
  a[310] = play.GetSyncDelta();
  // The flow figures belong to the app's whole link, so streams of one app reported together carry
  // the same values here; adding them up over the streams would count the traffic several times.
  b[311] = flow.allFlow;
  b[312] = flow.serverFlow;
  a[313] = flow.allVideo;
  a[314] = flow.serverVideo;
  b[315] = flow.serverSignal;
  b[6] = f.bitRate;
  // 802 and 803 are two flags made from one network type. At most one is 1, and both are 0 for a
  // type that is neither 3G nor Wi-Fi.
  b[802] = f.network == k3G ? 1 : 0;
  b[803] = f.network == kWifi ? 1 : 0;
  b[805] = f.networkSwitches;
  b[806] = f.stayTime;
  b[807] = f.signalLevel;
  b[808] = f.foreground;
  MediaLog(
      kMediaLogInfo, kLinkModule,
      "video %u receiver QualityStatistics: myUid %u, appid %u, streamId %llu, sid %u, playCount %u, vlc %u, "
      "resend %u, lateCount %u, playDelay %u, totalDelay %u, watchDelay %u, pendDelay %u, totalRtt %u, "
      "jitterChange %u, sync %d, allFlow %u, serverFlow %u, AllVideo %u, serverVideo %u, serverSignal %u, "
      "isp2p %u, curBitRate %u,networkType_3G %u,networkType_wifi %u, switchNetworkTimes %u, stayTime "
      "%u,signalLevel %u, switchBackgroundTimes %u",
      publisher, f.myUid, f.appId, (unsigned long long)streamId, f.topSid, a[300], a[301], b[302], b[303],
      b[304], b[305], b[306], b[307], b[308], a[309], int32_t(a[310]), b[311], b[312], a[313], a[314], b[315],
      unsigned(f.p2p), b[6], b[802], b[803], b[805], b[806], b[807], b[808]);
  return q;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The tick.

void MediaJobSessionImp::OnTimer(uint32_t now) {
  // The countdown runs before the report, so when both fall due in the same tick the report looks
  // up the links that forceConnectVideo has just made, not the ones it replaced.
  timers_.Tick();
  if (timers_.NetworkCheckDue(now)) SampleNetworkType();
  TickP2PManagers(now);
  CountDownForceConnect();
  ReportQualityStatistics();
}

// The type is kept in the job and also passed to timers_, which is where the quality report reads
// its count of network switches.
void MediaJobSessionImp::SampleNetworkType() {
  networkType_ = P2PNetworkType();
  timers_.NoteNetworkType(networkType_);
}

void MediaJobSessionImp::TickP2PManagers(uint32_t now) { p2p_.Tick(now); }

// Takes lock_ itself, and is called both by the periodic sampling and once per played stream by
// the quality report. Without a video app the type is 0.
int32_t MediaJobSessionImp::P2PNetworkType() {
  MediaLibrary::ScopedLock hold(lock_);
  int32_t type = 0;
  if (!videoAppIds_.empty()) {
    if (kPlatformKind == 1) {
      MediaLink* link = FindMediaLink(*videoAppIds_.begin());
      type = link ? MapNetworkType(link->GetNetworkType()) : 0;
    } else {
      type = SessionDataStore::Instance()->GetNetworkType();
    }
  }
  MediaLog(kMediaLogTrace, kNetworkModule, "P2PManager::getNetworkType, type: %d, platform: %d", type,
           kPlatformKind);
  return type;
}

// A link is asked for its level only on platform kind 1. This build's kind is 0, so the level is 0
// and figure 807 of the report is 0 too.
int32_t MediaJobSessionImp::P2PSignalLevel() {
  int32_t level = 0;
  if (!videoAppIds_.empty() && kPlatformKind == 1) {
    MediaLink* link = FindMediaLink(*videoAppIds_.begin());
    level = link ? link->GetSignalLevel() : 0;
  }
  MediaLog(kMediaLogTrace, kNetworkModule, "P2PManager::getSignalLevel, level: %d, platform: %d", level,
           kPlatformKind);
  return level;
}

// Translates the link's numbering into the one the report uses: link type 1 becomes 3 (kWifi) and
// link type 3 becomes 2 (k3G). The two overlap, so a raw link type must not be compared with those
// constants. Unlisted types become 0.
int32_t MediaJobSessionImp::MapNetworkType(int32_t linkType) {
  switch (linkType) {
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 10;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Forced reconnects.

void MediaJobSessionImp::CountDownForceConnect() {
  if (timers_.CountDownForceConnect()) forceConnectVideo();
}

void MediaJobSessionImp::DisableVideoLinkLogins() {
  for (uint32_t appId : videoAppIds_)
    if (MediaLink* link = FindMediaLink(appId)) link->EnableLogin(false, false);
}

void MediaJobSessionImp::NotifyRefetchVideoProxy(uint32_t appId) {
  MediaLog(kMediaLogInfo, kLinkModule, "mjsession GetSessionVideoInfo SendObserver kMJSessionMsgRefetchVideoProxy!");
  auto* p = new JobMessageParam;
  p->appId = appId;
  InformObserver(kMJSessionMsgRefetchVideoProxy, p);
}

// An order takes one of two courses. If it names proxies, they are stored for forceConnectVideo,
// and a non-zero reconnect time arms the countdown that leads there. If it names none, known
// addresses are dropped, the video links are removed and the owner is asked for new proxies. In
// both cases the present video links stop logging in first.
void MediaJobSessionImp::OnForceConnectProxy(ProtocolBase* message) {
  auto* order = dynamic_cast<ProtocolForceConnectVideoProxy3*>(message);
  if (!order) return;
  MediaLog(kMediaLogInfo, kLinkModule, "MjSession onForceConnectProxy enter\xEF\xBC\x81");
  // The proxy each link is logged in through, read before the links stop logging in (which forgets it).
  std::map<uint32_t, uint32_t> loginIps;
  // The TCP login address is preferred, and UDP is asked only when TCP has none. App id 0, the
  // voice link, is left out because the order concerns video alone.
  for (const auto& [appId, link] : links_.Links()) {
    uint32_t ip = 0;
    uint16_t port = 0;
    if (appId != 0 && (link->GetLoginAddr(MediaLibrary::kSocketTypeTcp, &ip, &port) ||
                       link->GetLoginAddr(MediaLibrary::kSocketTypeUdp, &ip, &port)))
      loginIps[appId] = ip;
  }
  DisableVideoLinkLogins();
  if (!order->videoProxies.empty()) {
    if (order->m_reconnectTime != 0) {
      MediaLog(kMediaLogInfo, kLinkModule, "MjSession onForceConnectProxy res->m_reconnectTime=%u",
               order->m_reconnectTime);
      // The generator is made on the first order that needs it, and a source that was already set
      // is kept. Copies of the function share one engine through the shared pointer, so they
      // continue one sequence rather than repeat it.
      if (!randomSource_) {
        auto engine = std::make_shared<std::minstd_rand>(std::random_device{}());
        randomSource_ = [engine] { return uint32_t((*engine)()); };
      }
      // The wait is a random part of the reconnect time, turned into 100 ms ticks, so clients
      // given the same order do not all reconnect at once. With a reconnect time of 5000 and a
      // random number of 123456, the remainder is 3456 and the countdown starts at 34 ticks, about
      // 3.4 s.
      timers_.ArmForceConnect(int32_t((randomSource_() % order->m_reconnectTime) / 100));
    }
    MediaLog(kMediaLogInfo, kLinkModule, "MediaJobSessionImp::onForceConnectProxy, videoProxyInfo size: %d",
             int(order->videoProxies.size()));
    // A newer order replaces the stored list instead of adding to it. The links' own address lists
    // stay as they are until forceConnectVideo runs.
    forcedProxies_.clear();
    for (const auto& proxy : order->videoProxies) forcedProxies_.push_back({proxy.ip, proxy.tcpPorts, proxy.udpPorts});
    return;
  }
  // Status 0 forgets every address of the video apps. Any other status removes just the proxy each
  // app was logged in through: an app that knows three proxies and was logged in to one keeps the
  // other two. An app without a login address keeps its whole list.
  if (order->reconnectStatus == 0) {
    for (auto& [appId, entry] : links_.Entries())
      if (appId != 0) entry.addrs.clear();
    MediaLog(kMediaLogInfo, kLinkModule, "MjSession onForceConnectProxy reconnectStatu=0!");
  } else {
    MediaLog(kMediaLogInfo, kLinkModule, "MjSession onForceConnectProxy reconnectStatu !=0!");
    for (auto& [appId, entry] : links_.Entries()) {
      auto login = loginIps.find(appId);
      if (appId == 0 || login == loginIps.end()) continue;
      const uint32_t ip = login->second;
      std::erase_if(entry.addrs, [ip](const MediaSrvAddr& a) { return a.ip == ip; });
    }
  }
  // A link that stopped logging in would not start again on the owner's new list: it goes, and the new list
  // makes a fresh one.
  for (uint32_t appId : videoAppIds_) {
    // The link leaves the table first, so that lookups no longer return it; then its P2P port is
    // dropped, and only then is it released.
    MediaLink* gone = links_.Take(appId);
    if (!gone) continue;
    p2p_.DropPort(appId);
    ReleaseLink(gone);
  }
  // The owner is asked in a second loop, after all old links are gone. Asked inside the loop
  // above, an owner that answered at once could have its fresh link taken down again.
  for (uint32_t appId : videoAppIds_) NotifyRefetchVideoProxy(appId);
}

// Gives each video app the same stored proxies and a new link. The address list has to be complete
// before Make, since the new link is to use the forced proxies and not the former ones.
void MediaJobSessionImp::forceConnectVideo() {
  MediaLog(kMediaLogInfo, kLinkModule, "MjSession forceConnectVideo enter!");
  for (uint32_t appId : videoAppIds_) {
    if (appId == 0) continue;
    // This reference is used again after links_.Take below, so Take must remove only the link and
    // leave the entry with its addresses in place.
    MediaSrvAddrWrapper& entry = links_.EntryOf(appId);
    entry.addrs.clear();
    for (const ProxyAddrInfo& proxy : forcedProxies_) {
      MediaLog(kMediaLogInfo, kLinkModule, "MjSession forceConnectVideo IPAddr %u, TCPnums %u ,UDPnums %u", proxy.ip,
               unsigned(proxy.tcpPorts.size()), unsigned(proxy.udpPorts.size()));
      MediaLog(kMediaLogInfo, kLinkModule, "MjSession forceConnectVideo   AppId= %u, IPAddr  = %d.%d.%d.%d [0x%x]",
               appId, int(proxy.ip & 0xFF), int(proxy.ip >> 8 & 0xFF), int(proxy.ip >> 16 & 0xFF),
               int(proxy.ip >> 24), proxy.ip);
      MediaSrvAddr a;
      a.ip = proxy.ip;
      for (uint16_t port : proxy.tcpPorts) {
        MediaLog(kMediaLogInfo, kLinkModule, "MjSession forceConnectVideo iTCPPorts %u", unsigned(port));
        // Ports beyond the record's slots are logged but not stored, so the count never passes
        // kMediaSrvMaxPorts.
        if (a.tcpPortCount < MediaLibrary::kMediaSrvMaxPorts) a.tcpPorts[a.tcpPortCount++] = port;
      }
      for (uint16_t port : proxy.udpPorts) {
        MediaLog(kMediaLogInfo, kLinkModule, "MjSession forceConnectVideo iUDPPorts %u", unsigned(port));
        if (a.udpPortCount < MediaLibrary::kMediaSrvMaxPorts) a.udpPorts[a.udpPortCount++] = port;
      }
      entry.addrs.push_back(a);
    }
    // The link of the old proxies is replaced, not left behind: it would keep its sockets and timers.
    if (MediaLink* gone = links_.Take(appId)) {
      p2p_.DropPort(appId);
      ReleaseLink(gone);
    }
    // With no stored proxies, or in a job that is not active, the old link is gone and no new one
    // is made; the addresses written above stay in the entry.
    if (entry.addrs.empty() || GetState() == kMediaJobStateNotActived) continue;
    links_.Make(appId);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The video configuration.

bool MediaJobSessionImp::IsKnownVideoAppId(uint32_t appId, const char* caller) {
  if (videoAppIds_.count(appId)) return true;
  MediaLog(kMediaLogInfo, kLinkModule, "%s: unknown video appid %u", caller, appId);
  return false;
}

// Messages of another type and unknown app ids are ignored. An empty configuration is ignored too:
// SetAttributes replaces the whole table, so passing an empty map on would wipe the values in
// force.
void MediaJobSessionImp::UpdateVideoConfig(ProtocolBase* message) {
  auto* config = dynamic_cast<ProtocolUpdateVideoConfig2*>(message);
  if (!config || !IsKnownVideoAppId(config->appId, "UpdateVideoConfig")) return;
  if (!config->config.empty()) ApplyVideoConfig(config->appId, config->config);
}

// The order matters. The attributes are stored first because the mode check depends on them, and
// the check comes before the manager is fetched because a switch to server mode deletes the
// managers. A manager therefore gets the configuration only when P2P is allowed under the new
// values.
void MediaJobSessionImp::ApplyVideoConfig(uint32_t appId, const std::map<uint8_t, uint32_t>& config) {
  std::string line = "recv video config for appid " + std::to_string(appId);
  for (const auto& [key, value] : config) line += ", " + std::to_string(key) + ":" + std::to_string(value);
  MediaLog(kMediaLogInfo, kLinkModule, "%s", line.c_str());
  attributes_->SetAttributes(config);
  CheckP2PMode(appId);
  if (IsP2PAllowed()) {
    if (P2PManager* manager = GetP2PManagerOfApp(appId)) {
      manager->applyVideoConfig(config);
      manager->applyUplinkLimits();
    }
  }
}

// Compares the wanted mode with the one in force and acts only on a difference, so repeating a
// configuration changes nothing. A change of cycle detection alone does not switch modes; the
// app's manager is merely told, and only in P2P mode.
void MediaJobSessionImp::CheckP2PMode(uint32_t appId) {
  const bool wanted = IsP2PFlagOn() || IsP2PAllowed();
  const bool cycle = IsCycleDetectAllowed();
  if (wanted == p2pMode_) {
    if (cycle != cycleDetect_) {
      MediaLog(kMediaLogInfo, kLinkModule, "switch to %s server subscribe cycle detect",
               cycle ? "support" : "unsupport");
      // Stored before the manager is told, so that a manager asking the job during the call sees
      // the new value.
      cycleDetect_ = cycle;
      if (wanted) {
        if (P2PManager* manager = p2p_.Find(appId)) manager->onCycleDetectChanged();
      }
    }
    return;
  }
  MediaLog(kMediaLogInfo, kLinkModule, "switch to %s one off subscribe", wanted ? "support" : "unsupport");
  cycleDetect_ = cycle;
  if (wanted)
    SwitchToP2PMode(appId);
  else
    SwitchToServerMode(appId);
}

void MediaJobSessionImp::SwitchToP2PMode(uint32_t appId) {
  MediaLog(kMediaLogInfo, kLinkModule, "switch to support p2p mode");
  // The mode is set before the manager is fetched and told to switch; SwitchToServerMode clears it
  // last, once the managers are gone.
  p2pMode_ = true;
  if (P2PManager* manager = GetP2PManagerOfApp(appId)) manager->switchToP2PMode();
}

void MediaJobSessionImp::SwitchToServerMode(uint32_t appId) {
  MediaLog(kMediaLogInfo, kLinkModule, "switch to not support p2p mode");
  // The app's manager is told to leave P2P mode while it still exists. Then the managers of all
  // video apps are deleted, not just this one's, because p2pMode_ holds for the whole job. The
  // separate call for appId covers an id that is not in videoAppIds_.
  if (P2PManager* manager = GetP2PManagerOfApp(appId)) manager->switchToNonP2PMode();
  for (uint32_t app : videoAppIds_) DeleteP2PManager(app);
  DeleteP2PManager(appId);
  p2pMode_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// The receiver quality report.

void MediaJobSessionImp::ReportQualityStatistics() {
  // AfterQualityStatistics runs once per round, after the last app's report, and also when no app
  // had anything to send.
  if (!timers_.QualityReportDue()) return;
  for (uint32_t appId : videoAppIds_)
    if (appId != 0) SendReceiverQualityStatistics(appId);
  AfterQualityStatistics();
}

// Collects the figures since the previous report, clearing the counters as it goes, and sends them
// over the app's own link. The clearing belongs to the reading: a counter read without its reset
// would be reported twice.
void MediaJobSessionImp::SendReceiverQualityStatistics(uint32_t appId) {
  const bool p2p = IsP2PAllowed();
  P2PManager* manager = p2p ? p2p_.Find(appId) : nullptr;
  MediaLink* link = FindMediaLink(appId);
  // Without a link the function ends before any counter is taken or reset, so those figures carry
  // over to the next report.
  if (!link) return;
  LinkStatics* linkStatics = link->GetAttachedObject();
  // This call consumes the count, so it must be made once per report. The bytes received by P2P
  // are handed to the link's report, which makes up the flow figures.
  const uint32_t p2pBytes = manager ? manager->getStatics()->takeReceivedBytes() : 0;
  const LinkFlowReport flow = linkStatics ? linkStatics->Report(p2pBytes) : LinkFlowReport{};

  protocol::session::StatisticsMap linkFigures;
  linkFigures[500] = ClientVersionNumber();
  linkFigures[800] = 0;
  linkFigures[801] = 0;
  // Both entries exist with 0 before their addresses are passed. Pointers to values in a std::map
  // stay valid when other keys are added, so the second lookup cannot upset the first.
  link->GetLinkLossCounts(&linkFigures[800], &linkFigures[801]);
  link->ResetLinkLossCounts();

  std::map<uint64_t, PlayStaticsRef> plays;
  QualityStatisticsMgr::Instance()->GetAppPlayStatics(appId, &plays);
  const uint32_t now = PlatTickCountMs();
  // Unsigned subtraction stays right when the millisecond tick wraps: a login at 0xFFFFFF00 and a
  // present tick of 0x100 give 512 ms.
  const uint32_t stayTime = now - SessionDataStore::Instance()->GetVideoLoginTick();
  const uint32_t signalLevel = uint32_t(P2PSignalLevel());
  const uint32_t foreground = SessionDataStore::Instance()->GetForegroundCount();
  ProtocolPVideoQualityStatistics::Streams streams;
  uint64_t pendSum = 0;
  uint32_t pendCount = 0;
  ReceiverFigures figures;
  figures.myUid = uid_;
  figures.topSid = topSid_;
  figures.appId = appId;
  figures.p2p = p2p;
  figures.networkSwitches = timers_.NetworkSwitches();
  figures.stayTime = stayTime;
  figures.signalLevel = signalLevel;
  figures.foreground = foreground;
  for (const auto& [streamId, play] : plays) {
    // A stream without play statistics is neither reported nor counted in the mean pend delay.
    if (!play) continue;
    figures.network = P2PNetworkType();
    figures.bitRate = attributes_->GetStreamBitRate(uint32_t(streamId >> 32));
    protocol::session::QualityStatistics q = StreamQualityFigures(streamId, *play, flow, figures);
    pendSum += q.statistics2[307];
    ++pendCount;
    // Reset only after the figures have been copied into q, so the next report starts from zero.
    play->Reset();
    streams[streamId] = std::move(q);
  }
  timers_.ResetNetworkSwitches();
  SessionDataStore::Instance()->ResetForeground();
  MediaLog(kMediaLogInfo, kLinkModule, "sdk version %u, tcpLoss %u, udpLoss %u, appid %u", linkFigures[500],
           linkFigures[800], linkFigures[801], appId);
  if (linkStatics) linkStatics->ResetFlow();
  // The manager gets the mean pend delay of the reported streams: 100 and 300 give 200. With no
  // stream it gets 0, which also avoids dividing by zero. The sum is 64 bits wide, so adding up
  // 32-bit delays does not overflow.
  if (p2p && manager) manager->getStatics()->setDaj(pendCount ? uint32_t(pendSum / pendCount) : 0);
  // With no stream played nothing is sent, yet the flow and loss counters were already cleared
  // above; an idle period is thus not added to a later report.
  if (streams.empty()) return;
  ProtocolPVideoQualityStatistics* report =
      NewProtocolPVideoQualityStatistics(appId, subSid_, appId, uid_, p2p, streams, linkFigures);
  if (!report) return;
  link->SendProtocol(MediaLibrary::kSocketTypeTcp, report);
  report->Release();
}
