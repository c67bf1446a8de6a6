// The group model's messages with two members against the loopback front end and HTTP peer: conversations
// opened and closed towards the server, pages of 20, texts and pictures sent (pictures uploaded first) and
// received, unread counts and the message sound, send results, the 120 s failure check and resending.
#include "platform/core/Dispatch.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Paths.h"
#include "service/im/model/UserInfoModel.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/im/ImKeptMessages.h"
#include "testing/fixture/SmallFileSystem.h"
#include "testing/support/service/im/model/QunModelTestSupport.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace qunmodeltest {
namespace {

using Strings = std::vector<std::string>;

// Fills the picture with one byte value, four bytes to a pixel, so 16 by 16 needs 1024 bytes. The
// cast to size_t comes first so that the whole product is worked out in that type. If encoding
// fails the result is an empty string, not an error.
std::string jpegOf(int width, int height) {
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Argb32, width, height,
                                                platform::Bytes(size_t(width) * height * 4, 0xC0));
  auto jpeg = ImageUtils::getJPEGRepresentation(image);
  return jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string();
}

class QunModelMessagesTest : public QunModelTest {
 protected:
  // Bob posts a text to a group from his own client.
  void bobSays(RawClient& bob, uint32_t qunId, uint64_t id, const std::string& text) {
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it. The test then
    // goes on to its next wait, so a refused post can show up as a second failure there.
    ASSERT_TRUE(bob.qun->sendQunMessage(message(qunId, id, text, "bob")));
  }
  // Keeps the order of messageList() and gives a message without text an empty entry, so the size
  // of the result equals the number of messages and can be used to count them.
  std::vector<std::string> texts(const QunConversation& c) {
    std::vector<std::string> out;
    for (const auto& m : c.messageList()) out.push_back(m->text().value_or(""));
    return out;
  }
};

TEST_F(QunModelMessagesTest, AConversationIsAnnouncedAcknowledgedAndClosedTowardsTheServer) {
  QunModel& m = signInAlice();
  auto fans = m.findQunInfo(kFans);
  fans->setUnreadMessageCount(2);
  // Taken before the conversation is opened, so that the wait for changes + 1 is met only by a
  // notification that the opening caused.
  const size_t changes = count(kQunInfoChangedNotification);
  ConversationScreen screen;
  auto conversation = m.openQunConversation(fans, &screen);
  ASSERT_TRUE(conversation);
  // Read before the event loop runs again, so it shows the state that opening itself leaves
  // behind. The acknowledged state needs the server's answer and is waited for further down.
  EXPECT_EQ(conversation->status(), QunConversation::kStatusAnnounced);
  EXPECT_EQ(fans->unreadMessageCount(), 0u);
  ASSERT_TRUE(waitFor(kQunInfoChangedNotification, changes + 1));  // the cleared count was stored
  ASSERT_TRUE(runUntil([&] { return conversation->status() == QunConversation::kStatusAcknowledged; }));
  ASSERT_TRUE(runUntil([&] { return screen.calls == Strings{"new"}; }));  // the first (empty) page
  // The read notice does not go out together with the opening. None has been sent when the first
  // page is shown, and it follows once the clock has moved on by half a second.
  EXPECT_TRUE(sent(317).empty());
  runFor(0.5);
  ASSERT_TRUE(waitSent(317));
  EXPECT_EQ(sent(317).at(0).im_forum_msg_sync_read().forum_id(), kFans);
  EXPECT_TRUE(sent(273).empty());  // its messages arrive by themselves

  // Opening it again answers the same conversation and tells the server nothing.
  EXPECT_EQ(m.openQunConversation(fans, nullptr), conversation);
  // The second opening passed a null delegate, and the screen given at the first one stays in
  // place.
  EXPECT_EQ(conversation->delegate(), &screen);
  auto opens = sent(253);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_TRUE(opens[0].update_forum_chat_window_state_req().is_open());
  EXPECT_EQ(opens[0].update_forum_chat_window_state_req().forum_id(), kFans);

  m.closeQunConversation(conversation);
  EXPECT_TRUE(m.conversations().empty());
  ASSERT_TRUE(waitSent(253, 2));
  EXPECT_FALSE(sent(253).at(1).update_forum_chat_window_state_req().is_open());
  ASSERT_TRUE(waitSent(317, 2));
  m.closeQunConversation(conversation);  // no longer open: nothing

  // A group whose messages are not received by themselves fetches them when its conversation opens.
  auto desk = m.findQunInfo(kDesk);
  ASSERT_TRUE(m.setAutoReceive(false, desk));
  m.openQunConversation(desk, nullptr);
  ASSERT_TRUE(waitSent(273));
  EXPECT_EQ(sent(273).at(0).im_forum_get_unread_msg_req().forum_id(), kDesk);
  // Three window messages in all: fans opened, fans closed, desk opened. Had the repeated opening
  // or the repeated closing of fans told the server anything, there would be more.
  EXPECT_EQ(sent(253).size(), 3u);
}

TEST_F(QunModelMessagesTest, ATextAndAPictureFromAliceReachBobThePictureUploadedFirst) {
  QunModel& m = signInAlice();
  RawClient& bob = signIn("bob");
  ConversationScreen screen;
  auto conversation = m.openQunConversation(m.findQunInfo(kFans), &screen);
  // Waits for the empty first page, so that the later entries in screen.calls come from sending
  // alone.
  ASSERT_TRUE(runUntil([&] { return screen.calls == Strings{"new"}; }));
  auto heartbeat = StatisticModel::sharedObject().heartbeatStatisticInfo();
  // The statistics object is shared, so its counter may already hold something. The test compares
  // the difference, which is 2 at the end: one text and one picture.
  const int32_t sentBefore = heartbeat->gmsg();

  ASSERT_TRUE(conversation->sendMessage("hello group"));
  EXPECT_FALSE(conversation->sendMessage("again"));  // the same second
  ASSERT_TRUE(runUntil([&] { return !bob.events.lines.starting("messages ").empty(); }));
  EXPECT_EQ(bob.events.lastMessages.at(0)->text(), "hello group");
  EXPECT_EQ(bob.events.lastMessages.at(0)->senderName(), "alice");  // no nickname, not cached: the account
  ASSERT_TRUE(runUntil([&] { return m.msgsInSending().empty(); }));
  // The first "new" is the empty page awaited above, and the other two entries belong to the one
  // message that went out. The refused "again" leaves no trace here or in the message list.
  EXPECT_EQ(screen.calls, (Strings{"new", "new", "changed"}));
  EXPECT_EQ(texts(*conversation), Strings{"hello group"});
  EXPECT_EQ(m.findQunInfo(kFans)->lastQunMessage(), conversation->messageList().at(0));
  EXPECT_EQ(m.findQunInfo(kFans)->unreadMessageCount().value_or(0), 0u);

  // Leaves the second of the text behind, because a further send within the same second was
  // refused above.
  runFor(1);
  auto picture = platform::Image::imageWithPixels(platform::Image::Format::Argb32, 1600, 400,
                                                  platform::Bytes(1600 * 400 * 4, 0x40));
  ASSERT_TRUE(conversation->sendImage(picture));
  // Two lines are expected because the first is still there from the text message. The picture has
  // to be uploaded over HTTP before its message can go out, so transfers must be driven here as
  // well as the front end.
  ASSERT_TRUE(runTransfersUntil([&] { return bob.events.lines.starting("messages ").size() == 2; }));
  const auto uploads = qunHttp.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].uid, std::to_string(kAlice));
  const auto scaled =
      platform::Image::imageWithData(platform::Bytes(uploads[0].body.begin(), uploads[0].body.end()));
  ASSERT_TRUE(scaled);
  // The source is 1600 by 400, so fitting it into the square halves both sides to 800 by 200. The
  // width is the side that reaches the limit.
  EXPECT_EQ(scaled->pixelWidth(), 800);  // fitted into 800 by 800
  // The name is the MD5 of the bytes that were uploaded, that is of the scaled JPEG and not of the
  // source pixels, followed by an upper-case extension.
  EXPECT_EQ(
      uploads[0].fileName,
      HashUtils::dataMd5HexString(platform::Bytes(uploads[0].body.begin(), uploads[0].body.end())) + ".JPG");
  const std::string text = bob.events.lastMessages.at(0)->text().value_or("");
  // The address contains the path under which the peer took the upload, so this text cannot be
  // complete before the upload has been answered.
  EXPECT_EQ(text, "[zqimg]" + http.baseUrl() + uploads[0].path + "[/zqimg]");
  ASSERT_TRUE(runUntil([&] { return m.msgsInSending().empty(); }));
  const auto sentMessages = conversation->messageList();
  ASSERT_EQ(sentMessages.size(), 2u);
  EXPECT_EQ(sentMessages[1]->attachmentList().at(0)->state(), QunMsgAttachmentStateUploaded);
  EXPECT_EQ(sent(259).size(), 2u);  // the picture message went out once, after its upload
  EXPECT_EQ(heartbeat->gmsg(), sentBefore + 2);
  // Lets queued work finish before the rows are read, since the message can leave msgsInSending()
  // before its final state is in the store.
  platform::DispatchQueue::drainAll();
  const auto states = storedStates(kFans);
  ASSERT_EQ(states.size(), 2u);
  // A stored row reads as the message id, a colon and the state. The server chose the id, so only
  // the part from the colon on is compared.
  EXPECT_EQ(states[0].substr(states[0].find(':')), ":201");
  EXPECT_EQ(states[1].substr(states[1].find(':')), ":201");
}

TEST_F(QunModelMessagesTest, ReceivedMessagesAreStoredAnnouncedOnceAndCountedOnlyWhileClosed) {
  QunModel& m = signInAlice();
  RawClient& bob = signIn("bob");
  auto fans = m.findQunInfo(kFans);
  platform::SystemSounds::clearLog();
  const size_t badges = count(kIconBadgeShouldChangeNotification);

  bobSays(bob, kFans, 1, "one");
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification, 1));
  EXPECT_EQ(fans->unreadMessageCount(), 1u);
  EXPECT_EQ(fans->lastQunMessage()->text(), "one");
  // The sound belongs to the step from 0 to 1 unread. The message after this one raises the count
  // from 1 to 2 and leaves the log at one entry.
  EXPECT_EQ(platform::SystemSounds::playedLog().size(), 1u);
  EXPECT_EQ(count(kIconBadgeShouldChangeNotification), badges + 1);
  EXPECT_EQ(m.recentQuns().at(0), fans);
  EXPECT_EQ(m.numberOfQunsWithUnreadMessage(), 1u);

  runFor(1);  // a second sound would not be held back by the sound's own once-a-second rule
  bobSays(bob, kFans, 2, "two");
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification, 2));
  EXPECT_EQ(fans->unreadMessageCount(), 2u);
  EXPECT_EQ(platform::SystemSounds::playedLog().size(), 1u);  // the count was already above 0

  // The same message again (the service relays it with a new id, so it is handed in as it was first
  // received): stored once, announced once.
  auto again = message(kFans, 0, "one", "bob");
  again->setSenderUid(kBob);
  again->setState(QunMessageStateReceived);
  again->setSendTime(fans->lastQunMessage()->sendTime());
  {
    auto stored = storedStates(kFans);
    ASSERT_EQ(stored.size(), 2u);
    // The id is what makes this a repeat: it is the part before the colon in the first stored row,
    // and it replaces the 0 that the message was built with.
    again->setMsgId(std::stoull(stored[0].substr(0, stored[0].find(':'))));
  }
  m.onQunMessagesReceived({again});
  // A new message sent after the repeat works as a fence. Once its announcement has arrived, one
  // for the repeat should have been seen too, and the count would be 4 instead of 3.
  bobSays(bob, kFans, 3, "three");
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification, 3));
  // The condition is never true, so the loop simply runs for the full 20 ms and gives a late extra
  // announcement time to appear. The result is not asserted because running out of time is the
  // intended end.
  runUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(count(kQunConversationChangedNotification), 3u);
  EXPECT_EQ(fans->unreadMessageCount(), 3u);

  // With the conversation open and showing, messages land in it and are not counted; the sound stays
  // quiet.
  ConversationScreen screen;
  auto conversation = m.openQunConversation(fans, &screen);
  fans->setIsOpened(true);  // as the screen does
  EXPECT_EQ(fans->unreadMessageCount(), 0u);
  ASSERT_TRUE(runUntil([&] { return screen.calls == Strings{"new"}; }));
  // Compares the contents without relying on the order in which the page lists them. Sorting is
  // alphabetical, so "three" stands before "two" in the expected lists.
  auto sortedTexts = [&] {
    auto t = texts(*conversation);
    std::sort(t.begin(), t.end());
    return t;
  };
  EXPECT_EQ(sortedTexts(), (Strings{"one", "three", "two"}));
  // Moves past the sound's once-a-second rule, so that silence after "four" is due to the open
  // conversation and not to that rule.
  runFor(1);
  bobSays(bob, kFans, 4, "four");
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification, 4));
  EXPECT_EQ(screen.calls, (Strings{"new", "new"}));
  EXPECT_EQ(texts(*conversation).back(), "four");
  EXPECT_EQ(sortedTexts(), (Strings{"four", "one", "three", "two"}));
  EXPECT_EQ(fans->unreadMessageCount(), 0u);
  EXPECT_EQ(platform::SystemSounds::playedLog().size(), 1u);

  // Closed again: counted; then a message of the user's own (from another of her clients) clears it.
  m.closeQunConversation(conversation);
  fans->setIsOpened(false);
  bobSays(bob, kFans, 5, "five");
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification, 5));
  EXPECT_EQ(fans->unreadMessageCount(), 1u);
  auto own = message(kFans, 99, "from my phone", "alice");
  own->setSenderUid(kAlice);
  own->setState(QunMessageStateReceived);
  own->setSendTime(static_cast<uint32_t>(clock().nowSeconds()));
  // Handed straight to the model, as if the server had relied on another client for it. It is
  // announced like the others, making six, but takes the unread count from 1 to 0 instead of
  // raising it.
  m.onQunMessagesReceived({own});
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification, 6));
  EXPECT_EQ(fans->unreadMessageCount(), 0u);
  platform::DispatchQueue::drainAll();
  // Six rows: "one" to "five" and the user's own message. The repeated "one" added none.
  EXPECT_EQ(storedStates(kFans).size(), 6u);

  // One-line texts for lists.
  EXPECT_EQ(m.getDisplayTextForMessage(message(kFans, 7, "/{wx hi", "bob"), false), "[微笑] hi");
  auto withPicture = message(kFans, 8, "[zqimg]http://p/x.jpg[/zqimg]", "bob");
  // The message was built by hand and not received, so its attachment info has to be created here
  // before the display text is asked for.
  withPicture->createIncomingMessageAttachementInfo();
  // The flag chooses between two wordings for the same picture message: a short tag when true, a
  // whole phrase when false.
  EXPECT_EQ(m.getDisplayTextForMessage(withPicture, true), "[图片]");
  EXPECT_EQ(m.getDisplayTextForMessage(withPicture, false), "发送了一张图片");
}

TEST_F(QunModelMessagesTest, MessagesCarryTheSendersCachedBubbleAndStylesNotFetchedYetAreAskedFor) {
  QunModel& m = signInAlice();
  RawClient& bob = signIn("bob");
  RawClient& carol = signIn("carol");
  auto users = UserInfoModel::sharedObject();
  ASSERT_TRUE(users);
  // The third argument decides whether a message from that user leads to a style request. Bob's is
  // unset and causes one, Carol's is true and causes none.
  auto cache = [&](uint32_t uid, const std::string& bubble, std::optional<bool> refreshed) {
    auto user = std::make_shared<UserInfo>();
    user->setUid(uid);
    user->setBubbleData(bubble);
    user->setBubbleDataRefreshed(refreshed);
    users->cacheUserInfo(user);
  };
  cache(kBob, "5", std::nullopt);
  cache(kCarol, "9", true);
  cache(kAlice, "3", true);

  bobSays(bob, kFans, 1, "hi");
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification, 1));
  // The cached bubble is used at once, although it has not been refreshed. The request for Bob's
  // style runs beside the message and does not hold it up.
  EXPECT_EQ(m.findQunInfo(kFans)->lastQunMessage()->bubbleData(), "5");
  ASSERT_TRUE(waitSent(346));
  EXPECT_EQ(sent(346).at(0).im_get_generic_store_req().uids(0), kBob);
  runFor(1);
  ASSERT_TRUE(carol.qun->sendQunMessage(message(kFans, 2, "yo", "carol")));
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification, 2));
  EXPECT_EQ(m.findQunInfo(kFans)->lastQunMessage()->bubbleData(), "9");
  auto mine = m.openQunConversation(m.findQunInfo(kFans), nullptr);
  runFor(1);
  ASSERT_TRUE(mine->sendMessage("and mine"));
  // Three messages: the two already stored, which the opening loads, and the one just sent.
  ASSERT_TRUE(runUntil([&] { return mine->messageList().size() == 3; }));
  EXPECT_EQ(mine->messageList().back()->bubbleData(), "3");
  EXPECT_EQ(sent(346).size(), 1u);  // carol's style was fetched already
}

TEST_F(QunModelMessagesTest, UnreadCountsFromTheServerFetchTheMessagesOrClearTheCount) {
  // Bob signs in and posts before Alice does, so the message has to wait at the server with a
  // count of 1 for her.
  RawClient& bob = signIn("bob");
  bobSays(bob, kFans, 1, "while you were away");
  ASSERT_TRUE(runUntil([&] { return quns.unreadCount(kAlice, kFans) == 1; }));
  // Signing in, she is told the group's count and fetches what waits for her.
  QunModel& m = signInAlice();
  auto fans = m.findQunInfo(kFans);
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification));
  EXPECT_EQ(fans->unreadMessageCount(), 1u);
  EXPECT_EQ(fans->lastQunMessage()->text(), "while you were away");
  EXPECT_EQ(sent(273).size(), 1u);
  ASSERT_TRUE(runUntil([&] { return quns.unreadCount(kAlice, kFans) == 0; }));  // the receipt went out

  // A count of 0 clears the group's count and stores it, without asking for messages.
  ASSERT_TRUE(quns.pushUnreadCount(kAlice, kFans));
  ASSERT_TRUE(runUntil([&] { return fans->unreadMessageCount() == 0u; }));
  // The count is cleared in memory before the change is stored and announced. The baseline is
  // taken between these two steps, so the next line waits for the announcement that follows the
  // storing.
  const size_t changes = count(kQunInfoChangedNotification);
  ASSERT_TRUE(waitFor(kQunInfoChangedNotification, changes + 1));  // stored, then announced
  EXPECT_EQ(sent(273).size(), 1u);

  // Read on another of the user's clients.
  fans->setUnreadMessageCount(4);
  KvProtos::KvProto sync;
  sync.set_type(static_cast<KvProtos::KvProto::Type>(316));
  sync.mutable_im_forum_sync_read_notify()->add_forum_ids(kFans);
  sync.mutable_im_forum_sync_read_notify()->add_forum_ids(7777);  // unknown: skipped
  ASSERT_TRUE(quns.sendTo(kAlice, sync));
  ASSERT_TRUE(runUntil([&] { return fans->unreadMessageCount() == 0u; }));
}

// What the group held before anybody signed in reaches a member at her sign-in, others' messages only.
TEST_F(QunModelMessagesTest, MessagesTheGroupHeldBeforeSignInArriveByThemselves) {
  quns.addStoredMessage(kFans, kBob, "bob", "talked earlier", 1700000000);
  quns.addStoredMessage(kFans, kAlice, "alice", "her own line", 1700000060);
  // Carol wrote neither line, so both count for her. Alice wrote one of them, which is why her own
  // count below is 1.
  EXPECT_EQ(quns.unreadCount(kCarol, kFans), 2u);
  QunModel& m = signInAlice();
  auto fans = m.findQunInfo(kFans);
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification));
  EXPECT_EQ(fans->lastQunMessage()->text(), "talked earlier");
  EXPECT_EQ(fans->unreadMessageCount(), 1u);
  ASSERT_TRUE(runUntil([&] { return quns.unreadCount(kAlice, kFans) == 0; }));
}

TEST_F(QunModelMessagesTest, PicturesAreFetchedBeforeTheAnnouncementOnWifiOnlyAndAFailedOneIsStillAnnounced) {
  QunModel& m = signInAlice();
  RawClient& bob = signIn("bob");
  const std::string jpeg = jpegOf(16, 16);
  qunHttp.addPicture("/pics/a.jpg", jpeg);
  qunHttp.addPicture("/pics/b.jpg", jpeg);
  // What the open conversation holds each time messages are announced.
  ConversationScreen screen;
  auto conversation = m.openQunConversation(m.findQunInfo(kFans), &screen);
  ASSERT_TRUE(runUntil([&] { return screen.calls.size() == 1; }));
  std::vector<std::shared_ptr<QunMessage>> announced;
  // Copies the list at the moment of the announcement. A message that was announced before its
  // download had ended would therefore be seen here at that time, and the size of the copy tells
  // the test which announcement it has reached.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kQunConversationChangedNotification,
      [&](const platform::Notification&) { announced = conversation->messageList(); });
  auto pictureOf = [](const std::shared_ptr<QunMessage>& msg) { return msg->attachmentList().at(0); };

  bobSays(bob, kFans, 1, "[zqimg]" + http.baseUrl() + "/pics/a.jpg[/zqimg]");
  ASSERT_TRUE(runTransfersUntil([&] { return announced.size() == 1; }));
  EXPECT_EQ(pictureOf(announced[0])->state(), QunMsgAttachmentStateDownloaded);
  const std::string local = FileUtils::getLocalFileName(kLocalDirectoryQunAttachments, "a.jpg");
  EXPECT_TRUE(FileUtils::isFileExists(local));
  EXPECT_EQ(http.requestCount(), 1u);

  bobSays(bob, kFans, 3, "[zqimg]" + http.baseUrl() + "/pics/missing.jpg[/zqimg]");
  ASSERT_TRUE(runTransfersUntil([&] { return announced.size() == 2; }));
  // A failed download leaves the attachment in its undownloaded state but does not keep the
  // message back: the announced list has grown to two.
  EXPECT_EQ(pictureOf(announced[1])->state(), QunMsgAttachmentStateNotDownloaded);
  EXPECT_TRUE(log->contains("Failed to download qun message attachment"));
  // One call for the empty first page and one for each of the two messages. The download adds no
  // call of its own.
  EXPECT_EQ(screen.calls, (Strings{"new", "new", "new"}));
  // An address that names no safe local file is never fetched: the message is announced at once.
  const size_t fetched = http.requestCount();
  // The last part of the address becomes the local file name, as a.jpg did above. Here that part
  // would be "..", which means the parent directory and not a file.
  bobSays(bob, kFans, 4, "[zqimg]" + http.baseUrl() + "/pics/..[/zqimg]");
  ASSERT_TRUE(runTransfersUntil([&] { return announced.size() == 3; }));
  EXPECT_EQ(http.requestCount(), fetched);
  // The observer's lambda refers to local variables of this test, so it has to be gone before they
  // are.
  platform::NotificationCenter::defaultCenter().removeObserver(this, kQunConversationChangedNotification);
}

TEST_F(QunModelMessagesTest, OnAMobileNetworkPicturesAreNotFetchedAndTheMessageIsAnnouncedAtOnce) {
  // Set before sign-in, so that the cellular network is in force by the time any message can
  // arrive.
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  QunModel& m = signInAlice();
  RawClient& bob = signIn("bob");
  qunHttp.addPicture("/pics/b.jpg", jpegOf(16, 16));
  bobSays(bob, kFans, 2, "[zqimg]" + http.baseUrl() + "/pics/b.jpg[/zqimg]");
  ASSERT_TRUE(waitFor(kQunConversationChangedNotification));
  auto got = m.findQunInfo(kFans)->lastQunMessage();
  EXPECT_EQ(got->attachmentList().at(0)->state(), QunMsgAttachmentStateNotDownloaded);
  // Gives a postponed download two seconds to show itself. Without this wait the count of 0 would
  // only prove that nothing had been fetched yet.
  runFor(2);
  EXPECT_EQ(http.requestCount(), 0u);
}

// One row of the paging test: how many messages are stored, whether more remain after the first
// page, and the screen's calls once a second page has been asked for.
struct PageCase {
  size_t stored;
  bool moreAfterFirst;
  Strings callsAfterSecond;
};

TEST_F(QunModelMessagesTest, OnAFullDiskMessagesStillGoOutAndComeInAndAreStoredOnceThereIsRoom) {
  // The database directory is a small file system of its own, filled up once alice's store is open.
  kivotest::SmallFileSystem disk(1024 * 1024, FileUtils::getLocalDirectory(kLocalDirectoryDbs));
  // Where the small file system cannot be mounted, the test is skipped with the reason and not
  // reported as failed.
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  QunModel& m = signInAlice();
  RawClient& bob = signIn("bob");
  ConversationScreen screen;
  auto conversation = m.openQunConversation(m.findQunInfo(kFans), &screen);
  ASSERT_TRUE(runUntil([&] { return screen.calls == Strings{"new"}; }));
  // Finishes the store work left over from signing in and opening while there is still room, so
  // that only the two messages below meet the full disk.
  platform::DispatchQueue::drainAll();
  ASSERT_EQ(disk.fill(), 0u);

  ASSERT_TRUE(conversation->sendMessage("full group"));
  ASSERT_TRUE(runUntil([&] { return !bob.events.lines.starting("messages ").empty(); }));
  EXPECT_EQ(bob.events.lastMessages.at(0)->text(), "full group");
  ASSERT_TRUE(runUntil([&] { return m.msgsInSending().empty(); }));
  runFor(1);
  bobSays(bob, kFans, 1, "back to you");
  ASSERT_TRUE(runUntil([&] { return texts(*conversation).size() == 2; }));
  EXPECT_EQ(texts(*conversation), (Strings{"full group", "back to you"}));
  auto store = ImStorage::sharedObject();
  // Both messages are held back in memory and neither has a row yet. Sending and receiving went on
  // all the same.
  EXPECT_EQ(store->keptMessageCount(), 2u);
  EXPECT_TRUE(storedStates(kFans).empty());

  disk.release();
  runFor(ImKeptMessages::kRetrySeconds);
  ASSERT_TRUE(runUntil([&] { return store->keptMessageCount() == 0; }));
  const auto stored = storedStates(kFans);
  ASSERT_EQ(stored.size(), 2u);
  // The row written after the retry carries the server's id and the confirmed state, although both
  // arrived while nothing could be stored. What is kept must therefore follow later changes to the
  // message.
  EXPECT_EQ(stored[0], std::to_string(conversation->messageList().at(0)->msgId().value_or(0)) + ":201");
  EXPECT_EQ(stored[1].substr(stored[1].find(':')), ":100");
}

TEST_F(QunModelMessagesTest, PagesOfTwentyWithTheMoreFlagAtTheBoundary) {
  QunModel& m = signInAlice();
  // With 21 stored, the first page holds m2 to m21 and the flag is true; the second load brings m1
  // and reports "history". With exactly 20, the first page holds them all, the flag is false, and
  // a further load reports "failed".
  const PageCase cases[] = {{21, true, {"new", "history"}}, {20, false, {"new", "failed"}}};
  uint32_t qunId = kFans;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ImStorage::QunMessageList list;
    for (size_t i = 1; i <= c.stored; ++i) {
      auto msg = message(qunId, 100 + i, "m" + std::to_string(i), "bob");
      msg->setSenderUid(kBob);
      msg->setState(QunMessageStateReceived);
      // Rising send times, 1001 for m1 and so on, give the messages a definite order, so the
      // newest stand at the end of the page.
      msg->setSendTime(static_cast<uint32_t>(1000 + i));
      list.push_back(msg);
    }
    bool saved = false;
    ImStorage::sharedObject()->saveQunMessages(list, [&](ImStorage::QunMessageList) { saved = true; });
    ASSERT_TRUE(runUntil([&] { return saved; }));
    ConversationScreen screen;
    auto conversation = m.openQunConversation(m.findQunInfo(qunId), &screen);
    ASSERT_TRUE(runUntil([&] { return screen.calls.size() == 1; }));
    EXPECT_EQ(conversation->messageList().size(), 20u);
    EXPECT_EQ(conversation->messageList().front()->text(), c.stored == 21 ? "m2" : "m1");
    EXPECT_EQ(conversation->messageList().back()->text(), "m" + std::to_string(c.stored));
    EXPECT_EQ(conversation->hasMoreMessagesInStorage(), c.moreAfterFirst);
    m.loadMessagesForConversation(conversation);
    ASSERT_TRUE(runUntil([&] { return screen.calls.size() == 2; }));
    EXPECT_EQ(screen.calls, c.callsAfterSecond);
    EXPECT_EQ(conversation->messageList().size(), c.stored);
    EXPECT_FALSE(conversation->hasMoreMessagesInStorage());
    // The second case uses another group, so the 21 rows of the first cannot add to its 20.
    qunId = kDesk;
  }
}

TEST_F(QunModelMessagesTest, SendResultsAreStoredAndUnconfirmedMessagesFailAtTheCheckAndCanBeResent) {
  QunModel& m = signInAlice();
  auto fans = m.findQunInfo(kFans);
  auto conversation = m.openQunConversation(fans, nullptr);
  // Result 3 (the sender is muted) last: the group refuses to send after it.
  const std::vector<int> results = {0, 4, 5, 6, 1, 7, 3};
  // Matched with results by position: 0 gives 201, 6 gives 202, 4, 5 and 3 give 203, and 1 and 7
  // give 204. Reordering one list means reordering the other.
  const Strings expected = {":201", ":203", ":203", ":202", ":204", ":204", ":203"};
  quns.queueResults(260, results);
  for (size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(conversation->sendMessage("r" + std::to_string(results[i])));
    // Keeps each send in a second of its own, as a second one within the same second would be
    // refused.
    runFor(1);
  }
  ASSERT_TRUE(waitSent(259, results.size()));
  ASSERT_TRUE(runUntil([&] {
    const auto states = storedStates(kFans);
    if (states.size() != results.size()) return false;
    for (size_t i = 0; i < states.size(); ++i)
      if (states[i].substr(states[i].find(':')) != expected[i]) return false;
    return true;
  })) << testing::PrintToString(storedStates(kFans));
  EXPECT_EQ(fans->isBanned(), true);
  EXPECT_FALSE(conversation->sendMessage("muted"));
  // Seven were sent and one was confirmed, so six still wait. A refusal changes the stored state
  // but neither ends the wait nor announces a failure; that is left to the check.
  EXPECT_EQ(m.msgsInSending().size(), results.size() - 1);  // only the confirmed one left
  EXPECT_EQ(count(kQunSendMsgFailedNotification), 0u);

  runFor(120);
  EXPECT_EQ(count(kQunSendMsgFailedNotification), results.size() - 1);
  EXPECT_TRUE(m.msgsInSending().empty());
  auto failed = std::dynamic_pointer_cast<QunMessage>(
      last(kQunSendMsgFailedNotification)->info[kQunSendMsgFailedInfoKey].asObject());
  ASSERT_TRUE(failed);
  // The muted message was sent last, so its failure is also the last one announced.
  EXPECT_EQ(failed->text(), "r3");
  EXPECT_EQ(failed->state(), QunMessageStateFailed);
  platform::DispatchQueue::drainAll();
  // Rows that held 202 or 203 have been turned into 204 by the check, and the confirmed one keeps
  // 201.
  for (const auto& s : storedStates(kFans))
    EXPECT_TRUE(s.find(":201") != std::string::npos || s.find(":204") != std::string::npos) << s;

  // Resending puts it back to sending, in memory and in the store, and restarts the wait.
  quns.queueResults(260, {0});
  const size_t sends = sent(259).size();
  // Resending is accepted although the group still refuses new messages from sendMessage() after
  // result 3.
  ASSERT_TRUE(m.resendMessage(failed));
  EXPECT_EQ(failed->state(), QunMessageStateSending);
  ASSERT_TRUE(waitSent(259, sends + 1));
  ASSERT_TRUE(runUntil([&] { return m.msgsInSending().empty(); }));
  // Lets a full waiting time pass after the confirmation. The number of failures stays at six, so
  // the resent message has no check left that could fail it.
  runFor(120);
  EXPECT_EQ(count(kQunSendMsgFailedNotification), results.size() - 1);
  EXPECT_EQ(storedStates(kFans).back().substr(storedStates(kFans).back().find(':')), ":201");
}

TEST_F(QunModelMessagesTest, AMessageWithoutAnswerFailsAfter120SecondsAndOneTheLinkRefusesAtOnce) {
  QunModel& m = signInAlice();
  auto conversation = m.openQunConversation(m.findQunInfo(kFans), nullptr);
  peer.dropType(260);  // the service never answers
  ASSERT_TRUE(conversation->sendMessage("into the void"));
  ASSERT_TRUE(runUntil([&] { return m.msgsInSending().size() == 1; }));
  // Tests both sides of the limit: nothing has failed after 119 seconds, and one second later the
  // failure is announced.
  runFor(119);
  EXPECT_EQ(count(kQunSendMsgFailedNotification), 0u);
  runFor(1);
  EXPECT_EQ(count(kQunSendMsgFailedNotification), 1u);

  // A picture whose upload is refused fails at the check too.
  qunHttp.setRefuseUploads(true);
  ASSERT_TRUE(conversation->sendImage(
      platform::Image::imageWithPixels(platform::Image::Format::Argb32, 4, 4, platform::Bytes(64, 0x10))));
  ASSERT_TRUE(runUntil([&] { return m.msgsInSending().size() == 1; }));
  ASSERT_TRUE(runTransfersUntil([&] { return log->contains("Failed to upload qun message attachment"); }));
  runFor(120);
  EXPECT_EQ(count(kQunSendMsgFailedNotification), 2u);

  // A message in sending when the link goes: only its stored copy is failed, and no check fires later.
  runFor(1);
  ASSERT_TRUE(conversation->sendMessage("last words"));
  ASSERT_TRUE(runUntil([&] { return m.msgsInSending().size() == 1; }));
  // Keeps the message itself, because the list is emptied when the link goes and the test still
  // needs its state and a resend.
  auto lastWords = m.msgsInSending().at(0).second;
  auto session = accounts.lastLoginSession();
  ASSERT_TRUE(session);
  peer.closeSession(*session);
  ASSERT_TRUE(runUntil([&] { return m.msgsInSending().empty(); }));
  EXPECT_EQ(lastWords->state(), QunMessageStateSending);
  // Without a link, handing it on again fails at once.
  EXPECT_FALSE(m.resendMessage(lastWords));
  EXPECT_EQ(lastWords->state(), QunMessageStateFailed);
  EXPECT_EQ(count(kQunSendMsgFailedNotification), 3u);
  // The total stays at three: the unanswered text, the refused picture and the failed resend.
  // Neither the first sending of "last words" nor its resend leaves a check behind.
  runFor(120);
  EXPECT_EQ(count(kQunSendMsgFailedNotification), 3u);
}

}  // namespace
}  // namespace qunmodeltest
