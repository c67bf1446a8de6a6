// The common records: sizes and bytes of server addresses and users, packed port lists, values
// outside the enumerations, completeness of nested records and the shared default instances.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kivo_common.pb.h"

#include "testing/fixture/Hex.h"

namespace {

using namespace KvProtos;

using kivotest::wire;

// Parses without insisting on required fields, so that a test can look at an incomplete message. A
// parse failure is reported with the type and the bytes, and whatever was read is still returned.
template <class M>
M partial(const char* hex) {
  M m;
  EXPECT_TRUE(m.ParsePartialFromString(wire(hex))) << m.GetTypeName() << ": " << hex;
  return m;
}

TEST(CommonRecordsTest, SizesAndBytes) {
  UserInfo user;
  user.set_uid(300);
  // One tag byte and two for the value: 300 = 2 * 128 + 44, written as AC (44 with the
  // continuation bit) and 02.
  EXPECT_EQ(user.ByteSizeLong(), 3u);
  EXPECT_EQ(user.SerializeAsString(), wire("08 AC 02"));

  ServerInfo server;
  server.set_ipv4(0x04030201);
  // Asking for the mutable record makes it present even with no ports in it. It adds the two bytes
  // 12 00 to the five of the address and satisfies the required field.
  server.mutable_tcp_ports();
  EXPECT_TRUE(server.IsInitialized());
  EXPECT_EQ(server.ByteSizeLong(), 7u);
  EXPECT_EQ(server.SerializeAsString(), wire("0D 01 02 03 04 12 00"));

  server.mutable_tcp_ports()->add_port(80);
  server.mutable_tcp_ports()->add_port(81);
  server.set_isp_type(ISP_TYPE_VALUE_16);
  EXPECT_EQ(server.SerializeAsString(), wire("0D 01 02 03 04 12 04 0A 02 50 51 20 10"));
}

TEST(CommonRecordsTest, PortsAreReadOneByOneAndWrittenPacked) {
  auto server = partial<ServerInfo>("0D 01 02 03 04 12 04 08 50 08 51");
  ASSERT_EQ(server.tcp_ports().port_size(), 2);
  EXPECT_EQ(server.tcp_ports().port(1), 81u);
  EXPECT_EQ(server.SerializeAsString(), wire("0D 01 02 03 04 12 04 0A 02 50 51"));

  // Here the ports sit directly in fields 2 and 3, with no nested record. They arrive one tag per
  // value and are written back packed.
  PackedServer flat = partial<PackedServer>("0D 01 00 00 00 10 50 18 51 18 52");
  EXPECT_EQ(flat.tcp_ports_size(), 1);
  EXPECT_EQ(flat.udp_ports_size(), 2);
  EXPECT_EQ(flat.SerializeAsString(), wire("0D 01 00 00 00 12 01 50 1A 02 51 52"));
  flat.clear_udp_ports();
  EXPECT_EQ(flat.SerializeAsString(), wire("0D 01 00 00 00 12 01 50"));  // an empty list writes nothing
}

TEST(CommonRecordsTest, ValuesOutsideAnEnumerationAreDropped) {
  // The values 3, 32 and 5 are not members, while 16 is. An unlisted number must not come back
  // through the getter, which returns 0.
  for (const char* isp : {"20 03", "20 20", "20 05"}) {
    auto server = partial<ServerInfo>((std::string("0D 01 02 03 04 12 00 ") + isp).c_str());
    EXPECT_FALSE(server.has_isp_type()) << isp;
    EXPECT_EQ(server.isp_type(), 0) << isp;
  }
  EXPECT_EQ(partial<ServerInfo>("20 10").isp_type(), ISP_TYPE_VALUE_16);
  EXPECT_FALSE(partial<UserInfo>("08 01 18 03").has_gender());
  EXPECT_TRUE(partial<UserInfo>("08 01 18 02").has_gender());
  EXPECT_FALSE(partial<ImUserInfo>("0A 02 08 01 18 03").has_state());
}

TEST(CommonRecordsTest, NestedRecordsMustBeComplete) {
  EXPECT_FALSE(partial<ServerInfo>("0D 01 02 03 04").IsInitialized());  // no TCP ports
  EXPECT_TRUE(partial<ServerInfo>("0D 01 02 03 04 12 00").IsInitialized());
  // Completeness is checked through every level: the innermost record carries field 2 but not its
  // required field 1, and that makes the outermost message incomplete.
  EXPECT_FALSE(partial<ImUserDetail>("0A 04 0A 02 10 00").IsInitialized());  // the user inside lacks its uid
  EXPECT_TRUE(partial<ImUserDetail>("0A 04 0A 02 08 07").IsInitialized());
  EXPECT_FALSE(partial<SessionOnlineCount>("08 01").IsInitialized());
  EXPECT_FALSE(partial<GuildItem>("10 01").IsInitialized());
  EXPECT_TRUE(partial<UserLog>("08 01").IsInitialized());
}

TEST(CommonRecordsTest, AbsentRecordsReadAsTheSharedDefaultInstance) {
  const ServerInfo& server = ServerInfo::default_instance();
  EXPECT_FALSE(server.has_tcp_ports());
  EXPECT_FALSE(server.has_udp_ports());
  // Addresses are compared, not contents: an absent record reads as the one shared default
  // instance.
  EXPECT_EQ(&server.tcp_ports(), &ServerInfo_Ports::default_instance());
  EXPECT_EQ(&server.udp_ports(), &ServerInfo_Ports::default_instance());
  EXPECT_EQ(server.ByteSizeLong(), 0u);
  EXPECT_EQ(ImUserDetail::default_instance().im_user_info().user_info().uid(), 0u);
  EXPECT_EQ(ServerInfo_Ports::default_instance().GetTypeName(), "KvProtos.ServerInfo.Ports");

  ServerInfo fresh;
  EXPECT_EQ(fresh.tcp_ports().port_size(), 0);
  EXPECT_FALSE(fresh.has_tcp_ports());  // reading does not make it present
}

// Single fields are overwritten only where the source has them, nested records are merged field by
// field, and lists grow.
TEST(CommonRecordsTest, MergeCopiesPresentFieldsAndAppendsLists) {
  ImUserDetail target;
  target.mutable_im_user_info()->set_signature("keep");
  target.set_city(3);
  ImUserDetail source;
  source.mutable_im_user_info()->mutable_user_info()->set_uid(9);
  source.set_birthday("20000101");
  target.MergeFrom(source);
  EXPECT_EQ(target.im_user_info().signature(), "keep");
  EXPECT_EQ(target.im_user_info().user_info().uid(), 9u);
  EXPECT_EQ(target.birthday(), "20000101");
  EXPECT_EQ(target.city(), 3u);

  // Field 2 holds an empty packed list, so the record is present with no ports.
  ServerInfo a = partial<ServerInfo>("0D 01 00 00 00 12 02 0A 00");
  a.mutable_tcp_ports()->add_port(1);
  a.mutable_tcp_ports()->add_port(2);
  ServerInfo b;
  b.mutable_tcp_ports()->add_port(3);
  a.MergeFrom(b);
  a.MergeFrom(b);
  // Ports 1 and 2 are followed by 3 from each of the two merges. The address stays 1 because b
  // never set one.
  ASSERT_EQ(a.tcp_ports().port_size(), 4);
  EXPECT_EQ(a.tcp_ports().port(3), 3u);
  EXPECT_EQ(a.ipv4(), 1u);
}

}  // namespace
