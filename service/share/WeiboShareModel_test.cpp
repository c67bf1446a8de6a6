#include "service/share/WeiboShareModel.h"

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/support/service/share/ShareTestSupport.h"

namespace {

using KvSocProtos::KvSoc;
using sharetest::ShareTest;

// The type number comes first, then the private text with the token, then the public text with the
// nickname. The bind case passes its two texts in the opposite order, public before private.
const kivotest::PeerSocialAccount kSina{1, R"({"UserID_V2":"77","AccessToken_V2":"t1","ExpireTime_V2":"0000"})",
                                        R"({"TYPE_V2":"1","NickName_V2":"Ann"})"};
// Texts of another writer's form: kept byte for byte, spaces and all.
const kivotest::PeerSocialAccount kQZone{4, R"({ "AccessToken_V2" : "t4" })", R"({"TYPE_V2":"4", "NickName_V2":"Q"})"};

// Adds nothing to the fixture; it only gives these cases their own suite name.
class WeiboShareModelTest : public ShareTest {};

// The service holds types 1 and 4, while storage starts with a private text for type 2 and a
// public one for type 3. Neither stale type is in the answer, so their absence afterwards shows
// that the list replaces what was stored and is not merged into it, for both kinds of text.
TEST_F(WeiboShareModelTest, ASignInAsksForTheAccountsAndTheListReplacesTheStoredTextsByteForByte) {
  auto& storage = ShareStorage::shareInst();
  storage.saveWeiboPrivateInfo(2, std::string("stale"));
  storage.saveWeiboPublicInfo(3, std::string("stale"));
  social->setAccounts(kAliceUid, {kSina, kQZone});
  // Made before the login, so this model hears the sign-in notice itself; the case with the
  // observer further down covers a model made while the notice is being delivered.
  WeiboShareModel shareModel;
  loginAlice();
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));
  EXPECT_EQ(social->requestsOfType(KvSoc::SOC_SHARING_WEIBO_REQ).size(), 1u);

  EXPECT_EQ(storage.getWeiboPrivateInfo(1), kSina.privateContent);
  EXPECT_EQ(storage.getWeiboPublicInfo(1), kSina.publicContent);
  EXPECT_EQ(storage.getWeiboPrivateInfo(4), kQZone.privateContent);
  EXPECT_EQ(storage.getWeiboPublicInfo(4), kQZone.publicContent);
  EXPECT_FALSE(storage.getWeiboPrivateInfo(2));
  EXPECT_FALSE(storage.getWeiboPublicInfo(3));
  // One sign-in together with its list costs one clear and one read. A higher count would mean the
  // account texts were wiped or loaded more than once for a single answer.
  EXPECT_EQ(clients.clears, 1);
  EXPECT_EQ(clients.reads, 1);
  auto infos = infosOf(lastShare(kWeiboShareGetInfoNotification)->info[kWeiboInfoKey]);
  ASSERT_EQ(infos.size(), 2u);
  // The posted array keeps the service's order, so the second entry is type 4.
  EXPECT_EQ(infos[1]->type, 4);
  EXPECT_EQ(infos[1]->privateContent, kQZone.privateContent);
}

// No accounts are set for Alice, so her list comes back empty. That is still an answer: the text
// stored for type 1 has to go, and the notification is posted with no entries.
TEST_F(WeiboShareModelTest, AnEmptyListClearsEveryAccountAndPostsAnEmptyList) {
  ShareStorage::shareInst().saveWeiboPrivateInfo(1, std::string("x"));
  WeiboShareModel shareModel;
  loginAlice();
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));
  EXPECT_FALSE(ShareStorage::shareInst().getWeiboPrivateInfo(1));
  EXPECT_EQ(lastShare(kWeiboShareGetInfoNotification)->info[kWeiboInfoKey].size(), 0u);
}

TEST_F(WeiboShareModelTest, AnotherUsersSignInClearsThePreviousTextsAtOnceTheSameUserKeepsThem) {
  social->setAccounts(kAliceUid, {kSina});
  WeiboShareModel shareModel;
  loginAlice();
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));
  // The first sign-in and its list have already been counted here, so the later checks compare
  // with this figure and not with zero.
  const int clearsAfterFirst = clients.clears;

  // The same user again: kept until the list arrives.
  social->silence(KvSoc::SOC_SHARING_WEIBO_REQ);
  // With the list request silenced, whatever happens to the texts from here on is the work of the
  // sign-in step alone. The wait is for two requests because the first login's request is counted
  // too.
  loginAs("alice");
  ASSERT_TRUE(waitSocial(KvSoc::SOC_SHARING_WEIBO_REQ, 2));
  EXPECT_EQ(ShareStorage::shareInst().getWeiboPrivateInfo(1), kSina.privateContent);
  EXPECT_EQ(clients.clears, clearsAfterFirst);

  // Another user: gone before his list is asked for.
  loginAs("bob");
  // Checked as soon as the login helper returns and with the list still silenced, so the clear
  // cannot have come from an answer. This is what keeps one user's tokens from being there for the
  // next.
  EXPECT_FALSE(ShareStorage::shareInst().getWeiboPrivateInfo(1));
  EXPECT_EQ(clients.clears, clearsAfterFirst + 1);
  EXPECT_EQ(shareModel.lastLoginUid(), kBobUid);
}

TEST_F(WeiboShareModelTest, AModelMadeDuringTheSignInNoticeClearsTheOtherUsersTextsAndAsksOnce) {
  // Alice's texts are on the phone from an earlier session.
  social->setAccounts(kAliceUid, {kSina});
  {
    // The inner scope destroys this model after its list was stored, so the texts that follow are
    // read from storage that outlived it.
    WeiboShareModel first;
    loginAlice();
    ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));
  }
  ASSERT_TRUE(ShareStorage::shareInst().getWeiboPrivateInfo(1));
  // Forgets Alice's request, so the count of one and the uid checked at the end belong to Bob's
  // sign-in alone.
  social->clearRequests();
  social->silence(KvSoc::SOC_SHARING_WEIBO_REQ);

  // The root makes the next model while Bob's sign-in notice is delivered.
  std::unique_ptr<WeiboShareModel> made;
  // The address of the pointer serves as the observer's key, and the same address removes it at
  // the end. The null test inside keeps a repeated notice from replacing the model.
  platform::NotificationCenter::defaultCenter().addObserver(&made, kLoginSucceededNotification,
                                                            [&](const platform::Notification&) {
                                                              if (!made) made = std::make_unique<WeiboShareModel>();
                                                            });
  loginAs("bob");
  ASSERT_TRUE(made);
  // The new model has no earlier sign-in of its own to compare with, so it must find out from what
  // is stored that the texts belong to someone else.
  EXPECT_FALSE(ShareStorage::shareInst().getWeiboPrivateInfo(1));
  EXPECT_FALSE(ShareStorage::shareInst().getWeiboPublicInfo(1));
  ASSERT_TRUE(waitSocial(KvSoc::SOC_SHARING_WEIBO_REQ));
  // Gives a second request time to show up. Without this pause the count of one could pass simply
  // because it was taken too early.
  runFor(0.05);
  EXPECT_EQ(social->requestsOfType(KvSoc::SOC_SHARING_WEIBO_REQ).size(), 1u);
  EXPECT_EQ(social->requests().front().uid, kBobUid);
  // The handler captures local variables by reference, so it must be gone before they are.
  platform::NotificationCenter::defaultCenter().removeObserver(&made);
}

TEST_F(WeiboShareModelTest, BindAndUnbindAnswersArePostedWithTheirKeysAndTheServiceKeepsTheTexts) {
  WeiboShareModel shareModel;
  loginAlice();
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));

  const std::string pub = R"({"TYPE_V2":"4","NickName_V2":"Ann"})";
  const std::string priv = R"({"AccessToken_V2":"t","OpenId_V2":"o","ExpireTime_V2":"0000"})";
  ASSERT_TRUE(shareModel.bindWeibo(4, pub, priv));
  ASSERT_TRUE(waitShare(kWeiboShareBindWeiboNotification));
  auto info = lastShare(kWeiboShareBindWeiboNotification)->info;
  EXPECT_EQ(info[kWeiboQueryResultKey].asInt(), 0);
  EXPECT_EQ(info[kWeiboTypeKey].asInt(), 4);
  // Alice had no accounts before, so the single entry held is the one just bound, with both texts
  // unchanged.
  auto held = social->accounts(kAliceUid);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].publicContent, pub);
  EXPECT_EQ(held[0].privateContent, priv);

  // The service now refuses with result 3. The bind call still returns true, because it reports
  // only that the request was sent; the refusal arrives in the notification, with the account type
  // beside it. The wait asks for two, since the first bind's notification is still counted.
  social->refuse(KvSoc::SOC_SHARING_BIND_WEIBO_REQ, 3);
  ASSERT_TRUE(shareModel.bindWeibo(4, pub, priv));
  ASSERT_TRUE(waitShare(kWeiboShareBindWeiboNotification, 2));
  info = lastShare(kWeiboShareBindWeiboNotification)->info;
  EXPECT_EQ(info[kWeiboQueryResultKey].asInt(), 3);
  EXPECT_EQ(info[kWeiboTypeKey].asInt(), 4);

  ASSERT_TRUE(shareModel.unbindWeibo(4));
  ASSERT_TRUE(waitShare(kWeiboShareUnBindWeiboNotification));
  info = lastShare(kWeiboShareUnBindWeiboNotification)->info;
  EXPECT_EQ(info[kWeiboQueryResultKey].asInt(), 0);
  EXPECT_EQ(info[kWeiboTypeKey].asInt(), 4);
  EXPECT_TRUE(social->accounts(kAliceUid).empty());
}

TEST_F(WeiboShareModelTest, PublicInformationAndTemplatesArePosted) {
  social->setAccounts(kAliceUid, {kSina, kQZone});
  social->setTemplates({{1, "live #%@#"}, {2, "channel"}});
  WeiboShareModel shareModel;
  loginAlice();
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));

  // No uids are given, so that field stays empty on the wire. The types go out of numeric order on
  // purpose: finding 4 before 3 in the request shows that they are not sorted on the way.
  ASSERT_TRUE(shareModel.queryWeiboPublicInfo(std::nullopt, std::vector<int>{1, 2, 4, 3}));
  ASSERT_TRUE(waitShare(kWeiboShareGetPublicInfoNotification));
  const auto req = social->requestsOfType(KvSoc::SOC_SHARING_WEIBO_PUBLIC_REQ).back().envelope;
  EXPECT_EQ(req.sharing_weibo_public_req().field_1_size(), 0);
  ASSERT_EQ(req.sharing_weibo_public_req().types_size(), 4);
  EXPECT_EQ(req.sharing_weibo_public_req().types(2), 4);
  EXPECT_EQ(req.sharing_weibo_public_req().types(3), 3);
  auto infos = infosOf(lastShare(kWeiboShareGetPublicInfoNotification)->info[kWeiboInfoKey]);
  // Four types were asked for but only two accounts exist, so two entries come back. The private
  // text is absent because the public answer does not fill it.
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0]->type, 1);
  EXPECT_EQ(infos[0]->publicContent, kSina.publicContent);
  EXPECT_FALSE(infos[0]->privateContent);

  ASSERT_TRUE(shareModel.queryWeiboTemplate());
  ASSERT_TRUE(waitShare(kWeiboShareGetTemplateNotification));
  const auto& list = lastShare(kWeiboShareGetTemplateNotification)->info[kWeiboTemplateInfoKey].asArray();
  ASSERT_EQ(list.size(), 2u);
  auto first = std::dynamic_pointer_cast<WeiBoShareTemplate>(list[0].asObject());
  EXPECT_EQ(first->type, 1u);
  EXPECT_EQ(first->content, "live #%@#");
}

TEST_F(WeiboShareModelTest, ARefusedSendAnswersNoAndPostsNothing) {
  WeiboShareModel shareModel;  // never signed in: the link is down
  EXPECT_FALSE(shareModel.queryWeiboAccount());
  EXPECT_FALSE(shareModel.bindWeibo(1, "{}", "{}"));
  // Leaves time for a late notification, so the empty record shows that a refused send is reported
  // by its return value alone.
  runFor(0.05);
  EXPECT_TRUE(shareSeen.empty());
}

TEST_F(WeiboShareModelTest, TheSharePictureIsAnnouncedOnceAndOnlyForItsOwnRequest) {
  kivotest::HttpPeer images;
  ASSERT_TRUE(images.start());
  images.respond("/thumb.jpg", kivotest::HttpResponse::text(200, "JPEGDATA", "image/jpeg"));
  images.respond("/other.jpg", kivotest::HttpResponse::text(200, "OTHER", "image/jpeg"));
  WeiboShareModel shareModel;

  // The notification is checked for the address, the saved path and this model's user task key;
  // the key is what tells its downloads from others under the same task name.
  shareModel.downloadLiveImage(images.baseUrl() + "/thumb.jpg");
  ASSERT_TRUE(waitShare(kWeiboShareThumbDownloadedNotification));
  const auto info = lastShare(kWeiboShareThumbDownloadedNotification)->info;
  EXPECT_EQ(info[kHTTPCoreKeyDownloadURL].asString(), images.baseUrl() + "/thumb.jpg");
  EXPECT_EQ(info[kHTTPCoreKeyUserTaskKey].asString(), shareModel.userTaskKey());
  std::string saved;
  ASSERT_TRUE(platform::readFile(info[kHTTPCoreKeyDownloadPath].asString(), &saved)) << info.debugDescription();
  EXPECT_EQ(saved, "JPEGDATA");

  // Someone else's download under the same task name is not this model's to announce.
  bool othersDone = false;
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(&othersDone, HTTPCore::completedNotificationNameWithTaskName(kWeiboDownloadTaskName),
                     [&](const platform::Notification&) { othersDone = true; });
  HTTPCore::sharedObject().downloadFileWithURL(
      images.baseUrl() + "/other.jpg", false, HTTPByteRange{}, platform::Paths::temporaryDirectory() + "/o.jpg",
      platform::Value(), std::string(kWeiboDownloadTaskName), {}, false, platform::Value("someone-else"), false);
  // Waits until the other download has completed, so the count of one is taken after the moment
  // when a wrong announcement could have been made.
  ASSERT_TRUE(runUntil([&] { return othersDone; }));
  center.removeObserver(&othersDone);
  EXPECT_EQ(shareCount(kWeiboShareThumbDownloadedNotification), 1u);
  images.stop();
}

}  // namespace
