#include "service/link/LinkAnswers.h"

#include <gtest/gtest.h>

#include "kivo_cs.pb.h"

namespace {

using KvProtos::KvProto;

KvProto envelope(KvProto::Type type) {
  KvProto proto;
  proto.set_type(type);
  return proto;
}

// A request owes the answer the service sends for it: by its name (FOO_REQ, FOO_ACK), but for a sent
// text, which the service answers with its word that the text reached it; a message that answers nothing
// of its name owes nothing.
TEST(LinkAnswersTest, ARequestOwesTheAnswerTheServiceSendsForIt) {
  const struct {
    KvProto::Type request;
    KvProto::Type answer;
  } cases[] = {
      {KvProto::MY_INFO_REQ, KvProto::MY_INFO_ACK},
      {KvProto::GET_BIND_MOBILE_REQ, KvProto::GET_BIND_MOBILE_ACK},
      {KvProto::IM_MSG_SEND_REQ, KvProto::IM_MSG_REACHED_SERVER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvProto::Type_Name(c.request));
    EXPECT_EQ(linkanswers::owedFor(envelope(c.request)), linkanswers::kindOf(envelope(c.answer)));
  }
  EXPECT_NE(linkanswers::owedFor(envelope(KvProto::IM_MSG_SEND_REQ)),
            linkanswers::kindOf(envelope(KvProto::IM_MSG_SEND_ACK)));
  EXPECT_EQ(linkanswers::owedFor(envelope(KvProto::LOGOUT_REQ)), 0u);
}

}  // namespace
