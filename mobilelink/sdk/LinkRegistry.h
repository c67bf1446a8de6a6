#pragma once
// The interfaces through which received packets reach their consumers and requests reach a link, the
// uri registry of the socket-owning link classes, and the environment's time-out profile.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <variant>

#include "mobilelink/sdk/WatchDog.h"
#include "mobilelink/wire/ByteBuffer.h"
#include "platform/core/ThreadAnnotations.h"

class UriDataHandler {
 public:
  virtual ~UriDataHandler() = default;
  // data holds the packet; with hasHead it still starts with the 10-byte header.
  virtual void onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) = 0;
};

class WrapUriDataHandler {
 public:
  virtual ~WrapUriDataHandler() = default;
  // data holds only the wrapped body.
  virtual void onWrapUri(int32_t uri, ByteBuffer& data) = 0;
};

// A link that carries requests: the managers of the location service and of the link server.
class DataSource {
 public:
  virtual ~DataSource() = default;
  virtual bool isConnected() const = 0;
  virtual bool send(const ByteBuffer& packet) = 0;
  virtual bool ensureSend(const ByteBuffer& packet, int32_t resUri) = 0;
  virtual void regUri(int32_t uri, UriDataHandler* handler) = 0;
  virtual void unregUri(int32_t uri, UriDataHandler* handler) = 0;
  virtual void regWrapUri(int32_t uri, WrapUriDataHandler* handler) = 0;
  virtual void unregWrapUri(int32_t uri, WrapUriDataHandler* handler) = 0;
};

// Base of the socket-owning link classes: a connected flag and one handler per uri.
class BaseLinkManager {
 public:
  using HandlerBlock = std::function<void(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline)>;

  virtual ~BaseLinkManager() = default;

  void regUriWithDelegate(int32_t uri, UriDataHandler* handler);
  void regUriWithBlock(int32_t uri, HandlerBlock block);
  UriDataHandler* getUriDelegate(int32_t uri) const;
  HandlerBlock getUriDataHandlerBlock(int32_t uri) const;
  void unRegUri(int32_t uri);

  // Readable from any thread; set on the link loop.
  bool isConnected() const { return isConnected_.load(); }
  void setIsConnected(bool on) { isConnected_ = on; }

 protected:
  // Gives the packet to the entry of its uri; false when there is none.
  bool dispatchRegistered(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline);

 private:
  std::atomic<bool> isConnected_{false};
  std::map<int32_t, std::variant<UriDataHandler*, HandlerBlock>> uriDelegate_;
};

// The handler sets of a manager's plain and wrapped uris, under a lock; dispatch works on a copy, so a
// handler may unregister itself.
class HandlerSets {
 public:
  void reg(int32_t uri, UriDataHandler* handler);
  void unreg(int32_t uri, UriDataHandler* handler);
  void regWrap(int32_t uri, WrapUriDataHandler* handler);
  void unregWrap(int32_t uri, WrapUriDataHandler* handler);
  std::set<UriDataHandler*> handlers(int32_t uri) const;
  std::set<WrapUriDataHandler*> wrapHandlers(int32_t uri) const;
  // Hands a received packet to the handlers of its uri; a wrapped request is opened and its inner packet
  // goes to the wrap handlers of the inner uri, after `onWrappedUri` has seen that uri. `tag` names the
  // manager in the log lines. A packet too short for its form throws ByteBufferError to the caller.
  void deliver(const char* tag, int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline,
               const std::function<void(int32_t)>& onWrappedUri) const;

 private:
  mutable platform::Mutex mutex_;
  std::map<int32_t, std::set<UriDataHandler*>> handlerDict_ GUARDED_BY(mutex_);
  std::map<int32_t, std::set<WrapUriDataHandler*>> wrapHandlerDict_ GUARDED_BY(mutex_);
};

// The time-outs of the link in seconds under the Wi-Fi and the mobile profile (process-wide; starts as
// mobile). The icon and file request time-outs belong to the profile, but no request of the link uses them.
class KivoEnv {
 public:
  static int tcpConnTimeout();
  static int ipReadTimeout();
  static int iconReqTimeout();
  static int fileReqTimeout();
  static void setWifi();
  static void setWwan();
  // The one shared watchdog of the socket thread, created on first use.
  static WatchDog& netWatchDog();
};
