#pragma once
// What the tests and the channel test client read and drive of a channel session job beyond its public
// operations: its figures and lists, one tick of its periodic step now, the reconnect delay's random source,
// a received message handed to its dispatch as a link hands it, a send through its link choice. Every call
// takes the job lock, as the job's own threads do.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media/base/MediaMutex.h"
#include "media/base/ObserverAnchor.h"
#include "media/link/AudioUpload.h"
#include "media/link/VideoUpload.h"
#include "media/p2p/P2PManager.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStaticsInfo.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/session/MediaJobSessionImp.h"

class MediaJobSessionTestAccess {
 public:
  using Job = MediaJobSessionImp;

  // The peer-to-peer side of an app id: its peers, its sub-streams subscribed (and of them those from peers
  // rather than the proxy), and the peer video packets handed to the speakers' packet assembly.
  struct P2PView {
    bool mode = false;
    size_t nodes = 0;
    uint32_t subscribed = 0;
    uint32_t fromPeers = 0;
    uint32_t videoFed = 0;
    std::vector<uint32_t> peers;      // the peers among the nodes
    std::vector<int64_t> publishers;  // per sub-stream: the uid publishing it to this session, -1 for none yet
    uint32_t served = 0;              // (peer, sub-stream) pairs this session publishes to peers
  };

  // Hands a received message to the job's dispatch as its link does; true when an owner message was due.
  static bool DeliverProtocol(Job* job, uint32_t appId, int32_t socketType, uint32_t serverDelay,
                              ProtocolBase* message, uint32_t fromIp = 0, uint16_t fromPort = 0) {
    Job::DueMessage due;
    {
      MediaLibrary::ScopedLock hold(job->lock_);
      job->OnProtocolArrived(appId, socketType, serverDelay, message, due, fromIp, fromPort);
    }
    return job->DeliverDue(due);
  }
  // Sends a message on the app id's link as the job does (1 sent over TCP, 2 over UDP, 0 not sent).
  static int32_t SendProtocolToLink(Job* job, uint32_t appId, int32_t preference, ProtocolBase* message) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->SendProtocolToLink(appId, preference, message);
  }
  // The id the job's links report their events to (-1 while inactive).
  static int32_t MediaLinkHandlerId(Job* job) { return job->mediaLinkHandlerId_.load(); }
  // The anchor an upload made for the job reports to (made on first use).
  static MediaLibrary::ObserverAnchor* UploadAnchor(Job* job, bool video) {
    MediaLibrary::ScopedLock hold(job->lock_);
    MediaLibrary::ObserverAnchor*& anchor = video ? job->uploads_.videoAnchor : job->uploads_.audioAnchor;
    if (!anchor) {
      anchor = NewObserverAnchor(&SessionUploader::OnAVUploadEvent);
      anchor->SetContext(&job->uploader_);
    }
    return anchor;
  }
  // Runs one tick of the periodic step now, as the 100 ms timer does.
  static void Tick(Job* job, uint32_t now) {
    MediaLibrary::ScopedLock hold(job->lock_);
    job->OnTimer(now);
  }
  // The reconnect delay of a forced reconnect is this source's value modulo the order's reconnect time.
  static void SetRandomSource(Job* job, std::function<uint32_t()> source) {
    MediaLibrary::ScopedLock hold(job->lock_);
    job->randomSource_ = std::move(source);
  }

  static Job::Counters Counters(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->counters_;
  }
  static bool HasServerAddrs(Job* job, uint32_t appId, Job::MediaSrvAddrWrapper* out = nullptr) {
    MediaLibrary::ScopedLock hold(job->lock_);
    const Job::MediaSrvAddrWrapper* entry = job->links_.FindEntry(appId);
    if (entry && out) *out = *entry;
    return entry != nullptr;
  }
  static std::vector<std::pair<uint64_t, uint32_t>> OpenedVideoStreams(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return {job->iOpenedVideoStreams.begin(), job->iOpenedVideoStreams.end()};
  }
  static std::set<uint64_t> AcceptedVideoPublishers(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->acceptedVideoPublishers_;
  }
  static std::map<int32_t, uint32_t> StopEvents(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->stopEvents_;
  }
  static size_t PendingTextCount(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->texts_.Waiting();
  }
  static bool HasPendingSubChannelNotice(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->pendingSubChannelNotice_ != nullptr;
  }

  // Forced reconnects.
  static int32_t ForceCountdown(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->timers_.ForceCountdown();
  }
  static uint32_t NetworkSwitchCount(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->timers_.NetworkSwitches();
  }
  static std::vector<Job::ProxyAddrInfo> ForcedProxyList(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->forcedProxies_;
  }

  // The upload side.
  static std::string ProgramId(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->uploads_.programId;
  }
  static bool VideoPingArmed(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->uploads_.pingTask != 0;
  }
  static MJAVRecorderImp* AttachedRecorder(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->uploads_.recorder;
  }
  static std::pair<int32_t, int32_t> UploadAppIds(Job* job) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return {int32_t(job->uploads_.audioAppId), int32_t(job->uploads_.videoAppId)};
  }
  static bool IsUploadStarted(Job* job, bool video) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->uploads_.IsStarted(video);
  }

  // The peer-to-peer side.
  static bool HasP2PManager(Job* job, uint32_t appId) {
    MediaLibrary::ScopedLock hold(job->lock_);
    return job->p2p_.Find(appId) != nullptr;
  }
  static P2PView InspectP2P(Job* job, uint32_t appId) {
    MediaLibrary::ScopedLock hold(job->lock_);
    P2PView view;
    view.mode = job->p2pMode_;
    view.videoFed = job->p2pVideoFed_;
    P2PManager* manager = job->p2p_.Find(appId);
    if (!manager) return view;
    PeerStreamManager* streams = manager->streamManager();
    view.nodes = manager->nodeManager()->availableNodes().size();
    for (const auto& [uid, node] : manager->nodeManager()->availableNodes())
      if (!isProxyUid(uid)) view.peers.push_back(uid);
    view.subscribed = streams->subscribedCount();
    for (uint32_t i = 0; i < streams->getMaxSubStreamNum(); ++i) {
      const PublisherInfo& p = streams->publisher(i);
      if (p.state == 2 && !isProxyUid(p.uid)) ++view.fromPeers;
      view.publishers.push_back(p.state == 2 ? int64_t(p.uid) : -1);
      view.served += uint32_t(streams->streamInfo(i).acceptedCount());
    }
    return view;
  }
};
