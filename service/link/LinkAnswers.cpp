#include "service/link/LinkAnswers.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <string>
#include <vector>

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

// The envelope type, or the social envelope type, that answers one of the type given, by the names; 0
// when none does.
int answerTypeByName(int type) {
  KvProtos::KvProto_Type answer;
  if (!KvProtos::KvProto_Type_IsValid(type)) return 0;
  const std::string name = answerNameOf(KvProtos::KvProto_Type_Name(type));
  return !name.empty() && KvProtos::KvProto_Type_Parse(name, &answer) ? answer : 0;
}
int socialAnswerTypeByName(int type) {
  KvSocProtos::KvSoc_Type answer;
  if (!KvSocProtos::KvSoc_Type_IsValid(type)) return 0;
  const std::string name = answerNameOf(KvSocProtos::KvSoc_Type_Name(type));
  return !name.empty() && KvSocProtos::KvSoc_Type_Parse(name, &answer) ? answer : 0;
}

// The answers of the types 0 to `size` - 1 (every valid one of the enumeration), by the names once, so
// that an envelope sent builds no name.
std::vector<int> answersOfTypes(int size, int (*answerOf)(int)) {
  std::vector<int> answers(static_cast<size_t>(size));
  for (int type = 0; type < size; ++type) answers[static_cast<size_t>(type)] = answerOf(type);
  return answers;
}
int answerIn(const std::vector<int>& answers, int type) {
  return type >= 0 && static_cast<size_t>(type) < answers.size() ? answers[static_cast<size_t>(type)] : 0;
}

static_assert(KvProtos::KvProto_Type_Type_MIN >= 0 && KvSocProtos::KvSoc_Type_Type_MIN >= 0,
              "every type has its place in the answers of the types from 0");

// The requests that the service answers with another type than their names say.
std::vector<int> envelopeAnswers() {
  std::vector<int> answers = answersOfTypes(KvProtos::KvProto_Type_Type_ARRAYSIZE, answerTypeByName);
  // A sent text is answered by the service's word that it reached it; its ImMsgSendAck is the receiving
  // client's receipt, which comes only while the peer is signed in.
  answers[KvProtos::KvProto::IM_MSG_SEND_REQ] = KvProtos::KvProto::IM_MSG_REACHED_SERVER;
  return answers;
}

int answerTypeOf(int type) {
  static const std::vector<int> answers = envelopeAnswers();
  return answerIn(answers, type);
}
int socialAnswerTypeOf(int type) {
  static const std::vector<int> answers =
      answersOfTypes(KvSocProtos::KvSoc_Type_Type_ARRAYSIZE, socialAnswerTypeByName);
  return answerIn(answers, type);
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
