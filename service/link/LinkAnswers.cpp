#include "service/link/LinkAnswers.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <string>

#include "kivo_soc.pb.h"

namespace {

// What names an answer among those the connection counts as owed: an envelope's type, beside the type of
// the social envelope that a transmit notice carries.
uint64_t answerKind(int type, int socialType = 0) {
  return static_cast<uint64_t>(type) << 32 | static_cast<uint32_t>(socialType);
}

// The name of the type that answers a request, by the request's name (FOO_REQ is answered by FOO_ACK);
// "" for a name of no request.
std::string answerNameOf(std::string name) {
  static const std::string kRequest = "_REQ";
  if (name.size() <= kRequest.size() ||
      name.compare(name.size() - kRequest.size(), kRequest.size(), kRequest) != 0)
    return "";
  return name.replace(name.size() - kRequest.size(), kRequest.size(), "_ACK");
}

// The envelope type, or the social envelope type, that answers one of the type given; 0 when none does.
int answerTypeOf(int type) {
  KvProtos::KvProto_Type answer;
  if (!KvProtos::KvProto_Type_IsValid(type)) return 0;
  const std::string name = answerNameOf(KvProtos::KvProto_Type_Name(type));
  return !name.empty() && KvProtos::KvProto_Type_Parse(name, &answer) ? answer : 0;
}
int socialAnswerTypeOf(int type) {
  KvSocProtos::KvSoc_Type answer;
  if (!KvSocProtos::KvSoc_Type_IsValid(type)) return 0;
  const std::string name = answerNameOf(KvSocProtos::KvSoc_Type_Name(type));
  return !name.empty() && KvSocProtos::KvSoc_Type_Parse(name, &answer) ? answer : 0;
}

// The type of the social envelope in transmitted data (its field 1), read without parsing the rest; 0
// when the data has none.
int socialTypeOf(const std::string& data) {
  using google::protobuf::internal::WireFormatLite;
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t*>(data.data()),
                                            static_cast<int>(data.size()));
  const uint32_t typeTag =
      WireFormatLite::MakeTag(KvSocProtos::KvSoc::kTypeFieldNumber, WireFormatLite::WIRETYPE_VARINT);
  while (const uint32_t tag = in.ReadTag()) {
    if (tag == typeTag) {
      uint32_t type = 0;
      return in.ReadVarint32(&type) ? static_cast<int>(type) : 0;
    }
    if (!WireFormatLite::SkipField(&in, tag)) return 0;
  }
  return 0;
}

}  // namespace

namespace linkanswers {

uint64_t owedFor(const KvProtos::KvProto& proto) {
  if (proto.type() == KvProtos::KvProto::TRANSMIT_DATA_SEND) {
    const auto& send = proto.transmit_data_send();
    if (send.type() != KvProtos::TRANSMIT_TYPE_SOCIAL) return 0;
    const int answer = socialAnswerTypeOf(socialTypeOf(send.data()));
    return answer ? answerKind(KvProtos::KvProto::TRANSMIT_DATA_NOTIFY, answer) : 0;
  }
  const int answer = answerTypeOf(proto.type());
  return answer ? answerKind(answer) : 0;
}

uint64_t kindOf(const KvProtos::KvProto& proto) {
  if (proto.type() == KvProtos::KvProto::TRANSMIT_DATA_NOTIFY) {
    const auto& notice = proto.transmit_data_notify();
    if (notice.type() == KvProtos::TRANSMIT_TYPE_SOCIAL)
      return answerKind(proto.type(), socialTypeOf(notice.data()));
  }
  return answerKind(proto.type());
}

}  // namespace linkanswers
