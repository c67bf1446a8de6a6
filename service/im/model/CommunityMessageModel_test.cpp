// The community notices against the loopback front end and HTTP peer: the welcome notice once per
// installation, notices pushed to an account's client stored and shown, read, delete and clear, and notice
// pictures downloaded once into their directory.
#include "service/im/model/CommunityMessageModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/http/HTTPCore.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "utils/files/FileUtils.h"

namespace immodeltest {
namespace {

// Every notification of the community model, in order.
class CommunityNotes {
 public:
  CommunityNotes() {
    for (const char* name : {kCommunityMessageNotification, kIconBadgeShouldChangeNotification,
                             kCommunityMessageImageDownloadedNotification})
      platform::NotificationCenter::defaultCenter().addObserver(this, name,
                                                                [this](const platform::Notification& n) {
                                                                  if (n.sender)
                                                                    return;  // the IM model's badge requests
                                                                  names.push_back(n.name);
                                                                });
  }
  ~CommunityNotes() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
  size_t count(const std::string& name) const {
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
  }
  std::vector<std::string> names;
};

std::string noticeBody(const std::string& message) {
  return "<platform>all</platform><from_version>0.0.1</from_version><title>News</title><content><message>" +
         message + "</message></content>";
}

class CommunityMessageModelTest : public ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    // The process's one model exists before anybody signs in, as the application builds it.
    community = &CommunityMessageModel::sharedObject();
    notes = std::make_unique<CommunityNotes>();
  }
  void TearDown() override {
    notes.reset();
    ImModelTest::TearDown();
  }

  // Runs until the model has reloaded n times in all.
  bool reloads(size_t n) {
    return runUntil([&] { return notes->count(kCommunityMessageNotification) >= n; });
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& m : community->messageArray()) out.push_back(m->title().value_or(""));
    return out;
  }

  CommunityMessageModel* community = nullptr;
  std::unique_ptr<CommunityNotes> notes;
};

TEST_F(CommunityMessageModelTest, AFreshInstallationShowsTheWelcomeNoticeOnceAndUnread) {
  // Nothing before the store is open: a notice is lost, and nothing is posted.
  auto early = std::make_shared<CommunityMessage>();
  early->setMessageid(5);
  early->setTitle(std::string("early"));
  community->onCommunityMessageArrived(early);
  runUntilIdle();
  EXPECT_TRUE(notes->names.empty());
  EXPECT_FALSE(community->hasStorage());

  signInAlice();  // an account, not a guest: the login success opens the store
  ASSERT_TRUE(reloads(1));
  EXPECT_TRUE(community->hasStorage());
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey("UD_KEY_USER_DEFAULT_COMMUNITYMESSAGE_ADDED_0"),
            1);
  ASSERT_EQ(community->messageArray().size(), 1u);
  const auto welcome = community->messageArray()[0];
  EXPECT_EQ(welcome->messageid(), 0);
  EXPECT_EQ(welcome->title(), "社区消息");
  EXPECT_EQ(welcome->read_status(), 0);
  EXPECT_EQ(community->unReadMessageCount(), 1);
  // The badge right before the list (the IM model's own badge request at its start may come before or
  // after the pair, depending on when its answer is read).
  EXPECT_EQ(notes->count(kCommunityMessageNotification), 1u);
  const auto list = std::find(notes->names.begin(), notes->names.end(), kCommunityMessageNotification);
  ASSERT_NE(list, notes->names.begin());
  EXPECT_EQ(*(list - 1), kIconBadgeShouldChangeNotification);

  // Again: no second welcome notice.
  community->initStorage();
  ASSERT_TRUE(reloads(2));
  EXPECT_EQ(community->messageArray().size(), 1u);
}

TEST_F(CommunityMessageModelTest, NoticesReachAnAccountsClientAndAreReadDeletedAndCleared) {
  im->addSignInNotice(70, noticeBody("standing"));  // sent right after the sign-in
  signInAlice();
  settleStore();  // the IM model's own badge request at its start is behind us
  // Two reloads: the store's opening and the standing notice's arrival.
  ASSERT_TRUE(reloads(2));
  ASSERT_EQ(community->messageArray().size(), 2u);
  for (uint32_t id : {71u, 72u, 73u}) {
    ASSERT_TRUE(im->pushCommunityNotice(id, noticeBody("notice " + std::to_string(id))));
    ASSERT_TRUE(reloads(id - 68));
    ASSERT_EQ(community->messageArray().size(), id - 68);
  }
  // The acknowledgements are read by the front end on its own thread.
  ASSERT_TRUE(runUntil([&] { return im->communityAcks().size() >= 4; }));
  EXPECT_EQ(im->communityAcks(), (std::vector<uint32_t>{70, 71, 72, 73}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"社区消息", "News", "News", "News", "News"}));
  EXPECT_EQ(community->messageArray()[1]->content(), "standing");
  EXPECT_EQ(community->messageArray()[2]->content(), "notice 71");
  EXPECT_EQ(community->unReadMessageCount(), 5);

  const size_t badges = notes->count(kIconBadgeShouldChangeNotification);
  const size_t loaded = notes->count(kCommunityMessageNotification);
  community->setCommunityMessageRead();
  ASSERT_TRUE(reloads(loaded + 1));
  EXPECT_EQ(community->unReadMessageCount(), 0);
  EXPECT_EQ(notes->count(kIconBadgeShouldChangeNotification), badges + 1);

  // Deleting: out of the list at once, no reload; the store forgets it too.
  ASSERT_TRUE(im->pushCommunityNotice(74, noticeBody("unread")));
  ASSERT_TRUE(runUntil([&] { return community->messageArray().size() == 6; }));
  EXPECT_EQ(community->unReadMessageCount(), 1);
  const size_t before = notes->names.size();
  community->deleteMessage(community->messageArray()[5]);
  EXPECT_EQ(community->messageArray().size(), 5u);
  EXPECT_EQ(community->unReadMessageCount(), 1);  // until the next reload
  runUntilIdle();
  EXPECT_EQ(notes->names.size(), before);
  community->queryCommunityMessageList();
  ASSERT_TRUE(reloads(notes->count(kCommunityMessageNotification) + 1));
  EXPECT_EQ(community->messageArray().size(), 5u);
  EXPECT_EQ(community->unReadMessageCount(), 0);

  community->clearCommunityMessage();
  ASSERT_TRUE(runUntil([&] { return community->messageArray().empty(); }));
  EXPECT_EQ(community->unReadMessageCount(), 0);
}

TEST_F(CommunityMessageModelTest, NoticePicturesAreDownloadedOnceUnderSafeNames) {
  for (const char* name : {"a", "b"}) {
    kivotest::HttpResource picture;
    picture.body = std::string("\x89PNG-") + name;
    picture.contentType = "image/png";
    http.serveResource(std::string("/notice/") + name + ".png", picture);
  }
  signInAlice();
  ASSERT_TRUE(reloads(1));
  // b.png is on disk already.
  const std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryCommunityMsg);
  platform::Paths::ensureDirectory(dir);
  std::ofstream(dir + "b.png") << "kept";
  const std::string base = http.baseUrl();
  ASSERT_TRUE(im->pushCommunityNotice(
      81, noticeBody("look [zqimg]" + base + "/notice/a.png[/zqimg] and [zqimg]" + base +
                     "/notice/b.png[/zqimg] and [zqimg]" + base + "/notice/%2e%2e[/zqimg]")));
  ASSERT_TRUE(runUntil([&] { return notes->count(kCommunityMessageImageDownloadedNotification) >= 1; }));
  EXPECT_TRUE(FileUtils::isFileExists(dir + "a.png"));
  std::ifstream kept(dir + "b.png");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "kept");
  // A reload asks again, but only for what is missing: nothing now.
  const size_t requests = http.requestCount();
  community->queryCommunityMessageList();
  ASSERT_TRUE(reloads(notes->count(kCommunityMessageNotification) + 1));
  runUntilIdle();
  size_t pictureRequests = 0;
  for (const auto& r : http.requests())
    if (r.path.rfind("/notice/", 0) == 0) ++pictureRequests;
  EXPECT_EQ(pictureRequests, 1u);
  EXPECT_EQ(http.requestCount(), requests);
}

TEST_F(CommunityMessageModelTest, MalformedPictureMarkupAndUnsafeNamesQueueNothing) {
  const uint32_t before = HTTPCore::sharedObject().taskCount();
  for (const char* text :
       {"", "[zqimg]", "[/zqimg]", "[zqimg][/zqimg]", "[/zqimg]x[zqimg]", "[zqimg]http://h/a.png",
        "[zqimg]http://h/[/zqimg]", "[zqimg]http://h/..[/zqimg]", "[zqimg]http://h/.[/zqimg]",
        "[zqimg]http://h/a%2fb[/zqimg]", "[zqimg]http://h/a%5cb[/zqimg]", "[zqimg]http://h/a%00b[/zqimg]",
        "[zqimg]http://h/%2E%2E[/zqimg]", "\xe4\xbd[zqimg]http://h/[/zqimg]"})
    community->downloadImageForMessage(std::string(text));
  community->downloadImageForMessage(std::nullopt);
  EXPECT_EQ(HTTPCore::sharedObject().taskCount(), before);
}

}  // namespace
}  // namespace immodeltest
