// The group and user-information cores over the loopback front end: reports passed up (or dropped when
// the model does not take them), requests passed down, the shared envelope types reaching the right
// wrapper whatever the registration order, and two signed-in clients exchanging group messages and
// user information end to end.
#include <gtest/gtest.h>

#include <random>

#include "kivo_soc.pb.h"
#include "service/account/core/AuthWrapper.h"
#include "service/types/account/AuthStorage.h"
#include "service/channel/ChannelWrapper.h"
#include "service/im/core/ImCore.h"
#include "testing/support/service/im/core/ImTestSupport.h"
#include "testing/support/service/im/core/QunUserTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/im/DirectoryFrontend.h"
#include "testing/peers/im/QunFrontend.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;
using Strings = std::vector<std::string>;

// Builds an envelope from a bare type number, which the cast turns into the generated enum. No
// payload is set, so a wrapper reading one sees the protobuf defaults unless the caller fills it
// in.
KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

// A group model that takes only the reports it must.
class MinimalQunModel : public QunCoreDelegate {
 public:
  // The seven overrides share one counter, so a test learns how many reports arrived but not which
  // ones. Reports not overridden here end in the empty defaults inherited from the wrapper's
  // delegate.
  void onQunIdsNotify(const QunInfoList&) override { ++calls; }
  void onQunUpdateWindowStatusResult(uint32_t, int32_t) override { ++calls; }
  void onQunInfo(const QunInfoList&) override { ++calls; }
  void onQunAutoReceiveModeChanged(const std::shared_ptr<QunInfo>&) override { ++calls; }
  void onQunMessagesReceived(const QunMessageList&) override { ++calls; }
  void onQunSearchResult(const std::shared_ptr<QunInfo>&) override { ++calls; }
  void onQunJoinResult(int32_t, uint32_t) override { ++calls; }
  int calls = 0;
};

// Every group notice type, each with a message that reports.
std::vector<KvProto> everyQunNotice() {
  // The list holds 21 types and the pushed message, type 261, is appended after the loop, which
  // makes the 22 reports the first test counts. A type added here changes that count, and also the
  // minimal model's 7 if its report is a required one.
  std::vector<KvProto> out;
  for (int type : {53,  208, 252, 254, 256, 258, 260, 263, 264, 265, 266,
                   268, 270, 271, 272, 276, 277, 278, 316, 327, 329}) {
    KvProto p = envelope(type);
    // Four types (276, 277, 278 and 316) get a payload, because their reports are built from the
    // entries or text they carry. The others go out with the type alone and still produce a
    // report.
    if (type == 276) {
      p.mutable_im_get_forum_property_ack()->add_properties()->set_forum_id(1);
      p.mutable_im_get_forum_property_ack()->mutable_properties(0)->set_forum_number(2);
    }
    if (type == 277) p.mutable_im_forum_tail_notify()->set_tail("t");
    if (type == 278) {
      p.mutable_im_forum_card_nick_notify()->add_forum_ids(1);
      p.mutable_im_forum_card_nick_notify()->add_nicks("n");
    }
    if (type == 316) p.mutable_im_forum_sync_read_notify()->add_forum_ids(1);
    out.push_back(p);
  }
  // The pushed message needs a text and a sender inside its nested message, so it is built apart
  // from the loop. No group id is set on it.
  KvProto pushed = envelope(261);
  pushed.mutable_im_forum_msg_received_req()->mutable_msg()->set_text("hi");
  pushed.mutable_im_forum_msg_received_req()->mutable_msg()->set_sender_uid(3);
  out.push_back(pushed);
  return out;
}

class QunUserCoreTest : public linktest::LinkPeerTest {
 protected:
  // The link has to be connected before a test body runs, since requests answer true only when
  // their envelope went to a connected link.
  void SetUp() override {
    LinkPeerTest::SetUp();
    ASSERT_TRUE(connectLink());
  }
  // Hands the envelope straight to one wrapper without going through the link. The answer is
  // whether that wrapper consumed it, which is independent of whether a model took the resulting
  // report.
  bool offer(BaseWrapper& w, const KvProto& p) {
    return w.handleProtocol(ProxyProtocol::protocolWithKvProto(p));
  }
};

TEST_F(QunUserCoreTest, TheGroupCorePassesEveryReportUpOrDropsIt) {
  QunCore core(link);
  // No model: every report is dropped.
  for (const auto& p : everyQunNotice()) EXPECT_TRUE(offer(core.wrapper(), p)) << p.type();

  quntest::QunRecorder full;
  // The same core and wrapper are kept while the model is swapped, so the three passes differ only
  // in who listens. The delegate is read when a report arrives, so no new core is needed.
  core.setDelegate(&full);
  for (const auto& p : everyQunNotice()) EXPECT_TRUE(offer(core.wrapper(), p));
  EXPECT_EQ(full.lines.all().size(), 22u);  // one report per notice

  MinimalQunModel minimal;
  core.setDelegate(&minimal);
  for (const auto& p : everyQunNotice()) EXPECT_TRUE(offer(core.wrapper(), p));
  EXPECT_EQ(minimal.calls, 7);  // 252, 254, 256, 265, 327, 329 and the pushed message
}

TEST_F(QunUserCoreTest, TheGroupCoreSpeaksInGroupRecordsAndReadsTheLoginAfresh) {
  QunCore core(link);
  auto qun = std::make_shared<QunInfo>();
  qun->setQunId(5001);
  // Collects the envelopes in call order, so the indexes below follow the calls: 0 opens the
  // window, 1 sets the receiving mode, 2 asks for unread messages, 3 is the group without an id.
  // The search and the join return nothing, so their envelopes are the only evidence that they
  // were sent.
  auto got = envelopesSentBy([&] {
    EXPECT_TRUE(core.setConversationOpen(true, qun));
    EXPECT_TRUE(core.setAutoReceive(false, qun));
    EXPECT_TRUE(core.queryUnreadMessages(qun));
    EXPECT_TRUE(core.setConversationOpen(false, std::make_shared<QunInfo>()));  // no id: group 0
    core.searchQunInfoByNumber(880001);
    core.joinQun(5002, "hello");
  });
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].update_forum_chat_window_state_req().forum_id(), 5001u);
  EXPECT_EQ(got[1].save_forum_display_mode_req().forum_id(), 5001u);
  EXPECT_EQ(got[2].im_forum_get_unread_msg_req().forum_id(), 5001u);
  EXPECT_EQ(got[3].update_forum_chat_window_state_req().forum_id(), 0u);
  EXPECT_EQ(got[4].search_forum_by_id_req().forum_number(), 880001u);
  EXPECT_EQ(got[5].join_forum_req().auth_msg(), "hello");

  auto auth = std::make_shared<AuthStorage>();
  auth->setUid(10001);
  auth->setUsername("demo");
  CoreStorage::shared()->setAuthStorage(auth);
  EXPECT_EQ(core.myUid(), 10001u);
  EXPECT_EQ(core.myName(), "demo");
  // A second storage object replaces the first instead of changing it. A core that had kept the
  // first object, or a copy of the id, would still answer 10001 here.
  auto again = std::make_shared<AuthStorage>();
  again->setUid(10002);
  CoreStorage::shared()->setAuthStorage(again);
  EXPECT_EQ(core.myUid(), 10002u);
  // The same request that answered true above must answer false once the link is down.
  link->disconnect();
  EXPECT_FALSE(core.queryUnreadMessages(qun));
}

TEST_F(QunUserCoreTest, TheUserInfoCoreForwardsBothWaysAndRenamesThePortraitAnswer) {
  UserInfoCore core(link);
  quntest::UserRecorder model;
  // The recorder serves as a core delegate here and as a wrapper delegate in later tests, so the
  // cast states which of the two interfaces is meant.
  core.setDelegate(static_cast<UserInfoCoreDelegate*>(&model));
  // The link is connected at this point, so the false answer comes from the empty id list and not
  // from a failed send.
  EXPECT_FALSE(core.queryUserPortrait({}));
  auto got = envelopesSentBy([&] {
    EXPECT_TRUE(core.queryUserPortrait({4}));
    EXPECT_TRUE(core.queryUserInfo({4}));
    core.queryUserFans(4);
    core.updateRemark(4, "x");
    core.getImGenericStore({4}, 4, 1);
  });
  ASSERT_EQ(got.size(), 5u);
  // The types follow the call order: portrait 184, user info 54, fans 279, remark 87 and generic
  // store 346.
  EXPECT_EQ((std::vector<int>{got[0].type(), got[1].type(), got[2].type(), got[3].type(), got[4].type()}),
            (std::vector<int>{184, 54, 279, 87, 346}));

  KvProto portraits = envelope(185);
  portraits.mutable_im_user_portrait1x1_ack()->set_result(KvProtos::ImUserPortrait1x1Ack::RESULT_VALUE_0);
  portraits.mutable_im_user_portrait1x1_ack()->add_portraits()->set_uid(4);
  portraits.mutable_im_user_portrait1x1_ack()->mutable_portraits(0)->set_portrait_url("http://p/4");
  EXPECT_TRUE(offer(core.wrapper(), portraits));
  EXPECT_EQ(model.lines.all(), Strings{"portrait [4 portrait='http://p/4']"});

  // A model that takes none of the answers: each is dropped, and still consumed.
  UserInfoCoreDelegate none;
  // The plain delegate class can be instantiated because it has no pure methods, unlike the group
  // core's delegate, so a user model may leave out any report.
  core.setDelegate(&none);
  // The envelopes carry no payload, so this also checks that an answer with an unset body is
  // consumed and not left for another wrapper.
  for (int type : {55, 59, 85, 88, 94, 144, 146, 155, 156, 172, 173, 179, 185, 202, 243, 245, 347, 348})
    EXPECT_TRUE(offer(core.wrapper(), envelope(type))) << type;

  auto auth = std::make_shared<AuthStorage>();
  auth->setUid(77);
  auth->setGalleryUploadUrl({"http://up"});
  auth->setGalleryDownloadUrl({"http://down"});
  auth->setGalleryRemoveUrl({"http://rm"});
  CoreStorage::shared()->setAuthStorage(auth);
  EXPECT_EQ(core.uid(), 77u);
  EXPECT_EQ(core.uploadGalleryUrls(), std::vector<std::string>{"http://up"});
  EXPECT_EQ(core.downloadGalleryUrls(), std::vector<std::string>{"http://down"});
  EXPECT_EQ(core.galleryRemoveUrl(), std::vector<std::string>{"http://rm"});
  // With an empty login record the getters must fall back to 0 and empty lists, and must not
  // repeat the values read a moment ago.
  CoreStorage::shared()->setAuthStorage(std::make_shared<AuthStorage>());
  EXPECT_EQ(core.uid(), 0u);
  EXPECT_TRUE(core.uploadGalleryUrls().empty());
}

// The channel wrapper's side of the shared types: it inspects channel changes.
class ChannelSide : public ChannelWrapperDelegate {
 public:
  // Notes the user id and marks a kick, so the plain and the kicked change of user 5 read "243 5"
  // and "243 5 kicked". The method returns nothing, so a listener here cannot claim the envelope.
  void onImUserChannelChanged(const KvProtos::ImUserChannelChanged& c) override {
    seen.add("243 " + std::to_string(c.uid()) + (c.kicked() ? " kicked" : ""));
  }
  quntest::Lines seen;
};

TEST_F(QunUserCoreTest, SharedTypesReachTheRightWrapperWhateverTheRegistrationOrder) {
  // Two social answers travel inside the same outer envelope type, 280, and differ only in their
  // inner type: 40 is the fans count the user wrapper takes, 37 is one that none of the wrappers
  // in this test takes.
  KvSocProtos::KvSoc fans;
  fans.set_type(static_cast<KvSocProtos::KvSoc::Type>(40));
  fans.mutable_fans_count_ack()->set_uid(9);
  fans.mutable_fans_count_ack()->set_fans_count(5);
  KvSocProtos::KvSoc other;
  other.set_type(static_cast<KvSocProtos::KvSoc::Type>(37));
  KvProto imPush = envelope(214);
  imPush.mutable_update_ignore_push_ack()->set_result(KvProtos::UpdateIgnorePushAck::RESULT_SUCCESS);
  imPush.mutable_update_ignore_push_ack()->set_push_type(KvProtos::PUSH_TYPE_IM);
  // The two push switches are equal except for the push type, so a wrapper has to look into the
  // payload to decide whether the envelope is its own.
  KvProto channelPush = imPush;
  channelPush.mutable_update_ignore_push_ack()->set_push_type(KvProtos::PUSH_TYPE_CHANNEL);
  KvProto channelChange = envelope(243);
  channelChange.mutable_im_user_channel_changed()->set_uid(5);
  channelChange.mutable_im_user_channel_changed()->set_sid(1001);
  channelChange.mutable_im_user_channel_changed()->set_channel_desc("hall");
  KvProto kicked = channelChange;
  kicked.mutable_im_user_channel_changed()->set_kicked(true);
  // The order matters to the wait below. The last push is one that no wrapper consumes, so when
  // the tail has seen its second envelope the earlier pushes have already been dispatched.
  const std::vector<KvProto> pushes = {imPush,
                                       channelPush,
                                       channelChange,
                                       kicked,
                                       linktest::transmitNotify(1, fans.SerializeAsString()),
                                       linktest::transmitNotify(1, other.SerializeAsString())};

  for (bool ownFirst : {true, false}) {
    SCOPED_TRACE(ownFirst ? "user information first" : "channel and IM first");
    // Recorders are declared before the wrappers that point to them, so they are destroyed after
    // them. Everything is local to the loop body, so the second pass starts with empty recorders
    // and registers its wrappers anew.
    quntest::UserRecorder users;
    quntest::QunRecorder quns;
    ChannelSide channel;
    imtest::Recorder im;
    std::unique_ptr<UserInfoWrapper> userWrapper;
    std::unique_ptr<QunWrapper> qunWrapper;
    std::unique_ptr<ChannelWrapper> channelWrapper;
    std::unique_ptr<ImWrapper> imWrapper;
    auto own = [&] {
      userWrapper = std::make_unique<UserInfoWrapper>(link, static_cast<UserInfoWrapperDelegate*>(&users));
      qunWrapper = std::make_unique<QunWrapper>(link, &quns);
    };
    auto others = [&] {
      channelWrapper = std::make_unique<ChannelWrapper>(link, &channel);
      imWrapper = std::make_unique<ImWrapper>(link, &im);
    };
    if (ownFirst) {
      own();
      others();
    } else {
      others();
      own();
    }
    // Created after the four wrappers in both passes, so it sees just what they left unconsumed.
    linktest::RecordingWrapper tail(link);
    for (const auto& p : pushes)
      ASSERT_TRUE(peer.send(activeSession(), p)) << p.type() << " " << p.IsInitialized();
    ASSERT_TRUE(runUntil([&] { return tail.seen.size() >= 2; })) << testing::PrintToString(tail.types());
    // What none of these consumed: the kicked change and the other social answer (the channel wrapper takes
    // the channel push switch).
    EXPECT_EQ(tail.types(), (std::vector<int>{243, 280}));
    // The plain change is reported in both passes, even when the channel wrapper looked at it
    // first, because inspecting does not consume it. The kicked change is absent: the user wrapper
    // leaves that one alone.
    EXPECT_EQ(users.lines.all(), (Strings{"channelchanged 5 channel=1001 desc='hall'", "fans 9 fans=5"}));
    EXPECT_TRUE(quns.lines.all().empty());
    // The channel wrapper inspects the kicked change always, the plain one only when it comes first.
    EXPECT_EQ(channel.seen.all(), ownFirst ? Strings{"243 5 kicked"} : (Strings{"243 5", "243 5 kicked"}));
  }
}

TEST_F(QunUserCoreTest, TruncatedAndDamagedEnvelopesNeverUpsetEitherWrapper) {
  quntest::QunRecorder quns;
  quntest::UserRecorder users;
  QunWrapper qunWrapper(link, &quns);
  UserInfoWrapper userWrapper(link, static_cast<UserInfoWrapperDelegate*>(&users));
  std::vector<std::string> goldens;
  // The partial form of serializing is used because it does not insist on required fields, so an
  // incomplete envelope can still serve as a starting point for damage.
  for (const auto& p : everyQunNotice()) goldens.push_back(p.SerializePartialAsString());
  KvProto unread = envelope(274);
  unread.mutable_im_forum_get_unread_msg_ack()->set_result(KvProtos::ImForumGetUnreadMsgAck::RESULT_SUCCESS);
  // Each text holds an image tag, so the parsed messages have attachments with ranges into the
  // text. Damage to these bytes is what puts the range check at the end to work.
  for (int i = 0; i < 3; ++i) {
    auto* m = unread.mutable_im_forum_get_unread_msg_ack()->add_msgs();
    m->set_text("[zqimg]http://p/" + std::to_string(i) + "[/zqimg]");
    m->set_sender_uid(i + 1);
  }
  goldens.push_back(unread.SerializePartialAsString());
  KvProto detail = envelope(94);
  detail.mutable_im_user_detail_ack()->set_result(KvProtos::ImUserDetailAck::RESULT_SUCCESS);
  detail.mutable_im_user_detail_ack()->mutable_detail()->set_birthday("19900102");
  detail.mutable_im_user_detail_ack()->mutable_detail()->mutable_im_user_info()->mutable_user_info()->set_uid(
      6);
  goldens.push_back(detail.SerializePartialAsString());
  KvProto status = envelope(172);
  auto* record = status.mutable_im_user_status_ack()->add_statuses();
  record->set_uid(3);
  record->set_state(static_cast<KvProtos::ImUserState>(2));
  record->set_platform(KvProtos::UserStatus::PLATFROM_VALUE_1);
  goldens.push_back(status.SerializePartialAsString());
  KvSocProtos::KvSoc fans;
  fans.set_type(static_cast<KvSocProtos::KvSoc::Type>(40));
  fans.mutable_fans_count_ack()->set_uid(9);
  goldens.push_back(linktest::transmitNotify(1, fans.SerializeAsString()).SerializePartialAsString());

  // Read as the link reads: a partial parse, then the required-field check.
  size_t offered = 0;
  // Bytes that fail to parse or lack a required field yield no protocol and are not counted. The
  // rest go to the group wrapper first and to the user wrapper only if it declines. The result is
  // ignored, since damage may turn the type into one neither handles.
  auto offerBytes = [&](const std::string& bytes) {
    auto protocol = ProxyProtocol::protocolFilledBy(
        [&](KvProto* proto) { return proto->ParsePartialFromString(bytes) && proto->IsInitialized(); });
    if (!protocol) return;
    ++offered;
    if (!qunWrapper.handleProtocol(protocol)) (void)userWrapper.handleProtocol(protocol);
  };
  // Cuts each envelope at every length, from the empty string (n = 0) to the whole envelope (n =
  // size).
  for (const auto& g : goldens)
    for (size_t n = 0; n <= g.size(); ++n) offerBytes(g.substr(0, n));
  // The seed is fixed, so the same build repeats the same damage and a failure can be reproduced.
  std::mt19937 random(55);
  for (int i = 0; i < 100000; ++i) {
    std::string bytes = goldens[random() % goldens.size()];
    const int edits = 1 + random() % 4;
    // Between 1 and 4 edits are made. A truncation can leave nothing, and the loop then stops,
    // because the next edit would take a remainder by a size of zero.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      switch (random() % 3) {
        case 0:
          bytes[random() % bytes.size()] = static_cast<char>(random());
          break;
        case 1:
          bytes.resize(random() % bytes.size());
          break;
        default:
          // The position may equal the size, which appends. The inserted run is 1 to 8 copies of
          // one byte.
          bytes.insert(random() % (bytes.size() + 1),
                       std::string(1 + random() % 8, static_cast<char>(random())));
      }
    }
    offerBytes(bytes);
  }
  // Guards against an empty success: if nearly all the input were rejected by the parser, the
  // wrappers would hardly have been exercised.
  EXPECT_GT(offered, 1000u);
  // Looks at the last batch of messages reported. The sum is made in 64 bits so that a huge
  // location plus length cannot wrap around to a small number and pass, and a message without text
  // counts as length 0.
  for (const auto& m : quns.lastMessages)
    for (const auto& a : m->attachmentList())
      EXPECT_LE(uint64_t(a->rangeInMessage().location) + a->rangeInMessage().length,
                m->text().value_or("").size());
}

constexpr uint32_t kAlice = 1001;
constexpr uint32_t kBob = 1002;
constexpr uint32_t kCarol = 1003;
constexpr uint32_t kQun = 5001;
constexpr uint32_t kCorner = 5002;  // the creator approves who joins

// One signed-in user. The cores and the login wrapper share a single link, and the recorders are
// the models the cores report to by raw pointer, so a Client must stay at one address once it is
// wired up.
struct Client {
  std::shared_ptr<ProtoLink> link;
  std::unique_ptr<QunCore> qun;
  std::unique_ptr<UserInfoCore> users;
  std::unique_ptr<AuthWrapper> auth;
  quntest::QunRecorder qunModel;
  quntest::UserRecorder userModel;
};

class QunUserEndToEndTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start({0, 0, 0}));
    // Each person is entered twice under one uid: as an account, so that login works, and in the
    // directory, so that user queries find them. The digest has to match the "pw-" plus name that
    // signIn sends.
    for (auto [name, uid] :
         {std::pair{"alice", kAlice}, std::pair{"bob", kBob}, std::pair{"carol", kCarol}}) {
      kivotest::PeerAccount account;
      account.username = name;
      account.digest = std::string("pw-") + name;
      account.uid = uid;
      account.passport = name;
      accounts.addAccount(account);
      kivotest::PeerDirectoryUser user;
      user.uid = uid;
      user.nick = name;
      directory.addUser(user);
    }
    quns.addQun({kQun, 880001, "Kivo fans", kAlice, "alice", "http://icon/5001", 0, {kAlice, kBob, kCarol}});
    // Bob is the sole member at first, so group 5002 does not show in Alice's list and Carol has
    // something to join.
    quns.addQun({kCorner, 880002, "corner", kBob, "bob", "", 1, {kBob}});
  }
  void TearDown() override {
    // Clients go first, while the peer is still running, so that no link or core outlives the
    // service it talks to.
    clients.clear();
    peer.stop();
    KivoTest::TearDown();
  }

  // A signed-in client with its group and user-information cores; true once the group list arrived.
  Client& signIn(const std::string& name) {
    auto client = std::make_unique<Client>();
    client->link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(),
                                               std::vector<std::string>{"127.0.0.1"}, peer.ports());
    client->qun = std::make_unique<QunCore>(client->link);
    // The models are attached before the link connects, because a report that arrives while no
    // model is set is dropped, and the group list comes right after login.
    client->qun->setDelegate(&client->qunModel);
    client->users = std::make_unique<UserInfoCore>(client->link);
    client->users->setDelegate(static_cast<UserInfoCoreDelegate*>(&client->userModel));
    client->auth = std::make_unique<AuthWrapper>(client->link);
    EXPECT_TRUE(client->link->connect());
    // connect() only starts the connection, so login has to wait until the link reports itself
    // connected.
    EXPECT_TRUE(runUntil([&] { return client->link->isConnected(); }));
    client->auth->login(name, "pw-" + name, false, "kivo-test", std::nullopt, 0, std::nullopt, 0, false, true,
                        false, false);
    // EXPECT is used here because the ASSERT macros return without a value and cannot stand in a
    // function that returns a reference.
    EXPECT_TRUE(runUntil([&] { return !client->qunModel.lines.starting("ids ").empty(); }));
    clients.push_back(std::move(client));
    return *clients.back();
  }

  // Prefixes are given with their trailing space, so "remark " does not match a "remarkack" line
  // and "add " does not match a longer word.
  bool wait(const quntest::Lines& lines, const std::string& prefix, size_t n = 1) {
    return runUntil([&] { return lines.starting(prefix).size() >= n; });
  }

  // Declaration order is construction order: the peer comes before the front ends built on it, and
  // the accounts before the two that refer to them.
  kivotest::FrontendPeer peer;
  kivotest::AccountFrontend accounts{peer};
  kivotest::QunFrontend quns{peer, accounts};
  kivotest::DirectoryFrontend directory{peer, accounts};
  // Holding pointers keeps the references returned by signIn valid when a second client makes the
  // vector grow.
  std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(QunUserEndToEndTest, TheGroupListAtLoginIsFollowedByPropertiesAndModes) {
  Client& a = signIn("alice");
  ASSERT_TRUE(wait(a.qunModel.lines, "automodes "));
  ASSERT_TRUE(wait(a.qunModel.lines, "properties "));
  const auto lines = a.qunModel.lines.all();
  EXPECT_EQ(lines.at(0), "ids [5001]");
  EXPECT_EQ(a.qunModel.lines.starting("properties "), Strings{"properties [5001 880001 'http://icon/5001']"});
  EXPECT_EQ(a.qunModel.lines.starting("automodes "), Strings{"automodes [5001=1]"});
}

TEST_F(QunUserEndToEndTest, AGroupMessageReachesTheOtherMemberAcknowledgedAndTheSenderHearsItsResult) {
  Client& a = signIn("alice");
  Client& b = signIn("bob");
  runFor(3);
  auto message = std::make_shared<QunMessage>();
  message->setQunId(kQun);
  message->setText("hello group");
  message->setMsgId(1700000001);
  message->setSenderName("alice");
  ASSERT_TRUE(a.qun->sendQunMessage(message));
  ASSERT_TRUE(wait(b.qunModel.lines, "messages "));
  const auto got = b.qunModel.lastMessages;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->text(), "hello group");
  EXPECT_EQ(got[0]->senderUid(), kAlice);
  EXPECT_EQ(got[0]->senderName(), "alice");
  EXPECT_EQ(got[0]->state(), QunMessageStateReceived);
  // B's client acknowledged the push (before reporting it).
  ASSERT_TRUE(peer.waitForType(262));
  const auto acks = peer.receivedOfType(262);
  // One push gives one acknowledgement. Alice sends none, which fits with her not being sent her
  // own message.
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].proto.im_forum_msg_received_ack().forum_id(), kQun);
  EXPECT_EQ(acks[0].proto.im_forum_msg_received_ack().seq(), 1u);
  ASSERT_TRUE(wait(a.qunModel.lines, "sendresult "));
  const auto result = a.qunModel.lines.starting("sendresult ");
  // Compares the start of the line only: result 0, the group and the message id set above, which
  // comes back as the sequence id. The send time that follows is not known in advance.
  EXPECT_EQ(result.at(0).rfind("sendresult 0 5001 1700000001 ", 0), 0u) << result.at(0);
  EXPECT_TRUE(a.qunModel.lines.starting("messages ").empty());  // the sender is not sent its own message
}

TEST_F(QunUserEndToEndTest, UnreadMessagesAreFetchedWithTheirReceipt) {
  Client& a = signIn("alice");
  auto message = std::make_shared<QunMessage>();
  message->setQunId(kQun);
  message->setText("while you were away");
  message->setSenderName("alice");
  ASSERT_TRUE(a.qun->sendQunMessage(message));
  // The result shows that the service has handled the message, so the unread count can be read at
  // once. Carol must still be signed out here, or the message would not be left waiting for her.
  ASSERT_TRUE(wait(a.qunModel.lines, "sendresult "));
  ASSERT_EQ(quns.unreadCount(kCarol, kQun), 1u);

  // The service tells a member what waits for it once the member has asked for its receiving modes.
  Client& c = signIn("carol");
  ASSERT_TRUE(wait(c.qunModel.lines, "unread "));
  EXPECT_EQ(c.qunModel.lines.starting("unread "), Strings{"unread 5001 1 1"});
  auto qun = std::make_shared<QunInfo>();
  qun->setQunId(kQun);
  ASSERT_TRUE(c.qun->queryUnreadMessages(qun));
  ASSERT_TRUE(wait(c.qunModel.lines, "messages "));
  ASSERT_EQ(c.qunModel.lastMessages.size(), 1u);
  EXPECT_EQ(c.qunModel.lastMessages[0]->text(), "while you were away");
  ASSERT_TRUE(peer.waitForType(281));
  const auto receipt = peer.receivedOfType(281).at(0).proto.im_forum_get_unread_msg_ack_res();
  EXPECT_EQ(receipt.forum_id(), kQun);
  EXPECT_EQ(receipt.count(), 1u);
  // The receipt names the send time of the fetched message, and its arrival is what brings the
  // service's unread count back to 0.
  EXPECT_EQ(receipt.send_time(), c.qunModel.lastMessages[0]->sendTime().value_or(0));
  EXPECT_TRUE(runUntil([&] { return quns.unreadCount(kCarol, kQun) == 0; }));
}

TEST_F(QunUserEndToEndTest, PushedUserChangesReachTheCoresModel) {
  Client& a = signIn("alice");
  ASSERT_TRUE(directory.pushStatus(kAlice, kBob, 2));
  ASSERT_TRUE(wait(a.userModel.lines, "status "));
  EXPECT_EQ(a.userModel.lines.starting("status "), Strings{"status [1002 status=2/1/1]"});
  // A kick out of a channel is not the user directory's: only the plain change arrives.
  ASSERT_TRUE(directory.pushChannel(kAlice, kBob, 1001, "Kivo hall", true));
  // Sent after the kick on purpose: once this change has arrived, the kick has already passed, so
  // a single line in the list proves it was not reported. In that line the first 1002 is Bob and
  // the second is the channel.
  ASSERT_TRUE(directory.pushChannel(kAlice, kBob, 1002, "Lobby", false));
  ASSERT_TRUE(wait(a.userModel.lines, "channelchanged "));
  ASSERT_TRUE(directory.pushStore(kAlice, kBob, 1, "bubble-7"));
  ASSERT_TRUE(wait(a.userModel.lines, "storeupdated "));
  EXPECT_EQ(a.userModel.lines.starting("channelchanged "),
            Strings{"channelchanged 1002 channel=1002 desc='Lobby'"});
  EXPECT_EQ(a.userModel.lines.starting("storeupdated "), Strings{"storeupdated 1002 'bubble-7' 1"});
  ASSERT_TRUE(directory.pushVip(kAlice, kBob, 3, 1));
  ASSERT_TRUE(wait(a.userModel.lines, "vipchanged "));
  EXPECT_EQ(a.userModel.lines.starting("vipchanged "), Strings{"vipchanged 1002 vip=3/1"});
}

TEST_F(QunUserEndToEndTest, QueriesAnswerFromTheDirectoryWithATicketAndItsExpiry) {
  Client& a = signIn("alice");
  directory.setTicket(4242, "photo-ticket", 7200, 1700000000123ull);
  // Taken before the request, since the client turns the lifetime into an absolute expiry on its
  // own clock.
  const double asked = platform::Clock::current().sinceReferenceDate();
  ASSERT_TRUE(a.users->getTicket(101001));
  ASSERT_TRUE(wait(a.userModel.lines, "ticket "));
  ASSERT_TRUE(a.userModel.lastTicket);
  EXPECT_EQ(a.userModel.lastTicket->ticketKey(), 4242u);
  EXPECT_EQ(a.userModel.lastTicket->ticket(), "photo-ticket");
  EXPECT_EQ(a.userModel.lastTicket->timestamp(), 1700000000123ull);
  // The sum is cut to whole seconds before it is narrowed: asked at 100.6 with 7200 seconds to
  // live, the ticket expires at 7300.
  EXPECT_EQ(a.userModel.lastTicket->expire(), static_cast<uint32_t>(static_cast<int64_t>(asked + 7200)));
  EXPECT_EQ(peer.receivedOfType(145).at(0).proto.get_ticket_req().imid(), 101001u);

  auto bob = directory.user(kBob).value();
  bob.fans = 321;
  bob.portraitUrl = "http://p/bob";
  // Adding a user under an existing uid replaces the entry, so this must come before the queries
  // that expect the new fans count and portrait.
  directory.addUser(bob);
  a.users->queryUserFans(kBob);
  ASSERT_TRUE(a.users->queryUserPortrait({kBob, kCarol}));
  a.users->updateRemark(static_cast<int32_t>(kBob), "Bobby");
  // The acknowledgement is awaited before the remark is read back, so the query cannot overtake
  // the update.
  ASSERT_TRUE(wait(a.userModel.lines, "remarkack "));
  a.users->queryUserRemark({kBob, kCarol});
  ASSERT_TRUE(wait(a.userModel.lines, "remark "));
  // Fans and portrait need no wait of their own, because they were requested before the remark
  // whose answer has arrived. Carol was asked about too but has no portrait or remark set, so the
  // answers list Bob alone.
  EXPECT_EQ(a.userModel.lines.starting("fans "), Strings{"fans 1002 fans=321"});
  EXPECT_EQ(a.userModel.lines.starting("portrait "), Strings{"portrait [1002 portrait='http://p/bob']"});
  EXPECT_EQ(a.userModel.lines.starting("remarkack "), Strings{"remarkack 1002 0"});
  EXPECT_EQ(a.userModel.lines.starting("remark "), Strings{"remark [1002 remark='Bobby']"});
}

TEST_F(QunUserEndToEndTest, AJoinRequestIsApprovedByTheCreator) {
  Client& b = signIn("bob");
  Client& c = signIn("carol");
  c.qun->searchQunInfoByNumber(880002);
  ASSERT_TRUE(wait(c.qunModel.lines, "search "));
  EXPECT_EQ(c.qunModel.lines.starting("search "),
            Strings{"search 5002 name='corner' num=880002 creator='bob' auth=1"});
  c.qun->joinQun(kCorner, "let me in");
  ASSERT_TRUE(wait(c.qunModel.lines, "join "));
  // Result 0 says the request was taken, not that Carol is a member; membership follows with Bob's
  // approval below.
  EXPECT_EQ(c.qunModel.lines.starting("join "), Strings{"join 0 5002"});
  ASSERT_TRUE(wait(b.qunModel.lines, "add "));
  EXPECT_EQ(b.qunModel.lines.starting("add "), Strings{"add 5002 1003 'let me in'"});

  // Counted before the approval, because signing in already sent such queries; only a rise above
  // this number shows that the approval caused another.
  const size_t propertyQueries = peer.receivedOfType(275).size();
  ASSERT_TRUE(b.qun->sendAddQunAck(kCorner, kCarol, true));
  ASSERT_TRUE(wait(b.qunModel.lines, "processed "));
  // This report gives the requester first and the group second, the reverse of the "add" line
  // above.
  EXPECT_EQ(b.qunModel.lines.starting("processed "), Strings{"processed 1003 5002"});
  ASSERT_TRUE(wait(c.qunModel.lines, "approved "));
  EXPECT_EQ(c.qunModel.lines.starting("approved "), Strings{"approved 5002 'corner'"});
  // The approval asked for the group properties again.
  EXPECT_TRUE(runUntil([&] { return peer.receivedOfType(275).size() > propertyQueries; }));
  EXPECT_EQ(quns.members(kCorner), (std::vector<uint32_t>{kBob, kCarol}));
}

}  // namespace
