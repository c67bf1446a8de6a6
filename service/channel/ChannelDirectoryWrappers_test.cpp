// The directory and live-notice wrappers on their own, fed hand-made envelopes: which types they take, what
// they hand their delegates, what is sent, and that an envelope missing its message or result is consumed
// without reaching the delegate. Also the live-notice core's calls with absent fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "service/channel/ChannelCategoryWrapper.h"
#include "service/channel/LiveShowCore.h"
#include "testing/fixture/KivoTest.h"

namespace {

using KvProtos::KvProto;

struct Recorder : ChannelCategoryWrapperDelegate, LiveShowWrapperDelegate {
  std::vector<std::string> calls;
  void onFavoriteAck(const KvProtos::FavoriteAck&) override { calls.push_back("FavoriteAck"); }
  void onGuildAck(const KvProtos::GuildAck&) override { calls.push_back("GuildAck"); }
  void onGuildListAck(const KvProtos::GuildListAck&) override { calls.push_back("GuildListAck"); }
  void onSessionLeaveGuildAck(const KvProtos::SessionLeaveGuildAck&) override {
    calls.push_back("SessionLeaveGuildAck");
  }
  void onAddRemoveFavoriteAck(const KvProtos::AddRemoveFavoriteAck&) override {
    calls.push_back("AddRemoveFavoriteAck");
  }
  void onSystemMessageInfo(const KvProtos::SystemMessageInfo&) override {
    calls.push_back("SystemMessageInfo");
  }
  void onFollowNotice(const KvProtos::FollowNotice&) override { calls.push_back("FollowNotice"); }
};

class ChannelDirectoryWrapperTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    log = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log);
    link = std::make_shared<ProtoLink>("127.0.0.1", std::vector<uint16_t>{1},
                                       std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
    directory = std::make_unique<ChannelCategoryWrapper>(link, &recorder);
    live = std::make_unique<LiveShowWrapper>(link, &recorder);
  }
  void TearDown() override {
    live.reset();
    directory.reset();
    link.reset();
    KivoTest::TearDown();
    platform::Logger::removeAllWriters();
  }
  bool feed(const KvProto& proto) {
    auto protocol = ProxyProtocol::protocolWithKvProto(proto);
    return directory->handleProtocol(protocol) || live->handleProtocol(protocol);
  }

  std::shared_ptr<platform::MemoryLogWriter> log;
  std::shared_ptr<ProtoLink> link;
  Recorder recorder;
  std::unique_ptr<ChannelCategoryWrapper> directory;
  std::unique_ptr<LiveShowWrapper> live;
};

TEST_F(ChannelDirectoryWrapperTest, TakesItsTypesAndHandsOnOnlyCompleteMessages) {
  struct Case {
    const char* what;
    KvProto proto;
    bool taken;
    const char* call;    // nullptr: the delegate hears nothing
    const char* logged;  // the log line expected, or nullptr
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, int type, auto fill, bool taken, const char* call, const char* logged) {
    KvProto p;
    p.set_type(static_cast<KvProto::Type>(type));
    fill(p);
    cases.push_back({what, p, taken, call, logged});
  };
  auto none = [](KvProto&) {};
  add(
      "favourites", KvProto::FAVORITE_ACK, [](KvProto& p) { p.mutable_favorite_ack()->set_result({}); }, true,
      "FavoriteAck", nullptr);
  add("favourites missing", KvProto::FAVORITE_ACK, none, true, nullptr, "No has_favorite_ack detected");
  add(
      "favourites without result", KvProto::FAVORITE_ACK,
      [](KvProto& p) { p.mutable_favorite_ack()->add_favorites()->set_sid(1); }, true, nullptr,
      "without its result");
  add(
      "guilds", KvProto::GUILD_ACK, [](KvProto& p) { p.mutable_guild_ack()->set_result({}); }, true,
      "GuildAck", nullptr);
  add("guilds missing", KvProto::GUILD_ACK, none, true, nullptr, "No has_guild_ack detected");
  add(
      "guild list", KvProto::GUILD_LIST_ACK, [](KvProto& p) { p.mutable_guild_list_ack()->set_result({}); },
      true, "GuildListAck", nullptr);
  add("guild list missing", KvProto::GUILD_LIST_ACK, none, true, nullptr, "Guild list ack is not detected.");
  add(
      "leave", KvProto::SESSION_LEAVE_GUILD_ACK,
      [](KvProto& p) { p.mutable_session_leave_guild_ack()->set_result({}); }, true, "SessionLeaveGuildAck",
      nullptr);
  add("leave missing", KvProto::SESSION_LEAVE_GUILD_ACK, none, true, nullptr,
      "No has_session_leave_guild_ack detected");
  add(
      "add or remove", KvProto::ADD_REMOVE_FAVORITE_ACK,
      [](KvProto& p) { p.mutable_add_remove_favorite_ack()->set_result({}); }, true, "AddRemoveFavoriteAck",
      nullptr);
  add("add or remove missing", KvProto::ADD_REMOVE_FAVORITE_ACK, none, true, nullptr,
      "add_remove_favorite_ack  is not detected.");
  add(
      "system notice", KvProto::SYSTEM_MESSAGE_INFO, [](KvProto& p) { p.mutable_system_message_info(); },
      true, "SystemMessageInfo", nullptr);
  add("system notice missing", KvProto::SYSTEM_MESSAGE_INFO, none, true, nullptr, "system notice without");
  add(
      "follow notice", KvProto::FOLLOW_NOTICE, [](KvProto& p) { p.mutable_follow_notice()->set_type(1); },
      true, "FollowNotice", nullptr);
  add("follow notice missing", KvProto::FOLLOW_NOTICE, none, true, nullptr, "follow notice without");
  add(
      "another service's answer", KvProto::JOIN_SESSION_ACK,
      [](KvProto& p) { p.mutable_join_session_ack()->set_result({}); }, false, nullptr, nullptr);

  for (auto& c : cases) {
    recorder.calls.clear();
    log->clear();
    EXPECT_EQ(feed(c.proto), c.taken) << c.what;
    if (c.call) {
      EXPECT_EQ(recorder.calls, std::vector<std::string>{c.call}) << c.what;
    } else {
      EXPECT_TRUE(recorder.calls.empty()) << c.what;
    }
    if (c.logged) {
      EXPECT_TRUE(log->contains(c.logged)) << c.what;
    }
  }
}

struct LiveRecorder : LiveShowCoreDelegate {
  std::vector<std::string> seen;
  void onSystemMessage(const std::string& text, uint32_t appId, uint32_t msgType, uint32_t msgClass,
                       uint32_t waitTime) override {
    seen.push_back("system " + text + " " + std::to_string(appId) + " " + std::to_string(msgType) + " " +
                   std::to_string(msgClass) + " " + std::to_string(waitTime));
  }
  void onFollowNotice(const std::string& text, uint32_t type) override {
    seen.push_back("follow " + text + " " + std::to_string(type));
  }
};

TEST_F(ChannelDirectoryWrapperTest, LiveCorePassesAbsentFieldsAsZeroAndEmpty) {
  LiveShowCore core(link);
  LiveRecorder delegate;
  core.setDelegate(&delegate);
  KvProto system;
  system.set_type(KvProto::SYSTEM_MESSAGE_INFO);
  system.mutable_system_message_info()->set_msg_class(2);
  EXPECT_TRUE(core.wrapper().handleProtocol(ProxyProtocol::protocolWithKvProto(system)));
  KvProto follow;
  follow.set_type(KvProto::FOLLOW_NOTICE);
  follow.mutable_follow_notice()->set_type(10003);
  EXPECT_TRUE(core.wrapper().handleProtocol(ProxyProtocol::protocolWithKvProto(follow)));
  EXPECT_EQ(delegate.seen, (std::vector<std::string>{"system  0 0 2 0", "follow  10003"}));
  // Without a delegate the notices are still consumed.
  core.setDelegate(nullptr);
  EXPECT_TRUE(core.wrapper().handleProtocol(ProxyProtocol::protocolWithKvProto(follow)));
  EXPECT_EQ(delegate.seen.size(), 2u);
}

}  // namespace
