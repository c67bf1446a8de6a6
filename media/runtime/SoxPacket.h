#pragma once
// The standard 10-byte-header packet for the media library's messages (sox marshalling): a received packet
// reads zeros for missing header fields instead of throwing.
#include "media/runtime/PacketHeader.h"
#include "media/runtime/Sox.h"

using Header = kivomobile::Header;

namespace core {
using Request = kivomobile::detail::BasicRequest<sox::Unpack>;
using Sender = kivomobile::detail::BasicSender<sox::PackBuffer, sox::Pack, sox::Marshallable>;
}  // namespace core
