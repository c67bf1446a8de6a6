#pragma once
// Sending and receiving social envelopes as transparent data of transmit type 1, shared by the channel
// gifts, user-information and share wrappers.
#include <optional>

#include "kivo_soc.pb.h"
#include "service/link/ProtoLink.h"
#include "service/link/ProxyProtocol.h"

// Social envelopes travel as transparent data of transmit type 1: sent inside front-end type 279,
// received inside type-280 notices. These two steps are shared by every social consumer.

// Serialises `envelope` into a TransmitDataSend of transmit type 1 (number unset) and writes it on the
// link. False when nothing was sent: the envelope lacks a required field (logged), or the link refused.
bool sendSocialEnvelope(ProtoLink& link, const KvSocProtos::KvSoc& envelope);

// The social envelope that a received message carries: set only for kind 1, front-end type 280, a notice
// present with transmit type 1 and data that parses completely. A notice whose data does not parse is
// logged and yields nullopt, so no consumer reads a partial answer as complete.
std::optional<KvSocProtos::KvSoc> socialEnvelopeOf(const ProxyProtocol& protocol);
