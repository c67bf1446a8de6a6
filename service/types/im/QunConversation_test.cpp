// A group conversation on its own, with a stand-in for the group model: the once-per-second rule, the
// banned flag, empty texts, the sender name, picture messages and the duplicate rule at both ends.
#include "service/types/im/QunConversation.h"

#include <gtest/gtest.h>

#include "testing/fixture/KivoTest.h"
#include "utils/codec/HashUtils.h"
#include "utils/files/FileUtils.h"

namespace {

// Plays the group model for uid 1001: it takes every message, keeps it in sent for inspection and
// counts the statistics calls. Tests set own and nick to steer the sender name and the bubble.
class Host : public QunConversationHost {
 public:
  uint32_t conversationMyUid() override { return 1001; }
  std::shared_ptr<UserInfo> conversationCachedUserInfo(uint32_t uid) override {
    return uid == 1001 ? own : nullptr;
  }
  std::optional<std::string> conversationNickNameInQun(const std::shared_ptr<QunInfo>&) override {
    return nick;
  }
  std::optional<std::string> conversationMyName() override { return "account"; }
  bool conversationSendMessage(const std::shared_ptr<QunMessage>& message) override {
    sent.push_back(message);
    return true;
  }
  void conversationCountSentMessage() override { ++counted; }

  std::shared_ptr<UserInfo> own;
  std::optional<std::string> nick;
  std::vector<std::shared_ptr<QunMessage>> sent;
  int counted = 0;
};

// Each test gets a new conversation of group 5001 without a delegate. The fixture must keep host
// alive, because the conversation holds it only weakly.
class QunConversationTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    host = std::make_shared<Host>();
    qun = std::make_shared<QunInfo>();
    qun->setQunId(5001);
    conversation = std::make_shared<QunConversation>(qun, nullptr, host);
  }
  std::shared_ptr<Host> host;
  std::shared_ptr<QunInfo> qun;
  std::shared_ptr<QunConversation> conversation;
};

// Walks through one send field by field, then a second one a second later, and finally the order
// in which sender names are chosen.
TEST_F(QunConversationTest, ATextIsBuiltInSendingStateOncePerSecond) {
  EXPECT_TRUE(conversation->hasMoreMessagesInStorage());
  EXPECT_EQ(conversation->status(), QunConversation::kStatusNotAnnounced);
  const auto now = static_cast<uint32_t>(clock().nowSeconds());
  ASSERT_TRUE(conversation->sendMessage("  "));  // only spaces: sent
  EXPECT_FALSE(conversation->sendMessage("again"));
  EXPECT_FALSE(conversation->sendMessage(""));
  ASSERT_EQ(host->sent.size(), 1u);
  const auto& m = *host->sent[0];
  EXPECT_EQ(m.qunId(), 5001u);
  // The id equals the clock here because no earlier id has reached this second; otherwise it would
  // be moved past it.
  EXPECT_EQ(m.msgId(), now);
  EXPECT_EQ(conversation->lastMsgId(), now);
  EXPECT_EQ(m.state(), QunMessageStateSending);
  EXPECT_EQ(m.senderUid(), 1001u);
  EXPECT_EQ(m.senderName(), "account");  // no nickname, not cached
  EXPECT_EQ(m.sendTime(), now);
  EXPECT_EQ(m.text(), "  ");
  EXPECT_EQ(m.retryCount(), 0);
  EXPECT_EQ(m.bubbleData(), std::nullopt);
  EXPECT_EQ(host->counted, 1);

  // Moving the test clock on opens the next second, so the send below is accepted and its id is
  // now + 1.
  clock().advanceSeconds(1);
  host->own = std::make_shared<UserInfo>();
  host->own->setNickName("Alice");
  host->own->setBubbleData("7");
  ASSERT_TRUE(conversation->sendMessage("later"));
  EXPECT_EQ(host->sent.back()->msgId(), now + 1);
  EXPECT_EQ(host->sent.back()->senderName(), "Alice");
  EXPECT_EQ(host->sent.back()->bubbleData(), "7");
  // The group nickname takes precedence over the cached "Alice".
  host->nick = "Ally";
  EXPECT_EQ(conversation->myQunName(), "Ally");
  host->own->setNickName(std::nullopt);
  host->nick.reset();
  EXPECT_EQ(conversation->myQunName(), "account");  // cached without a nickname
}

// Covers the refusals of both send methods, then shows that the same picture goes out once the ban
// is lifted.
TEST_F(QunConversationTest, ABannedGroupSendsNeitherTextNorPicture) {
  qun->setIsBanned(true);
  // Four pixels of four bytes each make the 16 bytes.
  auto image =
      platform::Image::imageWithPixels(platform::Image::Format::Argb32, 2, 2, platform::Bytes(16, 1));
  EXPECT_FALSE(conversation->sendMessage("hello"));
  EXPECT_FALSE(conversation->sendImage(image));
  qun->setIsBanned(false);
  EXPECT_FALSE(conversation->sendImage(nullptr));
  // Succeeds without moving the clock, because the refused calls returned before a message was
  // built and so recorded no id.
  EXPECT_TRUE(conversation->sendImage(image));
  EXPECT_TRUE(host->sent.size() == 1u);
  // Without the model there is nothing to send through.
  QunConversation orphan(qun);
  clock().advanceSeconds(1);
  // This group is not banned and nothing was sent from this conversation, so the refusal comes
  // from the missing host, after the message has been built.
  EXPECT_FALSE(orphan.sendMessage("hello"));
}

// Follows one picture from its pixels to the stored file and checks that text, attachment, address
// and file name all agree.
TEST_F(QunConversationTest, APictureIsStoredUnderItsDigestAndSentAsItsAddressOnly) {
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Argb32, 1000, 2000,
                                                platform::Bytes(1000 * 2000 * 4, 0x55));
  ASSERT_TRUE(conversation->sendImage(image));
  ASSERT_EQ(host->sent.size(), 1u);
  const auto& m = *host->sent[0];
  const auto attachments = m.attachmentList();
  ASSERT_EQ(attachments.size(), 1u);
  const std::string url = attachments[0]->remoteUrl().value_or("");
  // The text consists of the tagged address alone; the picture itself waits as an attachment still
  // to upload.
  EXPECT_EQ(m.text(), "[zqimg]" + url + "[/zqimg]");
  EXPECT_EQ(attachments[0]->state(), QunMsgAttachmentStateToUpload);
  // Finds the file from the address alone, and the check after next turns the file back into the
  // same address, so the mapping holds both ways.
  const std::string file = FileUtils::getLocalFileName(kLocalDirectoryQunAttachments, url);
  ASSERT_TRUE(FileUtils::isFileExists(file));
  EXPECT_EQ(FileUtils::calculateRemoteImageUrlFromFile(file), url);
  // The name was computed from the JPEG bytes in memory; hashing the file again shows that the
  // same bytes reached the disk.
  EXPECT_EQ(FileUtils::parseFileNameFromUrl(file), HashUtils::fileMd5HexString(file) + ".JPG");
  auto stored = platform::Image::imageWithContentsOfFile(file);
  ASSERT_TRUE(stored);
  // The longer side sets the scale: 800 / 2000 is 0.4, so 1000 by 2000 becomes 400 by 800.
  EXPECT_EQ(stored->pixelWidth(), 400);  // fitted into 800 by 800
}

// Every call makes a new message object, so duplicates are recognised by id and not by pointer.
TEST_F(QunConversationTest, AMessageIsListedOnceAtEitherEnd) {
  auto make = [](std::optional<uint64_t> id) {
    auto m = std::make_shared<QunMessage>();
    m->setMsgId(id);
    return m;
  };
  EXPECT_TRUE(conversation->appendMessageToBottom(make(2)));
  EXPECT_FALSE(conversation->appendMessageToBottom(make(2)));
  EXPECT_FALSE(conversation->appendMessageToBottom(make(std::nullopt)));
  // This id is 4294967298, which as a 32-bit number is 2 again, so it counts as equal to the
  // listed message.
  EXPECT_FALSE(conversation->appendMessageToBottom(make(2 + (uint64_t(1) << 32))));  // same low 32 bits
  // The top insertion returns nothing, so only the final list shows that this second 2 was dropped
  // and that 1 went in front.
  conversation->appendMessageToTop(make(2));
  conversation->appendMessageToTop(make(1));
  EXPECT_TRUE(conversation->appendMessageToBottom(make(3)));
  std::vector<uint64_t> ids;
  for (const auto& m : conversation->messageList()) ids.push_back(m->msgId().value_or(0));
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3}));
  // Without a screen the delegate operations do nothing.
  conversation->onConversationChanged();
  conversation->onConversationLoadMsgFailed();
}

TEST_F(QunConversationTest, ConversationsOfTheSameGroupAreEqual) {
  auto same = std::make_shared<QunInfo>();
  same->setQunId(5001);
  // Two separate group objects with id 5001 make equal conversations, so the id decides and not
  // the object.
  EXPECT_TRUE(conversation->isEqual(QunConversation(same)));
  auto other = std::make_shared<QunInfo>();
  other->setQunId(5002);
  EXPECT_FALSE(conversation->isEqual(QunConversation(other)));
  auto none = std::make_shared<QunInfo>();
  // Both sides share the very same group object, yet without an id they do not compare equal.
  EXPECT_FALSE(QunConversation(none).isEqual(QunConversation(none)));
}

}  // namespace
