// The SDK's process-wide objects: the request thread that hosts the link and call managers, the call
// controller with its media manager and statistics, the link road of the public client, and the client
// itself, built once in a fixed order.
#include <mutex>

#include "mobilelink/call/CallManager.h"
#include "mobilelink/client/KivoMobileClient.h"
#include "mobilelink/client/KivoReqEnv.h"
#include "mobilelink/client/KivoSdkOptions.h"
#include "mobilelink/client/MediaSdkManager.h"
#include "mobilelink/client/StatSdk.h"
#include "mobilelink/client/UserStateQuery.h"
#include "mobilelink/link/LbsManager.h"
#include "mobilelink/link/LinkdManager.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

namespace {

constexpr const char* kTag = "KivoGlobals";

// The public client's road over the shared link objects.
class LinkClientRoad : public ClientRoad {
 public:
  LinkClientRoad()
      : linkd_(LinkdManager::sharedInstance()),
        queries_(std::make_unique<UserStateQueries>(&linkd_, &linkd_.config())),
        trasmitter_(std::make_unique<TransparentTrasmitter>(&linkd_, &linkd_.config())) {}
  // On the link loop, where the link delivers to them.
  void releaseLinkSide() {
    trasmitter_.reset();
    queries_.reset();
  }
  void login(const std::string& appId, const std::string& secret, int envType, int authType, const std::string& userId,
             const std::string& userToken, std::function<void(int)> handler) override {
    KivoGlobals::login(appId, secret, static_cast<uint32_t>(envType), authType, userId, userToken, std::move(handler));
  }
  void logout() override { KivoGlobals::logout(); }
  void stop() override {
    linkd_.disconnect();
    LbsManager::sharedInstance().disconnect();
  }
  bool isConnected() override { return linkd_.isConnected(); }
  KivoConfig& config() override { return linkd_.config(); }
  void queryUserState(const std::string& name, std::function<void(const std::string&, int)> handler) override {
    queries_->queryUserState(name, std::move(handler));
  }
  int32_t transparentMsg(const std::string& text, const std::string& user) override {
    return trasmitter_->transparentMsg(text, user);
  }
  TransparentTrasmitter& trasmitter() { return *trasmitter_; }
  LinkdManager& linkd() { return linkd_; }

 private:
  LinkdManager& linkd_;
  std::unique_ptr<UserStateQueries> queries_;
  std::unique_ptr<TransparentTrasmitter> trasmitter_;
};

struct Sdk {
  explicit Sdk(const KivoSdkOptions& options);
  ~Sdk();

  CallManagerSignalling signalling{CallManager::sharedInstance()};
  MediaSdkManager media;
  StatSdk stats;
  CallController controller{&signalling, &media, &stats, &LinkdManager::sharedInstance().config(),
                            CallController::Environment{[] { return LinkdManager::sharedInstance().linkdStatus(); },
                                                        nullptr, nullptr, nullptr, nullptr}};
  LinkClientRoad road;
  KivoMobileClientImpl client{&road, &controller};
};

Sdk::Sdk(const KivoSdkOptions& options)
    : media(options.audioEngine ? options.audioEngine() : makeKivomediaAudioEngine(),
            &LinkdManager::sharedInstance().config(), MediaSdkManager::Environment(), makeKivovideoVideoEngine()),
      stats(options.statServer) {
  road.linkd().addStatusListener(&controller);
  road.linkd().addStatusListener(&client);
  road.linkd().setKickOffHandler(&client);
  road.trasmitter().setDelegate(&client);
}

Sdk::~Sdk() {
  // The transmitter's delegate was taken back on the link loop (resetSharedObject).
  road.linkd().setKickOffHandler(nullptr);
  road.linkd().removeStatusListener(&client);
  road.linkd().removeStatusListener(&controller);
}

platform::Mutex gSdkMutex;
std::unique_ptr<Sdk> gSdk GUARDED_BY(gSdkMutex);
KivoSdkOptions gOptions GUARDED_BY(gSdkMutex);

// The request thread, network kind, clock, call manager, then the controller; an auto-login when the saved
// login asks for it.
void createAll() REQUIRES(gSdkMutex) {
  // The watchdog goes before the request thread is made: a reset of the process's shared objects undoes
  // them in the reverse order, so the thread stops before the watchdog it reports to is freed.
  KivoEnv::netWatchDog();
  // Before any link manager exists: they all live on the request thread from their first event on.
  LinkQueue::install(&KivoReqEnv::instance());
  if (NetUtil::isWiFiAvaiable()) KivoEnv::setWifi();
  else KivoEnv::setWwan();
  ClockUtil::shareInstance();
  CallManager::sharedInstance();
  gSdk = std::make_unique<Sdk>(gOptions);
  const SDKUserData& user = gSdk->road.config().userData();
  if (user.keepBackground && user.isCookieValid() && NetUtil::isNetworkAvaiable()) {
    Log::i(kTag, "linkd auto connect in createAll");
    gSdk->road.linkd().connect([](int code) { Log::i(kTag, "linkd connect in createAll, resCode=%d", code); });
  }
}

// Made once the first SDK is built: a process that ends without the release of its shared objects (a
// std::exit, a return from main before it) releases the SDK here, in the order the release uses, before
// the link objects the SDK was built over are destroyed with the process's statics.
struct SdkReleaseAtExit {
  ~SdkReleaseAtExit() { KivoMobileSDK::resetSharedObject(); }
};

}  // namespace

void setKivoSdkOptions(KivoSdkOptions options) {
  platform::MutexLock lock(gSdkMutex);
  gOptions = std::move(options);
}

KivoMobileClientImpl& KivoMobileSDK::getSDKClient() {
  platform::MutexLock lock(gSdkMutex);
  if (!gSdk) {
    createAll();
    // Torn down before the link objects it registered with (singletons reset in reverse creation order).
    platform::Singletons::add("KivoMobileSDK", [] { resetSharedObject(); });
    static SdkReleaseAtExit releaseAtExit;
  }
  return gSdk->client;
}

void KivoMobileSDK::resetSharedObject() {
  std::unique_ptr<Sdk> old;
  {
    platform::MutexLock lock(gSdkMutex);
    old.swap(gSdk);
  }
  if (!old) return;
  // What the link delivers to goes on the link loop, behind every event already handed over there; the
  // main-thread objects go here; then the managers go on the link loop, where their timers live.
  old->road.trasmitter().setDelegate(nullptr);
  LinkQueue::runAndWait([&] { old->road.releaseLinkSide(); });
  old.reset();
  LinkQueue::runAndWait([] {
    CallManager::resetSharedObject();
    LinkdManager::resetSharedObject();
    LbsManager::resetSharedObject();
  });
}
