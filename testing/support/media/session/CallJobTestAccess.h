#pragma once
// What the call job's tests read of its state and how they hand it a received message, without the job
// offering any of it to the product. The job names this class its friend; it lives only among the tests.
#include <cstdint>
#include <vector>

#include "media/base/AsyncSocket.h"
#include "media/base/MediaMutex.h"
#include "media/link/MediaLinkTypes.h"
#include "media/session/MediaJobCallImp.h"

class CallJobTestAccess {
 public:
  static uint32_t PeerState(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.handshake_.PeerState();
  }
  static bool IsAccepted(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.handshake_.IsAccepted();
  }
  static bool IsPeerLostReported(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.handshake_.IsPeerLostReported();
  }
  static bool IsTimerRunning(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.timerRunning_;
  }
  static bool HasLink(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.link_ != nullptr;
  }
  static uint32_t CallTimestamp(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.callTimestamp_;
  }
  static std::vector<MediaLibrary::MediaSrvAddr> ServerAddrs(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.serverAddrs_;
  }
  static SessionAudioOutput* AudioOutput(MediaJobCallImp& job) { return job.audioOutput_.get(); }
  // Whether the play-out's pulls reach the stream cache (the output started and its pull anchor made).
  static bool IsPulling(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.audioOutput_->IsStarted() && job.pullAnchor_.load() != nullptr;
  }
  static SessionStreamCache* StreamCache(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.streamCache_;
  }
  static SessionNetPacketParse* Parser(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.parser_;
  }
  static MediaLibrary::MediaJobBase* Recorder(MediaJobCallImp& job) {
    MediaLibrary::ScopedLock hold(job.lock_);
    return job.recorder_;
  }
  // Hands a received message to the job as its link would (the caller keeps the message).
  static void DeliverProtocol(MediaJobCallImp& job, ProtocolBase* message) {
    MediaLink* link = nullptr;
    {
      MediaLibrary::ScopedLock hold(job.lock_);
      link = job.link_;
    }
    MediaLinkMsgParam param;
    param.socketType = MediaLibrary::kSocketTypeUdp;
    param.protocol = message;
    job.HandleLinkEvent(job.linkHandlerId_.load(), link, kMediaLinkMsgProtocol, &param);
  }
};
