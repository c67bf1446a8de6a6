// The community as kivo-peers serves it, on ports the system picks: demo signs in with the real account
// and channel clients and enters every channel that an answer of the community names (the directory and
// its search, the favourites and guilds, the live shows' data set), and meets there the crowd with their
// names and ranks in the user list and in the chat, with his own name and member's rank.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/types/channel/PropsConfigInfo.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/types/im/ImMsgAttachment.h"
#include "testing/fixture/KivoTest.h"
#include "testing/kivo-peers/Community.h"
#include "testing/peers/http/GiftConfigHttp.h"
#include "testing/peers/live/LivePeer.h"
#include "utils/http/HttpTransfer.h"
#include "utils/http/HttpUtils.h"

namespace {

using kivotest::LoopbackCommunity;

constexpr uint32_t kDemo = 10001;

// Every value of a "sid" key anywhere in a JSON document.
void collectSids(const nlohmann::json& node, std::set<uint32_t>& out) {
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      if (it.key() == "sid" && it.value().is_number_unsigned()) out.insert(it.value().get<uint32_t>());
      collectSids(it.value(), out);
    }
  } else if (node.is_array()) {
    for (const auto& element : node) collectSids(element, out);
  }
}

class KivoPeersCommunityTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    std::string error;
    ASSERT_TRUE(community.start({}, &error)) << error;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name :
         {kLoginSucceededNotification, kChannelJoinSuccessedNotification, kChannelJoinFailedNotification,
          kChannelUserListChangedNotification, kChannelTextChangedNotification})
      center.addObserver(this, name, [this](const platform::Notification& n) { posted.push_back(n.name); });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ChannelModel::resetSharedObject();
    KivoTest::TearDown();
    community.stop();
  }

  size_t countOf(const std::string& name) const {
    return size_t(std::count(posted.begin(), posted.end(), name));
  }
  ChannelModel& channel() { return ChannelModel::sharedObject(); }

  void signIn(const std::string& account) {
    AuthModel::sharedObject().setHostName("127.0.0.1", community.frontend().ports());
    AuthModel::sharedObject().login(account, account);
    ASSERT_TRUE(runUntil([&] { return countOf(kLoginSucceededNotification) == 1; }));
  }

  // Enters the channel and waits until the own record is in.
  void enter(uint32_t sid) {
    const size_t joined = countOf(kChannelJoinSuccessedNotification);
    ASSERT_TRUE(channel().joinChannel(sid, 0, 30, false, true));
    ASSERT_TRUE(runUntil([&] {
      return countOf(kChannelJoinSuccessedNotification) > joined ||
             countOf(kChannelJoinFailedNotification) > 0;
    }));
    ASSERT_EQ(countOf(kChannelJoinFailedNotification), 0u) << "channel " << sid << " cannot be joined";
    ASSERT_TRUE(runUntil([&] { return channel().sid() != 0 && channel().curChannelInfo(); }));
    ASSERT_TRUE(runUntil([&] { return channel().ownUser() != nullptr; })) << "no own record in " << sid;
  }

  // Every channel id any answer of the community names.
  std::set<uint32_t> namedChannels() {
    std::set<uint32_t> sids;
    for (const auto& c : LoopbackCommunity::channels()) sids.insert(c.sid);
    auto& directory = community.channelService().directory();
    for (uint32_t sid : directory.favoriteSids(kDemo)) sids.insert(sid);
    for (uint32_t sid : directory.guildSids(kDemo)) sids.insert(sid);
    kivotest::LivePeer live;
    EXPECT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    collectSids(live.data(), sids);
    return sids;
  }

  LoopbackCommunity community;
  std::vector<std::string> posted;
};

TEST_F(KivoPeersCommunityTest, DemoEntersEveryNamedChannelAndMeetsItsCrowdByNameAndRank) {
  signIn("demo");
  const auto sids = namedChannels();
  EXPECT_TRUE(sids.count(3001) && sids.count(4001) && sids.count(2114) && sids.count(1101));
  for (uint32_t sid : sids) {
    SCOPED_TRACE("channel " + std::to_string(sid));
    enter(sid);
    if (HasFatalFailure()) return;
    const uint32_t here = channel().sid();
    // His own record: his name, and his rank where the community makes him a member or owner.
    EXPECT_EQ(channel().ownUser()->nickname, "demo");
    int32_t expectedRole = 25;
    for (const auto& u : LoopbackCommunity::users())
      if (u.uid == kDemo)
        for (const auto& [roleSid, rank] : u.roles)
          if (roleSid == sid) expectedRole = rank;
    EXPECT_EQ(channel().myRole(), expectedRole);

    // The crowd of his sub-channel, and he himself, in the user list with names and ranks.
    const size_t lists = countOf(kChannelUserListChangedNotification);
    ASSERT_TRUE(channel().querySubChannelAllUserInfos());
    ASSERT_TRUE(runUntil([&] { return countOf(kChannelUserListChangedNotification) > lists; }));
    std::map<uint32_t, std::shared_ptr<ChannelUserInfo>> listed;
    for (const auto& u : channel().curChannelInfo()->users()) listed[u->uid] = u;
    ASSERT_TRUE(listed.count(kDemo));
    EXPECT_EQ(listed[kDemo]->nickname, "demo");
    const kivotest::CommunityUser* talker = nullptr;
    size_t crowd = 0;
    for (const auto& u : LoopbackCommunity::users()) {
      if (u.subsid != here || !u.account.empty()) continue;
      ++crowd;
      ASSERT_TRUE(listed.count(u.uid)) << u.nick << " is missing";
      EXPECT_EQ(listed[u.uid]->nickname, u.nick);
      const int32_t rank = u.roles.empty() ? 25 : u.roles.front().second;
      EXPECT_EQ(channel().getRoleForUser(listed[u.uid], here), rank) << u.nick;
      if (!talker) talker = &u;
    }
    EXPECT_GE(crowd, 3u);
    // On a stage the speaker sits there too.
    size_t speakers = 0;
    for (const auto& stage : community.stages()) {
      if (stage->setup().stageSid != here) continue;
      ++speakers;
      ASSERT_TRUE(listed.count(stage->setup().speakerUid));
      EXPECT_EQ(listed[stage->setup().speakerUid]->nickname, stage->setup().speakerNick);
    }
    EXPECT_EQ(listed.size(), crowd + speakers + 1);
    // The count the room's title shows is the list's length.
    ASSERT_TRUE(channel().queryChannelOnlineCount());
    EXPECT_TRUE(runUntil([&] { return channel().curChannelInfo()->count() == listed.size(); }))
        << channel().curChannelInfo()->count() << " counted, " << listed.size() << " listed";

    // The chat: his own line under his name, and a line of the crowd under its speaker's.
    ASSERT_EQ(channel().sendText("hello " + std::to_string(sid), nullptr), ChannelModel::kTextSent);
    EXPECT_EQ(channel().channelTexts().back()->name, "demo");
    ASSERT_NE(talker, nullptr);
    ASSERT_TRUE(community.channelService().room().pushText(here, talker->uid, "welcome"));
    ASSERT_TRUE(runUntil([&] { return channel().channelTexts().back()->content == "welcome"; }));
    EXPECT_EQ(channel().channelTexts().back()->name, talker->nick);
  }
}

// The shared group has talked before: each member has what the others wrote waiting, not his own lines.
TEST_F(KivoPeersCommunityTest, TheSharedGroupHoldsWhatTheOtherMembersWrote) {
  auto& groups = community.groupService();
  const auto members = groups.members(5001);
  ASSERT_EQ(members.size(), 3u);
  for (uint32_t member : members) EXPECT_EQ(groups.unreadCount(member, 5001), 2u) << member;
  EXPECT_EQ(groups.unreadCount(10003, 5002), 0u);
}

TEST_F(KivoPeersCommunityTest, TheFolkHouseHasASpeakerOnTheMicrophoneWhoIsHeardAndSendsVideo) {
  signIn("alice");
  const auto& folk = community.stages().at(1)->setup();
  ASSERT_NE(folk.sid, kivotest::ScriptedStage::kSid);
  enter(folk.sid);
  if (HasFatalFailure()) return;
  EXPECT_EQ(channel().sid(), folk.stageSid);
  EXPECT_EQ(channel().myRole(), 100);  // alice is a member there
  // Real-time waits for the speaker while the manual clock moves the media jobs on.
  const auto waitWithClock = [&](const std::function<bool()>& pred) {
    for (int i = 0; i < 400 && !pred(); ++i) {
      runFor(0.02);
      runUntil(pred, std::chrono::milliseconds(25));
    }
    return pred();
  };
  ASSERT_TRUE(waitWithClock([&] {
    auto info = channel().curChannelInfo();
    return info && info->micqueueUsers() == std::vector<uint32_t>{folk.speakerUid};
  }));
  EXPECT_TRUE(waitWithClock([&] { return channel().isUserSpeaking(folk.speakerUid); })) << "not heard";
  EXPECT_TRUE(waitWithClock([&] { return channel().getVideoInfoByUid(folk.speakerUid).has_value(); }))
      << "no video announced";
}

TEST_F(KivoPeersCommunityTest, TheChannelSearchFindsNamesAndNumbers) {
  signIn("demo");
  struct Case {
    std::string text;
    std::vector<uint32_t> found;
  } cases[] = {
      {"stage", {1101}},  // "Kivo stage", whatever the case
      {"HALL", {1001}},
      {"88", {1001}},    // the number users see
      {"2003", {2003}},  // the channel id of a channel without a number
      {"20", {}},        // a number matches whole
      {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> found;
    bool answered = false;
    platform::NotificationCenter::defaultCenter().addObserver(
        &found, kChannelSearchResultsNotification, [&](const platform::Notification& n) {
          answered = true;
          for (const auto& info : n.userInfo[kChannelSearchResultsInfos].asArray())
            found.push_back(std::dynamic_pointer_cast<ChannelSearchInfo>(info.asObject())->sid());
        });
    channel().queryChannelInfoByName(c.text, 0, 10);
    EXPECT_TRUE(runUntil([&] { return answered; })) << c.text;
    platform::NotificationCenter::defaultCenter().removeObserver(&found);
    EXPECT_EQ(found, c.found) << c.text;
  }
}

TEST_F(KivoPeersCommunityTest, ThePicturesHandedOutArePictures) {
  // The addresses as the answers name them: the notice's picture, a portrait, a channel and a group logo, a
  // gift icon and the plug-ins' pictures.
  const auto demo = community.userDirectory().user(kDemo);
  ASSERT_TRUE(demo);
  struct Case {
    std::string url;
    int minSide;
  } cases[] = {
      {community.http().baseUrl() + "/community/kivo-news.png", 200},
      {demo->portraitUrl, 100},
      {community.http().baseUrl() + "/logo/1001.png", 80},
      {community.http().baseUrl() + "/logo/2114.png", 80},
      {community.http().baseUrl() + "/qunlogo/5001.png", 80},
      {community.http().baseUrl() + "/giftconfig/icons/20.png", 80},
      {community.http().baseUrl() + "/plugin/pic/news-logo.png", 80},
      {community.http().baseUrl() + "/plugin/pic/jokes-logo.png", 80},
      {community.http().baseUrl() + "/plugin/pic/news-1.png", 300},
      {community.http().baseUrl() + "/plugin/pic/news-hall.png", 800},
  };
  for (const auto& c : cases) {
    const auto fetched = performHttpTransfer(c.url, "GET", nullptr, {});
    ASSERT_TRUE(fetched.data) << c.url;
    EXPECT_EQ(fetched.response->statusCode, 200) << c.url;
    auto image = platform::Image::imageWithData(*fetched.data);
    ASSERT_TRUE(image) << c.url << " is no picture";
    EXPECT_GE(std::min(image->size().width, image->size().height), c.minSide) << c.url;
  }
}

// The stages' speakers have portraits in the user directory as the accounts do: the Kivo singer his own
// drawn one, the folk house's speaker one of the crowd's.
TEST_F(KivoPeersCommunityTest, TheStagesSpeakersHavePortraits) {
  ASSERT_EQ(community.stages().size(), 2u);
  for (const auto& stage : community.stages()) {
    const uint32_t uid = stage->setup().speakerUid;
    SCOPED_TRACE(uid);
    const auto speaker = community.userDirectory().user(uid);
    ASSERT_TRUE(speaker);
    const auto fetched = performHttpTransfer(speaker->portraitUrl, "GET", nullptr, {});
    ASSERT_TRUE(fetched.data) << speaker->portraitUrl;
    EXPECT_EQ(fetched.response->statusCode, 200);
    ASSERT_TRUE(platform::Image::imageWithData(*fetched.data)) << speaker->portraitUrl << " is no picture";
    if (uid != kivotest::ScriptedStage::kSpeakerUid) continue;
    std::string drawn;
    ASSERT_TRUE(platform::readFile(LoopbackCommunity::picturesDirectory() + "/portrait-singer.png", &drawn));
    EXPECT_EQ(std::string(fetched.data->begin(), fetched.data->end()), drawn);
  }
}

// Portraits and group logos are fetched through the proxies of the login answer (a portrait address
// without "get_pic.php" has no other way): signed in, the client's own proxies serve them.
TEST_F(KivoPeersCommunityTest, TheLoginAnswersProxiesServePortraitsAndGroupLogos) {
  ASSERT_NO_FATAL_FAILURE(signIn("demo"));
  const auto portraitProxy = HTTPCore::sharedObject().portraitDownloadProxyAtIndex(0);
  const auto imageProxy = HTTPCore::sharedObject().imageDownloadProxyAtIndex(0);
  ASSERT_TRUE(portraitProxy && imageProxy);
  const auto alice = community.userDirectory().user(10002);
  ASSERT_TRUE(alice);
  for (const std::string& url : {*portraitProxy + HttpUtils::urlEncode(alice->portraitUrl),
                                 *imageProxy + HttpUtils::urlEncode(community.http().baseUrl() + "/qunlogo/5001.png")}) {
    const auto fetched = performHttpTransfer(url, "GET", nullptr, {});
    ASSERT_TRUE(fetched.data) << url;
    EXPECT_EQ(fetched.response->statusCode, 200) << url;
    EXPECT_TRUE(platform::Image::imageWithData(*fetched.data)) << url << " is no picture";
  }
  // It is no open proxy.
  const auto foreign = performHttpTransfer(*portraitProxy + HttpUtils::urlEncode("http://192.0.2.1/p.png"), "GET",
                                           nullptr, {});
  ASSERT_TRUE(foreign.response);
  EXPECT_EQ(foreign.response->statusCode, 403);
}

// A voice message goes up through the voice upload proxy of the login answer to the attachment server (the
// community's HTTP peer, as the client configuration names it) and comes down through its voice download
// proxy, which serves the service's own addresses only.
TEST_F(KivoPeersCommunityTest, AVoiceMessageTravelsThroughTheLoginAnswersVoiceProxies) {
  platform::Value root = platform::Configuration::sharedObject().root();
  platform::Value http = root["http"];
  http.set("attachmentHost", "127.0.0.1");
  http.set("attachmentPort", static_cast<int>(community.http().port()));
  root.set("http", http);
  platform::Configuration::sharedObject().setRoot(root);
  ASSERT_NO_FATAL_FAILURE(signIn("demo"));
  auto& core = HTTPCore::sharedObject();
  const auto uploadProxy = core.voiceUploadProxyAtIndex(0);
  const auto downloadProxy = core.voiceDownloadProxyAtIndex(0);
  ASSERT_TRUE(uploadProxy && downloadProxy);
  for (const auto& proxy : {*uploadProxy, *downloadProxy})
    EXPECT_EQ(proxy.rfind(community.http().baseUrl() + "/", 0), 0u) << proxy;

  std::vector<platform::Value> completions;
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const char* name :
       {kHTTPCoreNotificationUploadImMsgAttachmentCompleted, kHTTPCoreNotificationDownloadImMsgAttachmentCompleted})
    center.addObserver(this, name, [&](const platform::Notification& n) { completions.push_back(n.userInfo); });
  const auto attachment = [](const std::optional<std::string>& local, const std::optional<std::string>& remote) {
    auto file = std::make_shared<RemoteFile>();
    file->setLocalFile(local);
    file->setRemoteUrl(remote);
    auto a = std::make_shared<ImMsgAttachment>();
    a->setType(ImMsgAttachmentTypeVoice);
    a->setAttachment(file);
    return a;
  };
  const std::string voice = "a recorded voice message\n" + std::string(3000, 'v');
  const std::string sent = home() + "/sent.aud";
  ASSERT_TRUE(platform::writeFileAtomically(sent, voice));
  ASSERT_TRUE(core.uploadImMsgAttachment(attachment(sent, std::nullopt), platform::Value(), true));
  ASSERT_TRUE(runUntil([&] { return completions.size() == 1; }));
  EXPECT_FALSE(HTTPCoreError::fromUserInfo(completions[0]));
  const std::string address = completions[0][kHTTPCoreKeyUploadedURL].asString();
  EXPECT_EQ(address.rfind(community.http().baseUrl() + "/snd_", 0), 0u) << address;

  const std::string received = home() + "/received.aud";
  ASSERT_TRUE(core.downloadImMsgAttachment(attachment(received, address), platform::Value(), true));
  ASSERT_TRUE(runUntil([&] { return completions.size() == 2; }));
  EXPECT_FALSE(HTTPCoreError::fromUserInfo(completions[1]));
  std::string got;
  ASSERT_TRUE(platform::readFile(received, &got));
  EXPECT_EQ(got, voice);
  // The download proxy serves that address, and no foreign one.
  const auto viaProxy = performHttpTransfer(*downloadProxy + HttpUtils::urlEncode(address), "GET", nullptr, {});
  ASSERT_TRUE(viaProxy.data);
  EXPECT_EQ(std::string(viaProxy.data->begin(), viaProxy.data->end()), voice);
  const auto foreign =
      performHttpTransfer(*downloadProxy + HttpUtils::urlEncode("http://192.0.2.1/snd_00/00/00/v.aud"), "GET", nullptr, {});
  ASSERT_TRUE(foreign.response);
  EXPECT_EQ(foreign.response->statusCode, 403);
  center.removeObserver(this);
}

// The hall's lobby and the Kivo stage run the entertainment application: whoever enters one is told where
// the props configuration is and that the application is on, and its template is the entertainment one;
// the talk room is told neither.
TEST_F(KivoPeersCommunityTest, TheHallAndTheStageAnnounceTheEntertainmentApplicationAndItsProps) {
  // Observed until the fixture's tear-down.
  std::vector<platform::Value> apps, configs, templates;
  size_t versions = 0;
  auto& center = platform::NotificationCenter::defaultCenter();
  using N = const platform::Notification&;
  center.addObserver(this, kChannelAppTypeNotification, [&](N n) { apps.push_back(n.userInfo); });
  center.addObserver(this, kPropsConfigNotifyNotification, [&](N n) { configs.push_back(n.userInfo); });
  center.addObserver(this, kChannelTemplateNotification, [&](N n) { templates.push_back(n.userInfo); });
  center.addObserver(this, kChannelAppInfoNotification, [&](N) { ++versions; });
  ASSERT_NO_FATAL_FAILURE(signIn("demo"));
  const struct {
    uint32_t sid;
    bool entertainment;
  } cases[] = {{1001, true}, {2002, false}, {kivotest::ScriptedStage::kSid, true}};
  for (const auto& c : cases) {
    apps.clear();
    configs.clear();
    templates.clear();
    ASSERT_NO_FATAL_FAILURE(enter(c.sid));
    // An answer after the join's: what the join brought has arrived by then.
    const size_t before = versions;
    ASSERT_TRUE(channel().queryChannelAppInfoForAppType(KvProtos::APP_TYPE_ENTERTAINMENT, c.sid));
    ASSERT_TRUE(runUntil([&] { return versions > before; }));
    if (!c.entertainment) {
      EXPECT_TRUE(apps.empty()) << c.sid;
      EXPECT_TRUE(configs.empty()) << c.sid;
      continue;
    }
    ASSERT_EQ(apps.size(), 1u) << c.sid;
    EXPECT_EQ(apps[0][kChannelAppTypeKey].asInt(), KvProtos::APP_TYPE_ENTERTAINMENT);
    ASSERT_EQ(configs.size(), 1u) << c.sid;
    auto config = std::dynamic_pointer_cast<PropsConfigInfo>(configs[0][kPropsConfigInfoKey].asObject());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->v4Url, community.http().baseUrl() + kivotest::GiftConfigHttp::kV4Path);
    ASSERT_TRUE(channel().queryChannelTemplateInfo(channel().sid()));
    ASSERT_TRUE(runUntil([&] { return !templates.empty(); }));
    EXPECT_EQ(templates[0][kChannelTemplateTypeKey].asInt(), KvProtos::TEMPLATE_TYPE_ENTERTAINMENT) << c.sid;
  }
}

// What kivo-peers charges for a gift: the price of each paid prop as the gift list gives it (the item
// without a valid type is left out).
TEST(KivoPeersGiftPrices, ThePaidPropsOfTheGiftListCostTheirListedPrice) {
  EXPECT_EQ(kivotest::GiftConfigHttp::v4Prices(), (std::map<uint32_t, uint32_t>{{20, 10}, {30, 100}}));
  // The list's prices are hundredths of a coin: a rose shown as "0.1Kv币" costs a tenth of a coin.
  const struct {
    uint32_t price, count;
    const char* coins;
  } cases[] = {{10, 1, "0.10"}, {10, 2, "0.20"}, {100, 10, "10.00"}, {100, 1314, "1314.00"}, {7, 3, "0.21"}};
  for (const auto& c : cases)
    EXPECT_EQ(kivotest::GiftConfigHttp::coinsFor(c.price, c.count), c.coins) << c.price << " x " << c.count;
}

TEST_F(KivoPeersCommunityTest, AGuestStaysAVisitor) {
  AuthModel::sharedObject().setHostName("127.0.0.1", community.frontend().ports());
  AuthModel::sharedObject().anonymousLogin();
  ASSERT_TRUE(runUntil([&] { return AuthModel::sharedObject().loggedIn(); }));
  enter(1001);
  if (HasFatalFailure()) return;
  EXPECT_EQ(channel().myRole(), 25);
}

// The broadcast screen's start: the live is answered in the stage of 1001, and the stage's video proxies
// follow, so that the camera's upload starts there.
TEST_F(KivoPeersCommunityTest, AStartedLiveIsToldItsVideoProxiesAndItsUploadStarts) {
  ASSERT_NO_FATAL_FAILURE(signIn("demo"));
  auto& center = platform::NotificationCenter::defaultCenter();
  std::optional<int> startResult;
  center.addObserver(this, kChannelVideoLiveStartResultNotification, [&](const platform::Notification& n) {
    const auto& result = n.userInfo[kChannelVideoLiveStartResultParamResult];
    startResult = result.isNumber() ? result.asInt() : -1;
  });
  channel().videoLiveStart(nullptr, "a ticket", false);
  ASSERT_TRUE(runUntil([&] { return startResult.has_value(); }));
  ASSERT_EQ(*startResult, 0);
  ASSERT_TRUE(runUntil([&] { return channel().sid() == 1003; }));
  ASSERT_TRUE(runUntil([&] { return channel().videoUserGroupId(9).has_value(); })) << "no video proxies";
  EXPECT_EQ(*channel().videoUserGroupId(9), uint64_t(1003) << 32 | 9);
  ASSERT_NE(channel().createVideoPreview({320, 240}, 1), nullptr);
  runFor(0.5);
  EXPECT_TRUE(channel().startVideoRecord());
  channel().stopVideoRecord();
  channel().videoLiveStop();
}

}  // namespace

namespace {

// The web registration page the client opens without a SIM: the form, its refusals, and an account made
// there that signs in.
TEST_F(KivoPeersCommunityTest, TheWebRegistrationPageMakesAnAccountThatSignsIn) {
  const std::string url = community.http().baseUrl() + kivotest::RegistrationHttp::kPath;
  const auto shown = performHttpTransfer(url, "GET", nullptr, {});
  ASSERT_TRUE(shown.data);
  EXPECT_EQ(shown.response->statusCode, 200);
  const std::string formPage(shown.data->begin(), shown.data->end());
  for (const char* field : {"name=\"username\"", "name=\"password\"", "name=\"password2\"", "method=\"post\""})
    EXPECT_NE(formPage.find(field), std::string::npos) << field;

  const auto post = [&](const std::string& form) {
    const platform::Bytes body(form.begin(), form.end());
    const auto answer =
        performHttpTransfer(url, "POST", &body, {"Content-Type: application/x-www-form-urlencoded"});
    return answer.response ? answer.response->statusCode : 0;
  };
  const struct {
    const char* form;
    int status;
  } cases[] = {
      {"username=&password=secret1&password2=secret1", 400},
      {"username=carol&password=secret1&password2=secret2", 400},
      {"username=carol&password=short&password2=short", 400},
      {"username=alice&password=secret1&password2=secret1", 409},
      {"username=carol&password=secret1&password2=secret1", 200},
      {"username=CAROL&password=secret1&password2=secret1", 409},
  };
  for (const auto& c : cases) EXPECT_EQ(post(c.form), c.status) << c.form;

  AuthModel::sharedObject().setHostName("127.0.0.1", community.frontend().ports());
  AuthModel::sharedObject().login("carol", "secret1");
  ASSERT_TRUE(runUntil([&] { return countOf(kLoginSucceededNotification) == 1; }));
}

TEST(KivoPeersRegistrationForm, FieldsAreDecodedAndTruncatedPairsKept) {
  const struct {
    std::string body;
    std::map<std::string, std::string> fields;
  } cases[] = {
      {"", {}},
      {"a=1&b=%E4%BD%A0+x", {{"a", "1"}, {"b", "你 x"}}},
      {"a&&=2&a=3&c=%4", {{"a", "3"}, {"", "2"}, {"c", "%4"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(kivotest::RegistrationHttp::parseForm(c.body), c.fields) << c.body;
}

}  // namespace

namespace {

// The live world shows a timeline category by its first sub-category, whose programmes the live model holds
// (the music, novel and dance timelines): the data set's timeline category leads to one with programmes.
TEST(KivoPeersLiveData, TheTimelineCategoryLeadsToAHeldTimelineWithProgrammes) {
  kivotest::LivePeer live;
  ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
  const auto& data = live.data();
  int timelines = 0;
  for (const auto& category : data["categories"]) {
    const int64_t id = category["tabId"].get<int64_t>();
    if (id != 1008 && id != 1009 && id != 1010) continue;
    ++timelines;
    ASSERT_TRUE(category["subTabs"].is_array() && !category["subTabs"].empty()) << id;
    const int64_t sub = category["subTabs"][0]["tabId"].get<int64_t>();
    EXPECT_TRUE(sub == 8001 || sub == 9001 || sub == 10001) << sub;
    const auto timeline = data["timeline"].value(std::to_string(sub), nlohmann::json::object());
    EXPECT_FALSE(timeline.value("today", nlohmann::json::array()).empty()) << sub;
  }
  EXPECT_GT(timelines, 0);
}

}  // namespace
