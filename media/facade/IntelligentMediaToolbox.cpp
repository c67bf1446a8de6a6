/*
 * Each create call for a player, recorder or call session first silences the channel, then builds
 * the object from a copy of the installed makers and keeps a reference to it. Each release drops
 * that reference and gives the channel its voice and microphone back once no player, recorder or
 * call session is held. Application transitions travel from the notification center through a flag
 * into the library. In the other direction the library calls MediaLibraryCallback, which finds the
 * toolbox through an atomic pointer that is set only after construction, so a callback never
 * builds one.
 */
#include "media/facade/IntelligentMediaToolbox.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/facade/ChannelSession.h"
#include "media/facade/TonePlayer.h"
#include "media/session/AudioPlayer.h"
#include "media/session/AudioRecorder.h"
#include "media/session/CallSession.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/startup/MediaStartup.h"
#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "utils/device/CoreUtils.h"

namespace {

// Set by sharedObject() and cleared on teardown. It stays null while the constructor runs, so a
// background query made during LibraryInitialize is answered with 0.
std::atomic<IntelligentMediaToolbox*> g_published{nullptr};

// Stands in a log line for a library record whose text is not UTF-8.
constexpr const char* kUndecodableLogText = "(undecodable text)";

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) {
  // i stands on a lead byte at the top of each round. The lead gives n, the number of continuation
  // bytes, and the first payload bits of cp.
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + n and must lie inside the text. For E4 B8 alone, i =
    // 0, n = 2 and size = 2, so the cut sequence is refused before anything past the end is read.
    if (i + n >= text.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
      cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point that needs n continuation bytes, indexed by n. C0 80 decodes to 0, which
    // is below kMinimum[1] = 0x80, so the overlong form fails. Leads F5 to F7 pass the mask above
    // but exceed 0x10FFFF here.
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// A function-local static is built on first use, so setMakers() may run during another module's
// static initialization.
platform::Mutex& makersMutex() {
  static platform::Mutex m;
  return m;
}
}  // namespace

MediaToolboxMakers IntelligentMediaToolbox::libraryMakers() {
  MediaToolboxMakers m;
  m.audioPlayer = [](const std::string& path) { return AudioPlayer::initWithFullFileName(path); };
  m.audioRecorder = [](const std::string& path, uint32_t maxDurationMs) {
    return AudioRecorder::initWithFullFileNameRecordMaxDuration(path, maxDurationMs);
  };
  m.callSession = [] { return std::make_shared<CallSession>(); };
  return m;
}

namespace {

// Starts out as the library's makers, so creation works even if setMakers() was never called.
MediaToolboxMakers& makers() REQUIRES(makersMutex()) {
  static MediaToolboxMakers m = IntelligentMediaToolbox::libraryMakers();
  return m;
}
// Returns a copy, so the lock is already released when a maker runs; a slow maker, or one that
// itself calls setMakers(), does not hold or re-enter the mutex.
MediaToolboxMakers currentMakers() {
  platform::MutexLock hold(makersMutex());
  return makers();
}

}  // namespace

IntelligentMediaToolbox& IntelligentMediaToolbox::sharedObject() {
  auto& toolbox = platform::SharedObject<IntelligentMediaToolbox>::get("IntelligentMediaToolbox");
  g_published = &toolbox;
  return toolbox;
}

void IntelligentMediaToolbox::resetSharedObject() {
  // Unpublished before the object is destroyed, so a callback that asks during the teardown gets
  // null and not a half-destroyed toolbox.
  g_published = nullptr;
  platform::SharedObject<IntelligentMediaToolbox>::reset();
}

IntelligentMediaToolbox* IntelligentMediaToolbox::publishedObject() { return g_published.load(); }

void IntelligentMediaToolbox::setMakers(MediaToolboxMakers m) {
  platform::MutexLock hold(makersMutex());
  makers() = std::move(m);
}

IntelligentMediaToolbox::IntelligentMediaToolbox() {
  tonePlayer_ = std::make_shared<TonePlayer>();
  // The jobs the channel session facade makes.
  InstallMediaJobSessionMaker();
  InstallMJAVRecorderMaker();
  // The job makers are installed before the library starts. From this call on the library may use
  // the callback, even though this constructor has not returned.
  LibraryInitialize(&MediaLibraryCallback, 0, DefaultMediaStartup());
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, platform::kApplicationWillEnterForegroundNotification,
                     [this](const platform::Notification&) { onApplicationWillEnterForeground(); });
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](const platform::Notification&) { onApplicationDidEnterBackground(); });
}

IntelligentMediaToolbox::~IntelligentMediaToolbox() {
  // The exchange needs a variable it can overwrite on failure. It clears the pointer only if this
  // instance is the published one, so destroying a separately built toolbox leaves the shared one
  // visible.
  IntelligentMediaToolbox* self = this;
  g_published.compare_exchange_strong(self, nullptr);
  // The observers capture this, so they have to go before the members they reach.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The facades release their jobs before the library stops.
  callSession_.reset();
  audioPlayers_.clear();
  audioRecorders_.clear();
  channelSession_.reset();
  LibraryUninitialize();
}

std::shared_ptr<ChannelSession> IntelligentMediaToolbox::createChannelSession() {
  if (!channelSession_) channelSession_ = std::make_shared<ChannelSession>();
  return channelSession_;
}

void IntelligentMediaToolbox::releaseChannelSession() {
  channelSession_.reset();
  // A new channel has to record its own state at its first pause; a flag left true would make that
  // pause skip the recording.
  channelPaused_ = false;
}

std::shared_ptr<AudioPlayer> IntelligentMediaToolbox::createAudioPlayerWithFullFileName(const std::string& path) {
  // Pauses before the maker runs, so the channel is already quiet when the player opens. A null
  // result is not stored, and the channel then stays quiet until a later release finds nothing
  // held.
  checkToPauseChannelSession();
  auto make = currentMakers().audioPlayer;
  std::shared_ptr<AudioPlayer> player = make ? make(path) : nullptr;
  if (player) audioPlayers_.push_back(player);
  return player;
}

void IntelligentMediaToolbox::releaseAudioPlayer(const std::shared_ptr<AudioPlayer>& player) {
  auto it = std::find(audioPlayers_.begin(), audioPlayers_.end(), player);
  // A null player or one not held here returns early and does not run the resume check either.
  if (!player || it == audioPlayers_.end()) return;
  audioPlayers_.erase(it);
  checkToResumeChannelSession();
}

std::shared_ptr<AudioRecorder> IntelligentMediaToolbox::createAudioRecorderWithFullFileName(const std::string& path,
                                                                                            uint32_t maxDurationMs) {
  checkToPauseChannelSession();
  auto make = currentMakers().audioRecorder;
  std::shared_ptr<AudioRecorder> recorder = make ? make(path, maxDurationMs) : nullptr;
  if (recorder) audioRecorders_.push_back(recorder);
  return recorder;
}

void IntelligentMediaToolbox::releaseAudioRecorder(const std::shared_ptr<AudioRecorder>& recorder) {
  auto it = std::find(audioRecorders_.begin(), audioRecorders_.end(), recorder);
  if (!recorder || it == audioRecorders_.end()) return;
  audioRecorders_.erase(it);
  checkToResumeChannelSession();
}

std::shared_ptr<CallSession> IntelligentMediaToolbox::createCallSession() {
  checkToPauseChannelSession();
  auto make = currentMakers().callSession;
  // The new session is made before the assignment drops the one held until now. With an empty
  // maker the toolbox holds none.
  callSession_ = make ? make() : nullptr;
  return callSession_;
}

void IntelligentMediaToolbox::releaseCallSession() {
  // Unlike the player and recorder releases this has no early return, so the resume check runs
  // even when no call session was held.
  callSession_.reset();
  checkToResumeChannelSession();
}

void IntelligentMediaToolbox::checkToPauseChannelSession() {
  if (!channelSession_) return;
  // Only the first pause of a quiet spell records the channel's state: a later one would find it switched
  // off by the first and lose what to restore.
  if (!channelPaused_) {
    shouldEnableChannelVoice_ = channelSession_->isMediaVoiceEnabled();
    shouldReopenMic_ = channelSession_->isMicOpened();
    channelPaused_ = true;
  }
  // Repeated on every pause, so a channel switched on again in between is silenced for the new
  // player, recorder or call.
  channelSession_->switchMediaVoice(false);
  channelSession_->closeMic();
}

void IntelligentMediaToolbox::checkToResumeChannelSession() {
  // One remaining holder keeps the channel quiet: with a player and a recorder out, releasing the
  // player changes nothing and releasing the recorder resumes.
  if (!audioPlayers_.empty() || !audioRecorders_.empty() || callSession_ || !channelSession_) return;
  channelPaused_ = false;
  // Each flag is used up when it is applied, so a further release with nothing held does not
  // switch on a voice or microphone that was turned off since.
  if (shouldEnableChannelVoice_) {
    channelSession_->switchMediaVoice(true);
    shouldEnableChannelVoice_ = false;
  }
  if (shouldReopenMic_) {
    channelSession_->openMic();
    shouldReopenMic_ = false;
  }
}

void IntelligentMediaToolbox::onApplicationWillEnterForeground() {
  // The flag changes first, because the library may ask for the background state while it handles
  // the event.
  setAppHasEnterBackground(false);
  HandleAppEvent(kAppEventWillEnterForeground, 0);
}

void IntelligentMediaToolbox::onApplicationDidEnterBackground() {
  setAppHasEnterBackground(true);
  HandleAppEvent(kAppEventEnteredBackground, 0);
}

// ---------------------------------------------------------------------------------------------------------
// The host callback.

void MediaLibraryCallback(int32_t type, void* data) {
  switch (type) {
    case kHostEventClientVersion: {
      // The buffer holds kClientVersionSize bytes: a longer version is cut to fit, always terminated.
      const std::string version = CoreUtils::getAppVersion();
      // One byte is kept for the terminator. Bytes after it are left as they were.
      const size_t n = std::min(version.size(), size_t(kClientVersionSize - 1));
      auto* buffer = static_cast<char*>(data);
      memcpy(buffer, version.data(), n);
      buffer[n] = '\0';
      break;
    }
    case kHostEventLog: {
      if (!data) return;
      const auto* record = static_cast<const MediaLogRecord*>(data);
      std::string line = "[Audio Module:" + std::to_string(record->module) + "] ";
      // A string_view must not be built from a null pointer; a record without text yields a line
      // with the prefix alone.
      const std::string_view text = record->text ? std::string_view(record->text) : std::string_view();
      if (!isValidUtf8(text)) {
        line += kUndecodableLogText;
      } else {
        // Newlines are dropped wherever they stand, so one record stays one log line. Other
        // control characters such as a carriage return are kept.
        for (char c : text)
          if (c != '\n') line += c;
      }
      // Levels outside 2 to 5 write nothing. The text is passed as an argument to %s, so a percent
      // sign in it is not taken as a format.
      switch (record->level) {
        case 2:
          logInfo("MediaLibraryCallback", "INFO %s", line.c_str());
          break;
        case 3:
        case 4:
          logError("MediaLibraryCallback", "ERRO %s", line.c_str());
          break;
        case 5:
          logAssert("MediaLibraryCallback", "ASRT %s", line.c_str());
          break;
        default:
          break;
      }
      break;
    }
    case kHostEventIsBackground: {
      IntelligentMediaToolbox* toolbox = IntelligentMediaToolbox::publishedObject();
      *static_cast<uint8_t*>(data) = toolbox && toolbox->appHasEnterBackground() ? 1 : 0;
      break;
    }
    default:
      break;
  }
}
