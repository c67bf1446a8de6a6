/*
 * Checks how a message store keeps group conversations, group records, join requests, pictures and
 * user bubbles. The usual path is to write through the store, wait for its callback, then read the
 * result back through a query, a conversation, plain SQL or the log. Store calls made without a
 * callback are checked by a later awaited query or after a drain, so those checks depend on work
 * being done in the order it was asked for. Input refused up front is checked without waiting,
 * since its answer has to arrive before the call returns.
 */
#include "testing/support/service/storage/im/ImStorageTestSupport.h"

namespace {

using QunMessageList = ImStorage::QunMessageList;

class ImStorageQunTest : public ImStorageTest {
 protected:
  // The base fixture has to be set up before open() runs, and the test bodies then use store()
  // without opening anything themselves.
  void SetUp() override {
    ImStorageTest::SetUp();
    open();
  }
  // One page load: (success, had messages, ids now in the conversation, more in storage).
  std::tuple<bool, bool, std::vector<uint64_t>, bool> load(const std::shared_ptr<QunConversation>& c,
                                                           uint32_t size) {
    // Waits for the callback before the conversation is read, because the loaded messages are
    // delivered into the conversation and not through the callback.
    auto [ok, had] = await<bool, bool>([&](auto cb) { store().loadMessagesForConversation(c, size, cb); });
    std::vector<uint64_t> ids;
    // A message without an id becomes 0, which shows up as a plain mismatch against the expected
    // ids.
    for (const auto& m : c->messageList()) ids.push_back(m->msgId().value_or(0));
    return {ok, had, ids, c->hasMoreMessagesInStorage()};
  }
  // The id is optional so that a conversation whose group has no id can be built too.
  static std::shared_ptr<QunConversation> conversation(std::optional<uint32_t> qunId) {
    auto info = std::make_shared<QunInfo>();
    info->setQunId(qunId);
    return std::make_shared<QunConversation>(info);
  }
  // Both ends are included, so range(26, 45) holds 20 ids.
  static std::vector<uint64_t> range(uint64_t from, uint64_t to) {
    std::vector<uint64_t> out;
    for (uint64_t i = from; i <= to; ++i) out.push_back(i);
    return out;
  }
};

TEST_F(ImStorageQunTest, ConversationLoadsPagesOfTwentyOldestFirst) {
  QunMessageList messages;
  for (uint64_t i = 1; i <= 45; ++i) messages.push_back(qunMessage(3, i, 1000 + i));
  messages.push_back(qunMessage(4, 99, 5000));  // another group
  ASSERT_TRUE(saveQun(messages));
  auto c = conversation(3);
  // The newest 20 of 45 come first, then 6 to 25 are put in front of them, then the remaining 1 to
  // 5, which clears the flag for more. The second value tells whether the conversation held
  // messages before the load, hence false only here. Message 99 of group 4 must not appear.
  EXPECT_EQ(load(c, 20), std::make_tuple(true, false, range(26, 45), true));
  EXPECT_EQ(load(c, 20), std::make_tuple(true, true, range(6, 45), true));
  EXPECT_EQ(load(c, 20), std::make_tuple(true, true, range(1, 45), false));
}

TEST_F(ImStorageQunTest, PageEdges) {
  QunMessageList twenty;
  for (uint64_t i = 1; i <= 20; ++i) twenty.push_back(qunMessage(3, i, 1000 + i));
  ASSERT_TRUE(saveQun(twenty));
  // Exactly one full page is stored, so a full page alone must not be taken as a sign that more
  // follows.
  EXPECT_EQ(load(conversation(3), 20), std::make_tuple(true, false, range(1, 20), false));
  // A page of zero loads nothing but still sets the flag from storage: group 3 has rows, group 8
  // has none.
  EXPECT_EQ(load(conversation(3), 0), std::make_tuple(true, false, std::vector<uint64_t>{}, true));
  EXPECT_EQ(load(conversation(8), 0), std::make_tuple(true, false, std::vector<uint64_t>{}, false));

  // Messages sharing the oldest shown time are skipped by the next page: it asks for strictly older ones.
  ASSERT_TRUE(
      saveQun({qunMessage(5, 1, 100), qunMessage(5, 2, 200), qunMessage(5, 3, 200), qunMessage(5, 4, 300)}));
  auto c = conversation(5);
  const auto first = load(c, 2);
  // The page holds message 4 and one of the two messages at time 200. The next page asks for times
  // below 200 and adds only message 1, so the list stays at three and the other message at 200 is
  // not shown.
  EXPECT_EQ(std::get<2>(first).size(), 2u);
  EXPECT_EQ(std::get<2>(first).back(), 4u);
  EXPECT_EQ(std::get<2>(load(c, 5)).front(), 1u);
  EXPECT_EQ(std::get<2>(load(c, 5)).size(), 3u);

  // Without a group id the answer must come inside the call. Nothing is awaited, so a later answer
  // would leave this empty and the comparison would fail.
  std::optional<std::pair<bool, bool>> atOnce;
  store().loadMessagesForConversation(conversation(std::nullopt), 20,
                                      [&](bool ok, bool had) { atOnce.emplace(ok, had); });
  EXPECT_EQ(atOnce, std::make_pair(false, false));
}

TEST_F(ImStorageQunTest, OnlyNewMessagesAreAnswered) {
  auto withPicture = qunMessage(3, 1, 10, QunMessageStateReceived, 9, "[zqimg]http://p/1[/zqimg]");
  // Builds the attachments from the picture markup in the text; it has to run before the save for
  // them to be stored.
  withPicture->createIncomingMessageAttachementInfo();
  auto plain = qunMessage(3, 2, 11);
  auto first = saveQun({withPicture, plain});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 2u);
  // Saved again, after a message with pictures: nothing is new, so there is no answer at all.
  EXPECT_FALSE(saveQun({withPicture, plain}));
  auto fresh = saveQun({withPicture, qunMessage(3, 3, 12)});
  ASSERT_TRUE(fresh);
  ASSERT_EQ(fresh->size(), 1u);
  EXPECT_EQ(fresh->at(0)->msgId(), 3u);
  // A stored message right after a new one with pictures is still recognised as stored.
  auto newPicture = qunMessage(3, 7, 15, QunMessageStateReceived, 9, "[zqimg]http://p/7[/zqimg]");
  newPicture->createIncomingMessageAttachementInfo();
  fresh = saveQun({newPicture, plain});
  ASSERT_TRUE(fresh);
  ASSERT_EQ(fresh->size(), 1u);
  EXPECT_EQ(fresh->at(0)->msgId(), 7u);
  // One row each for messages 1 and 7: message 1 was passed to three saves and still has a single
  // attachment row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunMsgAttachments"), 2);

  // Incomplete messages are neither stored nor given a bubble row.
  auto noName = qunMessage(3, 4, 13);
  noName->setSenderName("");
  noName->setBubbleData("b");
  auto noSender = qunMessage(3, 5, 13, QunMessageStateReceived, 0);
  EXPECT_FALSE(saveQun({noName, noSender}));
  EXPECT_TRUE(log().contains("save qun message while no sender name or text, qunId=3, msgId=4"));
  EXPECT_TRUE(log().contains("save qun message while no sender uid!, qunId=3, msgId=5"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunMessages WHERE msg_id IN (4, 5)"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunMsgBubbleData WHERE msg_id IN (4, 5)"), 0);

  // A picture without an address fails its message, which is left out of the answer.
  auto broken = qunMessage(3, 6, 14);
  broken->setAttachmentList({std::make_shared<QunMsgAttachment>()});
  EXPECT_FALSE(saveQun({broken}));
}

TEST_F(ImStorageQunTest, BubbleRowIsWrittenOnceEvenWithoutData) {
  auto m = qunMessage(3, 1, 10);
  ASSERT_TRUE(saveQun({m}));
  m->setBubbleData("later");
  saveQun({m});
  // The first save wrote a row holding NULL, and saving the message again with data leaves that
  // row as it was.
  EXPECT_TRUE(rows("SELECT data FROM QunMsgBubbleData WHERE msg_id = 1")[0]["data"].isNull());
  auto styled = qunMessage(3, 2, 11);
  styled->setBubbleData("style");
  ASSERT_TRUE(saveQun({styled}));
  auto c = conversation(3);
  load(c, 20);
  const auto list = c->messageList();
  ASSERT_EQ(list.size(), 2u);
  // The NULL row reads back as no value, not as an empty string.
  EXPECT_FALSE(list[0]->bubbleData());
  EXPECT_EQ(list[1]->bubbleData(), "style");
}

TEST_F(ImStorageQunTest, GroupsComeWithTheirNewestMessage) {
  // An empty list is answered with false before the call returns.
  std::optional<bool> atOnce;
  store().updateQunInfo({}, [&](bool ok) { atOnce = ok; });
  EXPECT_EQ(atOnce, false);

  auto a = std::make_shared<QunInfo>();
  a->setQunId(3);
  a->setName("three");
  a->setAutoReceive(true);
  // Larger than a signed 32-bit number can hold, so a narrowing on the way in or out would change
  // it.
  a->setLastMsgTimestamp(4000000000u);
  a->setUnreadMessageCount(6);
  auto b = std::make_shared<QunInfo>();
  b->setQunId(4);
  ASSERT_TRUE(awaitOne<bool>([&](auto cb) { store().updateQunInfo({a, b}, cb); }));
  // Times are 10, 30 and 20, so the newest is message 2, which has neither the highest id nor the
  // last place in the list.
  ASSERT_TRUE(saveQun({qunMessage(3, 1, 10), qunMessage(3, 2, 30), qunMessage(3, 3, 20)}));

  auto quns = awaitOne<ImStorage::QunInfoList>([&](auto cb) { store().queryQunInfosWithCallbackBlock(cb); });
  ASSERT_EQ(quns.size(), 2u);
  EXPECT_EQ(quns[0]->name(), "three");
  EXPECT_EQ(quns[0]->autoReceive(), true);
  EXPECT_EQ(quns[0]->lastMsgTimestamp(), 4000000000u);
  EXPECT_EQ(quns[0]->unreadMessageCount(), 6u);
  ASSERT_TRUE(quns[0]->lastQunMessage());
  EXPECT_EQ(quns[0]->lastQunMessage()->msgId(), 2u);
  // Group 4 was saved with only its id: the unset flag reads back as false, while the name and the
  // last message stay without a value.
  EXPECT_EQ(quns[1]->autoReceive(), false);
  EXPECT_FALSE(quns[1]->name());
  EXPECT_FALSE(quns[1]->lastQunMessage());

  ASSERT_TRUE(awaitOne<bool>([&](auto cb) { store().removeQunInfos({a}, cb); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunInfos"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunMessages WHERE qun_id = 3"), 3);  // messages stay
}

TEST_F(ImStorageQunTest, UnsentMessagesFailAtLogin) {
  auto sending = qunMessage(3, 1, 10, QunMessageStateSending);
  ASSERT_TRUE(saveQun({sending, qunMessage(3, 2, 11, QunMessageStateSending), qunMessage(3, 3, 12)}));
  // Changed by SQL because a save refuses a message without a sender name.
  exec("UPDATE QunMessages SET sender_name = '' WHERE msg_id = 2");  // incomplete: never offered again
  auto unsent =
      awaitOne<QunMessageList>([&](auto cb) { store().queryUnsentQunMessagesWithCallbackBlock(cb); });
  ASSERT_EQ(unsent.size(), 1u);
  EXPECT_EQ(unsent[0]->msgId(), 1u);

  // Has no callback; the awaited query that follows sees its effect.
  store().updateAllQunMessagesFromState(QunMessageStateSending, QunMessageStateFailed);
  unsent = awaitOne<QunMessageList>([&](auto cb) { store().queryUnsentQunMessagesWithCallbackBlock(cb); });
  EXPECT_TRUE(unsent.empty());
  // 204 is the stored number of the failed state. The count includes message 2, so the state
  // change reaches incomplete rows that the query leaves out.
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunMessages WHERE state = 204"), 2);

  EXPECT_TRUE(
      awaitOne<bool>([&](auto cb) { store().updateQunMessages({sending}, QunMessageStateAccepted, cb); }));
  EXPECT_EQ(count("SELECT state FROM QunMessages WHERE msg_id = 1"), 201);
  EXPECT_TRUE(awaitOne<bool>([&](auto cb) { store().updateQunMessage(3u, 3u, QunMessageStateRefused, cb); }));
  EXPECT_EQ(count("SELECT state FROM QunMessages WHERE msg_id = 3"), 202);
}

TEST_F(ImStorageQunTest, PictureStateUpdate) {
  auto m = qunMessage(3, 1, 10, QunMessageStateSending, 9, "a[zqimg]p[/zqimg]");
  m->createOutgoingMessageAttachementInfo();
  ASSERT_TRUE(saveQun({m}));
  auto picture = m->attachmentList().at(0);
  picture->setState(QunMsgAttachmentStateUploaded);
  EXPECT_TRUE(awaitOne<bool>([&](auto cb) { store().updateQunMsgAttachmentState(picture, m, cb); }));
  EXPECT_EQ(count("SELECT state FROM QunMsgAttachments WHERE location = 1"), 203);

  // A new conversation is filled from storage, so the values below do not come from the objects
  // saved above.
  auto c = conversation(3);
  load(c, 20);
  const auto reloaded = c->messageList().at(0)->attachmentList();
  ASSERT_EQ(reloaded.size(), 1u);
  // The markup starts at index 1, after the "a", and is 7 + 1 + 8 = 16 characters long.
  EXPECT_EQ(reloaded[0]->rangeInMessage(), (TextRange{1, 16}));
  EXPECT_EQ(reloaded[0]->remoteUrl(), "p");

  // Without the message the update is refused inside the call, so nothing is awaited.
  std::optional<bool> atOnce;
  store().updateQunMsgAttachmentState(picture, nullptr, [&](bool ok) { atOnce = ok; });
  EXPECT_EQ(atOnce, false);
  EXPECT_TRUE(log().contains("save Qun message attachement empty parameter"));
}

TEST_F(ImStorageQunTest, JoinRequestsOldestFirst) {
  auto request = [](uint32_t qun, uint32_t requestor, int64_t time, std::string msg) {
    auto r = std::make_shared<QunAddRequestInfo>();
    r->setQunId(qun);
    r->setRequestorUid(requestor);
    r->setTimestamp(time);
    r->setMsg(std::move(msg));
    r->setStatus(0);
    return r;
  };
  int written = 0;
  // Requestor 10 asks group 3 twice; the later request takes the place of the earlier one, which
  // leaves two rows.
  for (auto r : {request(3, 10, 200, "b"), request(3, 11, 100, "a"), request(3, 10, 300, "again")})
    store().addQunRequest(r, [&] { ++written; });
  auto incomplete = request(3, 12, 100, "x");
  incomplete->setTimestamp(std::nullopt);  // request_time may not be NULL
  store().addQunRequest(incomplete, [&] { ++written; });
  auto list =
      awaitOne<ImStorage::QunRequestList>([&](auto cb) { store().queryQunRequestsWithCallbackBlock(cb); });
  // The replacing request runs its callback as well, the one without a time does not. The count is
  // read after the awaited query, when the earlier writes have been handled.
  EXPECT_EQ(written, 3);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->requestorUid(), 11u);
  EXPECT_EQ(list[1]->msg(), "again");
  EXPECT_EQ(list[1]->timestamp(), 300);

  // Neither call reports back; the next query shows both effects.
  store().updateQunRequestState(list[0], 1);
  store().removeQunRequest(list[1]);
  list = awaitOne<ImStorage::QunRequestList>([&](auto cb) { store().queryQunRequestsWithCallbackBlock(cb); });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->status(), 1);
}

TEST_F(ImStorageQunTest, GalleryAndAlbums) {
  auto picture = [](uint32_t uid, int64_t id, int64_t type, int64_t size, std::string url) {
    auto p = std::make_shared<PictureInfo>();
    p->setUid(uid);
    p->setPicId(id);
    p->setPicType(type);
    p->setSizeType(size);
    p->setPicUrl(std::move(url));
    return p;
  };
  // Album rows in this order: (7, thumbnail t), (7, full u), (9, full v).
  store().addGallery({picture(1, 7, 1, 1, "t"), picture(1, 7, 1, 0, "u"), picture(1, 9, 1, 0, "v"),
                      picture(1, 7, 1, 0, "dup"), picture(1, 4, 2, 0, "other kind")});
  // addGallery is given no callback, so the queued work must finish before the log is read.
  drain();
  // "dup" repeats the user, picture, type and size of "u" and is refused. The rest of the list
  // still goes in, as "other kind" is found further down.
  EXPECT_TRUE(log().contains("Failed to insert data to ImGallery, uid:1, pic_id:7, url:dup, error:"));
  auto users = awaitOne<ImStorage::UserInfoList>([&](auto cb) {
    // The profile carries only an id, so the album in the answer comes from the gallery rows.
    auto profile = std::make_shared<UserInfo>();
    profile->setUid(1);
    store().saveUserInfos({profile});
    store().queryUserInfos({1}, cb);
  });
  ASSERT_EQ(users.size(), 1u);
  const auto album = *users[0]->albumUrls();
  // The two rows of picture 7 become one entry with both addresses, and picture 9 has no
  // thumbnail. Picture 4 is of type 2 and stays out of the album.
  ASSERT_EQ(album.size(), 2u);
  EXPECT_EQ(album[0]->picId(), 7);
  EXPECT_EQ(album[0]->url(), "u");
  EXPECT_EQ(album[0]->thumbUrl(), "t");
  EXPECT_EQ(album[1]->picId(), 9);
  EXPECT_EQ(album[1]->url(), "v");
  EXPECT_FALSE(album[1]->thumbUrl());

  auto urls = [&](int32_t type, int32_t size) {
    return awaitOne<std::vector<std::string>>(
        [&](auto cb) { store().queryGalleryForUser(1, type, size, cb); });
  };
  EXPECT_EQ(urls(1, 0), (std::vector<std::string>{"u", "v"}));
  // Replacing one kind and size of a gallery: remove, then add; the queue keeps the order.
  store().removeAllPhoto(1, 0, 1);
  store().addGallery({picture(1, 11, 1, 0, "w")});
  EXPECT_EQ(urls(1, 0), std::vector<std::string>{"w"});
  store().removeGallery(7, 1);
  EXPECT_TRUE(urls(1, 1).empty());
  // Picture 4 is untouched by both removals.
  EXPECT_EQ(urls(2, 0), std::vector<std::string>{"other kind"});

  // User id 0 is refused with a log line, and the callback fails the test if it ever runs.
  store().queryGalleryForUser(0, 1, 0, [](std::vector<std::string>) { FAIL(); });
  EXPECT_TRUE(log().contains("no userInfo or callbackblock in queryGalleryForUser"));
}

TEST_F(ImStorageQunTest, UserBubbles) {
  auto bubble = [](uint32_t uid, std::optional<std::string> data) {
    auto u = std::make_shared<UserInfo>();
    u->setUid(uid);
    u->setBubbleData(std::move(data));
    return u;
  };
  // Unlike updateQunInfo, an empty list counts as success here.
  ASSERT_TRUE(awaitOne<bool>([&](auto cb) { store().saveUserBubleData({}, cb); }));
  ASSERT_TRUE(awaitOne<bool>([&](auto cb) {
    store().saveUserBubleData({bubble(1, "one"), bubble(2, std::nullopt), bubble(3, "three")}, cb);
  }));
  auto users = awaitOne<ImStorage::UserInfoList>([&](auto cb) {
    store().queryUserBubleInfos({3, 1, 4}, cb);
  });
  // User 4 was never saved and is left out of the answer instead of coming back empty.
  ASSERT_EQ(users.size(), 2u);
  // Keyed by user id, so the check does not depend on the order of the answer.
  std::map<uint32_t, std::optional<std::string>> got;
  for (const auto& u : users) got[*u->uid()] = u->bubbleData();
  EXPECT_EQ(got[1], "one");
  EXPECT_EQ(got[3], "three");
  // Asking for nobody still gets an answer, an empty list.
  EXPECT_TRUE(
      awaitOne<ImStorage::UserInfoList>([&](auto cb) { store().queryUserBubleInfos({}, cb); }).empty());
}

}  // namespace
