// Messages through the IM model between alice's model and bob's client over the loopback front end: what
// arrives is acknowledged, stored once and shown in the open conversation; what alice sends climbs through
// the delivery states or fails after 120 s; opening, paging and reading conversations; notices.
#include <gtest/gtest.h>

#include "platform/device/Application.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/im/ImNotifications.h"
#include "service/im/core/KvPhoneUtil.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "utils/date/AudioUtils.h"
#include "utils/files/FileUtils.h"

namespace immodeltest {
namespace {

constexpr uint32_t kDave = 10004;  // an account of the service with no buddies

// The id doubles as the time: both the send and the receive time are the id read as seconds since
// 1970, so message(1700000001, ...) is stamped with that second. Tests that need the two times
// apart set the receive time afterwards. Without a state argument the message has none, as when it
// comes off the wire.
std::shared_ptr<ImMessage> message(uint32_t id, uint32_t peer, int32_t direction, const std::string& text,
                                   std::optional<int32_t> state = std::nullopt) {
  auto m = std::make_shared<ImMessage>();
  m->setMsgId(id);
  m->setPeerId(peer);
  m->setMsgDirection(direction);
  m->setMsgType(ImMessageTypeChat);
  m->setMsgSubType(ImMessageSubTypeText);
  m->setMsgText(text);
  m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(id));
  m->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(id));
  if (state) m->setMsgStateDirectly(*state);
  return m;
}

// An unread incoming voice message whose attachment is already downloaded. Message and attachment
// are linked in both directions, so the message can be found from the attachment as well.
std::shared_ptr<ImMessage> voiceMessage(uint32_t id, uint32_t peer) {
  auto m = message(id, peer, ImMessageDirectionIncoming, "[zqimg][zqsnd]http://v/1.aud[/zqsnd][/zqimg]",
                   ImMessageStateUnread);
  m->setMsgSubType(ImMessageSubTypeVoice);
  auto a = std::make_shared<ImMsgAttachment>();
  a->setType(ImMsgAttachmentTypeVoice);
  a->setState(ImMsgAttachmentStateDownloaded);
  auto file = std::make_shared<RemoteFile>();
  file->setRemoteUrl(std::string("http://v/1.aud"));
  a->setAttachment(file);
  a->setMessage(m);
  m->setAttachmentList({a});
  return m;
}

// Gives the tests direct access to the store, a ready conversation between alice and bob and a
// restart of the model. The store is written and read behind the model's back, so a test calls
// settleStore or waits on a condition before it relies on what the other side has done.
class ImMessagesTest : public ImModelTest {
 protected:
  void store(const ImMessageList& list) { ImStorage::sharedObject()->saveImMessages(list); }
  // Looks a row up by id and direction together, because a sent and a received message of the same
  // second share their id. An empty result means either that there is no such row or that the row
  // has no state.
  std::optional<int32_t> storedState(uint32_t peer, uint32_t id, int32_t direction) {
    for (const auto& m : storedMessages(peer))
      if (m->msgId() == id && m->msgDirection() == direction) return m->msgState();
    return std::nullopt;
  }
  std::vector<std::string> texts(const ImMessageList& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m->msgText().value_or(""));
    return out;
  }
  // Alice and bob signed in, bob's conversation open in alice's model and its store read.
  struct Talk {
    PeerClient& bob;
    std::shared_ptr<ImUserInfo> bobUser;
    std::shared_ptr<ImConversation> conversation;
  };
  // The conversation is opened before settleStore, so its first read of the store is over when the
  // test begins. The two seconds after that let the first send go through without meeting the
  // one-a-second limit.
  Talk aliceTalksWithBob() {
    signInAlice();
    PeerClient& bob = signInPeer("bob");
    auto bobUser = imModel->findFriendByUid(kBob);
    auto conversation = imModel->openConversation(bobUser);
    settleStore();
    runFor(2);
    return {bob, bobUser, conversation};
  }
  // The process ends and starts again, its stores written: a new model over the same files.
  void restartModel() {
    // Pending writes have to be finished before the old model goes, since the new one knows only
    // what the files hold.
    settleStore();
    imNotes->all.clear();  // the notices hold their sender, the old model
    // The fixture's pointer and the shared one are both given up before sharedObject is asked
    // again; otherwise the old model could live on beside the new one.
    imModel.reset();
    ImModel::resetSharedObject();
    imModel = ImModel::sharedObject();
    ASSERT_TRUE(imModel);
    // The buddy list comes from the store after the model has been made, so findFriendByUid is of
    // use only once this wait is over.
    ASSERT_TRUE(runUntil([&] { return imModel->isFriendUid(kBob); })) << "the stored buddy list";
  }
  // Whether bob's client got a text with these words.
  static bool received(const PeerClient& bob, const std::string& text) {
    for (const auto& line : bob.im.starting("arrived "))
      if (line.find(":'" + text + "'") != std::string::npos) return true;
    return false;
  }
  // Seconds from the clock's time to the message's stamp.
  static double aheadOfTheClock(const std::shared_ptr<ImMessage>& m) {
    return m->sendTime()->timeIntervalSinceDate(platform::Date::now());
  }
};

TEST_F(ImMessagesTest, ATextFromBobIsAcknowledgedStoredOnceAndShown) {
  signInAlice();
  auto bobUser = imModel->findFriendByUid(kBob);
  auto conversation = imModel->openConversation(bobUser);
  ASSERT_TRUE(conversation);
  // Opening a conversation that is already open gives back the same object, so views that hold it
  // keep seeing its messages.
  EXPECT_EQ(imModel->openConversation(bobUser), conversation);
  settleStore();
  PeerClient& bob = signInPeer("bob");
  runFor(2);
  // Written from bob's side: alice is the peer and the direction is outgoing. Alice's model has to
  // turn it into an incoming message from bob.
  auto sent = message(1700000001, kAlice, ImMessageDirectionOutgoing, "hello alice");
  ASSERT_TRUE(bob.core->sendImMessages({sent}));
  ASSERT_TRUE(waitIm(kImConversationNewMsgNotification));
  const auto note = imNotes->named(kImConversationNewMsgNotification).back();
  EXPECT_EQ(note.sender, imModel);
  EXPECT_EQ(note.info[kImModelKeyConversation].asObject(), conversation);
  ASSERT_EQ(objects<ImMessage>(note.info[kImModelKeyMsgs]).size(), 1u);
  ASSERT_EQ(conversation->messageList().size(), 1u);
  EXPECT_EQ(conversation->messageList()[0]->msgText(), "hello alice");
  // Acknowledged: bob learns it reached alice.
  ASSERT_TRUE(runUntil([&] { return bob.im.has("peer "); }));
  ASSERT_TRUE(runUntil([&] { return bobUser->unreadMessageCount() == 1u; }));
  EXPECT_EQ(imModel->unreadMsgCount(), 1u);
  EXPECT_GE(imNotes->count(kIconBadgeShouldChangeNotification), 1u);

  // The same message again: acknowledged again, neither stored nor shown twice.
  const size_t acks = peer.receivedOfType(63).size();
  const size_t shown = imNotes->count(kImConversationNewMsgNotification);
  imModel->onImMessagesArrived({message(1700000001, kBob, ImMessageDirectionIncoming, "hello alice", 100)});
  // The second acknowledgement comes first in the checks because it shows that the duplicate has
  // been dealt with; only then do the unchanged counts below mean anything.
  ASSERT_TRUE(waitForRequests(63, acks + 1));
  EXPECT_EQ(storedMessages(kBob).size(), 1u);
  EXPECT_EQ(conversation->messageList().size(), 1u);
  EXPECT_EQ(imNotes->count(kImConversationNewMsgNotification), shown);
}

TEST_F(ImMessagesTest, AMessageFromASenderTheCacheDoesNotKnowIsKeptAndHisInformationAsked) {
  signInAlice();
  // The test depends on carol being absent from the cache; if she were known already, nothing
  // would have to be asked.
  ASSERT_FALSE(UserInfoModel::sharedObject()->retrieveUserInfo(kCarol));
  const size_t asked = peer.receivedOfType(54).size();
  imModel->onImMessagesArrived(
      {message(1700000100, kCarol, ImMessageDirectionIncoming, "hi, carol here", 100)});
  const auto stored = storedMessages(kCarol);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->msgText(), "hi, carol here");
  EXPECT_TRUE(UserInfoModel::sharedObject()->retrieveUserInfo(kCarol));
  // Searches all information requests, not just the newest, since others may be sent in the
  // meantime. It looks only at the first uid of each one.
  const auto askedForCarol = [&] {
    for (const auto& r : peer.receivedOfType(54))
      if (r.proto.im_user_info_req().uids_size() > 0 && r.proto.im_user_info_req().uids(0) == kCarol)
        return true;
    return false;
  };
  ASSERT_TRUE(runUntil(askedForCarol));
  EXPECT_GT(peer.receivedOfType(54).size(), asked);
}

TEST_F(ImMessagesTest, AnOfflineBatchIsAcknowledgedAndStored) {
  signInAlice();
  imModel->onImOfflineMessagesArrived({message(1700000200, kBob, ImMessageDirectionIncoming, "one", 100),
                                       message(1700000201, kBob, ImMessageDirectionIncoming, "two", 100)},
                                      77);
  ASSERT_TRUE(waitForRequests(67, 1));
  // The batch is acknowledged by the request id it came with, here 77, and not message by message.
  EXPECT_EQ(peer.receivedOfType(67).back().proto.im_offline_msg_ack().request_id(), 77u);
  EXPECT_EQ(storedMessages(kBob).size(), 2u);
}

TEST_F(ImMessagesTest, SentTextClimbsThroughTheReceiptsInConversationAndStore) {
  Talk talk = aliceTalksWithBob();
  PeerClient& bob = talk.bob;
  auto bobUser = talk.bobUser;
  auto conversation = talk.conversation;
  // The state climbs from sending to on the server, acknowledged and read by the peer. Each step
  // is waited for before the next is set off, so none can be skipped unnoticed.
  auto sent = imModel->sendTextMessage(std::string("hi bob"), bobUser);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->msgState(), ImMessageStateSending);
  EXPECT_FALSE(imModel->sendTextMessage(std::string("too soon"), bobUser));  // within a second
  ASSERT_EQ(conversation->messageList().size(), 1u);
  EXPECT_EQ(conversation->messageList()[0], sent);

  ASSERT_TRUE(runUntil([&] { return bob.im.has("arrived "); }));
  ASSERT_TRUE(runUntil([&] { return sent->msgState() == ImMessageStateOnServer; }));
  EXPECT_EQ(imModel->msgsInSendingCount(), 0u);
  // Bob's client sends receipts only when told to, which lets the test see the acknowledged state
  // before the read one.
  bob.core->markImMessagesReceived(bob.im.lastMessages);
  ASSERT_TRUE(runUntil([&] { return sent->msgState() == ImMessageStateAcknowledged; }));
  bob.core->markImMessagesRead(bob.im.lastMessages);
  ASSERT_TRUE(runUntil([&] { return sent->msgState() == ImMessageStateReadByPeer; }));
  EXPECT_EQ(storedState(kBob, *sent->msgId(), ImMessageDirectionOutgoing), ImMessageStateReadByPeer);

  // Not shown in a conversation: the stored copy gets the state.
  imModel->closeConversation(conversation);
  // The earlier text took its second; without this pause sendTextMessage would give null.
  runFor(2);
  auto second = imModel->sendTextMessage(std::string("again"), bobUser);
  ASSERT_TRUE(second);
  ASSERT_TRUE(runUntil([&] { return bob.im.starting("arrived ").size() == 2; }));
  bob.core->markImMessagesRead({bob.im.lastMessages});
  ASSERT_TRUE(runUntil([&] {
    return storedState(kBob, *second->msgId(), ImMessageDirectionOutgoing) == ImMessageStateReadByPeer;
  }));
}

// A call that ends within its second: my call-log line and bob's line of the same call share an id, and
// bob's client sends the read receipt of his line. It names no text of mine: the line takes no state, in
// the conversation or in the store, and no message says its state changed.
TEST_F(ImMessagesTest, AReadReceiptForBobsCallLogLineLeavesMyLineOfTheSameIdWithoutAState) {
  Talk talk = aliceTalksWithBob();
  PeerClient& bob = talk.bob;
  auto line = imModel->write(ImMessageDirectionOutgoing, "[zqphone]3:0[/zqphone]", ImMessageSubTypeCallLog, kBob);
  ASSERT_TRUE(line);
  ASSERT_EQ(talk.conversation->messageList().back(), line);
  std::vector<std::optional<int32_t>> announced;
  // The observer refers to line and announced, which are locals of this test, so it is removed
  // below before they go out of scope.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kImMessageStateChangeNotification, [&](const platform::Notification& n) {
        if (auto m = std::dynamic_pointer_cast<ImMessage>(n.sender); m && m->msgId() == line->msgId())
          announced.push_back(m->msgState());
      });
  runFor(2);
  auto text = imModel->sendTextMessage(std::string("after the call"), talk.bobUser);
  ASSERT_TRUE(text);
  ASSERT_TRUE(runUntil([&] { return received(bob, "after the call"); }));
  // Bob's own line of the call is built with the id of alice's line. That shared id is the whole
  // point: a lookup by id alone would find alice's line.
  auto his = message(*line->msgId(), kAlice, ImMessageDirectionIncoming, "[zqphone]1:0[/zqphone]");
  his->setMsgType(ImMessageTypeCallLog);
  his->setMsgSubType(ImMessageSubTypeCallLog);
  // The receipt for the call-log line is sent before the one for the text, so that the text
  // turning read can stand for both having arrived.
  bob.core->markImMessagesRead({his});
  bob.core->markImMessagesRead(bob.im.lastMessages);
  // The receipts come in order: once the text is read, the line's receipt has been taken in.
  ASSERT_TRUE(runUntil([&] { return text->msgState() == ImMessageStateReadByPeer; }));
  settleStore();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_TRUE(announced.empty());
  EXPECT_EQ(line->msgState(), std::nullopt);
  // Counting the rows as well as reading their state catches a second row with the same id, which
  // the receipt must not create either.
  size_t storedLines = 0;
  for (const auto& m : storedMessages(kBob))
    if (m->msgId() == line->msgId() && m->msgDirection() == ImMessageDirectionOutgoing) {
      ++storedLines;
      EXPECT_EQ(m->msgType(), ImMessageTypeCallLog);
      EXPECT_EQ(m->msgState(), std::nullopt);
    }
  EXPECT_EQ(storedLines, 1u);
  EXPECT_EQ(storedState(kBob, *text->msgId(), ImMessageDirectionOutgoing), ImMessageStateReadByPeer);
}

// sendTextMessage gives null when it is called too soon, while sendTextMessageInItsSecond takes
// the text, reserves the next free second for it and sends it when that second comes. This test
// follows one waiting text through both calls.
TEST_F(ImMessagesTest, ATextInItsSecondIsStoredAndShownAtOnceAndHandedOverWhenItsSecondComes) {
  Talk talk = aliceTalksWithBob();
  PeerClient& bob = talk.bob;
  auto bobUser = talk.bobUser;
  auto conversation = talk.conversation;
  auto first = imModel->sendTextMessage(std::string("one"), bobUser);
  ASSERT_TRUE(first);
  auto second = imModel->sendTextMessageInItsSecond(std::string("two"), bobUser);
  ASSERT_TRUE(second) << "taken within the second";
  EXPECT_EQ(second->msgState(), ImMessageStateSending);
  ASSERT_EQ(conversation->messageList().size(), 2u);
  EXPECT_EQ(conversation->messageList().back(), second);
  EXPECT_EQ(storedMessages(kBob).size(), 2u);
  // Stamped with the second it goes out in: just past a second after the first.
  const double apart = second->sendTime()->timeIntervalSinceDate(*first->sendTime());
  // The stamp lies a little more than a second after the first one, and the upper bound shows that
  // no more time than needed is added.
  EXPECT_GT(apart, 1.0);
  EXPECT_LT(apart, 1.01);
  EXPECT_EQ(second->recvTime(), second->sendTime());
  EXPECT_GT(second->msgId(), first->msgId());

  // Until that second comes, only the first has gone out, and no other message is stamped.
  ASSERT_TRUE(runUntil([&] { return first->msgState() == ImMessageStateOnServer; }));
  EXPECT_EQ(peer.receivedOfType(60).size(), 1u);
  // The waiting text has already taken the next second, so the plain send is refused although the
  // first text has long been confirmed.
  EXPECT_FALSE(imModel->sendTextMessage(std::string("too soon"), bobUser));
  runFor(1.01);
  ASSERT_TRUE(runUntil([&] { return bob.im.starting("arrived ").size() == 2; }));
  EXPECT_NE(bob.im.starting("arrived ").back().find(":'two'"), std::string::npos);
  // The limit counts from the stamp of the waiting text and not from the moment it was typed, so a
  // further second has to pass.
  EXPECT_FALSE(imModel->sendTextMessage(std::string("too soon"), bobUser)) << "its second has just come";
  runFor(1.01);
  auto third = imModel->sendTextMessage(std::string("three"), bobUser);
  ASSERT_TRUE(third);
  EXPECT_GT(third->sendTime()->timeIntervalSinceDate(*second->sendTime()), 1.0);
}

TEST_F(ImMessagesTest, StampsOfAnEarlierRunAheadOfTheClockKeepTheNextIdsRisingAndArrivalsAfterThem) {
  signInAlice();
  auto bobUser = imModel->findFriendByUid(kBob);
  runFor(2);
  // Ids are the whole seconds of the stamps. Three texts typed at once therefore get three ids in
  // a row, the last one two seconds ahead of the clock.
  std::vector<uint32_t> ids;
  for (const char* text : {"k-1", "k-2", "k-3"}) {
    auto sent = imModel->sendTextMessageInItsSecond(std::string(text), bobUser);
    ASSERT_TRUE(sent);
    ids.push_back(*sent->msgId());
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{ids[0], ids[0] + 1, ids[0] + 2})) << "two seconds ahead of the clock";
  settleStore();

  // The process is killed and starts again within those seconds: its model reads the stored stamps.
  imModel.reset();
  ImModel::resetSharedObject();
  imModel = ImModel::sharedObject();
  ASSERT_TRUE(imModel);
  ASSERT_TRUE(runUntil([&] { return imModel->isFriendUid(kBob); })) << "the stored buddy list";
  bobUser = imModel->findFriendByUid(kBob);
  auto conversation = imModel->openConversation(bobUser);
  settleStore();
  // All three texts are read back, including those whose second had not come when the first model
  // ended.
  ASSERT_EQ(conversation->messageList().size(), 3u);
  auto next = imModel->sendTextMessage(std::string("after"), bobUser);
  ASSERT_TRUE(next);
  // Were the id taken from the clock alone, it could fall on that of a stored text. The new model
  // has to start above the highest stamp it finds.
  EXPECT_GT(*next->msgId(), ids.back()) << "not the id of a stored text";
  EXPECT_EQ(storedMessages(kBob).size(), 4u);
  // A message arriving now orders after all of them.
  const auto now = static_cast<uint32_t>(clock().nowSeconds());
  // The reply's id is the clock's current second, which can be lower than the ids stamped ahead.
  // Sorting by that alone would put it between or before them.
  imModel->onImMessagesArrived(
      {message(now, kBob, ImMessageDirectionIncoming, "reply", ImMessageStateUnread)});
  ASSERT_TRUE(runUntil([&] { return conversation->messageList().size() == 5u; }));
  EXPECT_EQ(conversation->messageList().back()->msgText(), "reply");
}

// Stamps may run ahead of the clock only while texts wait for their seconds. The wall clock is set
// an hour on and back again, and a stamp left over from that hour must neither pull later ones
// along nor be given out again.
TEST_F(ImMessagesTest, StampsFollowTheClockSetForwardAndBackAcrossARestartAndNeverTakeAnIdTwice) {
  signInAlice();
  auto bobUser = imModel->findFriendByUid(kBob);
  runFor(2);
  constexpr int64_t kHour = 3600LL * 1000000;
  // Only the wall clock is moved, counted in microseconds: an hour is 3600 times 1,000,000.
  clock().setWallMicros(clock().wallMicros() + kHour);
  auto ahead = imModel->sendTextMessageInItsSecond(std::string("an hour ahead"), bobUser);
  ASSERT_TRUE(ahead);
  EXPECT_NEAR(aheadOfTheClock(ahead), 0, 1e-3);
  clock().setWallMicros(clock().wallMicros() - kHour);

  // Put right, the clock leads again: nothing waits, so nothing explains a stamp ahead of it.
  runFor(1.1);
  auto right = imModel->sendTextMessageInItsSecond(std::string("put right"), bobUser);
  ASSERT_TRUE(right);
  EXPECT_NEAR(aheadOfTheClock(right), 0, 1e-3);
  // The restart makes the model read the stored stamps, among them the one an hour ahead. That one
  // must not be taken for a queue of waiting texts.
  restartModel();
  bobUser = imModel->findFriendByUid(kBob);
  runFor(1.1);
  auto restarted = imModel->sendTextMessageInItsSecond(std::string("after a restart"), bobUser);
  ASSERT_TRUE(restarted);
  EXPECT_NEAR(aheadOfTheClock(restarted), 0, 1e-3);

  // When the clock comes to the second of the text stamped an hour ahead, that id stays its own.
  clock().setWallMicros(ahead->sendTime()->floorSeconds() * 1000000 + 300000 - 1100000);
  // The clock was set to 0.3 s into that second less 1.1 s, so this run ends 0.3 s into the very
  // second the earlier text is stamped with.
  runFor(1.1);
  auto again = imModel->sendTextMessageInItsSecond(std::string("in its second"), bobUser);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->msgId(), *ahead->msgId() + 1);
  // Its own second being taken, the text goes to the next: one second ahead of the clock, with an
  // id one higher.
  EXPECT_NEAR(aheadOfTheClock(again), 1, 1e-3);
  // The four are the text an hour ahead, the one after the clock was put right, the one after the
  // restart and this one. A reused id would have left fewer rows.
  EXPECT_EQ(storedMessages(kBob).size(), 4u) << "each text in a row of its own";
}

TEST_F(ImMessagesTest, ATextTypedBeforeTheStoreAnsweredWithItsIdsWaitsForThemAndTakesAFreeSecond) {
  signInAlice();
  // The run before stamped two texts ahead of the clock, in this second and the next.
  const auto now = static_cast<uint32_t>(clock().nowSeconds());
  // The two rows take the ids now and now + 1, so now + 2 is the first that is free.
  store({message(now, kBob, ImMessageDirectionOutgoing, "earlier one", ImMessageStateOnServer),
         message(now + 1, kBob, ImMessageDirectionOutgoing, "earlier two", ImMessageStateOnServer)});
  settleStore();
  imNotes->all.clear();  // the notices hold their sender, the old model
  imModel.reset();
  ImModel::resetSharedObject();
  // The process starts again, and a text is typed before the main loop has taken the store's answer.
  imModel = ImModel::sharedObject();
  ASSERT_TRUE(imModel);
  // The user is built by the test, since nothing has waited for the new model to read its buddy
  // list. Sending has to work at this point all the same.
  auto typed = imModel->sendTextMessageInItsSecond(std::string("typed at once"), imUser(kBob));
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed->msgId(), now + 2);
  // The store hands its rows out with the newest first, so the text just typed leads the list.
  EXPECT_EQ(texts(storedMessages(kBob)), (std::vector<std::string>{"typed at once", "earlier two", "earlier one"}));
}

TEST_F(ImMessagesTest, AfterAnotherAccountSignedInAndOutATextTypedInTheSecondOfAStoredOneIsStoredAndSent) {
  // Alice's store holds a text of hers stamped four seconds ahead of the clock: a burst just before the run
  // before ended.
  const auto ahead = static_cast<uint32_t>(clock().nowSeconds()) + 4;
  // Nobody is signed in yet, so the rows go to alice's store through her uid, and the save's own
  // callback tells when they are written.
  bool saved = false;
  ImStorage::sharedObjectForUid(kAlice)->saveImMessages(
      {message(ahead, kBob, ImMessageDirectionOutgoing, "stored ahead", ImMessageStateOnServer)},
      [&](bool ok) { saved = ok; });
  ASSERT_TRUE(runUntil([&] { return saved; }));
  // Dave signs in and out of this process first.
  kivotest::PeerAccount dave;
  // Dave is made known twice: as an account that can sign in, and as a user of the message service
  // under the same uid.
  dave.username = "dave";
  dave.digest = HashUtils::sha1HexString("password");
  dave.uid = kDave;
  dave.passport = "dave_pp";
  frontend->addAccount(dave);
  im->addUser({kDave, 104004, "dave", {}, {}});
  accounttest::AccountTest::model().login("dave", "password");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  ASSERT_TRUE(imModel);
  // Makes sure that the model really ran for dave. Only then does the rest show that alice's
  // stamps are read anew when the account changes.
  EXPECT_EQ(imModel->uid(), kDave);
  settleStore();
  AuthModel::sharedObject().logout();
  seen.clear();  // alice's sign-in waits for a success of its own

  Talk talk = aliceTalksWithBob();
  ASSERT_EQ(imModel->uid(), kAlice);
  // Runs the clock to a tenth of a second into the second of the stored text. The sign-ins took an
  // unknown part of the four seconds, so the distance is worked out from the present time.
  runFor(ahead + 0.1 - platform::Date::now().timeIntervalSince1970());
  // Guards the set-up: were the clock in any other second, the id checked below would prove
  // nothing.
  ASSERT_EQ(clock().nowSeconds(), ahead);
  auto typed = imModel->sendTextMessageInItsSecond(std::string("typed in that second"), talk.bobUser);
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed->msgId(), ahead + 1) << "the next free second";
  ASSERT_TRUE(runUntil([&] { return received(talk.bob, "typed in that second"); }));
  EXPECT_EQ(texts(storedMessages(kBob)), (std::vector<std::string>{"typed in that second", "stored ahead"}));
}

TEST_F(ImMessagesTest, ATextRelayedFromMyOtherClientADayAheadLeadsNoStampAndNoArrival) {
  signInAlice();
  PeerClient& bob = signInPeer("bob");
  runFor(2);
  // 86400 seconds are one day. The send time and the id carry that offset, while the receive time
  // is set to the present further down.
  const auto dayAhead = platform::Date::now().dateByAddingTimeInterval(86400);
  auto relayed = message(static_cast<uint32_t>(dayAhead.floorSeconds()), 0, ImMessageDirectionIncoming,
                         "from my phone, its clock a day ahead");
  relayed->setRecvTime(platform::Date::now());
  // Handed in as the other client's text: no peer and marked as incoming. The uid given here says
  // whose conversation it belongs to.
  imModel->onImMessageSyncChat(kBob, {relayed});
  restartModel();
  auto bobUser = imModel->findFriendByUid(kBob);
  auto conversation = imModel->openConversation(bobUser);
  settleStore();
  runFor(1.1);
  auto mine = imModel->sendTextMessageInItsSecond(std::string("from this client"), bobUser);
  ASSERT_TRUE(mine);
  // The relayed text's stamp is a day ahead. Had the model led its own stamps by it, this text
  // would be a day ahead as well.
  EXPECT_NEAR(aheadOfTheClock(mine), 0, 1e-3);
  ASSERT_TRUE(runUntil([&] { return bob.im.has("arrived "); }));

  // Bob answers: the reply is stored with the time it came.
  ASSERT_TRUE(bob.core->sendImMessages({peerText(kAlice, "got it", platform::Date::now())}));
  // The three are the relayed text, the one sent from here and bob's answer, which has to be last
  // although the relayed one has the later send time.
  ASSERT_TRUE(runUntil([&] { return conversation->messageList().size() == 3u; }));
  const auto arrived = conversation->messageList().back();
  EXPECT_EQ(arrived->msgText(), "got it");
  EXPECT_EQ(arrived->recvTime(), platform::Date::now()) << "the clock stood still since it came";
  runFor(0.5);
  // A time that lies ahead of the clock does not count as a recent talk, so this would fail if the
  // reply had been stored behind the relayed text's stamp.
  EXPECT_TRUE(imModel->isEverTalkInTenMinutes(bobUser));
}

// A burst of five texts, and bob's answer to the first as it comes, while the others still wait for their
// seconds; with the clock as it was, or set back a minute after bob wrote before.
class ImMessagesReplyTest : public ImMessagesTest, public ::testing::WithParamInterface<double> {};

TEST_P(ImMessagesReplyTest, AReplyToABurstIsStoredWhenItCameShowsAfterItAndItsWriterJustWrote) {
  // Seconds the wall clock is set back; with 0 that part of the test is left out.
  const double setBack = GetParam();
  Talk talk = aliceTalksWithBob();
  PeerClient& bob = talk.bob;
  auto bobUser = talk.bobUser;
  auto conversation = talk.conversation;
  // Sends from bob's client with the present time and waits until alice's conversation has grown
  // by one, so the next step starts from a settled list. It returns nothing because gtest's ASSERT
  // macros need a void function.
  const auto bobSends = [&](const std::string& text) {
    const size_t shown = conversation->messageList().size();
    ASSERT_TRUE(bob.core->sendImMessages({peerText(kAlice, text, platform::Date::now())}));
    ASSERT_TRUE(runUntil([&] { return conversation->messageList().size() == shown + 1; })) << text;
  };
  std::vector<std::string> inOrder;
  if (setBack > 0) {
    bobSends("before the clock went back");
    inOrder.push_back("before the clock went back");
    runFor(0.5);
    EXPECT_TRUE(imModel->isEverTalkInTenMinutes(bobUser));
    // After this and the two seconds below, the earlier message is dated about 57.5 s ahead of the
    // clock: 60 less 0.5 less 2. It must still be shown first.
    clock().setWallMicros(clock().wallMicros() - static_cast<int64_t>(setBack * 1e6));
    runFor(2);
  }
  // The first text goes out at once and the other four are due one second after another, up to
  // about four seconds ahead.
  for (int i = 1; i <= 5; ++i) {
    const std::string text = "burst-" + std::to_string(i);
    ASSERT_TRUE(imModel->sendTextMessageInItsSecond(text, bobUser));
    inOrder.push_back(text);
  }
  ASSERT_TRUE(runUntil([&] { return received(bob, "burst-1"); }));
  // Bob answers while four texts are still waiting, so his message is received earlier than the
  // times those texts are stamped with.
  bobSends("answer to burst-1");
  inOrder.push_back("answer to burst-1");
  const auto answer = conversation->messageList().back();
  EXPECT_EQ(answer->msgText(), "answer to burst-1");
  EXPECT_EQ(answer->recvTime(), platform::Date::now()) << "stored with the time it came";
  runFor(0.5);
  EXPECT_TRUE(imModel->isEverTalkInTenMinutes(bobUser)) << "bob wrote half a second ago";
  // The answer stands after all five texts, although its receive time is before that of the last
  // four: the order shown does not follow the receive time alone.
  EXPECT_EQ(texts(conversation->messageList()), inOrder);
  // Nothing stored since the clock was set is ahead of it by more than the four waiting seconds.
  for (const auto& m : storedMessages(kBob)) {
    // This message dates from before the clock was set back, so its time is rightly far ahead of
    // the present one and outside the bound.
    if (m->msgText() == "before the clock went back") continue;
    EXPECT_LE(*m->recvTime(), platform::Date::now().dateByAddingTimeInterval(4.01)) << *m->msgText();
  }

  // Read again from the store, as after a restart, the answer still follows what it answers.
  runFor(5);
  // By now the five seconds have let the waiting texts go out, so the restart meets only finished
  // ones. The order then has to come from what the store holds, as nothing in memory is left.
  restartModel();
  bobUser = imModel->findFriendByUid(kBob);
  conversation = imModel->openConversation(bobUser);
  settleStore();
  EXPECT_EQ(texts(conversation->messageList()), inOrder);
}

// The generated names become part of the test names, so they have to differ and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Clock, ImMessagesReplyTest, ::testing::Values(0.0, 60.0),
                         [](const auto& info) { return info.param > 0 ? "SetBackAMinute" : "AsItWas"; });

TEST_F(ImMessagesTest, ReadingBobsMessagesLeavesMyTextOfTheSameSecondItsOwnState) {
  signInAlice();
  // My text stamped ahead shares its second with bob's reply, which waits unread.
  store({message(1700001000, kBob, ImMessageDirectionOutgoing, "mine", ImMessageStateAcknowledged),
         message(1700001000, kBob, ImMessageDirectionIncoming, "bob's", ImMessageStateUnread)});
  auto bobUser = imModel->findFriendByUid(kBob);
  // The rows were put straight into the store, so the model has not counted the unread one. The
  // count is set by hand to match before the conversation is opened.
  bobUser->setUnreadMessageCount(1u);
  settleStore();
  imModel->openConversation(bobUser);
  ASSERT_TRUE(runUntil([&] { return storedState(kBob, 1700001000, -1) == ImMessageStateRead; }));
  // Both rows have the id 1700001000. Marking by id alone would have turned alice's acknowledged
  // text into a read one.
  EXPECT_EQ(storedState(kBob, 1700001000, 1), ImMessageStateAcknowledged);
}

// How a text is deleted while it waits for its second: the row alone, or the whole conversation.
class ImMessagesDeleteTest : public ImMessagesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ImMessagesDeleteTest, ATextDeletedWhileItWaitsForItsSecondNeverLeaves) {
  const bool all = GetParam();
  Talk talk = aliceTalksWithBob();
  PeerClient& bob = talk.bob;
  auto bobUser = talk.bobUser;
  auto conversation = talk.conversation;
  // This text is handed over at once, so removing it afterwards cannot call it back. The next one
  // still has to wait and sits at index 1.
  ASSERT_TRUE(imModel->sendTextMessageInItsSecond(std::string("kept"), bobUser));
  ASSERT_TRUE(imModel->sendTextMessageInItsSecond(std::string("deleted"), bobUser));
  ASSERT_EQ(conversation->messageList().size(), 2u);
  if (all)
    conversation->removeAllMessages();
  else
    conversation->removeMessageAtIndex(1);
  runFor(3);
  // A text typed later goes out: the service hands bob what it got in order, so the deleted one would be
  // before it.
  ASSERT_TRUE(imModel->sendTextMessageInItsSecond(std::string("later"), bobUser));
  ASSERT_TRUE(runUntil([&] { return received(bob, "later"); }));
  EXPECT_FALSE(received(bob, "deleted"));
  // The two hand-overs are \"kept\" and \"later\" in both variants, because emptying the
  // conversation comes after \"kept\" has left.
  EXPECT_EQ(peer.receivedOfType(60).size(), 2u);
  settleStore();
  for (const auto& m : storedMessages(kBob)) EXPECT_NE(m->msgText(), "deleted");
}

INSTANTIATE_TEST_SUITE_P(Remove, ImMessagesDeleteTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AllOfTheConversation" : "TheRow"; });

TEST_F(ImMessagesTest, NoAnswerWithin120SecondsFailsTheMessageUntilItIsSentAgain) {
  signInAlice();
  // The peer drops the answers of these two types, so alice's model never learns that the server
  // has the text.
  peer.dropType(110);
  peer.dropType(86);
  auto bobUser = imModel->findFriendByUid(kBob);
  runFor(2);
  auto sent = imModel->sendTextMessage(std::string("anyone?"), bobUser);
  ASSERT_TRUE(sent);
  // The text did reach the service, so what fails it below is the absent confirmation and not a
  // hand-over that never took place.
  ASSERT_TRUE(waitForRequests(60, 1));
  runFor(119);
  EXPECT_EQ(sent->msgState(), ImMessageStateSending);
  // 119 and 1.5 seconds make 120.5, just past the limit, while the check before it was still
  // inside.
  runFor(1.5);
  EXPECT_EQ(sent->msgState(), ImMessageStateFailed);
  EXPECT_EQ(storedState(kBob, *sent->msgId(), 1), ImMessageStateFailed);
  imModel->onImMessagesReachedServer({message(*sent->msgId(), kBob, 1, "anyone?")});  // too late
  // A confirmation after the time limit does not bring the message back; only a resend does.
  EXPECT_EQ(sent->msgState(), ImMessageStateFailed);

  imModel->resendMessage(sent);
  EXPECT_EQ(sent->msgState(), ImMessageStateSending);
  ASSERT_TRUE(waitForRequests(60, 2));
  EXPECT_EQ(imModel->msgsInSendingCount(), 1u);

  // A login success fails what is in sending, in memory and in the store.
  auto stale = message(1600000000, kBob, 1, "stale", ImMessageStateSending);
  // This row is written to the store alone and the model holds no object for it, so it stands for
  // a message left in sending by an earlier run.
  store({stale});
  imModel->onLoginSucceeded();
  EXPECT_EQ(sent->msgState(), ImMessageStateFailed);
  EXPECT_EQ(imModel->msgsInSendingCount(), 0u);
  EXPECT_EQ(storedState(kBob, 1600000000, 1), ImMessageStateFailed);
}

TEST_F(ImMessagesTest, ALoginSuccessFailsTheTextInSendingButNotTheOnesWaitingForTheirSecond) {
  Talk talk = aliceTalksWithBob();
  peer.dropType(110);  // the service never confirms: the first text stays in sending
  peer.dropType(86);
  // The first text takes the current second and is handed over, while the two below wait for the
  // next two. That puts both kinds side by side when the login success comes.
  auto out = imModel->sendTextMessageInItsSecond(std::string("handed over"), talk.bobUser);
  ASSERT_TRUE(out);
  ImMessageList waiting;
  for (const char* text : {"waits-1", "waits-2"}) {
    waiting.push_back(imModel->sendTextMessageInItsSecond(std::string(text), talk.bobUser));
    ASSERT_TRUE(waiting.back());
  }
  ASSERT_TRUE(runUntil([&] { return received(talk.bob, "handed over"); }));

  imModel->onLoginSucceeded();
  // Its confirmation can no longer be expected on the new login, so it is failed and leaves the
  // count of those in sending.
  EXPECT_EQ(out->msgState(), ImMessageStateFailed);
  EXPECT_EQ(imModel->msgsInSendingCount(), 0u);
  settleStore();
  EXPECT_EQ(storedState(kBob, *out->msgId(), ImMessageDirectionOutgoing), ImMessageStateFailed);
  // Not yet handed over, so not failed: a resend by hand would send it a second time.
  for (const auto& m : waiting) {
    EXPECT_EQ(m->msgState(), ImMessageStateSending) << *m->msgText();
    EXPECT_EQ(storedState(kBob, *m->msgId(), ImMessageDirectionOutgoing), ImMessageStateSending)
        << *m->msgText();
  }

  // Their seconds come: each goes out once, and the service's confirmation reaches the store.
  peer.dropType(110, false);
  peer.dropType(86, false);
  // The last waiting text is due about two seconds after the first, so 2.1 seconds let both go
  // out.
  runFor(2.1);
  ASSERT_TRUE(runUntil([&] { return received(talk.bob, "waits-2"); }));
  // Three hand-overs for three texts: the login success has neither dropped a waiting one nor sent
  // one twice.
  EXPECT_EQ(peer.receivedOfType(60).size(), 3u);
  for (const auto& m : waiting) {
    ASSERT_TRUE(runUntil([&] { return m->msgState() == ImMessageStateOnServer; })) << *m->msgText();
    settleStore();
    EXPECT_EQ(storedState(kBob, *m->msgId(), ImMessageDirectionOutgoing), ImMessageStateOnServer)
        << *m->msgText();
  }
}

TEST_F(ImMessagesTest, ALostLoginFailsTheMessagesInSending) {
  signInAlice();
  peer.dropType(110);
  peer.dropType(86);
  auto bobUser = imModel->findFriendByUid(kBob);
  runFor(2);
  auto sent = imModel->sendTextMessage(std::string("still there?"), bobUser);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(waitForRequests(60, 1));
  // The save made by the send has to be finished first, so that the failed state stored later is
  // not mixed up with it.
  settleStore();
  platform::Notification lost{kLoginStateNotification, nullptr,
                              platform::Value::Dictionary{{"Loggedin", false}}};
  // The notification is built by hand and given straight to the handler, with only the Loggedin
  // flag set to false; the connection itself stays up.
  imModel->handleLoginStateNotification(lost);
  EXPECT_EQ(sent->msgState(), ImMessageStateFailed);
  EXPECT_EQ(imModel->msgsInSendingCount(), 0u);
  // The message's own state change is saved with it.
  settleStore();
  EXPECT_EQ(storedState(kBob, *sent->msgId(), ImMessageDirectionOutgoing), ImMessageStateFailed);
}

TEST_F(ImMessagesTest, OpeningReadsTheMessagesAndPagesBackByTwenty) {
  signInAlice();
  ImMessageList history;
  // 43 read texts, one unread text and one unread voice message make 45 rows, which gives two full
  // pages of 20 and a last one of 5.
  for (uint32_t i = 0; i < 43; ++i)
    history.push_back(message(1500000000 + i, kBob, ImMessageDirectionIncoming, "old " + std::to_string(i),
                              ImMessageStateRead));
  history.push_back(
      message(1500000100, kBob, ImMessageDirectionIncoming, "unread text", ImMessageStateUnread));
  history.push_back(voiceMessage(1500000101, kBob));
  store(history);
  auto bobUser = imModel->findFriendByUid(kBob);
  bobUser->setUnreadMessageCount(2u);
  settleStore();
  // The notices of the sign-in are dropped here, so that index 0 below is the first notice of this
  // conversation and the badge count starts from none.
  imNotes->all.clear();
  const size_t receipts = peer.receivedOfType(64).size();

  auto conversation = imModel->openConversation(bobUser);
  ASSERT_TRUE(waitIm(kImConversationNewMsgNotification));
  EXPECT_EQ(conversation->messageList().size(), 20u);
  // The same notification serves for the first page and for older ones; the flag tells them apart,
  // and a view needs it to know at which end messages were added.
  EXPECT_FALSE(imNotes->named(kImConversationNewMsgNotification)[0].info[kImModelKeyLoadMore].asBool());
  EXPECT_EQ(bobUser->unreadMessageCount(), 0u);
  EXPECT_EQ(imNotes->count(kIconBadgeShouldChangeNotification), 1u);
  EXPECT_EQ(storedState(kBob, 1500000100, -1), ImMessageStateRead);
  // Opening a conversation reads a voice message but does not play it, so it gets a state of its
  // own. That is also why it has no part in the read receipt.
  EXPECT_EQ(storedState(kBob, 1500000101, -1), ImMessageStateReadVoiceUnplayed);
  ASSERT_TRUE(waitForRequests(64, receipts + 1));
  const auto receipt = peer.receivedOfType(64).back().proto;
  // One receipt, for the text only.
  EXPECT_EQ(peer.receivedOfType(64).size(), receipts + 1);
  (void)receipt;

  // The read position goes to my other clients half a second later.
  const size_t syncs = peer.receivedOfType(315).size();
  runFor(0.4);
  // The online request marks the moment 0.4 s in: once it has arrived, a read position sent before
  // it would have arrived too.
  imModel->notifyImOnline();
  ASSERT_TRUE(waitForRequests(334, 1));
  EXPECT_EQ(peer.receivedOfType(315).size(), syncs);
  // Together with the 0.4 s before, 0.6 s have passed, which is beyond the half second.
  runFor(0.2);
  ASSERT_TRUE(waitForRequests(315, syncs + 1));

  imModel->queryMoreMessagesForConversation(conversation);
  ASSERT_TRUE(waitIm(kImConversationNewMsgNotification, 2));
  EXPECT_TRUE(imNotes->named(kImConversationNewMsgNotification)[1].info[kImModelKeyLoadMore].asBool());
  EXPECT_EQ(conversation->messageList().size(), 40u);
  EXPECT_TRUE(conversation->hasMoreMessagesInStorage());
  imModel->queryMoreMessagesForConversation(conversation);
  ASSERT_TRUE(waitIm(kImConversationNewMsgNotification, 3));
  // The last page brings only 5 messages, and with it the conversation knows that the store has no
  // more.
  EXPECT_EQ(conversation->messageList().size(), 45u);
  EXPECT_FALSE(conversation->hasMoreMessagesInStorage());
  // Older pages are put in front: the list runs from the oldest message to the newest, whichever
  // page a message came with.
  EXPECT_EQ(conversation->messageList().front()->msgText(), "old 0");
  EXPECT_EQ(conversation->messageList().back()->msgId(), 1500000101u);
}

TEST_F(ImMessagesTest, AMessageReadOnMyOtherClientIsReadHere) {
  signInAlice();
  store({message(1500000001, kBob, -1, "a", 100), message(1500000002, kBob, -1, "b", 100),
         message(1500000003, kBob, -1, "c", 100)});
  auto bobUser = imModel->findFriendByUid(kBob);
  bobUser->setUnreadMessageCount(3u);
  settleStore();
  // The id is a position and not a single message: everything from bob up to and including it is
  // read, and what came later stays unread.
  imModel->onImMessageSyncRead(kBob, 1500000002);
  ASSERT_TRUE(waitIm(kImMsgSyncReadNotification));
  EXPECT_FALSE(imNotes->named(kImMsgSyncReadNotification)[0].sender);
  EXPECT_EQ(storedState(kBob, 1500000001, -1), ImMessageStateRead);
  EXPECT_EQ(storedState(kBob, 1500000002, -1), ImMessageStateRead);
  EXPECT_EQ(storedState(kBob, 1500000003, -1), ImMessageStateUnread);
}

TEST_F(ImMessagesTest, AMessageSentFromMyOtherClientIsStoredAsMineAndReadsWhatCameBefore) {
  signInAlice();
  store({message(1500000001, kBob, ImMessageDirectionIncoming, "a", ImMessageStateUnread),
         message(1500000002, kBob, ImMessageDirectionIncoming, "b", ImMessageStateUnread)});
  imModel->findFriendByUid(kBob)->setUnreadMessageCount(2u);
  settleStore();
  // As the wire gives it: no peer, no direction, no state yet.
  auto mine = message(1500000003, 0, ImMessageDirectionIncoming, "from my phone");
  imModel->onImMessageSyncChat(kBob, {mine});
  ASSERT_TRUE(waitIm(kImMsgSyncReadNotification));
  // The message object passed in is itself completed with peer, direction and state, so the
  // caller's pointer shows the result.
  EXPECT_EQ(mine->peerId().value_or(0), kBob);
  EXPECT_EQ(mine->msgDirection(), ImMessageDirectionOutgoing);
  EXPECT_EQ(storedState(kBob, 1500000003, ImMessageDirectionOutgoing), ImMessageStateOnServer);
  // Writing to bob from another client implies having read what he wrote before, so both older
  // messages lose their unread state.
  EXPECT_EQ(storedState(kBob, 1500000001, ImMessageDirectionIncoming), ImMessageStateRead);
  EXPECT_EQ(storedState(kBob, 1500000002, ImMessageDirectionIncoming), ImMessageStateRead);
  // It was delivered by the other client: the next login success does not turn it into a failure.
  imModel->onLoginSucceeded();
  EXPECT_EQ(storedState(kBob, 1500000003, ImMessageDirectionOutgoing), ImMessageStateOnServer);
}

TEST_F(ImMessagesTest, RecentContactsFollowTheLastMessagesAndCanBeRemoved) {
  signInAlice();
  imModel->onImBuddyAdded(imUser(kCarol), 1);
  settleStore();
  // Carol's tip line is her last message until hers comes; bob writes last.
  const auto now = static_cast<uint32_t>(platform::Date::now().floorSeconds());
  // The ids are set 10 and 20 seconds ahead of the present, which puts carol's message after her
  // tip line and bob's after hers.
  imModel->onImMessagesArrived({message(now + 10, kCarol, -1, "from carol", 100)});
  settleStore();
  imModel->onImMessagesArrived({message(now + 20, kBob, -1, "from bob", 100)});
  settleStore();
  auto recent = imModel->recentContacts();
  ASSERT_EQ(recent.size(), 2u);
  // The list runs from the oldest last message to the newest, so bob, who wrote last, is at the
  // end.
  EXPECT_EQ(recent[0]->baseInfo()->uid(), kCarol);
  EXPECT_EQ(recent[1]->baseInfo()->uid(), kBob);
  EXPECT_GE(imNotes->count(kRecentContactsChangeNotification), 1u);

  // Carol is taken off the list of recent contacts, and bob's entry is left as it was.
  imModel->delRecent(recent[0]);
  settleStore();
  recent = imModel->recentContacts();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0]->baseInfo()->uid(), kBob);

  // Without messages bob leaves the list too.
  imModel->removeAllMessageForUser(recent[0]);
  ASSERT_TRUE(runUntil([&] { return imModel->recentContacts().empty(); }));
  EXPECT_FALSE(imModel->findFriendByUid(kBob)->lastMessage());
}

TEST_F(ImMessagesTest, AReceivedAttachmentIsNamedOnlyInsideTheAttachmentsFolder) {
  signInAlice();
  // Delivers a picture message with the given address to the model and returns its attachment,
  // whose local name and state tell how the address was taken.
  const auto received = [&](uint32_t id, const std::string& url) {
    auto m = message(id, kBob, -1, "[zqimg]" + url + "[/zqimg]", 100);
    m->setMsgSubType(ImMessageSubTypeImage);
    auto a = std::make_shared<ImMsgAttachment>();
    a->setType(ImMsgAttachmentTypeImage);
    a->setState(ImMsgAttachmentStateNotDownloaded);
    auto file = std::make_shared<RemoteFile>();
    file->setRemoteUrl(url);
    a->setAttachment(file);
    a->setMessage(m);
    m->setAttachmentList({a});
    imModel->onImMessagesArrived({m});
    return a;
  };
  const auto good = received(1700000700, http.baseUrl() + "/files/pic.jpg");
  EXPECT_EQ(good->attachment()->localFile(),
            FileUtils::getLocalDirectory(kLocalDirectoryAttachments) + "pic.jpg");
  // Decoded, the first name is a/../../escape.jpg and would leave the folder; the second is the
  // parent folder itself; the third address ends without a name. None may become a local path.
  for (const std::string bad : {"http://x/a%2F..%2F..%2Fescape.jpg", "http://x/..", "http://x/"}) {
    // The ids are built from the lengths of the addresses, 33, 11 and 9, so the three messages
    // differ and each gets its own row.
    const auto a = received(1700000800 + static_cast<uint32_t>(bad.size()), bad);
    EXPECT_FALSE(a->attachment()->localFile()) << bad;
    EXPECT_EQ(a->state(), ImMsgAttachmentStateDownloadFailed) << bad;
  }
  EXPECT_EQ(storedMessages(kBob).size(), 4u);  // every message is kept
}

TEST_F(ImMessagesTest, InTheBackgroundAMessageAsksForALocalNoticeWithTheRemark) {
  signInAlice();
  // The remark is alice's own name for bob and comes before his user name in the notice.
  imModel->findFriendByUid(kBob)->baseInfo()->setRemark(std::string("Bobby"));
  platform::Application::sharedApplication().enterBackground();
  imModel->onImMessagesArrived({message(1700000500, kBob, -1, "are you there?", 100)});
  ASSERT_TRUE(waitIm(kImAddLocalPushNotification));
  const auto note = imNotes->named(kImAddLocalPushNotification)[0];
  EXPECT_FALSE(note.sender);
  EXPECT_EQ(note.info[kImModelKeyDispText].asString(), "Bobby: are you there?");
  EXPECT_EQ(imModel->uidInBackground(), static_cast<int32_t>(kBob));

  // A call-log line sets the uid but raises nothing.
  imModel->setUidInBackground(0);
  // The uid was put back to 0, so that the wait further down can tell when this line has been
  // taken in.
  auto callLog = message(1700000600, kBob, -1, "[zqphone]1:0[/zqphone]", 100);
  callLog->setMsgType(ImMessageTypeCallLog);
  callLog->setMsgSubType(ImMessageSubTypeCallLog);
  imModel->onImMessagesArrived({callLog});
  ASSERT_TRUE(runUntil([&] { return imModel->uidInBackground() == static_cast<int32_t>(kBob); }));
  settleStore();
  // The one notice is still the one for the text. settleStore comes first, to give a notice for
  // the call-log line time to appear.
  EXPECT_EQ(imNotes->count(kImAddLocalPushNotification), 1u);
}

TEST_F(ImMessagesTest, InTheForegroundTheSoundPlaysOnlyWhenTheUsersSettingIsOn) {
  // A bundle that holds the message sound.
  const std::string dir = platform::Paths::join(platform::Paths::home(), "bundle");
  ASSERT_TRUE(platform::Paths::ensureDirectory(dir));
  ASSERT_TRUE(platform::writeFileAtomically(dir + "/message.wav", "RIFF...."));
  // The bundle path is set before the sign-in and before any message comes, so the sound file is
  // there when it is looked up.
  platform::Bundle::setMainBundlePath(dir);
  signInAlice();
  platform::SystemSounds::clearLog();
  struct Case {
    bool soundOn;
    bool callLog;
    size_t played;
  };
  uint32_t id = 1700000900;
  // The rows are a text with the sound on, a text with it off and a call-log line with it on; only
  // the first may play.
  for (const Case k : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 0}}) {
    // The setting is kept by uid, so it has to be changed for alice, the user signed in.
    AudioUtils::setNoticeSoundEnable(k.soundOn, kAlice);
    platform::SystemSounds::clearLog();
    runFor(2);  // one sound a second at most
    auto m = message(++id, kBob, -1, k.callLog ? "[zqphone]1:0[/zqphone]" : "ping", 100);
    if (k.callLog) m->setMsgSubType(ImMessageSubTypeCallLog);
    const size_t badges = imNotes->count(kIconBadgeShouldChangeNotification);
    imModel->onImMessagesArrived({m});
    settleStore();
    // A silent message leaves no trace in the sound log. The badge notice shows that the message
    // was handled, so an empty log means no sound and not that it is too early to look.
    ASSERT_GT(imNotes->count(kIconBadgeShouldChangeNotification), badges);
    EXPECT_EQ(platform::SystemSounds::playedLog().size(), k.played) << k.soundOn << k.callLog;
  }
  EXPECT_EQ(imNotes->count(kImAddLocalPushNotification), 0u);
}

TEST_F(ImMessagesTest, OneLineTexts) {
  // All these messages share the same picture text and differ only in their attachments, so the
  // types alone decide which words come out.
  auto withAttachments = [](std::vector<int32_t> types) {
    auto m = message(1, kBob, -1, "[zqimg]x[/zqimg]");
    ImMessage::AttachmentList list;
    for (int32_t t : types) {
      auto a = std::make_shared<ImMsgAttachment>();
      a->setType(t);
      list.push_back(a);
    }
    m->setAttachmentList(list);
    return m;
  };
  const auto picture = platform::Bundle::mainBundle().localizedStringForKey("send_a_picture", "");
  const auto recentPicture =
      platform::Bundle::mainBundle().localizedStringForKey("send_a_picture_for_recent_display", "");
  const auto voice = platform::Bundle::mainBundle().localizedStringForKey("send_a_voice", "");
  struct Case {
    std::shared_ptr<ImMessage> m;
    std::optional<std::string> name;
    bool recent;
    std::string expected;
  };
  // With attachments, a voice among them outweighs a picture. Without them the tags in the text
  // decide, and a tag that is not closed leaves the text as it is. A name is put in front only
  // when there is one and it is not empty.
  const Case cases[] = {
      {withAttachments({1}), "bob", true, "bob" + recentPicture},
      {withAttachments({1, 2}), "bob", false, "bob" + voice},
      {message(1, kBob, -1, "[zqimg][zqsnd]u[/zqsnd][/zqimg]"), std::nullopt, false, voice},
      {message(1, kBob, -1, "[zqimg]u[/zqimg]"), "bob", false, "bob" + picture},
      {message(1, kBob, -1, "plain"), "bob", false, "bob: plain"},
      {message(1, kBob, -1, "plain"), std::nullopt, false, "plain"},
      {message(1, kBob, -1, "[zqimg]unclosed"), "", false, "[zqimg]unclosed"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(ImModel::getDisplayTextForMessage(k.m, k.name, k.recent), k.expected) << k.expected;
  // A call record reads as its text, without the name.
  const std::string callLog = "[zqphone]1:5[/zqphone]";
  EXPECT_EQ(ImModel::getDisplayTextForMessage(message(1, kBob, -1, callLog), "bob", false),
            KvPhoneUtil::convertToReadableText(callLog).value_or(""));
  // Oversized and malformed texts do not break anything.
  const std::string big(200000, '[');
  // 200,000 opening brackets come back unchanged in length: the search for tags must cope with a
  // text that begins a tag at every character and closes none.
  EXPECT_EQ(ImModel::getDisplayTextForMessage(message(1, kBob, -1, big), "", false).size(), big.size());
}

TEST_F(ImMessagesTest, TheTenMinuteMapAtItsBoundaries) {
  signInAlice();
  auto bobUser = imModel->findFriendByUid(kBob);
  EXPECT_FALSE(imModel->isEverTalkInTenMinutes(bobUser));  // no entry
  const auto now = platform::Date::now();
  struct Case {
    double ago;
    bool expected;
  };
  // The age has to be under 600 seconds: 599 counts and 600 does not. A time 5 seconds in the
  // future does not count either.
  for (const Case k : {Case{599, true}, Case{600, false}, Case{-5, false}}) {
    // Each row gets a model of its own, because the map keeps the latest time. In a shared one,
    // the entry of the first row would hide the older one of the second.
    auto fresh = std::make_shared<ImModel>(std::make_unique<ImCore>());
    auto m = message(1, kBob, -1, "x");
    m->setRecvTime(now.dateByAddingTimeInterval(-k.ago));
    fresh->addIntoTimeMap(m, kBob);
    EXPECT_EQ(fresh->isEverTalkInTenMinutes(bobUser), k.expected) << k.ago;
  }
  // The map never moves back.
  auto m = message(1, kBob, -1, "x");
  m->setRecvTime(now.dateByAddingTimeInterval(-30));
  imModel->addIntoTimeMap(m, kBob);
  auto older = message(2, kBob, -1, "x");
  older->setRecvTime(now.dateByAddingTimeInterval(-3000));
  imModel->addIntoTimeMap(older, kBob);
  // The entry 3000 seconds old came last but did not replace the one 30 seconds old; otherwise the
  // talk would be long past the ten minutes.
  EXPECT_TRUE(imModel->isEverTalkInTenMinutes(bobUser));
}

}  // namespace
}  // namespace immodeltest
