#pragma once
// The receive factory: frames one packet at the front of a received byte stream and builds the message its
// uri calls for. Standard packets (10-byte header) and compact voice packets (first word's bit 31 set, type
// in bits 0 to 3, total length in bits 4 to 15) share one stream.
#include <cstdint>
#include <set>

#include "media/protocol/ProtocolBase.h"

// What a call of the factory took from the stream.
inline constexpr int32_t kProtocolNeedMore = 0;
// The stream cannot be framed any further (a packet shorter than its own header): the connection is broken.
inline constexpr int32_t kProtocolBroken = -1;

// Sets *message to null, then to the built message, if any (the caller ends it with ReleaseProtocol).
// Answers the bytes the packet at data took, 0 when the bytes at hand hold no whole packet yet, or
// kProtocolBroken when the stream cannot hold a packet at this position. A packet of an uri that builds no
// message is consumed all the same.
int32_t CreateProtocolFromPacket(const void* data, int32_t available, ProtocolBase** message);

// The uris of the video proxy's messages, of the peer-to-peer layer's messages, and of every message this
// library knows (the factory traces packets of other uris).
const std::set<ProtocolUri>& VideoProxyProtocolUris();
const std::set<ProtocolUri>& P2PProtocolUris();
const std::set<ProtocolUri>& KnownProtocolUris();
