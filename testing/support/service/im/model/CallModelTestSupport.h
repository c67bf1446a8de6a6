#pragma once
// Test support of the call model: a recorder of the call notifications with the channel's pause and resume
// among them, and readers of the sounds the call played. Included by *_test.cpp only.
#include <string>
#include <vector>

#include "platform/audio/AudioFilePlayer.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/CallModel.h"

namespace callmodeltest {

struct CallNote {
  std::string name;
  std::shared_ptr<platform::Object> sender;
  platform::Value info;
};

// Every call notification, in order.
class CallNotes {
 public:
  CallNotes() {
    for (const char* name :
         {kIncomingCallNotification, kOutgoingCallAlertingNotification, kOutgoingCallAcceptedNotification,
          kCallEstablishedNotification, kCallReconnectingNotification, kCallEndNotification,
          kFirstVideoIFrameNotification, kVideoReqOpenNotification, kVideoReqCloseNotification,
          kKivoCallMediaSdkInitedNotification, kPauseChannelNotification, kResumeChannelNotification})
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) {
            all.push_back({n.name, n.sender, n.userInfo});
          });
  }
  ~CallNotes() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
  CallNotes(const CallNotes&) = delete;
  CallNotes& operator=(const CallNotes&) = delete;

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& n : all) out.push_back(n.name);
    return out;
  }
  size_t count(const std::string& name) const {
    size_t c = 0;
    for (const auto& n : all) c += n.name == name;
    return c;
  }
  const CallNote* last(const std::string& name) const {
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  // "CallEnd <reason> <direction>" of the last end.
  std::string lastEnd() const {
    const CallNote* end = last(kCallEndNotification);
    if (!end) return "";
    return "CallEnd " + std::to_string(end->info[kCallEndReasonKey].asInt()) + " " +
           std::to_string(end->info[kCallDirectionKey].asInt());
  }

  std::vector<CallNote> all;
};

// The bundle names ("call_finished") of the system sounds played, vibrations left out.
inline std::vector<std::string> soundsPlayed() {
  std::vector<std::string> out;
  for (const auto& p : platform::SystemSounds::playedLog()) {
    if (p.vibrate) continue;
    const auto slash = p.path.rfind('/');
    std::string name = p.path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mp3") == 0) name.resize(name.size() - 4);
    out.push_back(name);
  }
  return out;
}

// The rings and ring-backs played, "call_ring" or "call_ringback", with "+" while still playing.
inline std::vector<std::string> tonesPlayed() {
  std::vector<std::string> out;
  for (const auto& p : platform::audio::AudioFilePlayer::playLog()) {
    std::string name =
        p.path == platform::Bundle::mainBundle().pathForResource("call_ring", "mp3")       ? "call_ring"
        : p.path == platform::Bundle::mainBundle().pathForResource("call_ringback", "mp3") ? "call_ringback"
                                                                                           : p.path;
    out.push_back(p.endMicros == 0 ? name + "+" : name);
  }
  return out;
}

}  // namespace callmodeltest
