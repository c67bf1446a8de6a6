// The group model's groups against the loopback front end: the id list at login with properties and
// modes, the per-account instance, the server's notices, join requests both ways, the receiving switch,
// logos; and the merge and recent-list rules on their own.
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "service/http/HTTPCoreKeys.h"
#include "testing/support/service/im/model/QunModelTestSupport.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace qunmodeltest {
namespace {

using KvProtos::KvProto;

// Callers fill in the payload that belongs to the type; the cast lets a test write the number as
// it appears in the message, without naming the enumerator.
KvProto notice(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

// Left unset, the time stays absent rather than 0, a difference the recent-list cases test
// separately. Receiving defaults to on because addRecent turns away a group that has it off.
std::shared_ptr<QunInfo> qun(uint32_t id, std::optional<uint32_t> time = std::nullopt,
                             std::optional<bool> autoReceive = true) {
  auto q = std::make_shared<QunInfo>();
  q->setQunId(id);
  q->setLastMsgTimestamp(time);
  q->setAutoReceive(autoReceive);
  return q;
}

std::vector<uint32_t> ids(const QunModel::QunInfoList& list) {
  std::vector<uint32_t> out;
  for (const auto& q : list) out.push_back(q->qunId().value_or(0));
  return out;
}

class QunModelGroupsTest : public QunModelTest {
 protected:
  // Turns the asynchronous store query into a plain return value by running the loop until the
  // callback has fired. The separate flag is needed because an empty list is a valid answer and
  // cannot mean "still waiting".
  QunModel::QunInfoList stored() {
    QunModel::QunInfoList out;
    bool done = false;
    ImStorage::sharedObject()->queryQunInfosWithCallbackBlock([&](ImStorage::QunInfoList l) {
      out = std::move(l);
      done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return out;
  }
  QunModel::QunRequestList storedRequests() {
    QunModel::QunRequestList out;
    bool done = false;
    ImStorage::sharedObject()->queryQunRequestsWithCallbackBlock([&](ImStorage::QunRequestList l) {
      out = std::move(l);
      done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return out;
  }
};

TEST_F(QunModelGroupsTest, TheIdListAtLoginBringsNumbersAndModesKeepsLocalFieldsAndDropsGroupsLeft) {
  // What an earlier run stored: a group the user has left since, and a group with unread messages.
  auto left = qun(4999, 100);
  left->setName("old");
  auto fans = qun(kFans, 200);
  fans->setUnreadMessageCount(3);
  ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs)));
  bool seeded = false;
  // The store is addressed by uid because no account is signed in yet. Sign-in must come after the
  // write has ended, or the model could load before the rows exist.
  ImStorage::sharedObjectForUid(kAlice)->updateQunInfo({left, fans}, [&](bool ok) { seeded = ok; });
  ASSERT_TRUE(runUntil([&] { return seeded; }));
  EXPECT_EQ(QunModel::sharedObject(), nullptr);  // nobody signed in yet

  QunModel& m = signInAlice();
  ASSERT_TRUE(runUntil([&] { return m.quns().size() == 2; }));
  EXPECT_EQ(ids(m.quns()), (std::vector<uint32_t>{kFans, kDesk}));
  auto got = m.findQunInfo(kFans);
  EXPECT_EQ(got->qunNum(), 880001u);
  EXPECT_EQ(got->iconUrl(), http.baseUrl() + "/qunlogo/5001.png");
  EXPECT_EQ(got->autoReceive(), true);
  // The count of 3 exists only in the seeded row, so it proves that the server's list was merged
  // into the stored group and did not replace it.
  EXPECT_EQ(got->unreadMessageCount(), 3u);
  EXPECT_EQ(m.numberOfQunsWithUnreadMessage(), 1u);
  EXPECT_EQ(m.findQunInfo(kDesk)->qunNum(), 880003u);
  // The groups' names follow their ids.
  ASSERT_TRUE(runUntil([&] { return m.findQunInfo(kDesk)->name() == "desk"; }));
  // The pointer was fetched before the names were waited for, so the name must have been written
  // into the same object.
  EXPECT_EQ(got->name(), "Kivo fans");
  // The group left stays in the recent list until the next start.
  EXPECT_EQ(ids(m.recentQuns()), (std::vector<uint32_t>{kFans, 4999}));
  ASSERT_GE(count(kQunInfoChangedNotification), 1u);
  EXPECT_EQ(last(kQunInfoChangedNotification)->sender, &m);
  EXPECT_EQ(count(kQunAddRequestNotification), 1u);  // the stored requests were read
  EXPECT_EQ(count(kIconBadgeShouldChangeNotification), 1u);

  // The stored rows follow the answers as the database queue writes them.
  QunModel::QunInfoList rows;
  // Each round reads the rows afresh, since one read could catch the database queue between two
  // writes. The logo address and the time of 200 are part of the condition because the ids alone
  // may match earlier.
  ASSERT_TRUE(kivotest::pumpUntil(
      [&] {
        return ids(rows) == std::vector<uint32_t>{kFans, kDesk} &&
               rows[0]->iconUrl() == http.baseUrl() + "/qunlogo/5001.png" && rows[0]->lastMsgTimestamp() == 200u;
      },
      [&] { rows = stored(); }));
  EXPECT_EQ(rows[0]->iconUrl(), http.baseUrl() + "/qunlogo/5001.png");
  EXPECT_EQ(rows[0]->unreadMessageCount(), 3u);
  EXPECT_EQ(rows[0]->lastMsgTimestamp(), 200u);
  EXPECT_EQ(rows[0]->autoReceive(), true);
}

// Follows the instance through logout and a second sign-in: logging out alone keeps the model, and
// the next uid replaces it.
TEST_F(QunModelGroupsTest, EachAccountGetsItsOwnModel) {
  QunModel& alice = signInAlice();
  EXPECT_EQ(QunModel::sharedObject().get(), &alice);
  EXPECT_EQ(alice.uid(), kAlice);
  // A weak pointer, so that the test itself does not keep the first model alive and the later
  // expired() check means something.
  std::weak_ptr<QunModel> first = model;
  AuthModel::sharedObject().logout();
  EXPECT_EQ(QunModel::sharedObject(), first.lock());  // the uid stays the saved account's
  AuthModel::sharedObject().login("carol", "pw-carol");
  ASSERT_TRUE(runUntil([&] { return model && model->uid() == kCarol && model->findQunInfo(kFans); }))
      << testing::PrintToString(log->lines());
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(QunModel::sharedObject(), model);
  EXPECT_EQ(ids(model->quns()), (std::vector<uint32_t>{kFans}));
}

TEST_F(QunModelGroupsTest, NoticesOfBansNicknamesTailKicksAndDismissalsAreAppliedAndAnnounced) {
  QunModel& m = signInAlice();
  auto fans = m.findQunInfo(kFans);
  auto conversation = m.openQunConversation(fans, nullptr);

  KvProto banned = notice(208);
  banned.mutable_im_forum_banned_notify()->set_forum_id(kFans);
  banned.mutable_im_forum_banned_notify()->set_result(KvProtos::ImForumBannedNotify::RESULT_MUTED);
  banned.mutable_im_forum_banned_notify()->set_operator_uid(kBob);
  ASSERT_TRUE(quns.sendTo(kAlice, banned));
  ASSERT_TRUE(waitFor(kQunBannedNotification));
  EXPECT_EQ(fans->isBanned(), true);
  const Seen* b = last(kQunBannedNotification);
  EXPECT_EQ(b->sender, &m);
  EXPECT_EQ(b->info["id"].asInt(), kFans);
  EXPECT_EQ(b->info["type"].asInt(), 0);
  EXPECT_EQ(b->info["by"].asInt(), kBob);
  EXPECT_FALSE(conversation->sendMessage("may I?"));
  banned.mutable_im_forum_banned_notify()->set_result(KvProtos::ImForumBannedNotify::RESULT_MUTE_LIFTED);
  banned.mutable_im_forum_banned_notify()->set_forum_id(7777);  // unknown: announced all the same
  ASSERT_TRUE(quns.sendTo(kAlice, banned));
  ASSERT_TRUE(waitFor(kQunBannedNotification, 2));
  // The lift named group 7777, so the ban on fans must survive it.
  EXPECT_EQ(fans->isBanned(), true);

  KvProto nicks = notice(278);
  // Ids and nicknames are two lists matched by position.
  nicks.mutable_im_forum_card_nick_notify()->add_forum_ids(kFans);
  nicks.mutable_im_forum_card_nick_notify()->add_nicks("Ally");
  KvProto tail = notice(277);
  tail.mutable_im_forum_tail_notify()->set_tail("abc");
  ASSERT_TRUE(quns.sendTo(kAlice, nicks));
  // Sent after the nicknames on purpose: the test waits for no notification of theirs, so the
  // tail's arrival is the sign that they were handled.
  ASSERT_TRUE(quns.sendTo(kAlice, tail));
  ASSERT_TRUE(waitFor(kQunTailReceivedNotification));
  EXPECT_EQ(m.getNickNameInQun(fans), "Ally");
  EXPECT_EQ(m.getNickNameInQun(m.findQunInfo(kDesk)), std::nullopt);
  EXPECT_EQ(conversation->myQunName(), "Ally");
  EXPECT_EQ(m.qunTail(), "\r\nabc");
  EXPECT_EQ(last(kQunTailReceivedNotification)->info["text"].asString(), "abc");

  KvProto kicked = notice(264);
  kicked.mutable_im_forum_kickout_notify()->set_forum_id(kDesk);
  kicked.mutable_im_forum_kickout_notify()->set_operator_uid(kBob);
  KvProto dismissed = notice(272);
  dismissed.mutable_im_forum_delete_notify()->set_forum_id(kFans);
  ASSERT_TRUE(quns.sendTo(kAlice, kicked));
  ASSERT_TRUE(quns.sendTo(kAlice, dismissed));
  // The dismissal was sent last, so once it is announced the kick must have been announced too,
  // and the next line can demand it at once.
  ASSERT_TRUE(waitFor(kQunBeDismissedNotification));
  ASSERT_EQ(count(kQunBeKickedOutNotification), 1u);
  auto kickedFrom = std::dynamic_pointer_cast<QunInfo>(
      last(kQunBeKickedOutNotification)->info[kQunBeKickedOutQunInfoKey].asObject());
  ASSERT_TRUE(kickedFrom);
  EXPECT_EQ(kickedFrom->qunId(), kDesk);
  EXPECT_EQ(last(kQunBeKickedOutNotification)->sender, nullptr);
  EXPECT_EQ(last(kQunBeDismissedNotification)->info[kQunBeDismissedQunInfoKey].asObject(), fans);
  EXPECT_TRUE(m.quns().empty());
  // Lets queued work finish, so that the deletions have reached the store before it is read.
  platform::DispatchQueue::drainAll();
  EXPECT_TRUE(stored().empty());
  // A kick from a group no longer known changes nothing and announces nothing.
  ASSERT_TRUE(quns.sendTo(kAlice, kicked));
  // An ignored kick leaves nothing to wait for, so a tail sent behind it serves as the marker that
  // it has been processed.
  ASSERT_TRUE(quns.sendTo(kAlice, tail));
  ASSERT_TRUE(waitFor(kQunTailReceivedNotification, 2));
  EXPECT_EQ(count(kQunBeKickedOutNotification), 1u);
}

TEST_F(QunModelGroupsTest, JoinRequestsBothWays) {
  QunModel& m = signInAlice();
  RawClient& carol = signIn("carol");
  RawClient& bob = signIn("bob");
  platform::SystemSounds::clearLog();

  // Carol asks to join alice's group; she asks again a second later, which replaces the first.
  carol.qun->joinQun(kDesk, "let me in");
  // The count starts at 1 because reading the stored requests at sign-in already announces once.
  ASSERT_TRUE(waitFor(kQunAddRequestNotification, 2));
  runFor(1);
  carol.qun->joinQun(kDesk, "please");
  ASSERT_TRUE(waitFor(kQunAddRequestNotification, 3));
  // Requests are kept one per group and requester: the second from carol leaves a single entry
  // with the new text.
  ASSERT_EQ(m.qunRequests().size(), 1u);
  auto request = m.qunRequests()[0];
  EXPECT_EQ(request->qunId(), kDesk);
  EXPECT_EQ(request->requestorUid(), kCarol);
  EXPECT_EQ(request->msg(), "please");
  EXPECT_EQ(request->status(), 0);
  EXPECT_EQ(platform::SystemSounds::playedLog().size(), 2u);
  ASSERT_EQ(storedRequests().size(), 1u);

  // Reading moves the status from 0 to 1, announces the change and writes it to the store; the
  // repeat finds it at 1 and does nothing.
  m.markReadedQunRequest(request);
  EXPECT_EQ(count(kQunAddRequestNotification), 4u);
  m.markReadedQunRequest(request);  // already read
  EXPECT_EQ(count(kQunAddRequestNotification), 4u);
  EXPECT_EQ(storedRequests().at(0)->status(), 1);

  EXPECT_TRUE(m.sendAddQunAck(request, true));
  // Checked without running the loop: the request is removed by the call itself, before carol
  // hears of the approval.
  EXPECT_TRUE(m.qunRequests().empty());
  EXPECT_EQ(count(kQunAddRequestNotification), 5u);
  ASSERT_TRUE(runUntil([&] { return !carol.events.lines.starting("approved ").empty(); }));
  EXPECT_TRUE(storedRequests().empty());
  EXPECT_EQ(quns.members(kDesk), (std::vector<uint32_t>{kAlice, kCarol}));

  // The answer to another request that someone else handled.
  KvProto handled = notice(53);
  handled.mutable_im_forum_add_request_notify()->set_forum_id(kDesk);
  handled.mutable_im_forum_add_request_notify()->set_requestor_uid(kBob);
  handled.mutable_im_forum_add_request_notify()->set_reject(true);
  ASSERT_TRUE(quns.sendTo(kAlice, handled));
  ASSERT_TRUE(waitFor(kQunAddRequestResultNotification));

  // Alice asks to join bob's group: refused, then approved.
  m.joinQun(qun(kCorner), "hi bob");
  ASSERT_TRUE(waitFor(kJoinQunRequestResultNotification));
  EXPECT_EQ(last(kJoinQunRequestResultNotification)->info[kJoinQunRequestResultQunIdKey].asInt(), kCorner);
  EXPECT_EQ(last(kJoinQunRequestResultNotification)->info[kJoinQunRequestResultKey].asInt(), 0);
  ASSERT_TRUE(runUntil([&] { return !bob.events.lines.starting("add ").empty(); }));
  EXPECT_EQ(bob.events.lines.starting("add "), std::vector<std::string>{"add 5002 1001 'hi bob'"});
  EXPECT_TRUE(bob.qun->sendAddQunAck(kCorner, kAlice, false));
  ASSERT_TRUE(waitFor(kQunApplyRejectedNotification));
  // The group passed to joinQun had no name, so this one did not come from the caller.
  EXPECT_EQ(last(kQunApplyRejectedNotification)->info[kQunApplyRejectedQunNameKey].asString(), "corner");
  EXPECT_EQ(m.findQunInfo(kCorner), nullptr);

  m.joinQun(qun(kCorner), "hi again");
  ASSERT_TRUE(runUntil([&] { return bob.events.lines.starting("add ").size() == 2; }));
  EXPECT_TRUE(bob.qun->sendAddQunAck(kCorner, kAlice, true));
  // Being listed is not enough: the group can be there before its number arrives, and the number
  // is compared below.
  ASSERT_TRUE(runUntil([&] { return m.findQunInfo(kCorner) && m.findQunInfo(kCorner)->qunNum(); }));
  auto corner = m.findQunInfo(kCorner);
  EXPECT_EQ(corner->name(), "corner");
  EXPECT_EQ(corner->autoReceive(), true);
  EXPECT_EQ(corner->qunNum(), 880002u);
}

TEST_F(QunModelGroupsTest, TheReceivingSwitchIsSentOnlyForAChange) {
  QunModel& m = signInAlice();
  auto fans = m.findQunInfo(kFans);
  // Sign-in has already announced changes, so the test counts from here instead of from 0.
  const size_t changes = count(kQunInfoChangedNotification);
  EXPECT_FALSE(m.setAutoReceive(true, fans));  // already on
  EXPECT_FALSE(m.setAutoReceive(false, nullptr));
  EXPECT_TRUE(m.setAutoReceive(false, fans));
  EXPECT_EQ(fans->autoReceive(), false);
  ASSERT_TRUE(waitFor(kQunInfoChangedNotification, changes + 1));
  ASSERT_TRUE(waitSent(255));
  const auto requests = sent(255);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].save_forum_display_mode_req().forum_id(), kFans);
  platform::DispatchQueue::drainAll();
  EXPECT_EQ(stored().at(0)->autoReceive(), false);
}

TEST_F(QunModelGroupsTest, LogosComeFromTheirFileOrAreDownloadedOnce) {
  QunModel& m = signInAlice();
  // An 8 by 8 picture at 4 bytes a pixel, 256 bytes. Its width of 8 tells it apart from the
  // default logo, which is 40 wide.
  auto pixels = platform::Bytes(8 * 8 * 4, 0x80);
  auto jpeg = ImageUtils::getJPEGRepresentation(
      platform::Image::imageWithPixels(platform::Image::Format::Argb32, 8, 8, pixels));
  ASSERT_TRUE(jpeg);
  qunHttp.addLogo("/qunlogo/5001.png", std::string(jpeg->begin(), jpeg->end()));
  auto fans = m.findQunInfo(kFans);
  // What was announced last when the download ended (the model hears of it first).
  std::optional<std::string> announced;
  // Records what the test had last seen when the download notice fires. If the model reacted
  // first, that is its group-changed notification, so the assertion below proves the order. The
  // empty string stands for nothing seen, and still ends the wait.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kHTTPCoreNotificationDownloadQunLogoImageCompleted,
      [&](const platform::Notification&) { announced = seen.empty() ? "" : seen.back().name; });
  auto first = m.getLogoImageForQun(fans);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixelWidth(), 40);  // the default logo while it loads
  ASSERT_TRUE(runTransfersUntil([&] { return announced.has_value(); }));
  EXPECT_EQ(announced, kQunInfoChangedNotification);
  // The same call now returns the file; the request count of 1 on the next line shows that there
  // was no second download.
  EXPECT_EQ(m.getLogoImageForQun(fans)->pixelWidth(), 8);
  EXPECT_EQ(http.requestCount(), 1u);

  // No address, or one that names no safe file: the default logo, and nothing is fetched.
  for (const char* url : {"", "http://127.0.0.1/logos/..", "http://127.0.0.1/logos/"}) {
    auto other = qun(9);
    other->setIconUrl(std::string(url));
    auto image = m.getLogoImageForQun(other);
    ASSERT_TRUE(image) << url;
    EXPECT_EQ(image->pixelWidth(), 40) << url;
  }
  // A fetch could start later than the call, so time must pass before an unchanged count proves
  // anything.
  runFor(2);
  EXPECT_EQ(http.requestCount(), 1u);
}

// Needs no server or account: both rules are static functions working on the values passed in.
class QunModelRulesTest : public kivotest::KivoTest {};

TEST_F(QunModelRulesTest, AMergeCopiesPresentFieldsAndNeverClearsOne) {
  QunInfo dest;
  dest.setQunId(1);
  dest.setName("a");
  dest.setUnreadMessageCount(4);
  QunInfo source;
  source.setQunId(1);
  EXPECT_FALSE(QunModel::mergeQunInfo(source, dest));  // nothing present
  EXPECT_EQ(dest.name(), "a");
  source.setName("a");
  source.setParentQunId(0);  // an absent destination number counts as 0
  EXPECT_FALSE(QunModel::mergeQunInfo(source, dest));
  source.setAnnouncement("hello");  // an absent destination text never equals
  // Zero is a present value, so it overwrites the 4; only an absent field is passed over.
  source.setUnreadMessageCount(0);
  source.setLastMsgTimestamp(10);
  EXPECT_TRUE(QunModel::mergeQunInfo(source, dest));
  EXPECT_EQ(dest.announcement(), "hello");
  EXPECT_EQ(dest.unreadMessageCount(), 0u);
  EXPECT_EQ(dest.lastMsgTimestamp(), 10u);
  EXPECT_EQ(dest.name(), "a");

  QunInfo other;
  other.setQunId(2);
  other.setName("b");
  // Ids 2 and 1 differ, so nothing is copied, even though the name is present and different.
  EXPECT_FALSE(QunModel::mergeQunInfo(other, dest));
  EXPECT_EQ(dest.name(), "a");
}

TEST_F(QunModelRulesTest, TheRecentListKeepsTheNewestTwentyOfTheGroupsThatReceive) {
  QunModel::QunInfoList list;
  // Times run from 101 to 125. Past twenty entries each newer group pushes out the oldest, so 1 to
  // 5 go and 6, at time 106, is left last.
  for (uint32_t i = 1; i <= 25; ++i) QunModel::addRecent(qun(i, 100 + i), &list, 20);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front()->qunId(), 25u);
  EXPECT_EQ(list.back()->qunId(), 6u);

  struct Case {
    std::shared_ptr<QunInfo> offered;
    bool listed;
  };
  // The cases run in turn on one list. The first five must leave it untouched, or the limit of 106
  // that the later ones rely on would shift.
  const Case cases[] = {
      {qun(30, 200, false), false},    // not received by itself
      {qun(31, 0), false},             // no message yet
      {qun(32, std::nullopt), false},  // no time at all
      {qun(33, 105), false},           // older than the oldest of a full list
      {qun(34, 106), false},           // as old as the oldest
      {qun(35, 107), true},            // newer: in, the oldest out
  };
  for (const auto& c : cases) {
    QunModel::addRecent(c.offered, &list, 20);
    const bool listed = std::find(list.begin(), list.end(), c.offered) != list.end();
    EXPECT_EQ(listed, c.listed) << c.offered->qunId().value_or(0);
    EXPECT_EQ(list.size(), 20u);
  }
  // Placed before the entries as old as it or older.
  EXPECT_EQ(list[18]->qunId(), 35u);
  // Groups 35 and 7 both have time 107: the new one goes in front, and 6, at 106, drops out.
  EXPECT_EQ(list[19]->qunId(), 7u);
  // A group already listed moves to its new place; an equal time goes before the entries as old.
  auto moved = qun(20, 125);
  QunModel::addRecent(moved, &list, 20);
  EXPECT_EQ(list[0], moved);
  EXPECT_EQ(list[1]->qunId(), 25u);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& q) { return q->qunId() == 20u; }), 1);
  // A null list is accepted and nothing happens; a limit of 0 leaves the list empty.
  QunModel::addRecent(qun(40, 1), nullptr, 20);
  QunModel::QunInfoList none;
  QunModel::addRecent(qun(41, 1), &none, 0);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace qunmodeltest
