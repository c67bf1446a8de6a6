/*
 * Connects the public client to the login road below it and the call controller beside it.
 * Requests go down to road_ or controller_; events come back through the delegate methods, which
 * hand them to notify() for delivery on the main queue. The user data in the road's config is
 * touched only inside LinkQueue::runAndWait, so those methods block until the link loop has run
 * the block. Callbacks that may run later hold a weak_ptr to alive_ and do nothing once the client
 * is gone.
 */
#include "mobilelink/client/KivoMobileClient.h"

#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
constexpr const char* kTag = "KivoMobileClientImpl";
}

KivoMobileClientImpl::KivoMobileClientImpl(ClientRoad* road, CallController* controller)
    : road_(road), controller_(controller) {
  // The controller may be null: the client then gets no incoming calls from it, and call() returns
  // null.
  if (controller_) controller_->setIncomingCallDelegate(this);
}

KivoMobileClientImpl::~KivoMobileClientImpl() {
  *alive_ = false;
  // Clears the delegate only if it is still this client, so a client registered later keeps its
  // place.
  if (controller_ && controller_->incomingCallDelegate() == this) controller_->setIncomingCallDelegate(nullptr);
}

// The login record is written on the link loop; it is read and written there.
std::string KivoMobileClientImpl::userId() {
  std::string name;
  // The block writes to a local by reference, which works only because runAndWait returns after
  // the block has run. An asynchronous call here would leave a dangling reference.
  LinkQueue::runAndWait([&] { name = road_->config().userData().name; });
  return name;
}

bool KivoMobileClientImpl::isCookieValid() {
  bool valid = false;
  LinkQueue::runAndWait([&] { valid = road_->config().userData().isCookieValid(); });
  return valid;
}

void KivoMobileClientImpl::login(const std::string& appId, const std::string& secret, int authType,
                                 const std::string& userId, const std::string& userToken,
                                 std::function<void(int)> handler) {
  // The count is reset here and not in doLogin, because retries come through doLogin too and would
  // otherwise never run out.
  loginCount_ = 0;
  doLogin(appId, secret, authType, userId, userToken, std::move(handler));
}

void KivoMobileClientImpl::doLogin(const std::string& appId, const std::string& secret, int authType,
                                   const std::string& userId, const std::string& userToken,
                                   std::function<void(int)> handler) {
  // The secret and the token are never logged: only whether they are present.
  Log::v(kTag, "doLogin:%s secret:%s authType:%d userId:%s token:%s", appId.c_str(), secret.empty() ? "none" : "***",
         authType, userId.c_str(), userToken.empty() ? "none" : "***");
  // Type 0 becomes 1 and every other type becomes 2, so the initial envType_ of 1 is passed on as
  // 2.
  const int env = envType_ == 0 ? 1 : 2;
  road_->login(appId, secret, env, authType, userId, userToken,
               [this, alive = std::weak_ptr<bool>(alive_), appId, secret, authType, userId, userToken,
                handler](int result) {
                 // With the client gone the result is dropped, and the caller's handler is not
                 // called.
                 if (!alive.lock()) return;
                 if (result == 200) {
                   handler(200);
                   return;
                 }
                 // Any result other than 200 is retried, whatever its cause. With a limit of 3,
                 // the first three failures raise the count to 1, 2 and 3 and queue another
                 // attempt; the fourth goes to the handler, which therefore hears only the final
                 // outcome.
                 if (loginCount_ < kMaxLoginRetries) {
                   ++loginCount_;
                   platform::DispatchQueue::main()->async([this, alive, appId, secret, authType, userId, userToken,
                                                           handler] {
                     // The token is tested again because the client may have been destroyed while
                     // the retry waited in the queue.
                     if (alive.lock()) doLogin(appId, secret, authType, userId, userToken, handler);
                   });
                   return;
                 }
                 handler(result);
               });
}

void KivoMobileClientImpl::logout() {
  Log::v(kTag, "stop");
  road_->logout();
}

void KivoMobileClientImpl::addClientListener(ClientListener* listener) {
  if (!listener) return;
  platform::MutexLock lock(listenersMutex_);
  // The set holds plain pointers, so adding a listener twice still gives one delivery per event,
  // and removing an unknown one does nothing.
  clientListeners_.insert(listener);
}

void KivoMobileClientImpl::removeClientListener(ClientListener* listener) {
  platform::MutexLock lock(listenersMutex_);
  clientListeners_.erase(listener);
}

bool KivoMobileClientImpl::isKeepInBackground() {
  bool keep = false;
  LinkQueue::runAndWait([&] { keep = road_->config().userData().keepBackground; });
  return keep;
}

void KivoMobileClientImpl::setIsKeepInBackground(bool keep) {
  LinkQueue::runAndWait([&] {
    // The write and the save share one block, so no other work on the link loop can come between
    // them.
    road_->config().userData().keepBackground = keep;
    road_->config().userData().save();
  });
}

void KivoMobileClientImpl::stop() {
  Log::v(kTag, "stop");
  road_->stop();
}

std::shared_ptr<Call> KivoMobileClientImpl::call(const std::string& userName, int type) {
  if (!controller_) return nullptr;
  return controller_->call(userName, type);
}

int32_t KivoMobileClientImpl::transmit(const std::string& user, const std::string& msg) {
  Log::i(kTag, "transmit msg: user = %s; msg = %s", user.c_str(), msg.c_str());
  return road_->transparentMsg(msg, user);
}

void KivoMobileClientImpl::setIsDebug(bool on) {
  Log::v(kTag, "setIsDebug:%d", on ? 1 : 0);
  Debug::setDebug(on);
}

// Turns a query's result code into the state listeners see: 4 gives 2, 0 gives 1, and anything
// else, such as 7, gives 0.
int KivoMobileClientImpl::userStateOf(int resCode) {
  if (resCode == 4) return 2;
  if (resCode == 0) return 1;
  return 0;
}

void KivoMobileClientImpl::queryUserState(const std::string& userName) {
  road_->queryUserState(userName, [this, alive = std::weak_ptr<bool>(alive_)](const std::string& name, int code) {
    if (!alive.lock()) return;
    const int state = userStateOf(code);
    notify([name, state](ClientListener& l) { l.onUserQueryResult(name, state); });
    Log::v(kTag, "queryUserState name is %s and resCode is %d", name.c_str(), code);
  });
}

// Queues even when called on the main thread, so the caller returns before any listener hears of
// the event, and events queued from one thread arrive in order. The snapshot is taken when the
// delivery runs: a listener added before then is included, one added during the walk waits for the
// next event.
void KivoMobileClientImpl::notify(std::function<void(ClientListener&)> call, bool missedOnly) {
  platform::DispatchQueue::main()->async([this, alive = std::weak_ptr<bool>(alive_), call = std::move(call),
                                          missedOnly] {
    if (!alive.lock()) return;
    std::set<ClientListener*> snapshot;
    {
      platform::MutexLock lock(listenersMutex_);
      snapshot = clientListeners_;
    }
    for (ClientListener* l : snapshot) {
      // A listener removed since the snapshot is not called.
      {
        platform::MutexLock lock(listenersMutex_);
        if (!clientListeners_.count(l)) continue;
      }
      if (missedOnly && !l->implementsMissedIncomingCall()) continue;
      // Called with listenersMutex_ released, so a listener may add or remove listeners from
      // inside its callback.
      call(*l);
    }
  });
}

void KivoMobileClientImpl::onIncomingCall(const std::shared_ptr<InternalCall>& call) {
  // The lambda holds its own shared_ptr, which keeps the call alive until the delivery has run.
  notify([call](ClientListener& l) { l.onSdkIncomingCall(call); });
}
void KivoMobileClientImpl::onMissedIncomingCall(const std::string& callerName) {
  notify([callerName](ClientListener& l) { l.onMissedIncomingCall(callerName); }, true);
}
void KivoMobileClientImpl::linkdConnecting() {
  notify([](ClientListener& l) { l.onClientConnecting(); });
}
void KivoMobileClientImpl::linkdLoginSuccess() {
  notify([](ClientListener& l) { l.onClientStarted(); });
}
void KivoMobileClientImpl::linkdLoginFail(int reason) {
  notify([reason](ClientListener& l) { l.onClientFailed(reason); });
}
void KivoMobileClientImpl::linkdDisconnected(int reason) {
  if (reason == 11) return;  // a disconnect this side asked for
  notify([](ClientListener& l) { l.onClientDisconnected(); });
}
void KivoMobileClientImpl::linkdKickOff() {
  // The logout is requested before the event is queued, so it is already under way when listeners
  // hear of the kick.
  road_->logout();
  notify([](ClientListener& l) { l.onClientKicked(); });
}

void KivoMobileClientImpl::onRecvTransmitMessage(const std::string& user, const std::string& msg) {
  Log::i(kTag, "onRecvTransmitMessage");
  // Queued before the listener delivery below, so the notification is posted first. The lambda
  // owns copies of both strings, and the pointers passed on refer to those copies and are valid
  // only during the call.
  platform::DispatchQueue::main()->async([this, alive = std::weak_ptr<bool>(alive_), user, msg] {
    if (alive.lock()) sendTrasmitterNotification(&user, &msg, -1, -1);
  });
  notify([user, msg](ClientListener& l) { l.onClientRecv(user, msg); });
}

void KivoMobileClientImpl::onTransmitMessageRes(int32_t msgId, int resCode) {
  Log::i(kTag, "onTransmitMessageRes");
  platform::DispatchQueue::main()->async([this, alive = std::weak_ptr<bool>(alive_), msgId, resCode] {
    // The null pointers select the result form of the notification, which carries the message id
    // and result code.
    if (alive.lock()) sendTrasmitterNotification(nullptr, nullptr, msgId, resCode);
  });
  notify([msgId, resCode](ClientListener& l) { l.onClientTransmitMsg(msgId, resCode); });
}

void KivoMobileClientImpl::sendTrasmitterNotification(const std::string* user, const std::string* msg, int32_t msgId,
                                                      int res) {
  Log::i(kTag, "sendTrasmitterNotification");
  std::string name;  // read on the link loop, where a logout clears it
  // Both callers arrive on the main queue, so the main thread waits for the link loop here. Link
  // loop work that waited for the main thread in turn would deadlock.
  LinkQueue::runAndWait([&] { name = road_->config().userData().notificationAction; });
  if (StringUtil::isBlankString(name)) {
    Log::i(kTag, "no notification name fount");
    return;
  }
  platform::Value::Dictionary info;
  // Both pointers must be set for the message form; otherwise the id and result are sent. The two
  // forms share no keys, so an observer can tell them apart by the keys present.
  if (user && msg) {
    info["user_id"] = platform::Value(*user);
    info["message_value"] = platform::Value(*msg);
  } else {
    info["message_id"] = platform::Value(msgId);
    info["message_res"] = platform::Value(res);
  }
  platform::NotificationCenter::defaultCenter().post(name, nullptr, platform::Value(std::move(info)));
}
