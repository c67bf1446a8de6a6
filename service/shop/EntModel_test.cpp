// The entertainment model over the signed-in link to the loopback front end: what it sends (byte for byte
// against the hand-worked records), what it makes of the service's records, the channel notifications it
// follows and the activity JSON.
#include "service/shop/EntModel.h"

#include <gtest/gtest.h>

#include "kivo_cs.pb.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "service/http/HTTPCore.h"
#include "service/shop/ConsumeInfo.h"
#include "service/shop/GiftConfigModel.h"
#include "service/shop/PaymentConfirm.h"
#include "testing/ent/EntGoldenBytes.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/LogCapture.h"
#include "testing/shop/ShopTest.h"

namespace {

using KvProtos::KvProto;
using kivotest::wire;
namespace golden = kivotest::entgolden;

class EntModelTest : public kivotest::ShopTest {
 protected:
  void SetUp() override {
    kivotest::ShopTest::SetUp();
    httpCore = std::make_unique<HTTPCore>();
    giftConfig = std::make_unique<GiftConfigModel>(*httpCore);
    EntModelHooks hooks;
    hooks.myUid = [] { return 1000u; };
    hooks.myNick = [] { return std::string("a"); };
    hooks.isOnline = [this](bool) { return online; };
    hooks.showError = [this](const std::string& text) { errors.push_back(text); };
    model = std::make_unique<EntModel>(TransmitCore::sharedObject(), *giftConfig, hooks);
    for (const char* name : {kSendGiftResultNotification, kGiftEventNotification, kConsumeConfirmNotification,
                             kKvBConfirmNotification, kEntActivityEnabledNotification,
                             kEntActivityUrlUpdatedNotification, kEntActivityRemovedNotification,
                             kEntActivityBroadcastNotification})
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) { posted.push_back(n); });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    model.reset();
    giftConfig.reset();
    httpCore.reset();
    kivotest::ShopTest::TearDown();
  }
  // The entertainment data the front end received, in order.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& r : front.receivedOfType(KvProto::TRANSMIT_DATA_SEND))
      if (r.proto.transmit_data_send().type() == 4) out.push_back(r.proto.transmit_data_send().data());
    return out;
  }
  void receive(const std::string& data) {
    KvProto proto;
    proto.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
    proto.mutable_transmit_data_notify()->set_type(static_cast<KvProtos::TransmitType>(4));
    proto.mutable_transmit_data_notify()->set_data(data);
    const size_t before = posted.size();
    (void)before;
    ASSERT_TRUE(front.send(proto));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& n : posted) out.push_back(n.name);
    return out;
  }
  void post(const char* name, platform::Value::Dictionary info) {
    platform::NotificationCenter::defaultCenter().post(name, nullptr, platform::Value(std::move(info)));
  }
  static std::string activity(uint32_t minType, const std::string& payload) {
    PComboAppReqActivityClientMsg msg;
    msg.moduleId = 2200;
    msg.maxType = 2013;
    msg.minType = minType;
    msg.payload = payload;
    pCommonData common;
    common.minType = 123;
    common.payload = ent::packToString(msg);
    return ent::packToString(common);
  }
  static std::string activityInfo(uint32_t status, ent::StrMap strInfo) {
    ActivityChannelInfo info;
    info.status = status;
    info.strInfo = std::move(strInfo);
    return ent::packToString(info);
  }

  bool online = true;
  std::vector<std::string> errors;
  std::vector<platform::Notification> posted;
  std::unique_ptr<HTTPCore> httpCore;
  std::unique_ptr<GiftConfigModel> giftConfig;
  std::unique_ptr<EntModel> model;
};

TEST_F(EntModelTest, AnAccountUsersGiftReachesTheFrontEndByteForByte) {
  signIn();
  model->sendGift(20, 2000, "b", 1);
  ASSERT_TRUE(runUntil([&] { return sent().size() == 1; }));
  // The top channel is the current one (none here): the golden record with top channel 88 less that field.
  std::string expected = golden::giftRequestMessage();
  expected.replace(10 + 14 + 16, 4, wire("00000000"));
  EXPECT_EQ(expected, sent()[0]);

  model->queryFreeProps();
  ASSERT_TRUE(runUntil([&] { return sent().size() == 2; }));
  EXPECT_EQ(golden::freePropsQueryMessage(), sent()[1]);

  auto info = std::make_shared<ConsumeInfo>();
  info->setUid(1000);
  info->setOrderId("o1");
  info->setAppData(kivotest::hexBytes("0100ff"));
  model->confirmConsume(info, 1);
  model->confirmConsume(std::make_shared<ConsumeInfo>(), 1);  // no order id: nothing
  model->confirmConsume(nullptr, 2);
  ASSERT_TRUE(runUntil([&] { return sent().size() == 3; }));
  EXPECT_EQ(golden::deductionAnswerMessage(), sent()[2]);

  online = false;
  model->sendGift(20, 2000, "b", 1);
  model->queryChannelActivity();
  ASSERT_TRUE(runUntil([&] { return sent().size() == 4; }));
  std::string query = golden::activityQueryMessage();
  // Sub-channel and top channel are the current ones (none here).
  query.replace(10 + 14 + 4 + 8, 4, wire("00000000"));
  query.replace(10 + 14 + 4 + 12 + 14 + 8, 4, wire("00000000"));
  EXPECT_EQ(query, sent()[3]);
}

TEST_F(EntModelTest, AGuestsGiftSendsNothing) {
  auto& auth = AuthModel::sharedObject();
  auth.setHostName("127.0.0.1", front.ports());
  bool guest = false;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kAnonymousLoginSucceededNotification, [&guest](const platform::Notification&) { guest = true; });
  auth.anonymousLogin();
  ASSERT_TRUE(runUntil([&] { return guest; }));
  model->sendGift(20, 2000, "b", 1);
  model->queryFreeProps();
  model->queryChannelActivity();  // sent without a login check: marks the end of what went out
  ASSERT_TRUE(runUntil([&] { return !sent().empty(); }));
  runUntilIdle();
  ASSERT_EQ(1u, sent().size());
  EXPECT_EQ(123, sent()[0][4]);  // only the activity query
}

TEST_F(EntModelTest, ResultsDeductionRequestsAndGiftsArePosted) {
  signIn();
  receive(golden::giftResultListMessage());
  receive(golden::deductionRequestListMessage());
  ASSERT_TRUE(runUntil([&] { return posted.size() == 2; }));
  EXPECT_EQ(kSendGiftResultNotification, posted[0].name);
  EXPECT_EQ(9, posted[0].userInfo[kSendGiftResultKey].asInt());
  EXPECT_EQ(3, posted[0].userInfo[kSendGiftNumKey].asInt());
  EXPECT_EQ(2, posted[0].userInfo[kSendGiftLeftNumKey].asInt());
  EXPECT_EQ(kConsumeConfirmNotification, posted[1].name);
  auto consume = std::dynamic_pointer_cast<ConsumeInfo>(posted[1].userInfo[kConsumeInfoKey].asObject());
  ASSERT_TRUE(consume);
  EXPECT_EQ("o1", consume->orderId());
  EXPECT_EQ("ok?", consume->notifyText());
  EXPECT_EQ(kivotest::hexBytes("0100ff"), consume->appData());

  // A request with an address goes to the payment confirmation only.
  MoneyConfirmReq req;
  req.orderId = "o2";
  req.confirmUrl = "http://127.0.0.1:1/confirm?k=1";
  comboAppClient::ModuleMsg m;
  m.moduleId = 2008;
  m.maxType = 1009;
  m.minType = 1;
  m.payload = ent::packToString(req);
  PComboAppActionCZipMsg zipped;
  zipped.zipped = 1;
  zipped.msgs = {m};
  pCommonData common;
  common.minType = 120;
  common.payload = ent::packToString(zipped);
  receive(ent::packToString(common));
  ASSERT_TRUE(runUntil([&] { return posted.size() == 3; }));
  EXPECT_EQ(kKvBConfirmNotification, posted[2].name);
  EXPECT_EQ(req.confirmUrl, posted[2].userInfo[kKvBConfirmUrlKey].asString());
}

TEST_F(EntModelTest, DamagedAndForeignRecordsChangeNothing) {
  signIn();
  kivotest::LogCapture log;
  pCommonData own;
  own.minType = 101;  // the client's own kind
  own.payload = golden::giftResultListMessage().substr(10);
  receive(ent::packToString(own));
  receive(golden::giftResultListMessage().substr(0, 8));  // cut after the header
  std::string wrongMax = golden::giftResultListMessage();
  wrongMax[0] = 1;
  receive(wrongMax);
  receive(activity(7, ""));
  receive(golden::giftResultListMessage());  // the marker
  ASSERT_TRUE(runUntil([&] { return posted.size() == 1; }));
  EXPECT_EQ(kSendGiftResultNotification, posted[0].name);
  EXPECT_TRUE(log.contains("ERROR: sMinType:7"));
}

TEST_F(EntModelTest, FreePropsGoFirstOnceAndTheLastOneUsedSelectsTheNext) {
  model->setGiftTypeArray(std::vector<uint32_t>{7, 20, 30, 12});
  RspUserFreePropsData rsp;
  rsp.freeProps = {{"12", "3"}, {"7", "1"}};
  comboAppClient::ModuleMsg m;
  m.moduleId = 2008;
  m.maxType = 20;
  m.minType = 1010;
  m.payload = ent::packToString(rsp);
  PComboAppActionMsg list;
  list.msgs = {m};
  pCommonData common;
  common.minType = 102;
  common.payload = ent::packToString(list);
  model->onTransmitNotify(0, 4, kivotest::bytesOf(ent::packToString(common)));
  EXPECT_EQ((std::vector<uint32_t>{12, 7, 20, 30}), model->giftTypeArray());
  model->mergeGiftProps();
  EXPECT_EQ((std::vector<uint32_t>{12, 7, 20, 30}), model->giftTypeArray());
  EXPECT_EQ(3, model->countWithFreePropsType(12));
  EXPECT_EQ(0, model->countWithFreePropsType(99));
  EXPECT_TRUE(model->trySendFreeGift(7, 0, "", 1));
  EXPECT_FALSE(model->trySendFreeGift(20, 0, "", 1));

  int choiceChanges = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      &choiceChanges, kEntSendGiftChoiceChangedNotification, [&](const platform::Notification&) { ++choiceChanges; });
  model->removeFreeGiftWithType(12);
  EXPECT_EQ(2, model->countWithFreePropsType(12));
  model->removeFreeGiftWithType(12);
  model->removeFreeGiftWithType(12);
  EXPECT_EQ((std::vector<uint32_t>{7, 20, 30}), model->giftTypeArray());
  EXPECT_EQ(7, model->sendGiftType());
  EXPECT_EQ(1, choiceChanges);
  platform::NotificationCenter::defaultCenter().removeObserver(&choiceChanges);

  // Merging into no gift-type list gives the free types alone.
  model->setGiftTypeArray(std::nullopt);
  model->mergeGiftProps();
  EXPECT_EQ((std::vector<uint32_t>{7}), model->giftTypeArray());
}

TEST_F(EntModelTest, ReceivedGiftsAreAnnouncedInOrder) {
  auto gift = [](uint32_t from, bool isFree) {
    auto g = std::make_shared<PropsGiftInfo>();
    g->fromUid = from;
    g->giftType = 20;
    g->count = 2;
    g->isFree = isFree;
    return platform::Value(std::static_pointer_cast<platform::Object>(g));
  };
  post(kChannelVadaVorGiftPropsNotification, {{kChannelVadaVorGiftPropsValueKey, platform::Value::Array{gift(1000, false), gift(5, false), gift(1000, true)}}});
  ASSERT_EQ(3u, posted.size());
  for (const auto& n : posted) EXPECT_EQ(kGiftEventNotification, n.name);
  EXPECT_EQ(5u, std::dynamic_pointer_cast<PropsGiftInfo>(posted[1].userInfo[kGiftEventKey].asObject())->fromUid);
}

TEST_F(EntModelTest, OneTemplateQueryPerChannelAndLeavingResetsTheChannel) {
  post(kChannelAppTypeNotification, {{kChannelAppTypeKey, platform::Value(int64_t(2))}});
  post(kChannelAppTypeNotification, {{kChannelAppTypeKey, platform::Value(int64_t(7))}});
  EXPECT_EQ(7, model->appType());
  EXPECT_TRUE(model->templateQueryScheduled());
  post(kChannelAppInfoNotification, {{kChannelAppInfoVersionKey, platform::Value(int64_t(4))}});
  EXPECT_EQ(4u, model->appVersion());

  // A failed sub-channel switch changes nothing; leaving resets and saves the gift choice.
  platform::Value::Dictionary failed{{kSubChannelChangedResultKey, platform::Value(int64_t(3))}};
  post(kSubChannelChangedNotification, failed);
  EXPECT_EQ(7, model->appType());
  model->setSendGiftType(30);
  model->setSendGiftCount(5);
  post(kChannelQuitNotification, {});
  EXPECT_EQ(0, model->appType());
  EXPECT_EQ(0u, model->appVersion());
  EXPECT_FALSE(model->templateQueryScheduled());
  EXPECT_EQ(30, platform::UserDefaults::standard().integerForKey("SendGiftType"));
  EXPECT_EQ(5, platform::UserDefaults::standard().integerForKey("SendGiftCount"));
  post(kChannelAppTypeNotification, {{kChannelAppTypeKey, platform::Value(int64_t(2))}});
  EXPECT_TRUE(model->templateQueryScheduled());
}

TEST_F(EntModelTest, SettingsStartAtNoChoice) {
  EXPECT_EQ(-1, model->sendGiftType());
  EXPECT_EQ(1, model->sendGiftCount());
  EXPECT_FALSE(model->giftAppEnabled());
  EXPECT_EQ(32u, model->guid().size());
}

TEST_F(EntModelTest, ActivityAnswersUpdatesAndRemovals) {
  auto answer = [&](uint32_t status, ent::StrMap strInfo) {
    model->onTransmitNotify(0, 4, kivotest::bytesOf(activity(2, activityInfo(status, std::move(strInfo)))));
  };
  answer(1, {{"main", "http://a/m"}, {"phoneFullSrc", "http://a/f"}, {"mainversion", "1"}});
  EXPECT_EQ((std::vector<std::string>{kEntActivityEnabledNotification}), names());
  EXPECT_EQ("http://a/m", model->activityUrl());
  answer(1, {{"main", "http://a/m"}, {"mainversion", "1"}});  // records the version
  answer(1, {{"main", "http://a/m2"}, {"phoneFullSrc", "http://a/f2"}, {"mainversion", "2"}});
  EXPECT_EQ((std::vector<std::string>{kEntActivityEnabledNotification, kEntActivityUrlUpdatedNotification}), names());
  EXPECT_EQ("http://a/f2", model->fullActUrl());

  CommDailyMissionInfo mission;
  mission.strInfo1 = {{"x", ""}};
  mission.strInfo2 = {{"c", "x"}};
  model->onTransmitNotify(0, 4, kivotest::bytesOf(activity(4, ent::packToString(mission))));
  EXPECT_EQ("{\"c\":\"x\"}", model->activityBcJson());

  answer(0, {});
  EXPECT_EQ(kEntActivityRemovedNotification, names().back());
  EXPECT_FALSE(model->activityUrl());
  EXPECT_FALSE(model->fullActUrl());
  EXPECT_EQ("{\"c\":\"x\"}", model->activityBcJson());

  // In the next channel an update with the version last seen in the first one is not missed.
  answer(1, {{"main", "http://b/m"}, {"mainversion", "1"}});
  answer(1, {{"main", "http://b/m"}, {"mainversion", "5"}});
  answer(1, {{"main", "http://b/m2"}, {"mainversion", "2"}});
  EXPECT_EQ("http://b/m2", model->activityUrl());
}

TEST_F(EntModelTest, BroadcastJsonFollowsTheRulesAndEscapesHostileText) {
  EXPECT_EQ("{\"a\":1,\"b\":2}", EntModel::jsonByAppendingFromIntMap({{"a", 1}, {"b", 2}}, std::nullopt));
  EXPECT_EQ("{\"a\":1,\"b\":2,\"c\":\"x\"}",
            EntModel::jsonFromByAppendingStringMap({{"c", "x"}, {"d", ""}}, std::string("{\"a\":1,\"b\":2}")));
  EXPECT_EQ("{}", EntModel::jsonByAppendingFromIntMap({}, std::nullopt));
  EXPECT_EQ(std::nullopt, EntModel::jsonFromByAppendingStringMap({{"d", ""}}, std::nullopt));
  EXPECT_EQ("{\"n\":-1}", EntModel::jsonByAppendingFromIntMap({{"n", 0xFFFFFFFF}}, std::nullopt));
  struct Appended {
    std::optional<std::string> origin;
    const char* withString;
    const char* withNumber;
  } appended[] = {
      {std::string("{}"), "{\"c\":\"x\"}", "{\"c\":2}"},
      {std::string(""), "{\"c\":\"x\"}", "{\"c\":2}"},
      {std::nullopt, "{\"c\":\"x\"}", "{\"c\":2}"},
      {std::string("{\"a\":1}"), "{\"a\":1,\"c\":\"x\"}", "{\"a\":1,\"c\":2}"},
  };
  for (const auto& a : appended) {
    SCOPED_TRACE(a.origin.value_or("no origin"));
    EXPECT_EQ(a.withString, EntModel::jsonFromByAppendingStringMap({{"c", "x"}}, a.origin));
    EXPECT_EQ(a.withNumber, EntModel::jsonByAppendingFromIntMap({{"c", 2}}, a.origin));
  }

  CommGroupPKInfo pk;
  pk.intInfo = {{"round", 2}};
  pk.attendants = {{}, {}};
  pk.attendants[0].uid = 1;
  pk.attendants[0].name = "x\",\"admin\":\"1";
  pk.attendants[0].iconUrl = "http://i/1";
  pk.attendants[0].ticket = 5;
  pk.attendants[1].uid = 2;
  pk.attendants[1].name = "y\\\n";
  model->onTransmitNotify(0, 4, kivotest::bytesOf(activity(5, ent::packToString(pk))));
  EXPECT_EQ("{\"round\":2}attendants:[{\"uid\":1,\"name\":\"x\\\",\\\"admin\\\":\\\"1\",\"iconUrl\":\"http://i/1\","
            "\"ticket\":5},{\"uid\":2,\"name\":\"y\\\\\\u000a\",\"iconUrl\":\"\",\"ticket\":0}]",
            model->activityBcJson());

  CommDailyPKInfo daily;
  daily.intInfo = {{"a", 1}};
  daily.strInfo1 = {{"b", "2"}};
  daily.strInfo2 = {{"c", "3"}};
  model->onTransmitNotify(0, 4, kivotest::bytesOf(activity(3, ent::packToString(daily))));
  EXPECT_EQ("{\"a\":1,\"b\":\"2\",\"c\":\"3\"}", model->activityBcJson());

  // A broadcast whose first map is empty still gives a well-formed object: the first member after "{}"
  // takes no comma.
  CommDailyMissionInfo mission;
  mission.strInfo2 = {{"c", "3"}};
  model->onTransmitNotify(0, 4, kivotest::bytesOf(activity(4, ent::packToString(mission))));
  EXPECT_EQ("{\"c\":\"3\"}", model->activityBcJson());
  CommDailyPKInfo noInts;
  noInts.strInfo1 = {{"b", "2"}};
  model->onTransmitNotify(0, 4, kivotest::bytesOf(activity(3, ent::packToString(noInts))));
  EXPECT_EQ("{\"b\":\"2\"}", model->activityBcJson());

  MusicActivityBcMsg music;
  music.maxType = 2013;
  music.minType = 2;
  music.payload = activityInfo(1, {{"main", "http://m/"}});
  model->onTransmitNotify(0, 4, kivotest::bytesOf(activity(6, ent::packToString(music))));
  EXPECT_EQ("http://m/", model->activityUrl());
}

}  // namespace

#include "testing/peers/frontend/EntertainmentService.h"

namespace {

// A service that charges gifts to their sender's coins at the payment gateway: the first gift is paid for,
// the second finds too few coins left and is refused as such (1), and the balance shows what was taken.
TEST_F(EntModelTest, AChargedGiftTakesTheSendersCoinsAndOneBeyondThemIsRefused) {
  kivotest::EntertainmentService service(front);
  service.setUidResolver([this](uint64_t session) { return accounts->sessionUid(session); });
  gateway->setBalance(kUid, "15");
  service.setGiftCharger([this](uint32_t uid, const kivotest::EntGiftRequest& gift) -> uint16_t {
    return gift.giftType == 20 && gateway->spend(uid, std::to_string(10 * gift.count)) ? 0 : 1;
  });
  signIn();
  model->sendGift(20, 2000, "b", 1);
  ASSERT_TRUE(runUntil([&] { return posted.size() == 1; }));
  EXPECT_EQ(0, posted[0].userInfo[kSendGiftResultKey].asInt());
  EXPECT_EQ("5.00", gateway->balance(kUid));
  model->sendGift(20, 2000, "b", 1);
  ASSERT_TRUE(runUntil([&] { return posted.size() == 2; }));
  EXPECT_EQ(1, posted[1].userInfo[kSendGiftResultKey].asInt());
  EXPECT_EQ("5.00", gateway->balance(kUid));
}

// Against the front end's entertainment service: a gift answered with vote entries, free props zipped, an
// activity query answered, and a deduction request without an address.
TEST_F(EntModelTest, TheEntertainmentServiceAnswersGiftsFreePropsAndActivities) {
  kivotest::EntertainmentService service(front);
  service.setGiftResult(9, {{3, 2}});
  service.setUidResolver([this](uint64_t session) { return accounts->sessionUid(session); });
  service.setFreeProps(kUid, {{"12", "3"}, {"7", "1"}});
  service.setFreeProps(kUid + 1, {{"30", "9"}});  // another user's
  service.setActivity(1, "http://act/main", "http://act/full", "4");
  signIn();
  model->setGiftTypeArray(std::vector<uint32_t>{7, 20, 30});
  model->sendGift(20, 2000, "b", 1);
  ASSERT_TRUE(runUntil([&] { return posted.size() == 1; }));
  EXPECT_EQ(3, posted[0].userInfo[kSendGiftNumKey].asInt());
  const auto gift = kivotest::EntertainmentService::readGiftRequest(service.received().at(0).payload);
  EXPECT_EQ(1000u, gift->fromUid);
  EXPECT_EQ("a", gift->fromNickName);

  model->queryFreeProps();
  ASSERT_TRUE(runUntil([&] { return model->freePropsArray().has_value(); }));
  EXPECT_EQ((std::vector<uint32_t>{12, 7, 20, 30}), model->giftTypeArray());

  model->queryChannelActivity();
  ASSERT_TRUE(runUntil([&] { return posted.size() == 2; }));
  EXPECT_EQ(kEntActivityEnabledNotification, posted[1].name);
  EXPECT_EQ("http://act/full", model->fullActUrl());

  ASSERT_TRUE(service.pushDeductionRequest("o9", 1000, "ok?", "", std::string("\x00\x01", 2), 2));
  ASSERT_TRUE(runUntil([&] { return posted.size() == 3; }));
  auto consume = std::dynamic_pointer_cast<ConsumeInfo>(posted[2].userInfo[kConsumeInfoKey].asObject());
  ASSERT_TRUE(consume);
  model->confirmConsume(consume, 2);
  ASSERT_TRUE(runUntil([&] { return service.received().size() == 4; }));
  const auto answer = service.received()[3];
  EXPECT_EQ(1009u, answer.maxType);
  EXPECT_EQ(2u, answer.minType);
  EXPECT_EQ(kivotest::wire("e8030000 02000000 0200") + "o9" + kivotest::wire("0000 0200 0001"), answer.payload);
}

// The service's broken records (through its own API) are read as the lenient rules say, and the record
// after each is read whole.
TEST_F(EntModelTest, TheServicesDamagedRecordsReadLenientlyAndTheNextOneWhole) {
  kivotest::EntertainmentService service(front);
  signIn();
  using Damage = kivotest::EntertainmentService::Damage;
  const auto orderOf = [](const platform::Notification& n) {
    auto info = std::dynamic_pointer_cast<ConsumeInfo>(n.userInfo[kConsumeInfoKey].asObject());
    return info ? info->orderId() : std::string();
  };
  struct Case {
    Damage damage;
    std::vector<std::string> before;  // what the broken record posts
  };
  const Case cases[] = {
      // Cut 12 bytes short: the text keeps its first byte, the address and application data read empty.
      {Damage::Truncated, {kConsumeConfirmNotification}},
      // The wrapped 16-bit lengths cut the text, and the bytes after it read as an address.
      {Damage::Oversized, {kKvBConfirmNotification}},
      // Lists that cannot be inflated within the cap are empty.
      {Damage::ZipOverCap, {}},
      {Damage::ZipDamaged, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.damage));
    posted.clear();
    ASSERT_TRUE(service.pushDamaged(c.damage));
    ASSERT_TRUE(service.pushDeductionRequest("o-next", kUid, "ok?", "", "d"));
    ASSERT_TRUE(runUntil([&] { return !posted.empty() && orderOf(posted.back()) == "o-next"; }));
    posted.pop_back();
    EXPECT_EQ(c.before, names());
    if (c.damage == Damage::Truncated) {
      auto info = std::dynamic_pointer_cast<ConsumeInfo>(posted[0].userInfo[kConsumeInfoKey].asObject());
      EXPECT_EQ("o-bad", info->orderId());
      EXPECT_EQ("b", info->notifyText());
      EXPECT_TRUE(info->appData().empty());
    }
    if (c.damage == Damage::Oversized) {
      const std::string url = posted[0].userInfo[kKvBConfirmUrlKey].asString();
      EXPECT_FALSE(url.empty());
      EXPECT_EQ(std::string::npos, url.find_first_not_of('x'));
    }
  }
}

}  // namespace
