#pragma once
// The network side of one call as the rest of the engine sees it: it starts and stops the network loop and
// the connection unit, tracks the links the unit has logged in, sends over them (or over the direct path),
// hands every received packet to the component registered for its uri, unwraps the transmission envelope,
// drives the hole puncher and answers the statistics' questions about the links.
#include <list>
#include <map>
#include <vector>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/ConnBizUnit.h"
#include "media/audioengine/EngineTimers.h"
#include "media/audioengine/MediaLink.h"
#include "media/audioengine/NetworkLooper.h"
#include "media/audioengine/P2pPuncher.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class MediaClient : public IDataSource,
                    public IMediaNetworkListener,
                    public IConnectionStat,
                    public ITaskScheduler,
                    public IPunchListener {
 public:
  explicit MediaClient(IMediaNetworkListener* listener);
  ~MediaClient() override;
  MediaClient(const MediaClient&) = delete;
  MediaClient& operator=(const MediaClient&) = delete;

  void setLoginInfo(const LoginInfo& info) { mLoginInfo.cloneFrom(info); }
  void setMediaAddrsRegetListener(IRequestMSListener* l) { mRegetListener = l; }
  void setPlayLossRateProvider(IPlayLossRate* p) { mLossRateProvider = p; }
  void addFrontEndSvrListner(IFrontEndSvrListener* l);
  IConnectionStatusRender* getConnRttRender() { return &mConnRttRender; }
  bool isStarted() const { return mStarted; }
  // The network loop of the running call (null before connect and after disconnect).
  NetworkLooper* looper() const { return mLooper; }
  void setMediaAddrs(const std::vector<IPInfo>& addrs);
  int setConnectionNumber(int n);
  void enableP2p(bool on);
  // Link-quality mode: this side asks the server for the punch at once and compares the paths every 20 s
  // to offer or withdraw the direct path. Off by default (the puncher then only answers the peer).
  void setLinkQualityMode(bool on) { mLinkQualityMode = on; }
  bool connect() EXCLUDES(mConnectLock);
  bool disconnect() EXCLUDES(mConnectLock);
  int state();
  P2pPuncher* puncher() const { return mPuncher; }
  ConnBizUnit* connUnit() const { return mConnUnit; }

  bool isReady() override;
  bool send(const char* data, int len) override;
  bool sendVoice(const char* data, int len) override;
  void registerUriHandler(int uri, UriDataHandler* handler) override;
  void scheduleTask(kivomobile_network::TimerHandler* task) override;
  void onNetworkStateChange(int state, int msgCode) override;
  void getLinkStats(LinkStatItem* items, int max, int* count) override;
  void getPacketCount(uint32_t* sent, uint32_t* received) override;
  void getP2pRttStat(P2pRttResult& result) override;
  void onPuncherStarted(P2pPuncher* puncher) override;
  void onP2pStopped(P2pPuncher* puncher, bool notifyPeer) override;
  void onP2pStarted(P2pPuncher* puncher) override;
  bool onAskUseP2p(P2pPuncher* puncher) override;

  // The direct-path decision from the link quality scores.
  bool useP2p();

 private:
  class DataHandler : public ILinkDataHandler {
   public:
    explicit DataHandler(MediaClient* o) : owner(o) {}
    void onLinkData(int uri, const char* data, int len, MediaLink*) override { owner->dispatch(uri, data, len); }
    MediaClient* owner;
  };
  class LastRttListener : public ILastRttListener {
   public:
    explicit LastRttListener(MediaClient* o) : owner(o) {}
    void onLastRtt(MediaLink* link, int rttMs) override;
    int getLatestRtt() const { return latestRtt; }
    void onPrimeReset() { primeRtt = latestRtt = 0; }
    void onSlaveReset() { slaveRtt = latestRtt = 0; }
    MediaClient* owner;
    int primeRtt = 0, slaveRtt = 0, p2pRtt = 0, latestRtt = 0;
  };
  class ConnRttRender : public IConnectionStatusRender {
   public:
    explicit ConnRttRender(MediaClient* o) : owner(o) {}
    int getConnectionRtt() override;
    MediaClient* owner;
  };
  class MediaTransDataHandler : public UriDataHandler {
   public:
    explicit MediaTransDataHandler(MediaClient* o) : owner(o) {}
    void onUriData(int uri, const char* data, int len, int flag) override;
    MediaClient* owner;
  };

  void dispatch(int uri, const char* data, int len);
  void runEnablePuncher();
  void schedule(kivomobile_network::TimerHandler* task);
  bool sendOnServerPath(const char* data, int len) REQUIRES(mLinkLock);

  LoginInfo mLoginInfo;
  std::vector<IPInfo> mMediaAddrs;
  NetworkLooper* mLooper = nullptr;
  ConnBizUnit* mConnUnit = nullptr;
  IMediaNetworkListener* mNetworkListener;
  IRequestMSListener* mRegetListener = nullptr;
  P2pPuncher* mPuncher = nullptr;
  IPlayLossRate* mLossRateProvider = nullptr;
  // Held while a handler runs, so that a handler unregistered on another thread is not called afterwards.
  // No handler registers handlers or dispatches from inside its call.
  platform::Mutex mUriLock;
  std::map<int, UriDataHandler*> mUriHandlers GUARDED_BY(mUriLock);
  DataHandler mDataHandler{this};
  LastRttListener mLastRttListener{this};
  ConnRttRender mConnRttRender{this};
  bool mStarted = false;
  bool mP2pEnabled = false;
  bool mLinkQualityMode = false;
  // Sends run under it; a send that fails only answers false (a link's end comes from its own tasks on the
  // loop), and the unit's link getters and the puncher's address, taken under it, lock nothing of this client.
  platform::Mutex mLinkLock;
  bool mClosing GUARDED_BY(mLinkLock) = false;
  int mState GUARDED_BY(mLinkLock) = DISCONNECTED;
  MediaLink* mPrimeLink GUARDED_BY(mLinkLock) = nullptr;
  MediaLink* mSlaveLink GUARDED_BY(mLinkLock) = nullptr;
  MediaLink* mTcpLink GUARDED_BY(mLinkLock) = nullptr;
  P2pPuncher* mP2pPuncherInUse GUARDED_BY(mLinkLock) = nullptr;
  int mConnNum = 1;
  platform::Mutex mConnectLock;  // connect and disconnect, on the host's thread
  std::list<IFrontEndSvrListener*> mFrontEndListeners;
  int mFrontEndGroupCode = 0;
  FunctionTimer<0> mEnablePuncherTask, mRepunchTask, mConnectedPunchTask;
  FunctionTimer<0> mDisablePuncherTask;
  FunctionTimer<20> mCheckLinkQualityTask;
  MediaTransDataHandler mMediaTransDataHandler{this};
};

}  // namespace audiosdk
