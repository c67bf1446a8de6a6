#include "mobilelink/sdk/LinkRegistry.h"

#include <atomic>

#include "mobilelink/util/SdkUtil.h"
#include "mobilelink/wire/LinkMessages.h"
#include "mobilelink/wire/ProtoUtil.h"
#include "platform/core/Singletons.h"

void BaseLinkManager::regUriWithDelegate(int32_t uri, UriDataHandler* handler) { uriDelegate_[uri] = handler; }

void BaseLinkManager::regUriWithBlock(int32_t uri, HandlerBlock block) { uriDelegate_[uri] = std::move(block); }

UriDataHandler* BaseLinkManager::getUriDelegate(int32_t uri) const {
  auto it = uriDelegate_.find(uri);
  if (it == uriDelegate_.end()) return nullptr;
  auto* h = std::get_if<UriDataHandler*>(&it->second);
  return h ? *h : nullptr;
}

BaseLinkManager::HandlerBlock BaseLinkManager::getUriDataHandlerBlock(int32_t uri) const {
  auto it = uriDelegate_.find(uri);
  if (it == uriDelegate_.end()) return {};
  auto* b = std::get_if<HandlerBlock>(&it->second);
  return b ? *b : HandlerBlock();
}

void BaseLinkManager::unRegUri(int32_t uri) { uriDelegate_.erase(uri); }

bool BaseLinkManager::dispatchRegistered(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) {
  auto it = uriDelegate_.find(uri);
  if (it == uriDelegate_.end()) return false;
  if (auto* h = std::get_if<UriDataHandler*>(&it->second)) {
    if (!*h) return false;
    (*h)->onUri(uri, data, hasHead, isOffline);
  } else {
    HandlerBlock block = std::get<HandlerBlock>(it->second);  // a copy: the block may unregister itself
    if (!block) return false;
    block(uri, data, hasHead, isOffline);
  }
  return true;
}

void HandlerSets::reg(int32_t uri, UriDataHandler* handler) {
  if (!handler) {
    Log::w("linkd", "Reg handler for uri=%X but handler nil", uri);
    return;
  }
  platform::MutexLock lock(mutex_);
  handlerDict_[uri].insert(handler);
  Log::i("linkd", "Reg handler for uri=%X", uri);
}

void HandlerSets::unreg(int32_t uri, UriDataHandler* handler) {
  if (!handler) {
    Log::w("linkd", "Unreg handler for uri=%X but handler nil", uri);
    return;
  }
  platform::MutexLock lock(mutex_);
  auto it = handlerDict_.find(uri);
  if (it != handlerDict_.end()) {
    it->second.erase(handler);
    if (it->second.empty()) handlerDict_.erase(it);
  }
  Log::i("linkd", "Unreg handler for uri=%X", uri);
}

void HandlerSets::regWrap(int32_t uri, WrapUriDataHandler* handler) {
  if (!handler) {
    Log::w("linkd", "Reg wrap handler for uri=%X but handler nil", uri);
    return;
  }
  platform::MutexLock lock(mutex_);
  wrapHandlerDict_[uri].insert(handler);
  Log::i("linkd", "Reg wrap handler for uri=%X", uri);
}

void HandlerSets::unregWrap(int32_t uri, WrapUriDataHandler* handler) {
  if (!handler) {
    Log::w("linkd", "Unreg wrap handler for uri=%X but handler nil", uri);
    return;
  }
  platform::MutexLock lock(mutex_);
  auto it = wrapHandlerDict_.find(uri);
  if (it != wrapHandlerDict_.end()) {
    it->second.erase(handler);
    if (it->second.empty()) wrapHandlerDict_.erase(it);
  }
  Log::i("linkd", "Unreg wrap handler for uri=%X", uri);
}

std::set<UriDataHandler*> HandlerSets::handlers(int32_t uri) const {
  platform::MutexLock lock(mutex_);
  auto it = handlerDict_.find(uri);
  return it == handlerDict_.end() ? std::set<UriDataHandler*>() : it->second;
}

std::set<WrapUriDataHandler*> HandlerSets::wrapHandlers(int32_t uri) const {
  platform::MutexLock lock(mutex_);
  auto it = wrapHandlerDict_.find(uri);
  return it == wrapHandlerDict_.end() ? std::set<WrapUriDataHandler*>() : it->second;
}

void HandlerSets::deliver(const char* tag, int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline,
                          const std::function<void(int32_t)>& onWrappedUri) const {
  if (uri == linkuri::kWrapRequest) {
    if (hasHead) ProtoUtil::skipHead(data);
    PCS_WrapRequest wrap;
    if (!wrap.unmarshall(data)) return;
    Log::i(tag, "recv wrapped: uri=%X, size=%d", wrap.uri, static_cast<int>(wrap.packData.size()));
    onWrappedUri(wrap.uri);
    auto set = wrapHandlers(wrap.uri);
    if (set.empty()) {
      Log::w(tag, "wrap handler not found for uri=%X", wrap.uri);
      return;
    }
    ByteBuffer inner = ByteBuffer::wrap(wrap.packData);
    for (auto* h : set) {
      inner.rewind();
      h->onWrapUri(wrap.uri, inner);
    }
    return;
  }
  auto set = handlers(uri);
  if (set.empty()) {
    Log::w(tag, "handler not found for uri=%X", uri);
    return;
  }
  for (auto* h : set) {
    data.rewind();
    h->onUri(uri, data, hasHead, isOffline);
  }
}

namespace {
std::atomic<bool> gWifi{false};
}

int KivoEnv::tcpConnTimeout() { return gWifi.load() ? 8 : 20; }
int KivoEnv::ipReadTimeout() { return gWifi.load() ? 10 : 15; }
int KivoEnv::iconReqTimeout() { return gWifi.load() ? 15 : 20; }
int KivoEnv::fileReqTimeout() { return gWifi.load() ? 15 : 20; }
void KivoEnv::setWifi() {
  gWifi.store(true);
  Log::v("biz", "setWiFi");
}
WatchDog& KivoEnv::netWatchDog() { return platform::SharedObject<WatchDog>::get("WatchDog"); }
void KivoEnv::setWwan() {
  gWifi.store(false);
  Log::v("biz", "setWwan");
}
