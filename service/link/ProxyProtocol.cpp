/*
 * Builds the messages exchanged with the front-end link: a default one stays at kind 0, one given
 * an envelope copies it and is kind 1.
 */
#include "service/link/ProxyProtocol.h"

ProxyProtocol::ProxyProtocol() = default;

ProxyProtocol::ProxyProtocol(const KvProtos::KvProto& kvProto) : type_(kTypeKvProto), kvProto_(kvProto) {}

std::shared_ptr<ProxyProtocol> ProxyProtocol::protocolWithKvProto(const KvProtos::KvProto& kvProto) {
  return std::make_shared<ProxyProtocol>(kvProto);
}

ProxyProtocol::~ProxyProtocol() { type_ = 0; }
