// Flowers, VIP grades, nobles, session cards and singer photos in the channel room, against the loopback
// front end's room service, the public store and the loopback HTTP server; and the handlers fed envelopes
// that lack fields or carry lists of different lengths.
#include <gtest/gtest.h>

#include "kivo_soc.pb.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/support/service/channel/ChannelTestSupport.h"
#include "utils/files/FileUtils.h"

namespace {

using channeltest::ChannelTest;
using KvProtos::KvProto;

// Runs the channel model's gift handling through two entrances: the loopback room service pushes a
// message over the link and the test waits for its effect, or feed hands a built envelope straight
// to the handlers and tells whether it was taken. Notifications land in posted, where counts are
// running totals for the test, so each later expectation includes the earlier posts. Time moves
// only by runFor, which makes flower growth exact. The download tests add an HTTP server and check
// the written files along with the notices.
const std::vector<std::string>& giftNotificationNames() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = {
      kChannelAvailiableFlowerChangedNofitification,
      kChannelFlowerAppEnableChangedNotification,
      kChannelNobleListChangedNotification,
      kChannelSessionCardNotification,
      kChannelSessionCardDownloadNotification,
      kChannelSingerPhotoDownloadedNotification,
      kChannelFreeTalkUserListInfoChangedNotification,
  };
  return names;
}

class ChannelGiftsTest : public ChannelTest {
 protected:
  // A test can wait for one of the listed names only because this loop records it, so a new gift
  // notification has to be added to the list as well.
  void SetUp() override {
    ChannelTest::SetUp();
    for (const auto& name : giftNotificationNames()) {
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) {
            // Sender and payload are kept along with the name, because tests compare the sender
            // with the model and read uids, addresses and arrays out of info.
            posted.push_back({n.name, n.sender, n.userInfo});
          });
    }
  }

  kivotest::ChannelRoomService& room() { return channels->room(); }

  // In the hall's lobby with the speaker queue [7, 9].
  void enterQueue() {
    // Joining comes first, since the queue belongs to the lobby the user is then in. A failed
    // ASSERT leaves only this helper, which is why it returns void.
    joinHall();
    room().setQueue(kLobby, {false, false, 0, 60, {7, 9}, {}});
    ASSERT_TRUE(room().pushQueueList(kLobby));
    // The push returns before the model has handled the list. Without this wait a following
    // sendFlower could still find no queue.
    ASSERT_TRUE(runUntil([&] {
      auto info = channel().curChannelInfo();
      return info && info->micqueueUsers().size() == 2;
    }));
  }

  // Sets the type and no body, so the result can also be fed as it is to check how a handler
  // treats a message without fields.
  static KvProto envelope(KvProto::Type type) {
    KvProto p;
    p.set_type(type);
    return p;
  }
  KvProto flowerConfig(uint32_t ready, uint32_t period, uint32_t max) {
    KvProto p = envelope(KvProto::FLOWER_CONFIG_NOTIFY);
    p.mutable_flower_config_notify()->set_ready_count(ready);
    p.mutable_flower_config_notify()->set_grow_period(period);
    p.mutable_flower_config_notify()->set_max_count(max);
    return p;
  }
};

// The count is fractional: the ready count plus the elapsed seconds divided by the grow period,
// held at the maximum. The notices counted here follow changes of the whole number, not of the
// fraction.
TEST_F(ChannelGiftsTest, FlowersGrowOnePerPeriodUpToTheMaximum) {
  ASSERT_TRUE(feed(flowerConfig(3, 60, 5)));
  EXPECT_EQ(countOf(kChannelAvailiableFlowerChangedNofitification), 1u);
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 3.0);
  // Half a period adds half a flower, 3 + 30/60 = 3.5. The whole number is still 3, so the notice
  // count stays at 1.
  runFor(30);
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 3.5);
  EXPECT_EQ(countOf(kChannelAvailiableFlowerChangedNofitification), 1u);
  runFor(30);
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 4.0);
  EXPECT_EQ(countOf(kChannelAvailiableFlowerChangedNofitification), 2u);
  // Ten more periods would make 14, but growth stops at the maximum of 5. That is one more whole
  // flower and so one more notice.
  runFor(600);
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 5.0);
  EXPECT_EQ(countOf(kChannelAvailiableFlowerChangedNofitification), 3u);

  // The front end's sync: one ready, 20 s left of the next one (grown 40 of 60 s).
  KvProto sync = envelope(KvProto::FLOWER_SYNC_MY_DATA);
  // The remaining time counts down, so the grown part is the period minus it: 60 - 20 = 40 s, or
  // 40/60 of a flower on top of the one that is ready. The period comes from the earlier
  // configuration, as the sync carries none.
  sync.mutable_flower_sync_my_data()->set_ready_count(1);
  sync.mutable_flower_sync_my_data()->set_remain_time(20);
  ASSERT_TRUE(feed(sync));
  // 40/60 has no exact binary form, hence the tolerance here where the other counts are compared
  // as doubles.
  EXPECT_NEAR(channel().flowerCount(), 1 + 40.0 / 60, 1e-9);
  runFor(20);
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 2.0);
  // Three notices came before. The drop to 1 whole flower and the growth to 2 bring the total to
  // 5.
  EXPECT_EQ(countOf(kChannelAvailiableFlowerChangedNofitification), 5u);

  // Without a grow period nothing grows; a message without fields changes nothing.
  ASSERT_TRUE(feed(flowerConfig(2, 0, 5)));
  runFor(600);
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 2.0);
  // Both envelopes are accepted, as feed returns true, yet neither has a body to read, so the
  // count and the period stay as they were.
  ASSERT_TRUE(feed(envelope(KvProto::FLOWER_SYNC_MY_DATA)));
  ASSERT_TRUE(feed(envelope(KvProto::FLOWER_CONFIG_NOTIFY)));
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 2.0);
  // The last configuration set 2 ready flowers when 2 were already there, so it added no notice
  // either.
  EXPECT_EQ(countOf(kChannelAvailiableFlowerChangedNofitification), 5u);
}

// The check and the deduction both happen in the model at the time of the call; the front end's
// answer only brings the receiver's total.
TEST_F(ChannelGiftsTest, SendingFlowersChecksTheReadyCountAndDeductsWhatWasSent) {
  enterQueue();
  ASSERT_TRUE(room().pushFlowerConfig(3, 60, 5));
  ASSERT_TRUE(waitPosted(kChannelAvailiableFlowerChangedNofitification));
  {
    kivotest::LogCapture log;
    // Four is more than the three ready flowers, so the call is refused with a log line. The
    // request count further down proves that nothing was sent for it.
    EXPECT_FALSE(channel().sendFlower(4));
    EXPECT_TRUE(log.contains("Try to send flower exceed availiable count"));
  }
  // Three is exactly the ready count and still allowed.
  EXPECT_TRUE(channel().sendFlower(3));
  // One notice for the configuration and one for the deduction, already posted when sendFlower
  // returns.
  EXPECT_EQ(countOf(kChannelAvailiableFlowerChangedNofitification), 2u);
  EXPECT_EQ(lastOf(kChannelAvailiableFlowerChangedNofitification)->sender.get(), &channel());
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 0.0);
  ASSERT_TRUE(waitForRequests(KvProto::FLOWER_GIFT_REQ, 1));
  // Only the accepted gift went out: to the first of the queue, 3 flowers.
  const auto gifts = requests(KvProto::FLOWER_GIFT_REQ);
  ASSERT_EQ(gifts.size(), 1u);
  // Comparing the serialized bytes pins field numbers and wire types, which getters would not
  // show. The length 7 must be given, because the text holds zero bytes and would otherwise end
  // after two.
  EXPECT_EQ(gifts[0].flower_gift_req().SerializeAsString(), std::string("\x0d\x07\0\0\0\x10\x03", 7));
  // The receiver's running total comes back for the first user of the queue.
  ASSERT_TRUE(runUntil([&] { return channel().firstMicqueueFlowerCount() == 3; }));
  // The room service keeps its own tally for each receiver, so this confirms the gift from the
  // other side.
  EXPECT_EQ(room().flowersReceived(7), 3u);
  // Growth goes on from the deducted count: 0 + 60/60 = 1.
  runFor(60);
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 1.0);
}

TEST_F(ChannelGiftsTest, NoFlowersGoOutWithoutAQueue) {
  joinHall();
  ASSERT_TRUE(feed(flowerConfig(3, 60, 5)));
  // One flower is within the ready count of 3, so the refusal comes from the empty queue alone.
  // The unchanged count afterwards shows that a refused gift deducts nothing.
  EXPECT_FALSE(channel().sendFlower(1));
  EXPECT_DOUBLE_EQ(channel().flowerCount(), 3.0);
}

// A notice marks a change of the flag, not the arrival of a message.
TEST_F(ChannelGiftsTest, FlowerAppFollowsTheCurrentSubChannelOnly) {
  joinHall();
  ASSERT_TRUE(room().pushFlowerChannelConfig(kLocked, true));
  ASSERT_TRUE(room().pushFlowerChannelConfig(kLobby, true));
  ASSERT_TRUE(waitPosted(kChannelFlowerAppEnableChangedNotification));
  EXPECT_TRUE(channel().flowerAppEnabled());
  KvProto partial = envelope(KvProto::FLOWER_CHANNEL_CONFIG_NOTIFY);
  // An unset bool reads as false in protobuf, so the handler has to check that the flag is present
  // before using it.
  partial.mutable_flower_channel_config_notify()->set_subsid(kLobby);
  ASSERT_TRUE(feed(partial));  // no flag: ignored
  ASSERT_TRUE(room().pushFlowerChannelConfig(kLobby, true));
  ASSERT_TRUE(room().pushFlowerChannelConfig(kLobby, false));
  ASSERT_TRUE(waitPosted(kChannelFlowerAppEnableChangedNotification, 2));
  EXPECT_FALSE(channel().flowerAppEnabled());
  // The first true and the final false make two. Had the message without a flag been read as
  // false, the sequence on, off, on, off would have made four.
  EXPECT_EQ(countOf(kChannelFlowerAppEnableChangedNotification), 2u);
}

TEST_F(ChannelGiftsTest, VipListsOfTheCurrentSubChannelUpdateKnownAndNewUsers) {
  joinHall();
  setOwnRoles({});
  // The locked sub-channel's list goes first with grade 9. If it were taken, the wait below would
  // end on 9 and the check for 3 would fail.
  ASSERT_TRUE(room().pushVipList(kLocked, {{kAliceUid, 9, 9}}));
  ASSERT_TRUE(room().pushVipList(kLobby, {{kAliceUid, 3, 1}, {4242, 5, 2}}));
  ASSERT_TRUE(runUntil([&] { return channel().getUserInfo(kAliceUid)->vipGrade != 0; }));
  auto me = channel().getUserInfo(kAliceUid);
  EXPECT_EQ(me->vipGrade, 3u);
  EXPECT_EQ(me->vipType, 1u);
  // User 4242 was not known before, so the list itself creates the record, with a grade but no
  // name yet.
  auto stranger = channel().getUserInfo(4242);
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->vipGrade, 5u);
  // His name is asked for with the next batch of record queries.
  runFor(ChannelModel::kUserInfoBatchDelay);
  // Looks through every request and every uid in it, since 4242 may share a batch with other users
  // or come after earlier queries.
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : requests(KvProto::SESSION_USER_INFO_REQ))
      for (uint32_t uid : r.session_user_info_req().uids())
        if (uid == 4242) return true;
    return false;
  }));

  // Entries without a uid are skipped; fields left out are kept.
  KvProto partial = envelope(KvProto::SESSION_VIP_LIST);
  partial.mutable_session_vip_list()->set_subsid(kLobby);
  // The first entry has a grade but no uid, the second Alice's uid but neither grade nor type.
  // Reading the missing fields as zero would wipe her 3 and 1.
  partial.mutable_session_vip_list()->add_vip_infos()->set_vip_grade(1);
  partial.mutable_session_vip_list()->add_vip_infos()->set_uid(kAliceUid);
  ASSERT_TRUE(feed(partial));
  // The pointer was taken before this message, so it also relies on the model updating the record
  // in place.
  EXPECT_EQ(me->vipGrade, 3u);
  EXPECT_EQ(me->vipType, 1u);
}

TEST_F(ChannelGiftsTest, NoblesPairOnlyAsFarAsBothListsReachAndComeFirst) {
  joinHall();
  // Loads the user list first, so that Alice is already in it and the order of nobles against
  // ordinary users can be seen.
  ASSERT_TRUE(channel().querySubChannelAllUserInfos());
  ASSERT_TRUE(waitPosted(kChannelUserListChangedNotification));
  // Nobles count only while the noble application is in the channel, so this push has to come
  // before the list.
  ASSERT_TRUE(room().pushAppAdded(ChannelModel::kNobleAppType));

  kivotest::LogCapture log;
  // Pairs are made by position: 31 gets grade 2, 32 gets 7, and 33 has no grade and is left out.
  // The name list is shorter still and reaches only 31.
  ASSERT_TRUE(room().pushNobles({{31, 32, 33}, {2, 7}, {"thirty-one"}, {kAliceUid}}));
  ASSERT_TRUE(waitPosted(kChannelNobleListChangedNotification));
  EXPECT_TRUE(log.contains("wrong noble information, uid list size is 3, grade list size is 2"));
  // Posted without a sender, whereas the flower and singer photo notices name the model.
  EXPECT_EQ(lastOf(kChannelNobleListChangedNotification)->sender, nullptr);
  const auto& users = channel().curChannelInfo()->users();
  ASSERT_EQ(users.size(), 3u);
  // The higher grade comes first, so 32 with 7 stands before 31 with 2, and Alice follows both.
  EXPECT_EQ(users[0]->uid, 32u);
  EXPECT_EQ(users[0]->nobleGrade, 7u);
  EXPECT_EQ(users[1]->uid, 31u);
  EXPECT_EQ(users[1]->nickname, "thirty-one");
  EXPECT_EQ(users[2]->uid, kAliceUid);
  EXPECT_EQ(channel().getUserInfo(33), nullptr);
}

TEST_F(ChannelGiftsTest, NoblesAreIgnoredOutsideChannelsOfNobles) {
  joinHall();
  KvProto nobles = envelope(KvProto::SESSION_NOBLE_NOTIFY);
  nobles.mutable_session_noble_notify()->add_uids(31);
  nobles.mutable_session_noble_notify()->add_grades(2);
  // The message is taken, as feed returns true, but has no effect without the noble application.
  ASSERT_TRUE(feed(nobles));
  // The application came and went: still none.
  KvProto added = envelope(KvProto::APP_ADDED_NOTIFY);
  added.mutable_app_added_notify()->set_app_type(KvProtos::APP_TYPE_NOBLE);
  KvProto removed = envelope(KvProto::APP_REMOVED_NOTIFY);
  removed.mutable_app_removed_notify()->set_app_type(KvProtos::APP_TYPE_NOBLE);
  EXPECT_TRUE(feed(added));
  EXPECT_TRUE(feed(removed));
  // The removal has to undo what the addition switched on; otherwise this second list would create
  // user 31 and post a notice.
  ASSERT_TRUE(feed(nobles));
  EXPECT_EQ(countOf(kChannelNobleListChangedNotification), 0u);
  EXPECT_EQ(channel().getUserInfo(31), nullptr);
}

TEST_F(ChannelGiftsTest, SessionCardsAnnounceOnlyChangedAddresses) {
  joinHall();
  // Two addresses are offered and the record takes the first.
  room().setSessionCard(5, {"http://cards.kv/5a.png", "http://cards.kv/5b.png"});
  // An empty card is answered too, but creates no record for user 6.
  room().setSessionCard(6, {});
  ASSERT_TRUE(channel().queryChannelSessionCard({5, 6}));
  ASSERT_TRUE(waitPosted(kChannelSessionCardNotification));
  EXPECT_EQ(channel().getUserInfo(5)->channelCardImageUrl, "http://cards.kv/5a.png");
  EXPECT_EQ(channel().getUserInfo(6), nullptr);
  // The same card again is no change; a new one is.
  ASSERT_TRUE(channel().queryChannelSessionCard({5}));
  room().setSessionCard(5, {"http://cards.kv/5c.png"});
  ASSERT_TRUE(channel().queryChannelSessionCard({5}));
  ASSERT_TRUE(waitPosted(kChannelSessionCardNotification, 2));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_CARD_REQ, 3));
  // Three queries have gone out by now, but the repeated address was no change and posted nothing.
  EXPECT_EQ(countOf(kChannelSessionCardNotification), 2u);
  EXPECT_EQ(channel().getUserInfo(5)->channelCardImageUrl, "http://cards.kv/5c.png");
  // A push of a singer's card changes nothing.
  ASSERT_TRUE(room().pushSingerCard(5, {"http://cards.kv/x.png"}));
  ASSERT_TRUE(channel().queryChannelSessionCard({5}));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_CARD_REQ, 4));
  EXPECT_EQ(channel().getUserInfo(5)->channelCardImageUrl, "http://cards.kv/5c.png");
}

TEST_F(ChannelGiftsTest, SingerPhotosComeFromTheFrontEndOnceAndThenFromTheStore) {
  joinHall();
  room().setSingerPhotos(1, {"http://photos.kv/1a.jpg", "http://photos.kv/1b.jpg"});
  room().setSingerPhotos(2, {"http://photos.kv/2.jpg"});
  // The count before the query is the base, because this notification is also posted for the
  // user's own record.
  const size_t records = countOf(kChannelUserInfoNotfication);  // the own record's
  ASSERT_TRUE(channel().queryChannelSingerPhoto({1, 2}));
  ASSERT_TRUE(waitPosted(kChannelUserInfoNotfication, records + 1));
  const auto sent = requests(KvProto::TRANSMIT_DATA_SEND);
  // Both uids travel in one request rather than one each.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].transmit_data_send().type(), KvProtos::TRANSMIT_TYPE_SOCIAL);
  KvSocProtos::KvSoc request;
  // The social request is a protobuf message of its own, carried as bytes in the data field, so it
  // needs a second parse.
  ASSERT_TRUE(request.ParseFromString(sent[0].transmit_data_send().data()));
  EXPECT_EQ(request.type(), KvSocProtos::KvSoc::SOC_SINGER_PHOTO_REQ);
  EXPECT_EQ(request.singer_photo_req().SerializeAsString(), std::string("\x0d\x01\0\0\0\x0d\x02\0\0\0", 10));
  EXPECT_EQ(channel().getUserInfo(1)->displayImage, "http://photos.kv/1a.jpg");
  EXPECT_EQ(channel().getUserInfo(2)->displayImage, "http://photos.kv/2.jpg");
  // One notice covers the whole answer, with an entry for each of the two users.
  EXPECT_EQ(lastOf(kChannelUserInfoNotfication)->info[kChannelUserInfoValues].asArray().size(), 2u);

  // The second query finds 1 and 2 in the store and asks only for 3.
  channel().getUserInfo(1)->displayImage.reset();
  ASSERT_TRUE(channel().queryChannelSingerPhoto({1, 2, 3}));
  // Clearing the image above makes the later check telling: the second request names only 3, so
  // the address of user 1 can have come only from the store.
  ASSERT_TRUE(runUntil([&] { return room().singerPhotoRequests().size() == 2; }));
  EXPECT_EQ(room().singerPhotoRequests()[1], std::vector<uint32_t>{3});
  EXPECT_EQ(channel().getUserInfo(1)->displayImage, "http://photos.kv/1a.jpg");
  // An empty list is refused.
  EXPECT_FALSE(channel().queryChannelSingerPhoto({}));
}

TEST_F(ChannelGiftsTest, TransmittedAnswersOtherThanSingerPhotosAreLeftToOthers) {
  joinHall();
  KvSocProtos::KvSoc photos;
  photos.set_type(KvSocProtos::KvSoc::SOC_SINGER_PHOTO_ACK);
  // Of the three entries only user 8 has both a uid and an address. The other two must neither
  // create a record nor spoil the complete one.
  auto* entry = photos.mutable_singer_photo_ack()->add_photos();
  entry->set_uid(8);
  entry->add_photo_urls("http://photos.kv/8.jpg");
  photos.mutable_singer_photo_ack()->add_photos()->add_photo_urls("http://photos.kv/none.jpg");  // no uid
  photos.mutable_singer_photo_ack()->add_photos()->set_uid(9);                                   // no address
  KvSocProtos::KvSoc other;
  other.set_type(KvSocProtos::KvSoc::SOC_SINGER_PHOTO_REQ);
  other.mutable_singer_photo_req()->add_uids(8);
  const size_t records = countOf(kChannelUserInfoNotfication);  // the own record's
  // The accepted case has to stay last. Once it has created user 8, the check in the loop would
  // fail for any declined case after it.
  struct Case {
    int transmitType;
    std::string data;
    bool taken;
  } cases[] = {
      {2, photos.SerializeAsString(), false},
      {1, other.SerializeAsString(), false},
      {1, std::string("\x08\xff\xff", 3), false},  // does not parse
      {1, photos.SerializeAsString(), true},
  };
  for (const auto& c : cases) {
    KvProto p = envelope(KvProto::TRANSMIT_DATA_NOTIFY);
    p.mutable_transmit_data_notify()->set_type(static_cast<KvProtos::TransmitType>(c.transmitType));
    p.mutable_transmit_data_notify()->set_data(c.data);
    // A declined envelope returns false, which leaves it to other handlers. The outer type, the
    // inner type and the parse must all fit before it is taken.
    EXPECT_EQ(feed(p), c.taken) << c.transmitType;
    EXPECT_EQ(channel().getUserInfo(8) != nullptr, c.taken);
  }
  // The checks in the loop do not stop the test, so this one guards the pointer used next.
  ASSERT_NE(channel().getUserInfo(8), nullptr);
  EXPECT_EQ(channel().getUserInfo(8)->displayImage, "http://photos.kv/8.jpg");
  EXPECT_EQ(channel().getUserInfo(9), nullptr);
  EXPECT_EQ(countOf(kChannelUserInfoNotfication), records + 1);
}

// Adds a local HTTP server with two files and one address that answers 404.
class ChannelDownloadTest : public ChannelGiftsTest {
 protected:
  void SetUp() override {
    ChannelGiftsTest::SetUp();
    ASSERT_TRUE(http.start());
    http.respond("/photos/1.jpg", kivotest::HttpResponse::text(200, "photo-bytes", "image/jpeg"));
    http.respond("/cards/2.png", kivotest::HttpResponse::text(200, "card-bytes", "image/png"));
    http.respond("/photos/gone.jpg", kivotest::HttpResponse::text(404, "gone"));
  }
  // Undoes the set-up in reverse: the base fixture goes down while the server still runs.
  void TearDown() override {
    ChannelGiftsTest::TearDown();
    http.stop();
  }
  // The marker makes a missing file show up differently from an empty one in a failed comparison.
  static std::string contentsOf(const std::string& path) {
    std::string text;
    return platform::readFile(path, &text) ? text : "<none>";
  }

  kivotest::HttpPeer http;
};

TEST_F(ChannelDownloadTest, APhotoAndACardAreWrittenAndAnnouncedAfterA200Only) {
  const std::string gone = http.baseUrl() + "/photos/gone.jpg";
  const std::string photo = http.baseUrl() + "/photos/1.jpg";
  const std::string card = http.baseUrl() + "/cards/2.png";
  kivotest::LogCapture log;
  channel().downloadSingerPhoto(gone, 4);
  channel().downloadSingerPhoto(photo, 1);
  channel().downloadChannelSessionCard(card, 2);
  ASSERT_TRUE(waitPosted(kChannelSessionCardDownloadNotification));
  ASSERT_TRUE(waitPosted(kChannelSingerPhotoDownloadedNotification));
  // The 404 has been answered and dropped by the time its line is logged.
  ASSERT_TRUE(runUntil([&] { return log.contains("download for user 4 failed, status 404"); }));
  // User 4's download has already failed at this point, so the single notice belongs to user 1.
  EXPECT_EQ(countOf(kChannelSingerPhotoDownloadedNotification), 1u);
  const auto* done = lastOf(kChannelSingerPhotoDownloadedNotification);
  EXPECT_EQ(done->sender.get(), &channel());
  EXPECT_EQ(done->info[kChannelDownloadUidKey].asInt(), 1);
  EXPECT_EQ(done->info[kChannelDownloadUrlKey].asString(), photo);
  // The file is named after the last part of the address and placed in the directory for its kind.
  // The directory text already ends in a separator.
  EXPECT_EQ(contentsOf(FileUtils::getLocalDirectory(kLocalDirectorySingerPhotos) + "1.jpg"), "photo-bytes");
  EXPECT_EQ(contentsOf(FileUtils::getLocalDirectory(kLocalDirectorySessionCard) + "2.png"), "card-bytes");
  EXPECT_EQ(lastOf(kChannelSessionCardDownloadNotification)->info[kChannelDownloadUidKey].asInt(), 2);
  // The 404 came with a body, which must not end up on disk as a photo.
  EXPECT_FALSE(
      FileUtils::isFileExists(FileUtils::getLocalDirectory(kLocalDirectorySingerPhotos) + "gone.jpg"));
}

TEST_F(ChannelDownloadTest, AnAddressNamingAFileOutsideItsDirectoryIsNeverFetched) {
  // The last part of each address gives no usable file name: encoded slashes that lead upwards,
  // nothing at all, an encoded backslash, and the parent directory itself.
  for (const std::string& hostile :
       {http.baseUrl() + "/photos/..%2F..%2Fescape.jpg", http.baseUrl() + "/photos/",
        http.baseUrl() + "/photos/a%5Cb.jpg", http.baseUrl() + "/photos/.."}) {
    kivotest::LogCapture log;
    channel().downloadSingerPhoto(hostile, 3);
    // Checked right after the call without waiting, so the refusal has to be decided before any
    // request starts.
    EXPECT_TRUE(log.contains("no local name for the download of user 3, dropped")) << hostile;
  }
  channel().downloadSingerPhoto(http.baseUrl() + "/photos/1.jpg", 1);
  ASSERT_TRUE(waitPosted(kChannelSingerPhotoDownloadedNotification));
  // Five downloads were asked for and one request arrived, the valid one made last.
  EXPECT_EQ(http.requestCount(), 1u);
  EXPECT_EQ(countOf(kChannelSingerPhotoDownloadedNotification), 1u);
  EXPECT_FALSE(FileUtils::isFileExists(FileUtils::getCacheDirectory() + "escape.jpg"));
}

}  // namespace
