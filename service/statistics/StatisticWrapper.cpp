/*
 * Turns a statistics record into a protobuf envelope and writes it to the link. The encoder walks
 * a constant key table from top to bottom, looks each key up in the record and passes the value to
 * one of two setters, which switch on the field number to reach the generated protobuf method. The
 * table therefore decides both what is sent and which key prevails where several fill one field.
 * Encoding keeps no state between calls; only the sending step needs the main thread and a link.
 */
#include "service/statistics/StatisticWrapper.h"
#include "platform/core/MainThread.h"

#include <cstdint>

namespace {

// The encoder only tells Text from the two number kinds: UInt32 and Fixed32 both go through
// setNumber. How a number looks on the wire is settled by the generated setter of its field, not
// by this value.
enum class PackType { Text, UInt32, Fixed32 };

// The pack table: each record key in the order it is applied, with the pack field it fills. Keys missing
// here ("uid", "imei", "net", "tpp", "entrance", "recharge" and the login report's own keys) are not sent.
struct PackField {
  const char* key;
  // Must have a case in the setter that matches the type below. A number without one falls into
  // the default branch and the value is dropped without a trace.
  int field;
  PackType type;
};

// Row order is behaviour, not layout. A record holding "sdt" = 9 and "err" = 3 first writes 9 to
// field 5, then overwrites it with 3, because "err" stands lower. Moving a row among those that
// share a field changes which value is sent.
constexpr PackField kPackFields[] = {
    {"act", 1, PackType::Text},     {"ctp", 2, PackType::UInt32},    {"sid", 3, PackType::Fixed32},
    {"tid", 3, PackType::Fixed32},  {"sof", 4, PackType::Text},      {"sdt", 5, PackType::UInt32},
    {"ec", 5, PackType::UInt32},    {"err", 5, PackType::UInt32},    {"loc", 6, PackType::UInt32},
    {"typ", 7, PackType::UInt32},   {"ct", 7, PackType::UInt32},     {"mod", 8, PackType::UInt32},
    {"ntm", 9, PackType::Text},     {"to", 10, PackType::UInt32},    {"tnet", 11, PackType::UInt32},
    {"net2", 11, PackType::UInt32}, {"tuid", 12, PackType::Fixed32}, {"pid", 12, PackType::Fixed32},
    {"evt", 13, PackType::UInt32},  {"fip", 14, PackType::Text},     {"sip", 14, PackType::Text},
    {"ips", 14, PackType::Text},    {"sjp", 15, PackType::Text},     {"sjm", 16, PackType::Text},
    {"from", 17, PackType::UInt32}, {"szl", 18, PackType::Text},     {"tts", 19, PackType::UInt32},
    {"sts", 19, PackType::UInt32},  {"voc", 19, PackType::UInt32},   {"p1", 20, PackType::UInt32},
    {"p2", 21, PackType::UInt32},   {"p3", 22, PackType::UInt32},    {"p4", 28, PackType::UInt32},
    {"p5", 29, PackType::UInt32},   {"p6", 30, PackType::UInt32},    {"p7", 46, PackType::UInt32},
    {"p8", 47, PackType::UInt32},   {"p9", 48, PackType::UInt32},    {"p10", 49, PackType::UInt32},
    {"rtt", 23, PackType::UInt32},  {"rttc", 24, PackType::UInt32},  {"lac", 25, PackType::UInt32},
    {"size", 26, PackType::UInt32}, {"rec", 27, PackType::UInt32},   {"result", 31, PackType::UInt32},
    {"cr", 31, PackType::UInt32},   {"tts1", 32, PackType::UInt32},  {"tts2", 33, PackType::UInt32},
    {"tts3", 34, PackType::UInt32}, {"tts4", 35, PackType::UInt32},  {"s1", 36, PackType::Text},
    {"s2", 37, PackType::Text},     {"s3", 38, PackType::Text},      {"s4", 39, PackType::Text},
    {"s5", 40, PackType::Text},     {"s6", 41, PackType::Text},      {"s7", 42, PackType::Text},
    {"s8", 43, PackType::Text},     {"s9", 44, PackType::Text},      {"s10", 45, PackType::Text},
};

// Maps a field number of a Text row to its protobuf setter. A new Text row in the table needs a
// case here as well.
void setText(KvProtos::StatisticsPack* pack, int field, const std::string& v) {
  switch (field) {
    case 1:
      pack->set_act(v);
      break;
    case 4:
      pack->set_sof(v);
      break;
    case 9:
      pack->set_ntm(v);
      break;
    case 14:
      pack->set_fip(v);
      break;
    case 15:
      pack->set_sjp(v);
      break;
    case 16:
      pack->set_sjm(v);
      break;
    case 18:
      pack->set_szl(v);
      break;
    case 36:
      pack->set_s1(v);
      break;
    case 37:
      pack->set_s2(v);
      break;
    case 38:
      pack->set_s3(v);
      break;
    case 39:
      pack->set_s4(v);
      break;
    case 40:
      pack->set_s5(v);
      break;
    case 41:
      pack->set_s6(v);
      break;
    case 42:
      pack->set_s7(v);
      break;
    case 43:
      pack->set_s8(v);
      break;
    case 44:
      pack->set_s9(v);
      break;
    case 45:
      pack->set_s10(v);
      break;
    default:
      break;
  }
}

// The counterpart of setText for both number kinds. Fields 3 and 12, the Fixed32 ones, are handled
// like the others.
void setNumber(KvProtos::StatisticsPack* pack, int field, uint32_t v) {
  switch (field) {
    case 2:
      pack->set_ctp(v);
      break;
    case 3:
      pack->set_sid(v);
      break;
    case 5:
      pack->set_sdt(v);
      break;
    case 6:
      pack->set_loc(v);
      break;
    case 7:
      pack->set_typ(v);
      break;
    case 8:
      pack->set_mod(v);
      break;
    case 10:
      pack->set_to(v);
      break;
    case 11:
      pack->set_tnet(v);
      break;
    case 12:
      pack->set_tuid(v);
      break;
    case 13:
      pack->set_evt(v);
      break;
    case 17:
      pack->set_from(v);
      break;
    case 19:
      pack->set_tts(v);
      break;
    case 20:
      pack->set_p1(v);
      break;
    case 21:
      pack->set_p2(v);
      break;
    case 22:
      pack->set_p3(v);
      break;
    case 23:
      pack->set_rtt(v);
      break;
    case 24:
      pack->set_rttc(v);
      break;
    case 25:
      pack->set_lac(v);
      break;
    case 26:
      pack->set_size(v);
      break;
    case 27:
      pack->set_rec(v);
      break;
    case 28:
      pack->set_p4(v);
      break;
    case 29:
      pack->set_p5(v);
      break;
    case 30:
      pack->set_p6(v);
      break;
    case 31:
      pack->set_result(v);
      break;
    case 32:
      pack->set_tts1(v);
      break;
    case 33:
      pack->set_tts2(v);
      break;
    case 34:
      pack->set_tts3(v);
      break;
    case 35:
      pack->set_tts4(v);
      break;
    case 46:
      pack->set_p7(v);
      break;
    case 47:
      pack->set_p8(v);
      break;
    case 48:
      pack->set_p9(v);
      break;
    case 49:
      pack->set_p10(v);
      break;
    default:
      break;
  }
}

}  // namespace

KvProtos::KvProto StatisticWrapper::encode(const StatisticInfo& info) {
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::UPLOAD_STATISTICS);
  // The pack belongs to the envelope and is filled in place through this pointer. It is added
  // before the loop, so a record with no key of the table still yields one pack, an empty one.
  KvProtos::StatisticsPack* pack = proto.mutable_upload_statistics()->add_packs();
  for (const PackField& f : kPackFields) {
    // Skipping an absent key leaves its field unset instead of zero or empty. It also protects
    // shared fields: with "sid" = 5 and no "tid", field 3 keeps the 5.
    if (!info.containsKey(f.key)) continue;
    if (f.type == PackType::Text) {
      setText(pack, f.field, info.stringValueForKey(f.key));
    } else {
      // Negative numbers wrap to the unsigned range: -1 goes out as 4294967295.
      setNumber(pack, f.field, static_cast<uint32_t>(info.numberValueForKey(f.key)));
    }
  }
  return proto;
}

void StatisticWrapper::sendStatistic(const StatisticInfo& info) {
  platform::assertMainThread();
  // The record is read in full during this call, so changing it afterwards does not alter what was
  // handed to the link.
  link().writeProto(ProxyProtocol::protocolWithKvProto(encode(info)));
}
