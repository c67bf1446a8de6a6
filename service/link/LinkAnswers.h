#pragma once
// The answers a link socket counts as owed (platform::InFlight), named by the envelope type and, for a social
// transmit, the type of the social envelope its data carries.
#include <cstdint>

#include "kivo_cs.pb.h"

namespace linkanswers {
// The answer an envelope sent is owed; 0 for none.
uint64_t owedFor(const KvProtos::KvProto& proto);
// What an envelope received answers.
uint64_t kindOf(const KvProtos::KvProto& proto);
}  // namespace linkanswers
