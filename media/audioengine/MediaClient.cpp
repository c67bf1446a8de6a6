#include "media/audioengine/MediaClient.h"

#include "media/audioengine/MediaMessages.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SharedRecords.h"

namespace audiosdk {

MediaClient::MediaClient(IMediaNetworkListener* listener) : mNetworkListener(listener) {
  for (auto* t : {&mEnablePuncherTask, &mRepunchTask, &mConnectedPunchTask}) {
    t->setValid(false);
    t->setBody([this, t] {
      runEnablePuncher();
      t->setValid(false);
    });
  }
  mDisablePuncherTask.setValid(false);
  mDisablePuncherTask.setBody([this] {
    if (mPuncher) mPuncher->punchFailed();
    mDisablePuncherTask.setValid(false);
  });
  mCheckLinkQualityTask.setValid(false);
  mCheckLinkQualityTask.setBody([this] {
    const bool d = useP2p();
    if (mPuncher) {
      mPuncher->exchangeP2pLinkInfo(d);
      if (!d && mPuncher->isP2pModeStarted()) mPuncher->stopUsingP2pLink();
    }
  });
}

MediaClient::~MediaClient() {
  if (mStarted) disconnect();
}

void MediaClient::addFrontEndSvrListner(IFrontEndSvrListener* l) {
  if (mStarted) {
    KIVO_RT_LOG('E', "[media-client]front-end listener added after connect");
    return;
  }
  for (auto* existing : mFrontEndListeners)
    if (existing == l) return;
  mFrontEndListeners.push_back(l);
}

void MediaClient::setMediaAddrs(const std::vector<IPInfo>& addrs) {
  KIVO_RT_LOG('I', "[media-client]set media addrs:%ld", long(addrs.size()));
  mMediaAddrs = addrs;
  if (mStarted && mConnUnit) mConnUnit->onResetAddress(addrs);
}

int MediaClient::setConnectionNumber(int n) {
  if (n != 1 && n != 2) return 2;
  mConnNum = n;
  if (mConnUnit) mConnUnit->setConnectionNumber(n);
  return 0;
}

void MediaClient::enableP2p(bool on) {
  KIVO_RT_LOG('E', "enable p2p %d", int(on));
  if (on == mP2pEnabled) return;
  mP2pEnabled = on;
  schedule(on ? static_cast<kivomobile_network::TimerHandler*>(&mEnablePuncherTask) : &mDisablePuncherTask);
}

void MediaClient::schedule(kivomobile_network::TimerHandler* task) {
  if (!mLooper) return;
  if (auto* t = dynamic_cast<FixedTimer<0>*>(task)) t->setValid(true);
  if (auto* t = dynamic_cast<FixedTimer<20>*>(task)) t->setValid(true);
  mLooper->addTimer(task);
}

bool MediaClient::connect() {
  platform::MutexLock lock(mConnectLock);
  if (mStarted) {
    KIVO_RT_LOG('E', "[media-client]can't connect again after connect()");
    return false;
  }
  {
    platform::MutexLock linkLock(mLinkLock);
    mClosing = false;
    mState = DISCONNECTED;
  }
  mLooper = new NetworkLooper();
  mConnUnit = new ConnBizUnit(mLooper, &mLoginInfo, &mMediaAddrs);
  mConnUnit->setConnectionNumber(mConnNum);
  mConnUnit->setMediaNetworkListener(this);
  mConnUnit->setMediaAddrsRegetListener(mRegetListener);
  mConnUnit->start();
  mLooper->start();
  mStarted = true;
  KIVO_RT_LOG('I', "[media-client]connect done");
  return true;
}

bool MediaClient::disconnect() {
  platform::MutexLock lock(mConnectLock);
  if (!mStarted) {
    KIVO_RT_LOG('E', "[media-client]duplicat disconnect() triggered");
    return false;
  }
  {
    platform::MutexLock linkLock(mLinkLock);
    mClosing = true;
    for (MediaLink* link : {mPrimeLink, mSlaveLink, mTcpLink})
      if (link && link->isLogined()) link->logout(false);
    mPrimeLink = mSlaveLink = mTcpLink = nullptr;
    mP2pPuncherInUse = nullptr;
  }
  mConnUnit->setClosing();
  mLooper->stop();
  KIVO_RT_LOG('I', "[media-client]disconnect looper stopped");
  mConnUnit->stop();
  mStarted = false;
  {
    platform::MutexLock linkLock(mLinkLock);
    mState = DISCONNECTED;
  }
  mFrontEndListeners.clear();
  mFrontEndGroupCode = 0;
  if (mPuncher) {
    mPuncher->stop();
    delete mPuncher;
    mPuncher = nullptr;
  }
  for (kivomobile_network::TimerHandler* t :
       {static_cast<kivomobile_network::TimerHandler*>(&mCheckLinkQualityTask),
        static_cast<kivomobile_network::TimerHandler*>(&mEnablePuncherTask),
        static_cast<kivomobile_network::TimerHandler*>(&mRepunchTask),
        static_cast<kivomobile_network::TimerHandler*>(&mConnectedPunchTask),
        static_cast<kivomobile_network::TimerHandler*>(&mDisablePuncherTask)})
    mLooper->removeTimer(t);
  mCheckLinkQualityTask.setValid(false);
  delete mConnUnit;
  mConnUnit = nullptr;
  delete mLooper;
  mLooper = nullptr;
  KIVO_RT_LOG('I', "[media-client]disconnect done");
  return true;
}

int MediaClient::state() {
  platform::MutexLock lock(mLinkLock);
  return mState;
}

bool MediaClient::isReady() {
  platform::MutexLock lock(mLinkLock);
  return mState == CONNECTED || mState == CONNECTED_TCP;
}

bool MediaClient::sendOnServerPath(const char* data, int len) {
  bool sent = false;
  if (mPrimeLink && mPrimeLink->isLogined()) sent = mPrimeLink->send(data, len) || sent;
  if (mSlaveLink && mSlaveLink->isLogined()) sent = mSlaveLink->send(data, len) || sent;
  if (!sent && mTcpLink && mTcpLink->isLogined()) sent = mTcpLink->send(data, len);
  return sent;
}

bool MediaClient::send(const char* data, int len) {
  platform::MutexLock lock(mLinkLock);
  return sendOnServerPath(data, len);
}

bool MediaClient::sendVoice(const char* data, int len) {
  platform::MutexLock lock(mLinkLock);
  if (mP2pPuncherInUse) return mP2pPuncherInUse->sendToPeer(data, len);
  return sendOnServerPath(data, len);
}

void MediaClient::registerUriHandler(int uri, UriDataHandler* handler) {
  platform::MutexLock lock(mUriLock);
  if (handler)
    mUriHandlers[uri] = handler;
  else
    mUriHandlers.erase(uri);
}

void MediaClient::scheduleTask(kivomobile_network::TimerHandler* task) {
  if (mLooper) mLooper->addTimer(task);
}

void MediaClient::onNetworkStateChange(int state, int msgCode) {
  bool changed = false;
  int told = 0;
  {
    platform::MutexLock lock(mLinkLock);
    if (mClosing) {
      KIVO_RT_LOG('W', "[media-client]ignore state change(%d, %d) when closing.", state, msgCode);
      return;
    }
    changed = state != mState;
    mState = state;
    told = mState;
    if (!changed) {
      if (msgCode == INVALIDATE_SWITCHING) {
        mPrimeLink = mConnUnit->getPrimeLink();
      } else if (msgCode == INVALIDATE_TCP) {
        mTcpLink = mConnUnit->getTcpLink();
      } else if (msgCode == INVALIDATE_SLAVE) {
        mPrimeLink = mConnUnit->getPrimeLink();
        mSlaveLink = mConnUnit->getSlaveLink();
      }
    } else if (state == CONNECTED) {
      mPrimeLink = mConnUnit->getPrimeLink();
      mSlaveLink = mConnUnit->getSlaveLink();
      mTcpLink = nullptr;
      if (mPrimeLink && mPrimeLink->isLogined()) {
        mPrimeLink->setExtraDataHandler(&mDataHandler);
        mLastRttListener.onPrimeReset();
        mPrimeLink->setLastRttListener(&mLastRttListener);
        if (mPrimeLink->groupCode() != mFrontEndGroupCode) {
          mFrontEndGroupCode = mPrimeLink->groupCode();
          for (auto* l : mFrontEndListeners) l->onFrontEndChanged();
        }
      }
      if (mSlaveLink && mSlaveLink->isLogined()) {
        mSlaveLink->setExtraDataHandler(&mDataHandler);
        mLastRttListener.onSlaveReset();
        mSlaveLink->setLastRttListener(&mLastRttListener);
      }
      schedule(&mConnectedPunchTask);
    } else if (state == CONNECTED_TCP) {
      mSlaveLink = mPrimeLink = nullptr;
      mTcpLink = mConnUnit->getTcpLink();
      if (mTcpLink) mTcpLink->setExtraDataHandler(&mDataHandler);
    } else {
      mPrimeLink = mSlaveLink = mTcpLink = nullptr;
    }
  }
  if (changed && mNetworkListener) mNetworkListener->onNetworkStateChange(told, STATE_CHANGED);
}

void MediaClient::LastRttListener::onLastRtt(MediaLink* link, int rttMs) {
  platform::MutexLock lock(owner->mLinkLock);
  if (link == owner->mPrimeLink) {
    primeRtt = rttMs;
    const bool slaveIn = owner->mSlaveLink && owner->mSlaveLink->isLogined();
    if (!slaveIn || (slaveRtt > 0 && slaveRtt < primeRtt)) latestRtt = primeRtt;
    if (owner->mP2pPuncherInUse) {
      p2pRtt = owner->mP2pPuncherInUse->getP2pRtt();
      if (p2pRtt > latestRtt) latestRtt = p2pRtt;
    }
  } else if (link == owner->mSlaveLink) {
    slaveRtt = rttMs;
    if (primeRtt < slaveRtt) latestRtt = slaveRtt;
  }
}

int MediaClient::ConnRttRender::getConnectionRtt() {
  platform::MutexLock lock(owner->mLinkLock);
  return owner->mLastRttListener.getLatestRtt();
}

void MediaClient::dispatch(int uri, const char* data, int len) {
  {
    platform::MutexLock lock(mUriLock);
    auto it = mUriHandlers.find(uri);
    if (it != mUriHandlers.end()) {
      it->second->onUriData(uri, data, len, 1);
      return;
    }
  }
  if (uri == int(PMediaTransmissionData::uri)) {
    KIVO_RT_LOG('D', "[mediaclient]recv PMediaTransmission packet, len:%d", len);
    mMediaTransDataHandler.onUriData(uri, data, len, 1);
  }
}

void MediaClient::MediaTransDataHandler::onUriData(int, const char* data, int len, int) {
  const int offset = int(PMediaTransmissionData::kWrappedOffset);
  // An envelope too short to hold an inner header is dropped.
  if (len < offset + 8) return;
  const uint32_t inner = kivomobile::peekUri(data + offset);
  if (inner == PeerP2pCloseCmd::uri) {
    if (owner->mPuncher) {
      KIVO_RT_LOG('I', "[video-client]stop p2p from remote!!!");
      if (owner->mPuncher->isStarted()) owner->mPuncher->remotePunchFailed();
    }
  } else if (inner == PP2PPunchReqForward::uri) {
    if (owner->mPuncher && owner->mPuncher->isStarted())
      owner->mPuncher->onUriData(int(inner), data + offset, len - offset, 1);
  } else {
    KIVO_RT_LOG('W', "unrecognized uri in PMediaTransmission uri=%u", inner);
  }
}

void MediaClient::runEnablePuncher() {
  MediaLink* prime = nullptr;
  {
    platform::MutexLock lock(mLinkLock);
    prime = mPrimeLink;
  }
  if (!mP2pEnabled || !prime || !prime->isLogined()) return;
  if (!mPuncher) {
    mPuncher = new P2pPuncher(mLooper, mLoginInfo.uid(), mLoginInfo.sid(), this);
    mPuncher->setExtraDataHandler(&mDataHandler);
  }
  if (!mPuncher->isStarted()) {
    mPuncher->start(SockAddress(prime->ip(), prime->port()), mLinkQualityMode);
    if (mLinkQualityMode && !mCheckLinkQualityTask.isValid()) schedule(&mCheckLinkQualityTask);
  }
}

bool MediaClient::useP2p() {
  int s = -1;
  {
    platform::MutexLock lock(mLinkLock);
    if (mPrimeLink) s = mPrimeLink->getLinkQualityChecker()->getScore();
  }
  int p = (mPuncher && mPuncher->isStarted()) ? mPuncher->getLinkQualityChecker()->getScore() : -1;
  if (p == -1) return false;
  if (s == -1) return true;
  if (p < 0 || s < 0) return false;
  if (p < 121 || p < s * 2 / 3) return true;
  if (mPuncher->isP2pModeStarted() && mLossRateProvider) {
    const float r = mLossRateProvider->getPlayLossRate();
    KIVO_RT_LOG('I', "playLossRate=%f", double(r));
    return r < 0.05f;
  }
  return false;
}

void MediaClient::onPuncherStarted(P2pPuncher*) {
  platform::MutexLock lock(mLinkLock);
  mP2pPuncherInUse = nullptr;
}

void MediaClient::onP2pStarted(P2pPuncher* puncher) {
  {
    platform::MutexLock lock(mLinkLock);
    mP2pPuncherInUse = puncher;
  }
  if (mNetworkListener) mNetworkListener->onNetworkStateChange(P2P_CONNECTED, STATE_CHANGED);
}

void MediaClient::onP2pStopped(P2pPuncher* puncher, bool notifyPeer) {
  bool wasInUse = false;
  {
    platform::MutexLock lock(mLinkLock);
    wasInUse = mP2pPuncherInUse != nullptr;
    mP2pPuncherInUse = nullptr;
  }
  if (wasInUse && mNetworkListener) mNetworkListener->onNetworkStateChange(P2P_DISCONNECTED, STATE_CHANGED);
  if (notifyPeer) {
    KIVO_RT_LOG('I', "[video-client]p2p error, notify remote!");
    kivomobile::sox::PackBuffer buffer;
    kivomobile::sox::Pack pack(buffer);
    PeerP2pCloseCmd().marshal(pack);
    const std::string envelope =
        wrapTransmission(mLoginInfo.subSid(), mLoginInfo.uid(), std::string(pack.data(), pack.size()));
    for (int i = 0; i < 3; ++i) send(envelope.data(), int(envelope.size()));
  }
  if (puncher && !puncher->isStarted() && mP2pEnabled) schedule(&mRepunchTask);
}

bool MediaClient::onAskUseP2p(P2pPuncher* puncher) {
  const bool d = useP2p();
  if (d && !puncher->isP2pModeStarted())
    puncher->startUsingP2pLink();
  else if (!d && puncher->isP2pModeStarted())
    puncher->stopUsingP2pLink();
  return d;
}

void MediaClient::getLinkStats(LinkStatItem* items, int max, int* count) {
  platform::MutexLock lock(mLinkLock);
  int n = 0;
  for (MediaLink* link : {mPrimeLink, mSlaveLink, mTcpLink}) {
    if (n >= max) break;
    if (!link || !link->isLogined()) continue;
    LinkStatItem& item = items[n++];
    item.ip = link->ip();
    if (link->isTcp()) {
      item.tcpPort = link->port();
      item.isUdp = 0;
      item.tcpBytesRead = link->bytesRead();
      item.tcpBytesWritten = link->bytesWrite();
    } else {
      item.udpPort = link->port();
      item.isUdp = 1;
      item.udpBytesRead = link->bytesRead();
      item.udpBytesWritten = link->bytesWrite();
    }
    item.rttMs = link->getRttMS();
    item.rttRs = link->getRttRS();
  }
  SockAddress peer;
  if (mP2pPuncherInUse && n < max && mP2pPuncherInUse->peerAddress(&peer)) {
    LinkStatItem& item = items[n++];
    item.ip = peer.ip;
    item.udpPort = peer.port;
    item.isUdp = 1;
    item.udpBytesRead = mP2pPuncherInUse->bytesRead();
    item.udpBytesWritten = mP2pPuncherInUse->bytesWrite();
    item.rttMs = -1;
    item.rttRs = -1;
  }
  *count = n;
}

void MediaClient::getPacketCount(uint32_t* sent, uint32_t* received) {
  platform::MutexLock lock(mLinkLock);
  *sent = 0;
  *received = 0;
  if (mPrimeLink && mPrimeLink->isLogined()) {
    *sent = mPrimeLink->pktsSend();
    *received = mPrimeLink->pktsRecv();
  }
}

void MediaClient::getP2pRttStat(P2pRttResult& result) {
  platform::MutexLock lock(mLinkLock);
  if (mPrimeLink && mPrimeLink->isLogined())
    mPrimeLink->getP2pRttStat(result);
  else if (mTcpLink && mTcpLink->isLogined())
    mTcpLink->getP2pRttStat(result);
}

}  // namespace audiosdk
