// Image and voice messages through the IM model: the file under its MD5 name, the upload to the loopback
// HTTP peer before the hand-over with the server's address written into the text; call-log lines; the
// voice player's and recorder's notifications and their rates.
#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "utils/files/FileUtils.h"

namespace immodeltest {
namespace {

// Points the attachment settings at the fixture's HTTP peer, so a test scripts the upload answer
// by path and reads what was uploaded from http.requests(), while bob's client and peer show what
// went over the message connection.
class ImMediaTest : public ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    // Attachments go to the loopback HTTP peer.
    platform::Value root = platform::Configuration::sharedObject().root();
    // Only the two attachment keys are replaced; the other keys of the section and of the root are
    // carried over, since both are read first and then set back whole.
    platform::Value httpSection = root["http"];
    httpSection.set("attachmentHost", "127.0.0.1");
    httpSection.set("attachmentPort", static_cast<int>(http.port()));
    root.set("http", httpSection);
    platform::Configuration::sharedObject().setRoot(root);
  }

  // A picture of one grey value, because only its size matters here. The buffer has four bytes a
  // pixel: 20 by 20 takes 1600 bytes. The product is taken in int before the cast, so it must stay
  // within int's range.
  std::shared_ptr<platform::Image> picture(int width, int height) {
    return platform::Image::imageWithPixels(platform::Image::Format::Rgb24, width, height,
                                            platform::Bytes(static_cast<size_t>(width * height * 4), 0x80));
  }
};

TEST_F(ImMediaTest, AnImageIsUploadedFirstAndSentWithTheServersAddress) {
  signInAlice();
  PeerClient& bob = signInPeer("bob");
  http.respond("/user_upl.php", kivotest::HttpResponse::text(200, "http://files.kv/upl_ab/pic.jpg"));
  auto bobUser = imModel->findFriendByUid(kBob);
  runFor(2);
  auto sent = imModel->sendImageMessage(picture(1600, 1200), bobUser);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->msgSubType(), ImMessageSubTypeImage);
  ASSERT_EQ(sent->attachmentList().size(), 1u);
  auto attachment = sent->attachmentList()[0];
  const std::string local = attachment->attachment()->localFile().value_or("");
  // rfind with position 0 can match only at the very start, so this checks that the path begins
  // with the attachments folder.
  EXPECT_EQ(local.rfind(FileUtils::getLocalDirectory(kLocalDirectoryAttachments), 0), 0u) << local;
  const auto size = platform::Image::pixelSizeOfFile(local);
  ASSERT_TRUE(size);
  // The 1600 by 1200 picture is halved on both sides before it is stored, which keeps its 4:3
  // shape.
  EXPECT_EQ(size->width, 800);
  EXPECT_EQ(size->height, 600);
  // Until the upload answers, the text carries an address worked out from the local file's name.
  // The server's answer replaces it below.
  EXPECT_EQ(sent->msgText(), ImModel::imageMessageText(FileUtils::calculateRemoteImageUrlFromFile(local)));
  EXPECT_EQ(attachment->state(), ImMsgAttachmentStateUploading);
  EXPECT_EQ(peer.receivedOfType(60).size(), 0u);  // not handed over before the upload

  ASSERT_TRUE(runUntil([&] { return bob.im.has("arrived "); }));
  EXPECT_EQ(bob.im.lastMessages.at(0)->msgText(), "[zqimg]http://files.kv/upl_ab/pic.jpg[/zqimg]");
  EXPECT_EQ(http.requests().at(0).path, "/user_upl.php");
  EXPECT_EQ(attachment->state(), ImMsgAttachmentStateUploaded);
  // No conversation shows it: the stored copy takes the server's answer.
  ASSERT_TRUE(runUntil([&] { return storedMessages(kBob).at(0)->msgState() == ImMessageStateOnServer; }));
  EXPECT_EQ(imModel->msgsInSendingCount(), 0u);
  EXPECT_EQ(storedMessages(kBob).at(0)->msgText(), "[zqimg]http://files.kv/upl_ab/pic.jpg[/zqimg]");
}

TEST_F(ImMediaTest, AVoiceFileMovesToItsDigestNameOnceAndKeepsItsLabel) {
  signInAlice();
  PeerClient& bob = signInPeer("bob");
  http.respond("/user_snd.php", kivotest::HttpResponse::text(200, "http://files.kv/snd_1.aud"));
  auto bobUser = imModel->findFriendByUid(kBob);
  const std::string recorded = platform::Paths::join(platform::Paths::temporaryDirectory(), "note.aud");
  platform::Paths::ensureDirectory(platform::Paths::temporaryDirectory());
  ASSERT_TRUE(platform::writeFileAtomically(recorded, "voice bytes"));
  // A missing file gives no message. The valid send that follows shows that the refusal leaves
  // nothing behind that blocks it.
  EXPECT_FALSE(imModel->sendVoiceMessage(std::string("hi"), recorded + ".missing", bobUser));
  runFor(2);
  auto sent = imModel->sendVoiceMessage(std::string("hi"), recorded, bobUser);
  ASSERT_TRUE(sent);
  // The recording is moved, not copied: its old path is free again, which lets the test write the
  // same bytes there a second time.
  EXPECT_FALSE(FileUtils::isFileExists(recorded));
  ASSERT_EQ(sent->attachmentList().size(), 1u);
  EXPECT_EQ(sent->attachmentList()[0]->type(), ImMsgAttachmentTypeVoice);
  ASSERT_TRUE(runUntil([&] { return bob.im.has("arrived "); }));
  // The label stands between two spaces on either side, and the voice tag is nested inside the
  // picture tag. The sender's own message object also takes the server's address after the upload.
  EXPECT_EQ(sent->msgText(), "  hi  [zqimg][zqsnd]http://files.kv/snd_1.aud[/zqsnd][/zqimg]");

  // The same recording again: its name is taken, no message is made.
  ASSERT_TRUE(platform::writeFileAtomically(recorded, "voice bytes"));
  // Two seconds pass so that the limit of one message a second cannot be what refuses the next
  // send; that leaves the file name already taken by equal bytes.
  runFor(2);
  EXPECT_FALSE(imModel->sendVoiceMessage(std::string("hi"), recorded, bobUser));
}

TEST_F(ImMediaTest, AFailedUploadFailsTheMessageAndAResendUploadsAgain) {
  signInAlice();
  // The answers are used in order: the first upload gets the 500, the repeated one gets the
  // address.
  http.script("POST", "/user_upl.php",
              {kivotest::HttpResponse::text(500, "broken"),
               kivotest::HttpResponse::text(200, "http://files.kv/p.jpg")});
  runFor(2);
  auto sent = imModel->sendImageMessage(picture(20, 20), imModel->findFriendByUid(kBob));
  ASSERT_TRUE(sent);
  auto attachment = sent->attachmentList().at(0);
  ASSERT_TRUE(runUntil([&] { return attachment->state() == ImMsgAttachmentStateUploadFailed; }));
  // A failed upload marks only the attachment. The message itself stays in sending until its 120
  // seconds are over, so the two states have to be read separately.
  EXPECT_EQ(sent->msgState(), ImMessageStateSending);
  runFor(121);
  EXPECT_EQ(sent->msgState(), ImMessageStateFailed);

  imModel->resendMessage(sent);
  EXPECT_EQ(sent->msgState(), ImMessageStateSending);
  ASSERT_TRUE(waitForRequests(60, 1));
  // One request is the upload that failed, the other the one the resend made. The message was
  // handed over only after the second, which is why waiting for type 60 comes first.
  EXPECT_EQ(http.requests().size(), 2u);
  EXPECT_EQ(sent->msgText(), "[zqimg]http://files.kv/p.jpg[/zqimg]");
}

TEST_F(ImMediaTest, CallLogLinesAreCheckedStoredAndNeverSent) {
  signInAlice();
  struct Case {
    int32_t direction;
    std::string text;
    int32_t subType;
    bool made;
  };
  // Each of the first three rows breaks one condition: a direction of 0, another subtype, a text
  // without the call tags. The last row meets them all and is the only one stored.
  const Case cases[] = {
      {0, "[zqphone]1:0[/zqphone]", 300, false},
      {-1, "[zqphone]1:0[/zqphone]", 203, false},
      {-1, "not a call", 300, false},
      {-1, "[zqphone]1:0[/zqphone]", 300, true},
  };
  for (const auto& k : cases) {
    // Spacing the rows by two seconds keeps the one-a-second limit out of the result, so a null
    // comes from the check of the arguments.
    runFor(2);
    EXPECT_EQ(imModel->write(k.direction, k.text, k.subType, kBob) != nullptr, k.made) << k.text;
  }
  const auto stored = storedMessages(kBob);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->msgType(), ImMessageTypeCallLog);
  EXPECT_EQ(stored[0]->msgState(), ImMessageStateUnread);  // a missed call waits unread
  // Going online sends a request of its own, used here as a marker: once it has reached the peer,
  // a hand-over of the call-log line before it would have been seen too.
  imModel->notifyImOnline();
  ASSERT_TRUE(waitForRequests(334, 1));
  EXPECT_EQ(peer.receivedOfType(60).size(), 0u);
}

TEST_F(ImMediaTest, APictureAVoiceMessageOrACallLogLineMadeWhileTextsWaitWaitsItsTurnAfterThem) {
  signInAlice();
  PeerClient& bob = signInPeer("bob");
  http.respond("/user_upl.php", kivotest::HttpResponse::text(200, "http://files.kv/upl_w/pic.jpg"));
  http.respond("/user_snd.php", kivotest::HttpResponse::text(200, "http://files.kv/snd_w.aud"));
  auto bobUser = imModel->findFriendByUid(kBob);
  auto conversation = imModel->openConversation(bobUser);
  settleStore();
  const std::string recorded = platform::Paths::join(platform::Paths::temporaryDirectory(), "turn.aud");
  platform::Paths::ensureDirectory(platform::Paths::temporaryDirectory());
  enum class Kind { Picture, Voice, CallLog };
  for (const Kind kind : {Kind::Picture, Kind::Voice, Kind::CallLog}) {
    const std::string name = kind == Kind::Picture ? "picture" : kind == Kind::Voice ? "voice" : "call log";
    runFor(2);
    // Bob's log grows over all three rounds, so each round counts from the number of arrivals it
    // started with.
    const size_t arrived = bob.im.starting("arrived ").size();
    // The first text takes the current second and the second one has to wait for the next.
    // Whatever is made now is therefore stamped about two seconds after the first.
    ASSERT_TRUE(imModel->sendTextMessageInItsSecond(std::string("first before the ") + name, bobUser));
    auto waiting = imModel->sendTextMessageInItsSecond(std::string("second before the ") + name, bobUser);
    ASSERT_TRUE(waiting);
    std::shared_ptr<ImMessage> made;
    if (kind == Kind::Picture) {
      made = imModel->sendImageMessage(picture(40, 30), bobUser);
    } else if (kind == Kind::Voice) {
      ASSERT_TRUE(platform::writeFileAtomically(recorded, "voice bytes"));
      made = imModel->sendVoiceMessage(std::string("hear"), recorded, bobUser);
    } else {
      made = imModel->write(ImMessageDirectionOutgoing, "[zqphone]1:5[/zqphone]", 300, kBob);
    }
    ASSERT_TRUE(made) << name << " made while a text waits";
    EXPECT_EQ(conversation->messageList().back(), made) << name << " shown at once";
    EXPECT_GT(made->sendTime()->timeIntervalSinceDate(*waiting->sendTime()), 1.0) << name << " in its own second";
    bool stored = false;
    // Shown and stored are checked apart: the conversation holds the same object, while the store
    // gives back a copy that is compared with isEqual.
    for (const auto& m : storedMessages(kBob)) stored |= m->isEqual(*made);
    EXPECT_TRUE(stored) << name;
    // A call-log line is never handed over, so this round has no upload or arrival to wait for.
    if (kind == Kind::CallLog) continue;

    // Uploaded and handed over after the texts before it.
    EXPECT_EQ(made->attachmentList().at(0)->state(), ImMsgAttachmentStateToUpload) << name;
    // The waiting text is due after about one second and the made message after about two, so 2.1
    // seconds cover both.
    runFor(2.1);
    ASSERT_TRUE(runUntil([&] { return bob.im.starting("arrived ").size() == arrived + 3; })) << name;
    const auto lines = bob.im.starting("arrived ");
    // Counting from the round's start, the arrivals are the first text, the waiting text and then
    // the message with the uploaded file.
    EXPECT_NE(lines[arrived + 1].find("second before the"), std::string::npos) << name;
    EXPECT_NE(lines[arrived + 2].find("http://files.kv/"), std::string::npos) << lines[arrived + 2];
  }
}

TEST_F(ImMediaTest, VoiceProgressIsPostedInStepsAndAlwaysAtTheEnd) {
  signInAlice();
  // Reads the posted values afresh at each call, so the list can be compared before and after a
  // further report.
  const auto posted = [&] {
    std::vector<double> out;
    for (const auto& n : imNotes->named(kVoiceMessagePlayingProgressNotification))
      out.push_back(n.info[kImModelKeyProgress].asDouble());
    return out;
  };
  // Forty reports 0.05 s apart run through a voice message of 2 s. The notification carries the
  // fraction played, so the first report would be 0.05 / 2 = 0.025.
  for (int i = 1; i <= 40; ++i) imModel->onVoiceMsgPlayingProgress(0.05f * static_cast<float>(i), 2.0f);
  auto progress = posted();
  ASSERT_GE(progress.size(), 2u);
  EXPECT_LT(progress.size(), 20u);  // most reports are dropped
  // Times 2.0 turns the fractions back into seconds: posts are more than 0.1 s apart. The last
  // pair is left out because the end is posted however close it follows.
  for (size_t i = 1; i + 1 < progress.size(); ++i) EXPECT_GT((progress[i] - progress[i - 1]) * 2.0, 0.1);
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);  // the end is always posted
  // A new playback's first report is posted.
  imModel->onVoiceMsgPlayingProgress(0.05f, 2.0f);
  ASSERT_EQ(posted().size(), progress.size() + 1);
  EXPECT_NEAR(posted().back(), 0.025, 1e-6);
  EXPECT_EQ(imNotes->named(kVoiceMessagePlayingProgressNotification).back().sender, imModel);

  imModel->onVoiceMsgRecordingProgress(0.05f, 0.5f);
  imModel->onVoiceMsgRecordingProgress(0.2f, 0.6f);
  // The report at 0.05 s is dropped and the one at 0.2 s is posted; the first argument is the time
  // that reaches the notification.
  ASSERT_EQ(imNotes->count(kVoiceMessageRecordingProgressNotification), 1u);
  EXPECT_NEAR(
      imNotes->named(kVoiceMessageRecordingProgressNotification)[0].info[kImModelKeySeconds].asDouble(), 0.2,
      1e-6);
  imModel->onVoiceMsgRecordRecorded(1.5f);
  ASSERT_EQ(imNotes->count(kVoiceMessageRecordedNotification), 1u);
  EXPECT_DOUBLE_EQ(
      imNotes->named(kVoiceMessageRecordedNotification)[0].info[kImModelKeyTotalSeconds].asDouble(), 1.5);

  // A file that cannot be played leaves the playing file as it was; a stop clears it.
  EXPECT_FALSE(imModel->startPlayingVoiceMsg("/no/such/voice.aud"));
  // Nothing was playing before, so a failed start has to leave the name empty.
  EXPECT_EQ(imModel->playingVoiceMsgFile(), "");
  imModel->onVoiceMsgStopped(0);
  ASSERT_EQ(imNotes->count(kVoiceMessagePlayingStoppedNotification), 1u);
  EXPECT_EQ(imNotes->named(kVoiceMessagePlayingStoppedNotification)[0].info[kImModelKeyReason].asInt(), 0);
}

}  // namespace
}  // namespace immodeltest
