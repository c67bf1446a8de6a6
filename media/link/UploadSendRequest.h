#pragma once
// How the audio and video uploads hand a packet to their owner for sending: event 700 on the owner's
// observer anchor, with an UploadSendRequest as the parameter.
#include <cstdint>

class ProtocolBase;

inline constexpr int32_t kUploadSendEvent = 700;

// Which point of the owner's media link a request goes out on.
inline constexpr uint32_t kUploadSocketAny = 0;
inline constexpr uint32_t kUploadSocketTcp = 1;
inline constexpr uint32_t kUploadSocketUdp = 2;

// The uploads' log module.
inline constexpr int32_t kUploadLogModule = 1004;

struct UploadSendRequest {
  uint32_t appId = 0;  // which of the owner's links: 0 audio, else the video app id
  // true: the owner sends at once on the delivering thread; false: it may pass the request to its own
  // dispatcher before returning.
  bool sendNow = false;
  uint32_t socketKind = kUploadSocketAny;
  // Stays owned by the upload, which releases it after the delivery returns: the owner marshals or clones it.
  ProtocolBase* packet = nullptr;
};
