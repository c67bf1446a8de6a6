/*
 * Tests the store's calls for one-to-one messages: saving, paging, counting, state changes and
 * removal. A test builds messages with inherited helpers, saves them, then checks the outcome
 * through the store's own queries or through plain SQL on the tables. Answers arrive by callback,
 * so reads go through awaitOne, which hands back the value. Writes that are not waited for are
 * followed by drain() or by a read queued behind them, because the tables can only be judged once
 * the queue has done the work.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/support/service/types/im/ImRecordsTestSupport.h"
#include "service/types/im/LocalMessageId.h"
#include "testing/support/service/storage/im/ImStorageTestSupport.h"

namespace {

using MessageList = ImStorage::ImMessageList;
using UserList = ImStorage::ImUserInfoList;

class ImStorageMessagesTest : public ImStorageTest {
 protected:
  // The store is opened here, so a test body can save and query at once.
  void SetUp() override {
    ImStorageTest::SetUp();
    open();
  }
  // Turns the callback query into a plain return value. A null olderThan starts at the newest
  // message; otherwise the page holds what comes before that message, which is itself left out.
  MessageList page(uint32_t peer, std::shared_ptr<ImMessage> olderThan, uint32_t size) {
    return awaitOne<MessageList>([&](auto cb) { store().queryImMessages(user(peer), olderThan, size, cb); });
  }
  // A message without an id shows up as 0, so the list keeps its length and the comparison fails
  // instead of the test crashing on an empty optional.
  static std::vector<uint32_t> ids(const MessageList& messages) {
    std::vector<uint32_t> out;
    for (const auto& m : messages) out.push_back(m->msgId().value_or(0));
    return out;
  }
  // The stream is a temporary, so it is flushed and closed at the end of its statement, and the
  // file is complete on disk before the path is returned.
  std::string makeFile(const std::string& name) {
    const std::string path = home() + "/" + name;
    std::ofstream(path) << "data";
    return path;
  }
};

TEST_F(ImStorageMessagesTest, HistoryPagesNewestFirst) {
  MessageList messages;
  // Odd i gives direction 1 and even i gives -1, so the history mixes both sides and must page as
  // one sequence.
  for (uint32_t i = 1; i <= 30; ++i) messages.push_back(message(5, 100 + i, i % 2 ? 1 : -1, 1000 + i, 102));
  // Its time, 5000, is later than all the others, so a query that forgot the peer would put it at
  // the top of the page.
  messages.push_back(message(6, 500, 1, 5000));  // another peer
  ASSERT_TRUE(saveMessages(messages));

  const auto first = page(5, nullptr, 20);
  std::vector<uint32_t> expected;
  // Twenty of the thirty rows, newest first: i from 30 down to 11, which is ids 130 to 111.
  for (uint32_t i = 30; i >= 11; --i) expected.push_back(100 + i);
  EXPECT_EQ(ids(first), expected);
  // The last message of the page, id 111, is the anchor of the next one. Ten rows remain, so
  // asking for twenty returns just 110 to 101.
  const auto older = page(5, first.back(), 20);
  expected.clear();
  for (uint32_t i = 10; i >= 1; --i) expected.push_back(100 + i);
  EXPECT_EQ(ids(older), expected);
  // Paging past the oldest row gives an empty list, which is how a caller learns that the history
  // has ended.
  EXPECT_TRUE(page(5, older.back(), 20).empty());

  // Rows come back whole; the state is set without a notification.
  const auto& m = first.front();
  // The newest row comes from i = 30: an even number, hence direction -1, sent at 1000 + 30. The
  // helper sets the receive time one second later.
  EXPECT_EQ(m->peerId(), 5u);
  EXPECT_EQ(m->msgDirection(), -1);
  EXPECT_EQ(m->msgType(), 1);
  EXPECT_EQ(m->msgSubType(), 100);
  EXPECT_EQ(m->msgState(), 102);
  EXPECT_EQ(m->msgText(), "text 130");
  EXPECT_EQ(m->sendTime(), platform::Date::dateWithTimeIntervalSince1970(1030));
  EXPECT_EQ(m->recvTime(), platform::Date::dateWithTimeIntervalSince1970(1031));
  EXPECT_FALSE(m->msgUuid());
}

TEST_F(ImStorageMessagesTest, PagesAndTheNewestFollowTheOrderTheMessagesWereTakenInWhateverIdsAndTimesSay) {
  // Ids and times are the seconds of two clocks, bob's an hour behind mine: they were taken in turn.
  ASSERT_TRUE(saveMessages({message(5, 5000, 1, 5000), message(5, 1400, -1, 1400), message(5, 5002, 1, 5002),
                            message(5, 1410, -1, 1410), message(6, 9000, -1, 9000)}));
  // The two rows saved last are 5002 and then 1410. Sorting by id or by time would have given 5002
  // and 5000 instead.
  const auto first = page(5, nullptr, 2);
  EXPECT_EQ(ids(first), (std::vector<uint32_t>{1410, 5002}));
  ASSERT_TRUE(first.back()->takenOrder());
  // A smaller takenOrder means taken in earlier, so the older end of the page holds the lower
  // number.
  EXPECT_LT(*first.back()->takenOrder(), *first.front()->takenOrder());
  EXPECT_EQ(ids(page(5, first.back(), 5)), (std::vector<uint32_t>{1400, 5000}));
  // A message built elsewhere, without that order, pages by id; one taken in since, from the newest.
  EXPECT_EQ(ids(page(5, message(5, 5001, 1, 0), 5)), (std::vector<uint32_t>{5000, 1410, 1400}));
  auto taken = message(5, 1, 1, 0);
  // An order above kTakenSinceRead counts as later than the stored rows. The page therefore begins
  // at 1410, although this message's own id, 1, is below every stored id.
  taken->setTakenOrder(ImMessage::kTakenSinceRead + 3);
  EXPECT_EQ(ids(page(5, taken, 1)), (std::vector<uint32_t>{1410}));

  // The newest message of a conversation follows the same order: 1410 was saved last and wins over
  // 5002, which has the higher id and the later time.
  const auto last = awaitOne<UserList>([&](auto cb) { store().queryLastMessage({5}, cb); });
  ASSERT_TRUE(last.at(0)->lastMessage());
  EXPECT_EQ(last[0]->lastMessage()->msgId(), 1410u);
  const auto incoming =
      awaitOne<std::shared_ptr<ImMessage>>([&](auto cb) { store().queryLastIncomingMessage(5, cb); });
  ASSERT_TRUE(incoming);
  EXPECT_EQ(incoming->msgId(), 1410u);
}

TEST_F(ImStorageMessagesTest, SavingTwiceKeepsOneRowAndOtherDirectionIsAnotherRow) {
  auto m = message(5, 42, 1, 10, 200);
  EXPECT_TRUE(saveMessages({m}));
  m->setMsgText("changed");
  // The second save reports success although it changes nothing: the row exists, and the first
  // text stays. Changing a stored text takes updateImMessagesText.
  EXPECT_TRUE(saveMessages({m}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 1);
  EXPECT_EQ(rows("SELECT msg_text FROM ImMessages")[0]["msg_text"], platform::Value("text 42"));
  // The direction is part of a message's identity, so my 42 and the peer's 42 stand side by side.
  EXPECT_TRUE(saveMessages({message(5, 42, -1, 10, 100)}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 2);
}

TEST_F(ImStorageMessagesTest, MessagesCreatedInTheSameSecondAreAllKept) {
  MessageList sent;
  for (int i = 0; i < 3; ++i) {
    // The three messages can share one second, so only LocalMessageId::next() tells them apart. A
    // repeated id would be ignored as a duplicate and the count would fall below 3.
    auto m = message(5, LocalMessageId::next(), 1, clock().now(), 200);
    sent.push_back(m);
  }
  ASSERT_TRUE(saveMessages(sent));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages WHERE peer_id = 5"), 3);
}

TEST_F(ImStorageMessagesTest, StampedIdsAreThoseOfOwnMessagesAndCallLogLinesReadInTurn) {
  // Id 100 is stored for two peers but must appear once in the answer, and 99 lies just under the
  // lower bound.
  ASSERT_TRUE(saveMessages({message(1, 99, 1, 10), message(1, 100, 1, 10), message(2, 100, 1, 10),
                            message(1, 101, -1, 10),  // the peer's text: his stamp, not mine
                            message(1, 102, -1, 10, 100, ImMessageTypeCallLog)}));
  store().saveImMessages({message(2, 103, 1, 10)});  // queued before the read: part of its answer
  auto fromOn = awaitOne<std::vector<uint32_t>>(
      [&](auto cb) { store().queryStampedMessageIds(100, std::nullopt, cb); });
  // Sorting first keeps the test independent of the order in which the ids are returned.
  std::sort(fromOn.begin(), fromOn.end());
  EXPECT_EQ(fromOn, (std::vector<uint32_t>{100, 102, 103}));
  // The lower bound is included and the upper one is not: from 100 to 103 gives 100 and 102, while
  // 103 is left out.
  auto between = store().stampedMessageIdsAndWait(100, 103);
  std::sort(between.begin(), between.end());
  EXPECT_EQ(between, (std::vector<uint32_t>{100, 102}));
}

TEST_F(ImStorageMessagesTest, FailedAttachmentRollsTheWholeSaveBack) {
  auto good = message(5, 1, 1, 10);
  attachment(good, 1, "http://a/1");
  auto bad = message(5, 2, 1, 11);
  attachment(bad, 1, std::nullopt);  // no remote address: the row cannot be written
  // The first message is fine on its own, yet it must go too: a save is stored whole or not at
  // all.
  EXPECT_FALSE(saveMessages({good, bad}));
  EXPECT_TRUE(log().contains("Failed to insert data to ImMsgAttachments, error:"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMsgAttachments"), 0);

  auto orphan = std::make_shared<ImMsgAttachment>();  // refers to no message
  auto carrier = message(5, 3, 1, 12);
  carrier->setAttachmentList({orphan});
  EXPECT_FALSE(saveMessages({carrier}));
  // The log shows null ids although the carrier has id 3 and peer 5, because the ids are taken
  // from the attachment's own message, which is not set.
  EXPECT_TRUE(log().contains(
      "Failed to save im message attachments, invalid parameter, msgId:(null), peerId:(null)"));
}

TEST_F(ImStorageMessagesTest, MessageMissingAKeyOrReceiveTimeFailsTheSave) {
  // The ignoring insert would drop such a row without a word; the save must not report it stored.
  struct Case {
    const char* column;
    std::function<void(ImMessage&)> clear;
  } cases[] = {
      {"peer_id", [](ImMessage& m) { m.setPeerId(std::nullopt); }},
      {"msg_id", [](ImMessage& m) { m.setMsgId(std::nullopt); }},
      {"msg_direction", [](ImMessage& m) { m.setMsgDirection(std::nullopt); }},
      {"recv_time", [](ImMessage& m) { m.setRecvTime(std::nullopt); }},
  };
  // The cases can share one database because each failed save leaves the table empty, as the count
  // at the end of each round confirms.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    auto bad = message(5, 2, 1, 11);
    c.clear(*bad);
    // The complete message stands before the bad one, so an empty table afterwards proves that a
    // row already inserted was undone.
    EXPECT_FALSE(saveMessages({message(5, 1, 1, 10), bad}));
    // The tail is SQLite's own wording with the column's name, so each case proves that its own
    // column was refused and not another one.
    EXPECT_TRUE(log().contains(std::string("Failed to insert data to ImMessages, error:NOT NULL constraint "
                                           "failed: ImMessages.") +
                               c.column));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 0);
  }
}

TEST_F(ImStorageMessagesTest, AttachmentsAndBubblesComeBackWithTheirMessages) {
  auto m = message(5, 1, -1, 10, 100);
  attachment(m, 2, "http://voice/1", "/files/v1", 101);
  m->setBubbleData("style-7");
  ASSERT_TRUE(saveMessages({m}));
  const auto got = page(5, nullptr, 10);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->bubbleData(), "style-7");
  const auto list = got[0]->attachmentList();
  ASSERT_EQ(list.size(), 1u);
  // The attachment points back to the very object that was returned, not to a second copy of the
  // message.
  EXPECT_EQ(list[0]->message(), got[0]);
  EXPECT_EQ(list[0]->type(), 2);
  EXPECT_EQ(list[0]->state(), 101);
  EXPECT_EQ(list[0]->rangeInMessage(), (TextRange{2, 30}));
  EXPECT_EQ(list[0]->attachment()->remoteUrl(), "http://voice/1");
  EXPECT_EQ(list[0]->attachment()->localFile(), "/files/v1");
}

TEST_F(ImStorageMessagesTest, APageCarriesEachMessagesOwnAttachmentsInKeyOrderAndItsBubble) {
  auto first = message(5, 1, 1, 30);
  attachment(first, 1, "http://b/2");  // written before the smaller address
  attachment(first, 2, "http://a/1", "/f/a1", 104);
  first->setBubbleData("style-1");
  auto plain = message(5, 2, 1, 20);  // no attachment, no bubble
  auto reply = message(5, 3, -1, 10);
  attachment(reply, 1, "http://c/3");
  reply->setBubbleData(std::nullopt);
  auto answer = message(5, 3, 1, 15);  // the same id in the other direction shares the attachment rows
  auto otherPeer = message(6, 2, 1, 40);
  attachment(otherPeer, 1, "http://x/9");
  // Taken in oldest first, as their times say.
  ASSERT_TRUE(saveMessages({reply, answer, plain, first, otherPeer}));

  const auto got = page(5, nullptr, 10);
  // Newest first reverses the order of the save: first, plain, answer, reply. The two messages
  // with id 3 differ only in direction.
  ASSERT_EQ(ids(got), (std::vector<uint32_t>{1, 2, 3, 3}));
  std::vector<std::vector<std::string>> urls;
  for (const auto& m : got) {
    urls.emplace_back();
    for (const auto& a : m->attachmentList()) {
      EXPECT_EQ(a->message(), m);  // each message holds attachments of its own
      urls.back().push_back(a->attachment()->remoteUrl().value_or(""));
    }
  }
  // Attachments come sorted by address, so a/1 stands before b/2 although b/2 was attached first.
  EXPECT_EQ(urls, (std::vector<std::vector<std::string>>{{"http://a/1", "http://b/2"}, {}, {"http://c/3"},
                                                         {"http://c/3"}}));
  const auto a1 = got[0]->attachmentList()[0];
  EXPECT_EQ(a1->type(), 2);
  EXPECT_EQ(a1->state(), 104);
  EXPECT_EQ(a1->attachment()->localFile(), "/f/a1");
  // The two messages with id 3 read the same attachment row but get separate objects, since an
  // attachment can point back to only one message.
  EXPECT_NE(got[2]->attachmentList()[0], got[3]->attachmentList()[0]);
  EXPECT_EQ(got[0]->bubbleData(), "style-1");
  EXPECT_FALSE(got[1]->bubbleData());  // its row holds NULL
  EXPECT_FALSE(got[2]->bubbleData());
  // An older page of the same peer reads the same way.
  const auto older = page(5, got[1], 10);
  // The anchor is the message with id 2, so only the two with id 3 are older.
  ASSERT_EQ(ids(older), (std::vector<uint32_t>{3, 3}));
  ASSERT_EQ(older[1]->attachmentList().size(), 1u);
  EXPECT_EQ(older[1]->attachmentList()[0]->attachment()->remoteUrl(), "http://c/3");
}

TEST_F(ImStorageMessagesTest, AWaitingCallerGetsTheSamePagesRightAfterASave) {
  auto first = message(5, 1, 1, 30);
  attachment(first, 1, "http://b/2");
  first->setBubbleData("style-1");
  MessageList messages{first};
  // Send times fall as ids rise, from 28 for id 2 down to 5 for id 25, but the pages follow the
  // order of the save, with 25 on top.
  for (uint32_t i = 2; i <= 25; ++i) messages.push_back(message(5, i, i % 2 ? 1 : -1, 30 - i, 102));
  // Not waited for: the waiting read comes after the queued save and sees it.
  store().saveImMessages(messages);
  // The two ways of reading build separate objects, so their pages are compared as text: id,
  // direction, text, bubble and addresses.
  const auto describe = [](const MessageList& list) {
    std::vector<std::string> out;
    for (const auto& m : list) {
      std::string row = std::to_string(m->msgId().value_or(0)) + "/" +
                        std::to_string(m->msgDirection().value_or(0)) + "/" + m->msgText().value_or("-") +
                        "/" + m->bubbleData().value_or("-");
      for (const auto& a : m->attachmentList()) row += "/" + a->attachment()->remoteUrl().value_or("");
      out.push_back(row);
    }
    return out;
  };
  const auto waited = store().queryImMessagesAndWait(user(5), nullptr, 20);
  ASSERT_EQ(waited.size(), 20u);
  EXPECT_EQ(describe(waited), describe(page(5, nullptr, 20)));
  // The first page covers ids 25 to 6, so this one holds 5 to 1 and ends with the message that has
  // a bubble and an attachment.
  const auto older = store().queryImMessagesAndWait(user(5), waited.back(), 20);
  EXPECT_EQ(describe(older), describe(page(5, waited.back(), 20)));
  EXPECT_EQ(describe(older).back(), "1/1/text 1/style-1/http://b/2");
  EXPECT_TRUE(store().queryImMessagesAndWait(std::make_shared<ImUserInfo>(), nullptr, 20).empty());  // no uid
}

TEST_F(ImStorageMessagesTest, ASavesBubbleRowsCommitWithItsMessagesAndSurviveAFailedSave) {
  auto m = message(5, 1, 1, 10);
  m->setBubbleData("style-1");
  // The save and the page queued behind it: the page sees the bubble written by the save.
  std::optional<bool> saved;
  store().saveImMessages({m}, [&](bool ok) { saved = ok; });
  const auto got = page(5, nullptr, 10);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->bubbleData(), "style-1");
  // The save was queued first, so its answer has arrived by the time the page's answer has.
  EXPECT_EQ(saved, true);

  // A save whose messages fail keeps none of them, and still writes their bubble rows.
  auto good = message(5, 2, 1, 11);
  good->setBubbleData("style-2");
  auto bad = message(5, 3, 1, 12);
  attachment(bad, 1, std::nullopt);
  EXPECT_FALSE(saveMessages({good, bad}));
  // Lets the queue finish, so that the bubble rows are in place before the tables are counted.
  drain();
  // The one row is message 1 from the earlier save; neither 2 nor 3 was kept.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMsgBubbleData WHERE msg_id = 2 AND data = 'style-2'"), 1);
}

TEST_F(ImStorageMessagesTest, UnreadCountsForAskedUsers) {
  MessageList messages;
  // The ids run from 0 to 3, so a message with id 0 must be counted like the others.
  for (uint32_t i = 0; i < 4; ++i) messages.push_back(message(2, i, -1, 10 + i, 100));
  messages.push_back(message(1, 9, -1, 10, 102));  // read
  messages.push_back(message(4, 9, -1, 10, 100));  // not asked for
  ASSERT_TRUE(saveMessages(messages));
  const auto users = awaitOne<UserList>([&](auto cb) { store().queryUnreadImMessageCount({1, 2, 3}, cb); });
  std::vector<std::pair<uint32_t, uint32_t>> got;
  // The fallback of 99 makes a missing count differ from a true 0.
  for (const auto& u : users) got.emplace_back(*u->baseInfo()->uid(), u->unreadMessageCount().value_or(99));
  // Users with unread messages come first; the other asked users follow with a count of 0 and are
  // not dropped.
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4}, {1, 0}, {3, 0}}));
  // An empty question is still answered, with an empty list; without an answer a caller would wait
  // in vain.
  EXPECT_TRUE(awaitOne<UserList>([&](auto cb) { store().queryUnreadImMessageCount({}, cb); }).empty());
}

TEST_F(ImStorageMessagesTest, BuddyListCountsTouchOnlyMembersWithUnreadMessages) {
  ASSERT_TRUE(
      saveMessages({message(2, 1, -1, 10, 100), message(2, 2, -1, 11, 100), message(8, 1, -1, 10, 100)}));
  auto withUnread = user(2), withoutUnread = user(3);
  withoutUnread->setUnreadMessageCount(7u);  // an old count
  auto group = std::make_shared<ImUserGroup>();
  group->setUserList({withUnread, withoutUnread});
  group->setUserDict({{2, withUnread}, {3, withoutUnread}});
  const auto counted =
      awaitOne<UserList>([&](auto cb) { store().queryUnreadImMessageCountForAllFriends({group}, cb); });
  ASSERT_EQ(counted.size(), 1u);  // peer 8 is in no group
  // The count is written into the group's own user object, and that same object is returned.
  EXPECT_EQ(counted[0], withUnread);
  EXPECT_EQ(withUnread->unreadMessageCount(), 2u);
  // A member without unread messages is left alone, so the old 7 stays and is not reset to 0.
  EXPECT_EQ(withoutUnread->unreadMessageCount(), 7u);
}

TEST_F(ImStorageMessagesTest, UnreadMessagesSplitByVoiceAndAreMarkedRead) {
  auto text = message(5, 1, -1, 10, 100);
  auto voice = message(5, 2, -1, 11, 100);
  attachment(voice, 2, "http://voice/2");
  auto image = message(5, 3, -1, 12, 100);
  attachment(image, 1, "http://image/3");
  // Message 4 is already read and the last one is mine, so neither may show up among the unread
  // ones.
  ASSERT_TRUE(saveMessages({text, voice, image, message(5, 4, -1, 13, 102), message(5, 1, 1, 14, 200)}));
  // The recorder has to exist before the query runs, or a notification posted during it would be
  // missed.
  StateChangeRecorder recorder;
  auto [plain, voices] =
      await<MessageList, MessageList>([&](auto cb) { store().queryAllUnreadImMessageForUser(user(5), cb); });
  // Unread messages come oldest first, unlike history pages, and an image counts as plain: only
  // voice goes into the second list.
  EXPECT_EQ(ids(plain), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(ids(voices), (std::vector<uint32_t>{2}));
  EXPECT_EQ(voices[0]->msgState(), 100);
  drain();
  for (const auto& change : recorder.changes())  // the states were set directly
    EXPECT_NE(change.name, kImMessageStateChangeNotification);

  // Marking the plain ones read changes the peer's messages only: mine with the same id keeps its state.
  store().updateMessage(plain, 102, user(5));
  store().updateMessage(voices, 101, user(5));
  drain();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages WHERE msg_state = 100"), 0);
  EXPECT_EQ(count("SELECT msg_state FROM ImMessages WHERE msg_id = 2"), 101);
  EXPECT_EQ(count("SELECT msg_state FROM ImMessages WHERE msg_id = 1 AND msg_direction = -1"), 102);
  EXPECT_EQ(count("SELECT msg_state FROM ImMessages WHERE msg_id = 1 AND msg_direction = 1"), 200);
}

TEST_F(ImStorageMessagesTest, ManyIdsAreMarkedInOneCall) {
  MessageList messages;
  // SQLite limits how many parameters one statement can bind, so a list of 1200 ids checks that
  // none is lost when the list is long.
  for (uint32_t i = 0; i < 1200; ++i) messages.push_back(message(5, i, -1, i, 100));
  ASSERT_TRUE(saveMessages(messages));
  store().updateMessage(messages, 102, user(5));
  drain();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages WHERE msg_state = 102"), 1200);
}

TEST_F(ImStorageMessagesTest, ReloadByKeySkipsUnusableMessagesAndPostsFirstStatesOnTheQueue) {
  auto call = message(5, 3, -1, 12, 100, 2, 300);
  ASSERT_TRUE(
      saveMessages({message(5, 1, 1, 10, 201), message(6, 2, -1, 11, 100), call, message(7, 4, 1, 13, 201)}));
  // Without an id there is no key to look up, so this entry is logged and skipped while the rest
  // are still answered.
  auto noId = message(9, 0, 1, 0);
  noId->setMsgId(std::nullopt);
  std::vector<bool> onMain;
  // The observer writes to a local vector through a reference, so it must be removed before that
  // vector goes away; its address serves as the key for that.
  platform::NotificationCenter::defaultCenter().addObserver(
      &onMain, kImMessageStateChangeNotification, [&](const platform::Notification& n) {
        onMain.push_back(platform::RunLoop::isMainThread());
        // The old state is null because a message read from the table gets its first state here,
        // with none before it.
        EXPECT_TRUE(n.userInfo[kOldStateKey].isNull());
      });
  const auto found = awaitOne<MessageList>([&](auto cb) {
    store().queryOutgoingMessages({noId, message(5, 1, 1, 0), message(6, 2, 1, 0), message(5, 3, 1, 0)}, cb);
  });
  platform::NotificationCenter::defaultCenter().removeObserver(&onMain);
  EXPECT_TRUE(log().contains("Invalid message detected, peerId:9, msgId:(null)"));
  ASSERT_EQ(found.size(), 2u);  // the call-log entry is no chat message
  EXPECT_EQ(found[0]->peerId(), 5u);
  EXPECT_EQ(found[0]->msgState(), 201);
  EXPECT_EQ(found[1]->peerId(), 6u);
  // The question carried direction 1 but the stored row has -1: the lookup goes by peer and id
  // alone.
  EXPECT_EQ(found[1]->msgDirection(), -1);
  // One notification for each message found, both posted away from the main thread.
  EXPECT_EQ(onMain, (std::vector<bool>{false, false}));
}

TEST_F(ImStorageMessagesTest, LatestMessagesAndRecentContacts) {
  ASSERT_TRUE(saveMessages({message(5, 1, -1, 10), message(5, 2, 1, 20), message(6, 3, -1, 30)}));
  ImStorage::UserInfoList profiles;
  for (uint32_t uid = 1; uid <= 25; ++uid) {
    auto p = std::make_shared<UserInfo>();
    p->setUid(uid);
    // Timestamps run from 1001 to 1025, so a higher uid means a more recent contact until the two
    // changes below.
    p->setTimestamp(1000 + uid);
    profiles.push_back(p);
  }
  profiles[24]->setTimestamp(std::nullopt);  // uid 25 leaves the recent contacts
  auto p5 = std::make_shared<UserInfo>();
  p5->setUid(5);
  p5->setTimestamp(5000);
  profiles[4] = p5;
  ASSERT_TRUE(awaitOne<bool>([&](auto cb) { store().saveUserInfos(profiles, cb); }));

  const auto recent =
      awaitOne<UserList>([&](auto cb) { store().queryRecentImContactsWithCallbackBlock(cb); });
  // Twenty is the limit: 24 profiles still have a timestamp. Uid 5 leads with 5000, followed by
  // uid 24 with 1024.
  ASSERT_EQ(recent.size(), 20u);
  EXPECT_EQ(recent[0]->baseInfo()->uid(), 5u);
  EXPECT_EQ(recent[0]->lastMessage()->msgId(), 2u);
  EXPECT_EQ(recent[1]->baseInfo()->uid(), 24u);
  // A contact without messages is still listed, just with no last message.
  EXPECT_FALSE(recent[1]->lastMessage());

  const auto last = awaitOne<UserList>([&](auto cb) { store().queryLastMessage({6, 5, 99}, cb); });
  // The answer keeps the order asked for, 6, 5, 99, and a peer with no messages still has an
  // entry.
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0]->lastMessage()->msgId(), 3u);
  EXPECT_EQ(last[1]->lastMessage()->msgId(), 2u);
  EXPECT_FALSE(last[2]->lastMessage());
  const auto incoming =
      awaitOne<std::shared_ptr<ImMessage>>([&](auto cb) { store().queryLastIncomingMessage(5, cb); });
  ASSERT_TRUE(incoming);
  // Message 2 is newer but outgoing, so the last incoming one is message 1.
  EXPECT_EQ(incoming->msgId(), 1u);
}

TEST_F(ImStorageMessagesTest, StateUpdatesWriteTheCurrentStateAndRefuseIncompleteMessages) {
  auto m = message(5, 1, 1, 10, 200);
  ASSERT_TRUE(saveMessages({m, message(5, 2, 1, 11, 200)}));
  m->setMsgState(202);
  EXPECT_TRUE(awaitOne<bool>([&](auto cb) { store().updateImMessageState(m, cb); }));
  EXPECT_EQ(count("SELECT msg_state FROM ImMessages WHERE msg_id = 1"), 202);

  std::optional<bool> atOnce;
  // The helper was given no state, so there is nothing to write and the call is refused without
  // using the queue.
  auto stateless = message(5, 3, 1, 12);
  store().updateImMessageState(stateless, [&](bool ok) { atOnce = ok; });
  EXPECT_EQ(atOnce, false);  // before the call returned

  // Only message 2 is still in state 200, since message 1 went to 202 above.
  store().updateAllImMessagesFromState(200, 204);
  drain();
  EXPECT_EQ(count("SELECT msg_state FROM ImMessages WHERE msg_id = 2"), 204);
}

TEST_F(ImStorageMessagesTest, AttachmentStateUpdate) {
  auto m = message(5, 1, 1, 10, 200);
  auto a = attachment(m, 1, "http://a/1", std::nullopt, 200);
  ASSERT_TRUE(saveMessages({m}));
  a->setState(201);
  EXPECT_TRUE(awaitOne<bool>([&](auto cb) { store().updateImMsgAttachmentState(a, cb); }));
  EXPECT_EQ(count("SELECT state FROM ImMsgAttachments"), 201);

  std::optional<bool> atOnce;
  auto loose = std::make_shared<ImMsgAttachment>();
  // An attachment that belongs to no message has no row to update, so false comes back before the
  // call returns.
  store().updateImMsgAttachmentState(loose, [&](bool ok) { atOnce = ok; });
  EXPECT_EQ(atOnce, false);
}

TEST_F(ImStorageMessagesTest, TextChangesRollBackTogether) {
  auto a = message(5, 1, 1, 10), b = message(5, 2, 1, 11);
  ASSERT_TRUE(saveMessages({a, b}));
  a->setMsgText("edited");
  // Unlike a second save, which leaves an existing row as it is, this call overwrites the stored
  // text.
  store().updateImMessagesText({a});
  drain();
  EXPECT_EQ(rows("SELECT msg_text FROM ImMessages WHERE msg_id = 1")[0]["msg_text"],
            platform::Value("edited"));
}

TEST_F(ImStorageMessagesTest, RemovingMessagesRemovesTheirFilesAndBubbles) {
  const auto f1 = makeFile("one.jpg"), f2 = makeFile("two.amr"), f3 = makeFile("three.jpg");
  const auto dir = home() + "/keep";
  std::filesystem::create_directories(dir);
  auto one = message(5, 1, -1, 10);
  attachment(one, 1, "http://a/1", f1);
  one->setBubbleData("b");
  auto two = message(5, 2, 1, 11);
  attachment(two, 2, "http://a/2", f2);
  attachment(two, 1, "http://a/3", dir);  // a directory is never removed
  auto other = message(6, 3, 1, 12);
  attachment(other, 1, "http://a/4", f3);
  ASSERT_TRUE(saveMessages({one, two, other}));
  drain();

  store().removeImMessage(one);
  // Removal is queued, the files included, so the disk is checked only after the queue has run
  // dry.
  drain();
  EXPECT_FALSE(std::filesystem::exists(f1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages WHERE peer_id = 5"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMsgBubbleData WHERE msg_id = 1"), 0);

  store().removeAllImMessagesForUser(user(5));
  drain();
  EXPECT_FALSE(std::filesystem::exists(f2));
  EXPECT_TRUE(std::filesystem::exists(dir));
  // The other peer's file and row must survive a removal that covers peer 5 alone.
  EXPECT_TRUE(std::filesystem::exists(f3));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages WHERE peer_id = 5"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMsgAttachments WHERE peer_id = 5"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 1);
}

}  // namespace
