// My account's other clients through the IM model against the loopback front end: the list a query
// answers, terminal notices merged into it as a second client signs in and out, kicks, the hidden state
// and the generic store.
#include <gtest/gtest.h>

#include "testing/support/service/im/model/ImModelProfileTestSupport.h"
#include "utils/codec/HashUtils.h"

namespace immodeltest {
namespace {

constexpr uint32_t kDesktop = 0;
constexpr uint32_t kPad = 4;

std::shared_ptr<ImClientInfo> client(uint32_t type, uint32_t status, std::optional<int32_t> phoneType = {},
                                     uint32_t timestamp = 0, const std::string& description = "") {
  auto c = std::make_shared<ImClientInfo>();
  c->setClientType(type);
  c->setUserStatus(status);
  c->setPhoneType(phoneType);
  c->setTimestamp(timestamp);
  c->setDescription(description);
  return c;
}

std::vector<uint32_t> types(const ImClientInfoList& list) {
  std::vector<uint32_t> out;
  for (const auto& c : list) out.push_back(c->clientType().value_or(99));
  std::sort(out.begin(), out.end());
  return out;
}

class ImModelClientsTest : public ImProfileTest {
 protected:
  // Alice's second client, of the given type.
  PeerClient& signInSecondAlice(uint32_t clientType) {
    im->setNextClientType(kAlice, clientType);
    // Alice's first client is left signed out by the second link's notices: setting it signed in again
    // would ask for the other clients once more and add a list these tests count.
    return signInPeer("alice", HashUtils::sha1HexString("password"), false);
  }
  userinfotest::Note lastList() {
    return profileNotes->named(kImOtherClientsOnlineStatusNotification).back();
  }
  size_t lists() { return profileNotes->count(kImOtherClientsOnlineStatusNotification); }
  // Alice signed in, with the answer to the query her new model sent.
  void signInAliceWithItsList() {
    signInAliceWithNotes();
    ASSERT_TRUE(waitNotes(kImOtherClientsOnlineStatusNotification));
  }
};

TEST_F(ImModelClientsTest, ASecondClientSigningInAndOutChangesTheList) {
  signInAliceWithNotes();
  // The model is made at the login success, after the login state was announced: it asks for the other
  // clients itself. None yet: an empty list.
  ASSERT_TRUE(waitNotes(kImOtherClientsOnlineStatusNotification));
  EXPECT_EQ(sent(230), 1u);
  EXPECT_TRUE(imModel->hasOtherOnlineClients());
  EXPECT_EQ(lastList().sender, imModel);
  EXPECT_EQ(lastList().info[kImOtherClientQueryWayKey].asInt(-1), 0);
  EXPECT_EQ(lastList().info[kImOtherClientsOnlineStatusKey].size(), 0u);

  const size_t before = lists();
  PeerClient& desktop = signInSecondAlice(kDesktop);
  ASSERT_TRUE(waitNotes(kImOtherClientsOnlineStatusNotification, before + 1));
  EXPECT_EQ(lastList().info[kImOtherClientQueryWayKey].asInt(-1), 1);
  EXPECT_EQ(types(objects<ImClientInfo>(lastList().info[kImOtherClientsOnlineStatusKey])),
            std::vector<uint32_t>{kDesktop});
  EXPECT_EQ(types(imModel->otherOnlineClients()), std::vector<uint32_t>{kDesktop});

  // A query now names it with its sign-in time and description.
  imModel->queryOtherClientsOnlineStatus();
  ASSERT_TRUE(waitNotes(kImOtherClientsOnlineStatusNotification, before + 2));
  EXPECT_EQ(lastList().info[kImOtherClientQueryWayKey].asInt(-1), 0);
  ASSERT_EQ(imModel->otherOnlineClients().size(), 1u);
  EXPECT_FALSE(imModel->otherOnlineClients()[0]->description().empty());
  EXPECT_TRUE(imModel->otherOnlineClients()[0]->timestamp());

  // It signs out: the notice takes it off the list.
  desktop.auth->logout();
  ASSERT_TRUE(waitNotes(kImOtherClientsOnlineStatusNotification, before + 3));
  EXPECT_EQ(lastList().info[kImOtherClientQueryWayKey].asInt(-1), 1);
  EXPECT_TRUE(imModel->otherOnlineClients().empty());
}

TEST_F(ImModelClientsTest, TerminalNoticesMergeByClientType) {
  signInAliceWithItsList();
  imModel->onOtherClientsOnlineStatus({client(kDesktop, 0, std::nullopt, 1000, "desk")});
  auto desk = imModel->otherOnlineClients().at(0);

  struct Case {
    const char* what;
    ImClientInfoList notice;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"a type not shown changes nothing", {client(3, 0)}, {kDesktop}},
      {"going offline while unknown adds nothing", {client(kPad, 2)}, {kDesktop}},
      {"a new client joins", {client(kPad, 0)}, {kDesktop, kPad}},
      {"a known client is updated in place", {client(kDesktop, 1, 2)}, {kDesktop, kPad}},
      {"going offline removes it", {client(kPad, 2)}, {kDesktop}},
  };
  for (const auto& c : cases) {
    const size_t before = lists();
    imModel->onImMyTermList(c.notice);
    ASSERT_EQ(lists(), before + 1) << c.what;
    EXPECT_EQ(lastList().info[kImOtherClientQueryWayKey].asInt(-1), 1) << c.what;
    EXPECT_EQ(types(imModel->otherOnlineClients()), c.expected) << c.what;
  }
  // The desktop record kept its time stamp and description and took the notice's status and phone type.
  auto now = imModel->otherOnlineClients().at(0);
  EXPECT_EQ(now, desk);
  EXPECT_EQ(now->userStatus(), 1u);
  EXPECT_EQ(now->phoneType(), 2);
  EXPECT_EQ(now->timestamp(), 1000u);
  EXPECT_EQ(now->description(), "desk");
}

TEST_F(ImModelClientsTest, AKickIsAlwaysFollowedByANewQuery) {
  signInAliceWithItsList();
  signInSecondAlice(kPad);
  ASSERT_TRUE(runUntil([&] { return types(imModel->otherOnlineClients()) == std::vector<uint32_t>{kPad}; }));

  // Refused: reported, and asked again all the same.
  im->queueResults(233, {1});
  size_t queries = peer.receivedOfType(230).size();
  imModel->kickOtherClient(kPad);
  ASSERT_TRUE(waitNotes(kImKickOtherClientNotification));
  auto kick = profileNotes->named(kImKickOtherClientNotification).back();
  EXPECT_EQ(kick.sender, imModel);
  EXPECT_EQ(kick.info[kImKickOtherClientResultKey].asInt(), 1);
  ASSERT_TRUE(waitForRequests(230, queries + 1));

  queries = peer.receivedOfType(230).size();
  imModel->kickOtherClient(kPad);
  ASSERT_TRUE(waitNotes(kImKickOtherClientNotification, 2));
  EXPECT_EQ(
      profileNotes->named(kImKickOtherClientNotification).back().info[kImKickOtherClientResultKey].asInt(-1),
      0);
  ASSERT_TRUE(waitForRequests(230, queries + 1));
  ASSERT_TRUE(runUntil([&] { return imModel->otherOnlineClients().empty(); }));
}

TEST_F(ImModelClientsTest, TheHiddenStateAndItsAnswers) {
  signInAliceWithNotes();
  imModel->setImStateHide(true);
  ASSERT_TRUE(waitNotes(kImSetHideStatusNotification));
  auto note = profileNotes->named(kImSetHideStatusNotification).back();
  EXPECT_EQ(note.sender, imModel);
  EXPECT_TRUE(note.info[kImSetAnswerResultKey].asBool());
  EXPECT_TRUE(note.info[kImHideStatusKey].asBool());
  EXPECT_TRUE(im->hidden(kAlice));

  im->queueResults(150, {1});
  imModel->setImStateHide(false);
  ASSERT_TRUE(waitNotes(kImSetHideStatusNotification, 2));
  note = profileNotes->named(kImSetHideStatusNotification).back();
  EXPECT_FALSE(note.info[kImSetAnswerResultKey].asBool(true));
  EXPECT_FALSE(note.info[kImHideStatusKey].asBool(true));  // what the core now holds
  EXPECT_TRUE(im->hidden(kAlice));
}

TEST_F(ImModelClientsTest, TheGenericStoreAnswerHasNoSender) {
  signInAliceWithNotes();
  imModel->setImGenericStore("7", 1);
  ASSERT_TRUE(waitNotes(kImSetGenericStoreResultNotification));
  auto note = profileNotes->named(kImSetGenericStoreResultNotification).back();
  EXPECT_FALSE(note.sender);
  EXPECT_FALSE(note.info[kImSetAnswerResultKey].asBool(true));  // NO: the server took it
  EXPECT_EQ(note.info[kImStoreDataTypeKey].asInt(), 1);
  EXPECT_EQ(im->genericStore(kAlice, 1), std::optional<std::string>("7"));

  im->queueResults(345, {2});
  imModel->setImGenericStore("8", 1);
  ASSERT_TRUE(waitNotes(kImSetGenericStoreResultNotification, 2));
  EXPECT_TRUE(
      profileNotes->named(kImSetGenericStoreResultNotification).back().info[kImSetAnswerResultKey].asBool());
  EXPECT_EQ(im->genericStore(kAlice, 1), std::optional<std::string>("7"));
}

}  // namespace
}  // namespace immodeltest
