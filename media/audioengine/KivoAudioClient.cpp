/*
 * Ties capture, play-out, the media connection, the network adapter and the statistics unit into
 * one call client. prepare hands out the identity, connect starts play-out and registers the
 * handlers before opening the connection, and the first login starts the statistics. Connection
 * events come back through onNetworkStateChange and go to the application as numeric messages.
 * Statistics reports are stored under mStatLock, and the last three give the byte rates.
 */
#include "media/audioengine/KivoAudioClient.h"

#include <cstdlib>

#include "media/audioengine/SdkConfig.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/Utility.h"

namespace audiosdk {

// The order follows the pointers passed on: the wrapper exists before the play unit is initialised
// with it, and the network adapter before the statistics unit that reads it.
KivoAudioClient::KivoAudioClient() : mMediaClient(this) {
  mMediaClient.setMediaAddrsRegetListener(&mRequestMSHandler);
  resetStatistics();
  mAudioUnitWrapper = std::make_unique<AudioUnitWrapper>(
      platform::audio::RenderCallbackStruct{&AudioPlayUnit::sAuPlayCallback, &mPlayUnit}, &mCaptureRing, this);
  mNetAdapter = std::make_unique<AudioNetAdapter>(&mMediaClient, &mPlayUnit, &mMediaClient);
  mNetAdapter->setMediaEventSender(this);
  mPlayUnit.init(&mMediaClient, mMediaClient.getConnRttRender(), mAudioUnitWrapper.get());
  mPlayUnit.setPlayerChangeListener(&mPlayerChangeHandler);
  mStatisticsUnit = std::make_unique<StatisticsUnit>(&mMediaClient, &mPlayUnit, &mMediaClient, mNetAdapter.get());
}

KivoAudioClient::~KivoAudioClient() {
  kivomobile::utility::resetNetworkTypes();
  // The statistics thread reads every other component: it ends first.
  mStatisticsUnit.reset();
  // Capture and play-out stop before the wrapper, whose teardown puts the audio session back.
  if (mCaptureUnit.isStarted()) stopCapture();
  // The play unit was given the wrapper's pointer in the constructor, so it has to stop before the
  // wrapper is destroyed.
  mPlayUnit.stop();
  if (mMediaClient.isStarted()) mMediaClient.disconnect();
  mAudioUnitWrapper.reset();
}

// Must run before connect, which passes on no identity of its own. It opens no connection.
void KivoAudioClient::prepare(uint32_t uid, uint32_t sid, uint32_t subSid, const std::string& cookie,
                              uint32_t timestamp, uint32_t cookieKeyVer) {
  mLoginInfo.setUid(uid);
  mLoginInfo.setSid(sid);
  mLoginInfo.setSubSid(subSid);
  mLoginInfo.setCookie(cookie);
  mLoginInfo.setTimestamp(timestamp);
  mLoginInfo.setCookieKeyVer(cookieKeyVer);
  mMediaClient.setLoginInfo(mLoginInfo);
  mNetAdapter->setUidSid(uid, sid);
  mPlayUnit.setUid(uid);
  mStatisticsUnit->setUidSid(uid, sid);
  // Set here and not in connect: without it no report reaches the figures and rates kept by this
  // class.
  mStatisticsUnit->setMediaStatisticsListener(&mMediaStatisticsHandler);
}

void KivoAudioClient::updateMediaServers(const std::vector<IPInfo>& addrs) { mMediaClient.setMediaAddrs(addrs); }

void KivoAudioClient::connect() {
  resetStatistics();
  kivomobile::utility::ownNetworkType = kivomobile::utility::getNetworkType();
  mPlayUnit.start();
  // Cleared so that the first login of this connection starts the statistics again.
  mLogined = false;
  mNetworkState = 0;
  // Handlers and listeners go in before mMediaClient.connect(), so the first answers already find
  // them.
  for (int uri : AudioNetAdapter::kUris) mMediaClient.registerUriHandler(uri, mNetAdapter.get());
  mMediaClient.registerUriHandler(int(PNotifyVoicePkgNum::uri), mStatisticsUnit.get());
  mMediaClient.setPlayLossRateProvider(this);
  if (!mFrontEndRegistered) {  // the media client keeps its listeners across connections
    mMediaClient.addFrontEndSvrListner(mNetAdapter.get());
    mMediaClient.addFrontEndSvrListner(mStatisticsUnit->frontEndListener());
    mFrontEndRegistered = true;
  }
  mNetAdapter->setPeerResponseListener(mStatisticsUnit->peerResponseListener());
  mStatisticsUnit->onStartConnect();
  mStatisticsUnit->setPeerConnectListener(this);
  mMediaClient.connect();
  // Picks up a setting that enablePeerAliveCheck stored while there was no connection.
  SdkConfig* config = SdkConfig::getInstance();
  if (config && config->isPeerAliveEnabled()) mNetAdapter->enablePeerAliveCheck();
}

// Statistics stop first, while the units they read are still running.
void KivoAudioClient::disconnect() {
  mStatisticsUnit->stop();
  mCaptureUnit.stop();
  mPlayUnit.stop();
  mStatisticsUnit->resetCallState();
  mMediaClient.disconnect();
  mLogined = false;
}

// The two statistics calls run even when capture is already on; the check after them keeps a
// repeated call from taking a second wrapper reference.
void KivoAudioClient::startCapture() {
  mStatisticsUnit->onCallStart();
  mStatisticsUnit->disablePeerHeartbeat();
  if (mCaptureUnit.isStarted()) return;
  mAudioUnitWrapper->addReference();
  mCaptureUnit.setEncodedDataHandlers(mNetAdapter.get(), mNetAdapter.get());
  mCaptureUnit.start();
}

// The destructor calls this after the statistics unit is gone, so it must not use mStatisticsUnit.
// The check keeps the wrapper reference from being released without a running capture.
void KivoAudioClient::stopCapture() {
  if (!mCaptureUnit.isStarted()) return;
  mAudioUnitWrapper->releaseReference();
  mCaptureUnit.stop();
  mCaptureUnit.setEncodedDataHandlers(nullptr, nullptr);
}

void KivoAudioClient::setConnectionNumber(int n) {
  mMediaClient.setConnectionNumber(n);
  mStatisticsUnit->setConnectorCount(n);
}

// mLogined stays set, so a later login on the same connection does not start the statistics again;
// that takes a new connect.
void KivoAudioClient::stopStatistics() {
  mStatisticsUnit->stop();
  mPlayUnit.finishVoiceBrokenStat();
}

// A codec outside 0 to 4 ends the process, so callers must check it first. frameNum is passed on
// unchecked.
void KivoAudioClient::setEncoderType(int codec, int frameNum) {
  if (codec < 0 || codec > 4) {
    KIVO_RT_LOG('E', "0 && \"kivomedia: invalid codec!\"");
    std::abort();
  }
  mCaptureUnit.switchEncoder(codec, frameNum);
  mNetAdapter->resetSendingCache();
}

// Stored in the configuration for the next connect and, when switched on during a connection,
// applied at once. Switching off only stores the setting.
void KivoAudioClient::enablePeerAliveCheck(bool on) {
  if (SdkConfig* config = SdkConfig::getInstance()) config->setPeerAliveEnabled(on);
  if (on && mMediaClient.isStarted()) mNetAdapter->enablePeerAliveCheck();
}

// The limits go to SdkConfig, which a jitter buffer reads in its constructor, so buffers that
// already exist keep their old minimum and maximum.
void KivoAudioClient::setJitterConfig(int min, int init, int max, int capacity) {
  mPlayUnit.setJitterConfig(init, capacity);
  if (SdkConfig* config = SdkConfig::getInstance()) {
    config->setJBMinDelay(min);
    config->setJBMaxDelay(max);
  }
}

// Runs the callback on the calling thread. With no callback set, the message is dropped without a
// log line.
void KivoAudioClient::notify(int code) {
  if (!mMsgCallback) return;
  KIVO_RT_LOG('I', "[kivoclient]#### notify media msg: %d ####", code);
  mMsgCallback(code);
}

void KivoAudioClient::onNetworkStateChange(int state, int /*msgCode*/) {
  KIVO_RT_LOG('I', "[audio-client]media network change:%d", state);
  // Shared by both connected states, so moving between them or logging in again does not start the
  // statistics twice.
  auto firstLogin = [this] {
    if (!mLogined) {
      mLogined = true;
      mStatisticsUnit->start();
      KIVO_RT_LOG('I', "[audio-client]### logined first time.");
    }
  };
  switch (state) {
    case DISCONNECTED:
      notify(3);
      break;
    case CONNECTING:
      notify(2);
      break;
    case CONNECTED:
      firstLogin();
      notify(0);
      break;
    case CONNECTED_TCP:
      firstLogin();
      notify(1);
      break;
    case P2P_CONNECTED:
      notify(10);
      mStatisticsUnit->onP2pConnected();
      // Returns early so that a peer link coming or going leaves mNetworkState at the state of the
      // main connection.
      return;
    case P2P_DISCONNECTED:
      notify(11);
      mStatisticsUnit->onP2pDisconnected();
      return;
    default:
      return;
  }
  mNetworkState = state;
}

void KivoAudioClient::onPeerConnected() {
  KIVO_RT_LOG('I', "[audio-client]send MEDIA_PEER_CONNECTED message!");
  notify(4);
}

void KivoAudioClient::RequestMSHandler::onRequestMS() {
  const uint32_t now = kivomobile::MachClock::instance()->tick();
  // After a request at 10000 ms, one at 13000 is refused and one at 13001 goes out. Refused calls
  // leave lastRequestMs alone, so constant asking cannot put off the next request.
  if (now - lastRequestMs > 3000) {
    KIVO_RT_LOG('I', "[kivoclient]send MEDIA_REGET_MS_LIST message.");
    owner->notify(7);
    lastRequestMs = now;
  } else {
    KIVO_RT_LOG('W', "[kivoclient]reget MS already triggered %d ms before", int(now - lastRequestMs));
  }
}

void KivoAudioClient::MediaStatisticsHandler::onMediaStatistics(ConnMediaStat* report) {
  platform::MutexLock lock(owner->mStatLock);
  owner->mRttMs = report->rttMs;
  owner->mRttRS60 = report->rttRs;
  // The figure is used as the bytes of the whole interval: it is added to the total here, and rate
  // divides it by the interval length.
  owner->mBytesRead += report->bytesReadPerSecond;
  owner->mBytesWrite += report->bytesWritePerSecond;
  owner->mPlayLossRate = report->playLossRate;
  MediaStat& slot = owner->mStats[owner->mStatIndex];
  slot.period = report->intervalMs;
  slot.received = report->bytesReadPerSecond;
  slot.sent = report->bytesWritePerSecond;
  owner->mStatIndex = (owner->mStatIndex + 1) % 3;
}

// Called at construction and at each connect. -1 stands for a round trip not yet reported.
void KivoAudioClient::resetStatistics() {
  platform::MutexLock lock(mStatLock);
  for (auto& s : mStats) s.reset();
  mStatIndex = 0;
  mBytesRead = 0;
  mBytesWrite = 0;
  mPlayLossRate = 0;
  mRttMs = -1;
  mRttRS60 = -1;
}

float KivoAudioClient::getPlayLossRate() {
  platform::MutexLock lock(mStatLock);
  return mPlayLossRate;
}

int KivoAudioClient::bytesRead() {
  platform::MutexLock lock(mStatLock);
  return mBytesRead;
}

int KivoAudioClient::bytesWrite() {
  platform::MutexLock lock(mStatLock);
  return mBytesWrite;
}

int KivoAudioClient::rttMs() {
  platform::MutexLock lock(mStatLock);
  return mRttMs;
}

int KivoAudioClient::rttRS60() {
  platform::MutexLock lock(mStatLock);
  return mRttRS60;
}

// Averages over the reports held, weighted by their length: 4000 bytes in 2000 ms and 6000 in 2000
// ms give 10000 * 1000 / 4000 = 2500 per second.
int KivoAudioClient::rate(bool receive) {
  platform::MutexLock lock(mStatLock);
  // mStatIndex is the slot written next, so the newest report is one before it; adding 2 modulo 3
  // steps back without going negative.
  const int newest = (mStatIndex + 2) % 3;
  // A period of 0 marks an unused slot. If even the newest is unused there is no report yet, and
  // the division below would be by zero.
  if (mStats[newest].period == 0) return 0;
  // Begins at the oldest slot and skips unused ones: after two reports the index is 2, slot 2 is
  // passed over, and slots 0 and 1 are summed.
  int i = mStatIndex;
  while (i != newest && mStats[i].period == 0) i = (i + 1) % 3;
  // 64 bits because of the factor 1000: three million bytes would already overflow an int.
  int64_t figure = 0, period = 0;
  for (; i != newest; i = (i + 1) % 3) {
    figure += receive ? mStats[i].received : mStats[i].sent;
    period += mStats[i].period;
  }
  figure += receive ? mStats[newest].received : mStats[newest].sent;
  period += mStats[newest].period;
  return int(figure * 1000 / period);
}

int KivoAudioClient::bytesReadPerSecond() { return rate(true); }
int KivoAudioClient::bytesWritePerSecond() { return rate(false); }

}  // namespace audiosdk
