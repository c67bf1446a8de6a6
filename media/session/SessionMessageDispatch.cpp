#include "media/session/SessionMessageDispatch.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using H = SessionMessageHandlers;

struct Route {
  ProtocolUri uri;
  SessionMessageDispatch::Handler handler;
};

// Sorted by uri.
constexpr auto kRoutes = [] {
  std::array<Route, 30> routes{{
      {MakeUri(0), &H::OnVoice},  // the version 2 voice form
      {MakeUri(36), &H::OnText},
      {MakeUri(38), &H::OnVoice},
      {MakeUri(39), &H::OnText},
      {MakeUri(66), &H::OnStopVoice},
      {MakeUri(73), &H::OnUploadFeedback},  // voice resend request
      {MakeUri(88), &H::OnUploadFeedback},  // voice resend request
      {MakeUri(179), &H::OnVoice},
      {MakeUri(180), &H::OnVoice},
      {MakeUri(279), &H::OnVoice},
      {MakeUri(280), &H::OnVoice},
      {MakeUri(815), &H::OnPingAnswer},
      {MakeUri(860), &H::OnVoiceCountAnswer},
      {MakeUri(878), &H::OnDetectPing},
      {MakeUri(10037), &H::OnVideoConfig},
      {MakeUri(10039), &H::OnStopStream},
      {MakeUri(10040), &H::OnVideo},
      {MakeUri(10043), &H::OnSubscribeAnswer},
      {MakeUri(10416), &H::OnStopStream},
      {MakeUri(10417), &H::OnVideo},
      {MakeUri(10418), &H::OnUploadFeedback},  // video acknowledgement
      {MakeUri(10420), &H::OnSubscribeAnswer},
      {MakeUri(10430), &H::OnDownlinkStatics},
      {MakeUri(10432), &H::OnUplinkStatics},
      {MakeUri(10448), &H::OnSpeakerSyncTime},
      {MakeUri(10452), &H::OnCurrentStreams},
      {MakeUri(10490), &H::OnForceConnect},
      {MakeUri(12133), &H::OnText},
      {MakeUri(14001), &H::OnMediaParam},
      {MakeUri(20001), &H::OnSwitchAnswer},
  }};
  return routes;
}();

static_assert(std::is_sorted(kRoutes.begin(), kRoutes.end(),
                             [](const Route& a, const Route& b) { return a.uri < b.uri; }),
              "routes sorted by uri");

}  // namespace

SessionMessageDispatch::Handler SessionMessageDispatch::HandlerOf(ProtocolUri uri) {
  auto it = std::lower_bound(kRoutes.begin(), kRoutes.end(), uri,
                             [](const Route& r, ProtocolUri u) { return r.uri < u; });
  return it != kRoutes.end() && it->uri == uri ? it->handler : nullptr;
}

bool SessionMessageDispatch::Dispatch(SessionMessageHandlers& handlers, const SessionArrival& arrival) {
  if (!arrival.message) return false;
  Handler handler = HandlerOf(arrival.message->GetUri());
  return handler ? (handlers.*handler)(arrival) : false;
}
