#include "media/protocol/PeerSubscription.h"

#include <algorithm>
#include <iterator>

namespace protocol::session {

void PP2PSubscribeStream3::marshal(sox::Pack& p) const {
  p << fromUid << userGroupId << subStreamNum << streamIndex << streamId << streamSeq;
  sox::marshal_container(p, subscriberUids);
  p << tv;
  sox::marshal_container(p, streamSeqs);
  p << seq;
}
void PP2PSubscribeStream3::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> userGroupId >> subStreamNum >> streamIndex >> streamId >> streamSeq;
  sox::unmarshal_container(p, std::back_inserter(subscriberUids));
  p >> tv;
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(streamSeqs, streamSeqs.end()));
  if (!p.empty()) p >> seq;
}

void PP2PRemoveSubscribe3::marshal(sox::Pack& p) const {
  p << fromUid << userGroupId << subStreamNum << streamIndex << streamId << streamSeq;
  sox::marshal_container(p, streamSeqs);
}
void PP2PRemoveSubscribe3::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> userGroupId >> subStreamNum >> streamIndex >> streamId >> streamSeq;
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(streamSeqs, streamSeqs.end()));
}

void PP2PSubscribeStreamRes3::marshal(sox::Pack& p) const {
  p << fromUid << userGroupId << subStreamNum << streamIndex << result << streamId;
}
void PP2PSubscribeStreamRes3::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> userGroupId >> subStreamNum >> streamIndex >> result >> streamId;
}

void PP2PSubscribeRequest::marshal(sox::Pack& p) const {
  p << userGroupId << publisherUid << subscriberUid << streamIndex << subStreamNum << aux << seq;
}
void PP2PSubscribeRequest::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> publisherUid >> subscriberUid >> streamIndex >> subStreamNum >> aux >> seq;
}

void PP2PSubscribeRequestRes::marshal(sox::Pack& p) const {
  p << userGroupId << publisherUid << subscriberUid << streamIndex << subStreamNum << aux << result;
}
void PP2PSubscribeRequestRes::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> publisherUid >> subscriberUid >> streamIndex >> subStreamNum >> aux >> result;
}

void PP2PNotifySubscribers::marshal(sox::Pack& p) const {
  p << fromUid << streamId << streamIndex;
  sox::marshal_container(p, subscriberUids);
}
void PP2PNotifySubscribers::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> streamId >> streamIndex;
  sox::unmarshal_container(p, std::back_inserter(subscriberUids));
}

}  // namespace protocol::session
