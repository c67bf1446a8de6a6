/*
 * Starts and stops the library layer, and carries events and queries between the host, the
 * platform and the job manager's hooks. A start stores the host's callback and version text before
 * the platform, the job hook and the anchor registry get their turn; a stop runs the job hook and
 * clears the registry. The callback, the thread id and the version text outlive a stop.
 */
#include "media/base/MediaLibrary.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaLog.h"

namespace {

std::atomic<bool> g_libInitialized{false};
std::atomic<std::thread::id> g_libThread{std::thread::id()};
std::atomic<MediaHostCallback> g_libHostCallback{nullptr};
char g_clientVersion[kClientVersionSize] = {};

}  // namespace

MediaLibraryHooks& LibHooks() {
  // Never deleted, so the hooks stay usable while static objects are destroyed at exit.
  static auto* hooks = new MediaLibraryHooks;
  return *hooks;
}

void LibraryInitialize(MediaHostCallback callback, int32_t, const MediaPlatformStartup& startup) {
  LibAssert(callback != nullptr, "media/base/MediaLibrary", "LibraryInitialize", "callback null");
  if (!callback) return;  // nothing to report through: the library stays stopped
  std::thread::id none;
  // Succeeds only while the stored id is empty, so a restart from another thread keeps the first
  // thread's id.
  g_libThread.compare_exchange_strong(none, std::this_thread::get_id());
  if (g_libInitialized) return;
  g_libHostCallback = callback;
  // A host that writes nothing then leaves an empty text, not the one from the previous start.
  memset(g_clientVersion, 0, sizeof g_clientVersion);
  callback(kHostEventClientVersion, g_clientVersion);
  g_clientVersion[kClientVersionSize - 1] = 0;  // whatever the host wrote, the text ends inside the buffer
  MediaPlatInitialize(callback, LibDeviceEventCallback, startup);
  if (auto& init = LibHooks().jobManagerInitialize) init();
  g_libInitialized = true;
  AnchorRegistryInitialize();
  MediaLog(kMediaLogInfo, 1000, "medialib initialized cltversion %s\n", g_clientVersion);
}

void LibraryUninitialize() {
  if (!g_libInitialized) return;
  if (auto& uninit = LibHooks().jobManagerUninitialize) uninit();
  AnchorRegistryClear();
  g_libInitialized = false;
}

void HandleAppEvent(int32_t event, int32_t argument) {
  if (!g_libInitialized) return;
  MediaLog(kMediaLogInfo, 1000, "medialib handle app event %d\n", event);
  PlatHandleAppEvent(event, argument);
  if (auto& handle = LibHooks().jobManagerHandleAppEvent) handle(event, argument);
}

bool IsLibraryInitialized() { return g_libInitialized; }

bool IsInLibraryThread() { return g_libThread.load() == std::this_thread::get_id(); }

bool LibHostQuery() {
  MediaHostCallback host = g_libHostCallback;
  if (!host) return false;
  int32_t answer = 0;
  host(kHostEventIsBackground, &answer);
  return answer != 0;
}

const char* LibGetGlobalConfig() { return g_clientVersion; }

int32_t LibDeviceEventCallback(void* target, int32_t* type) {
  auto& changed = LibHooks().jobManagerDeviceAvailableChanged;
  return changed ? changed(target, type) : 0;
}

void LibCopyClientVersion(void* payload, const char* text) {
  if (!payload) return;
  char* buffer = static_cast<char*>(payload);
  // One byte is kept for the zero; a null text gives an empty string.
  size_t n = text ? strnlen(text, kClientVersionSize - 1) : 0;
  if (n) memcpy(buffer, text, n);
  buffer[n] = 0;
}
