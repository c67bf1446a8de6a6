#pragma once
// Login to the location service: its addresses per environment, the race of candidate connections (the
// first to finish its key exchange wins), the login request and its answer, which gives the uid, the
// cookie and the link-server list. Runs on the link loop (LinkQueue), where its results are answered too.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mobilelink/link/KivoAsyncSocket.h"
#include "mobilelink/sdk/EnsureSender.h"
#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/sdk/OpBase.h"
#include "mobilelink/sdk/UserData.h"

// The hosts and ports of one location-service environment (ports as stored: tried from the last).
struct LbsEnvironment {
  std::string host;
  std::string hostWT;
  std::vector<int32_t> ports;
};

class LbsLinkStatusListener {
 public:
  virtual ~LbsLinkStatusListener() = default;
  virtual void lbsConnectSuccess() = 0;
  virtual void lbsConnectFailed() = 0;
};

// Races one connection per host at a time over its ports; the first to complete wins.
class SelectFastestLink : public KivoAsyncSocketDelegate {
 public:
  using Handler = std::function<void(std::shared_ptr<KivoAsyncSocket> winner)>;
  ~SelectFastestLink() override;

  void addHost(const std::string& host, const std::vector<int32_t>& ports);
  void clearHosts();
  void setFastestLinkHandler(Handler handler) { fastestLinkHandler_ = std::move(handler); }
  // Hears the events of the socket last handed to the handler that were already on their way here when
  // the new owner took it over.
  void setHandOverDelegate(KivoAsyncSocketDelegate* delegate) { handOverDelegate_ = delegate; }
  void showMeTheFastestLink();

  void kivosockConnected(KivoAsyncSocket& sock) override;
  void kivosockConnectFail(KivoAsyncSocket& sock) override;
  void kivosockDisconnected(KivoAsyncSocket& sock) override;
  void kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) override;

 private:
  // The delegate for an event of the socket handed over, or nullptr.
  KivoAsyncSocketDelegate* handedOver(KivoAsyncSocket& sock);
  struct HostInfo {
    std::string host;
    std::vector<int32_t> ports;
  };
  bool connectNextPort(const std::string& host);
  void failed(KivoAsyncSocket& sock);
  void reportFastestLinkd();

  std::vector<HostInfo> hostDict_;
  std::vector<std::shared_ptr<KivoAsyncSocket>> connectingSock_;
  std::shared_ptr<KivoAsyncSocket> fastestLink_;
  bool racing_ = false;
  Handler fastestLinkHandler_;
  KivoAsyncSocketDelegate* handOverDelegate_ = nullptr;
  std::weak_ptr<KivoAsyncSocket> handedOver_;
  // Socket events reach this object on its own queue.
  std::shared_ptr<SockEventForwarder> sockEvents_ = SockEventForwarder::create(this, LinkQueue::post);
};

class LbsLinkManager : public BaseLinkManager, public KivoAsyncSocketDelegate {
 public:
  LbsLinkManager();
  ~LbsLinkManager() override;

  // Environments: 0 test, 1 fixed addresses, 2 (and any other) host names.
  static LbsEnvironment environment(uint32_t index);
  static void setEnvironment(uint32_t index, LbsEnvironment env);
  static void resetEnvironments();

  bool connect();
  void disconnect();
  bool sendData(const ByteBuffer& packet);
  void selectLBSAddrs(uint32_t index);
  void setLbsAddrs(uint32_t index);
  uint32_t lbsIndex() const { return lbsIndex_; }
  bool isConnecting() const { return isConnecting_; }
  const std::string& lbsHost() const { return lbsHost_; }
  const std::vector<int32_t>& lbsPorts() const { return lbsPorts_; }

  void setDataHandler(UriDataHandler* handler) { dataHandler_ = handler; }
  void setLoginListener(LbsLinkStatusListener* listener) { loginListener_ = listener; }

  void kivosockConnected(KivoAsyncSocket& sock) override;
  void kivosockConnectFail(KivoAsyncSocket& sock) override;
  void kivosockDisconnected(KivoAsyncSocket& sock) override;
  void kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) override;

 private:
  void startTimeoutCheck();
  void stopTimeoutCheck();
  void connectTimeout();
  void onFastest(std::shared_ptr<KivoAsyncSocket> winner);

  std::string lbsHost_;
  std::string lbsHostWT_;
  std::vector<int32_t> lbsPorts_;
  std::shared_ptr<KivoAsyncSocket> socket_;
  std::shared_ptr<SockEventForwarder> sockEvents_ = SockEventForwarder::create(this, LinkQueue::post);
  UriDataHandler* dataHandler_ = nullptr;
  LbsLinkStatusListener* loginListener_ = nullptr;
  uint32_t lbsIndex_ = 2;
  SelectFastestLink linkSelector_;
  bool isConnecting_ = false;
  platform::RunLoop::Id timeoutId_ = 0;
};

class LbsManager;

class LbsLogin : public OpBase {
 public:
  using ResHandler = std::function<void(int code)>;
  LbsLogin(LbsManager* mgr, KivoConfig* cfg, int32_t authType);
  void setResHandler(ResHandler handler) { resHandler_ = std::move(handler); }
  void failWith(int code);  // answers without a request (the link could not be had)
  // The link that carried the request is gone: no answer can come, so it fails now as on its time-out.
  void linkLost();
  static std::vector<IpInfo> cimLinkdInfo2IpInfo(const std::vector<CImLinkdInfo>& infos);

 protected:
  std::optional<ByteBuffer> getReqData() override;
  void handleUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;
  void handleTimeout() override;

 private:
  void answer(int code);
  LbsManager* lbsMgr_;
  KivoConfig* kivoCfg_;
  int32_t authType_;
  ResHandler resHandler_;
};

class LbsManager : public DataSource, public UriDataHandler, public LbsLinkStatusListener {
 public:
  using Handler = std::function<void(int code)>;
  static LbsManager& sharedInstance();
  static void resetSharedObject();
  // The record it fills (the shared one by default).
  explicit LbsManager(KivoConfig* config = nullptr);
  ~LbsManager() override;
  KivoConfig& config() { return *config_; }

  // On the link loop. Answers 12 at once without a network; otherwise the result comes on a later turn of
  // the link loop.
  void loginLbsWithAuthType(int32_t authType, Handler handler);
  void requestLinkdIp(Handler handler) { loginLbsWithAuthType(3, std::move(handler)); }
  // From any thread; the work runs on the link loop.
  void selectLBSAddrs(uint32_t index);
  uint32_t getLBSIndex() const { return lbsIndex_.load(); }
  void disconnect();
  // On the link loop.
  void disconnectNow();
  LbsLinkManager& linkManager() { return lbsLinkMgr_; }

  bool isConnected() const override { return lbsLinkMgr_.isConnected(); }
  bool send(const ByteBuffer& packet) override;
  bool ensureSend(const ByteBuffer& packet, int32_t resUri) override;
  void regUri(int32_t uri, UriDataHandler* handler) override { handlers_.reg(uri, handler); }
  void unregUri(int32_t uri, UriDataHandler* handler) override { handlers_.unreg(uri, handler); }
  void regWrapUri(int32_t uri, WrapUriDataHandler* handler) override { handlers_.regWrap(uri, handler); }
  void unregWrapUri(int32_t uri, WrapUriDataHandler* handler) override { handlers_.unregWrap(uri, handler); }

  void onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;
  void lbsConnectSuccess() override;
  void lbsConnectFailed() override;

  // Called by a login when it is over, so that the manager lets it go.
  void finished(LbsLogin* op);

 private:
  void loginLbs(int32_t authType, Handler handler);

  KivoConfig* config_;
  LbsLinkManager lbsLinkMgr_;
  EnsureSender ensureSender_{this};
  HandlerSets handlers_;
  std::vector<std::shared_ptr<LbsLogin>> pendingOps_;
  std::vector<std::shared_ptr<LbsLogin>> runningOps_;
  std::atomic<uint32_t> lbsIndex_{2};  // the environment chosen last, readable from any thread
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
