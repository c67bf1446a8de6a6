/*
 * Writes and reads the records of the quality reports field by field. Each unmarshal reads in the
 * order its marshal writes, so the two must change together.
 */
#include "media/protocol/QualityStatistics.h"

#include <algorithm>
#include <iterator>

namespace protocol::session {

// marshalledSize() mirrors this layout: 12 bytes for two counts and the text length, 8 for a map
// entry. One entry in each map and a 3-byte text make 31.
void QualityStatistics::marshal(sox::Pack& p) const {
  sox::marshal_container(p, statistics);
  sox::marshal_container(p, statistics2);
  p.push_varstr32(extraInfo);
}
// Entries are added without clearing, so a reused record keeps its old ones, and a repeated key
// keeps its first value.
void QualityStatistics::unmarshal(const sox::Unpack& p) {
  sox::unmarshal_container(p, std::inserter(statistics, statistics.end()));
  sox::unmarshal_container(p, std::inserter(statistics2, statistics2.end()));
  extraInfo = p.pop_varstr32();
}

void PVideoQualityStatistics::marshal(sox::Pack& p) const {
  p << userGroupId << appid << uid << p2pAllowed;
  sox::marshal_container(p, streams);
  sox::marshal_container(p, statistics);
}
void PVideoQualityStatistics::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> appid >> uid >> p2pAllowed;
  sox::unmarshal_container(p, std::inserter(streams, streams.end()));
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(statistics, statistics.end()));
}

void PP2PStaticsPkg3::marshal(sox::Pack& p) const {
  p << userGroupId << uid;
  sox::marshal_container(p, statistics);
  p.push_varstr32(extraInfo);
  sox::marshal_container(p, statistics2);
}
void PP2PStaticsPkg3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> uid;
  sox::unmarshal_container(p, std::inserter(statistics, statistics.end()));
  extraInfo = p.pop_varstr32();
  // A body that ends after the text is accepted, and statistics2 then stays as it was.
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(statistics2, statistics2.end()));
}

void MeasureValueType::marshal(sox::Pack& p) const { p << id << value; }
void MeasureValueType::unmarshal(const sox::Unpack& p) { p >> id >> value; }

void SubStreamStatus::marshal(sox::Pack& p) const {
  p << first << second;
  sox::marshal_container(p, values);
  p << delay << last;
}
void SubStreamStatus::unmarshal(const sox::Unpack& p) {
  p >> first >> second;
  sox::unmarshal_container(p, std::back_inserter(values));
  p >> delay >> last;
}

}  // namespace protocol::session
