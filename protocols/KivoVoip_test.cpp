// The VoIP call-signalling schema: exact bytes of the messages and of their carrier in the envelope,
// the packed callee list, unknown field numbers and the two reply enumerations.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kivo_cs.pb.h"
#include "kivo_voip.pb.h"

#include "testing/fixture/Hex.h"

namespace {

using namespace KvProtos;

using kivotest::wire;

template <class M>
M partial(const char* hex) {
  M m;
  EXPECT_TRUE(m.ParsePartialFromString(wire(hex))) << m.GetTypeName() << ": " << hex;
  return m;
}

const char* kByeEnvelope = "08 9A 02 DA 11 13 08 0B 12 0F 0A 0D 0A 01 75 15 01 00 00 00 1D 02 00 00 00";

TEST(VoipSchemaTest, ByeTravelsInsideTheCarrierOfType282) {
  VoipBye bye;
  VoipHeader* header = bye.mutable_header();
  header->set_uuid("u");
  header->set_from_uid(1);
  header->set_to_uid(2);

  KvProto env;
  env.set_type(KvProto::VOIP_PROTO);
  VoipProto* carrier = env.mutable_voip_proto();
  carrier->set_uri(11);
  carrier->set_payload(bye.SerializeAsString());
  EXPECT_EQ(env.SerializeAsString(), wire(kByeEnvelope));

  KvProto back;
  ASSERT_TRUE(back.ParseFromString(wire(kByeEnvelope)));
  EXPECT_EQ(back.voip_proto().uri(), 11);
  VoipBye inner;
  ASSERT_TRUE(inner.ParseFromString(back.voip_proto().payload()));
  EXPECT_EQ(inner.header().uuid(), "u");
  EXPECT_EQ(inner.header().to_uid(), 2u);

  EXPECT_FALSE(partial<VoipProto>("08 0B").IsInitialized());  // payload missing
}

TEST(VoipSchemaTest, CallRequestWritesItsCalleesPacked) {
  VoipInitReq req;
  req.add_uids(7);
  req.mutable_capability()->set_is_support_video(false);
  EXPECT_EQ(req.SerializeAsString(), wire("0A 04 07 00 00 00 12 02 08 00"));
  auto unpacked = partial<VoipInitReq>("0D 07 00 00 00 12 02 08 00");
  ASSERT_EQ(unpacked.uids_size(), 1);
  EXPECT_EQ(unpacked.uids(0), 7u);
  EXPECT_TRUE(unpacked.IsInitialized());
}

TEST(VoipSchemaTest, UnknownFieldOneOfTheResultAcknowledgementIsSkipped) {
  VoipInitResultAck ack;
  ASSERT_TRUE(ack.ParseFromString(wire("0A 01 78 12 03 61 62 63")));
  EXPECT_EQ(ack.uuid(), "abc");
  VoipInitResultAck own;
  own.set_uuid("abc");
  EXPECT_EQ(own.SerializeAsString(), wire("12 03 61 62 63"));
}

TEST(VoipSchemaTest, RepliesAcceptOneAndTwoOnly) {
  EXPECT_EQ(VoipInviteReqAck().state(), VoipInviteReqAck::REPLY_RINGING);
  EXPECT_EQ(VoipInviteAnswer().response(), VoipInviteAnswer::REPLY_ACCEPT);
  EXPECT_TRUE(partial<VoipInviteReqAck>("0A 01 75 10 02").IsInitialized());
  EXPECT_FALSE(partial<VoipInviteReqAck>("0A 01 75 10 03").IsInitialized());
  EXPECT_FALSE(partial<VoipInviteReqAck>("0A 01 75").IsInitialized());
  EXPECT_FALSE(partial<VoipInviteAnswer>("0A 03 0A 01 75 10 00").IsInitialized());
  EXPECT_EQ(VoipP2P().type(), VOIP_MESSAGE_TYPE_VALUE_1);
  EXPECT_FALSE(partial<VoipP2P>("28 02").has_type());
}

TEST(VoipSchemaTest, RecordsInsideMustBeComplete) {
  // A result whose proxy lacks its TCP ports, or without its timestamp, is incomplete.
  const char* result = "0A 01 75 12 02 08 00 1D 05 00 00 00 22 05 0D 01 02 03 04 2D 09 00 00 00";
  auto r = partial<VoipInitResult>(result);
  EXPECT_FALSE(r.IsInitialized());
  r.mutable_media_proxies(0)->mutable_tcp_ports();
  EXPECT_TRUE(r.IsInitialized());
  r.clear_timestamp();
  EXPECT_FALSE(r.IsInitialized());
  EXPECT_FALSE(partial<VoipCheck>("0A 00").IsInitialized());  // header without uuid
}

}  // namespace
