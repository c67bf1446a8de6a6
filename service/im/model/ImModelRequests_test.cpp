// Buddy requests of the IM model between two clients of the loopback front end: sent, replaced, answered,
// accepted, refused, ignored and seen, with their notifications and stored states; the pending requests
// read back at start; the look-ups by IM id and the confirmation policies.
#include <gtest/gtest.h>

#include "testing/support/service/im/model/ImModelTestSupport.h"

namespace immodeltest {
namespace {

constexpr uint32_t kCarolImid = 103003;

class ImModelRequestsTest : public ImModelTest {
 protected:
  // The requests the IM store still holds as pending, once its queue ran what came before.
  ImModel::BuddyRequestList storedPending() {
    bool done = false;
    ImModel::BuddyRequestList out;
    ImStorage::sharedObject()->queryPendingBuddyRequestsWithCallbackBlock(
        [&](ImModel::BuddyRequestList rows) {
          out = std::move(rows);
          done = true;
        });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return out;
  }

  // Carol signed in as the second client; alice sees her request once it arrived.
  PeerClient& carolAsks(const std::string& text) {
    auto& carol = signInPeer("carol");
    carol.core->addImBuddy(imUser(kAlice), text, std::nullopt);
    EXPECT_TRUE(runUntil([&] {
      const auto list = imModel->incomingBuddyRequests();
      return !list.empty() && list.back()->verificationMsg() == text;
    }));
    return carol;
  }

  std::vector<KvProtos::KvProto> sentOfType(int type) const {
    std::vector<KvProtos::KvProto> out;
    for (const auto& r : peer.receivedOfType(type)) out.push_back(r.proto);
    return out;
  }
};

TEST_F(ImModelRequestsTest, AnOutgoingRequestIsRecordedReplacedAndSettledByThePeersAnswer) {
  signInAlice();
  auto& carol = signInPeer("carol");
  // A buddy already: nothing recorded, nothing sent.
  EXPECT_FALSE(imModel->addImBuddy(imUser(kBob), std::string("hi")));
  EXPECT_TRUE(imModel->outgoingBuddyRequests().empty());
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 0u);

  ASSERT_TRUE(imModel->addImBuddy(imUser(kCarol), std::string("hi carol")));
  ASSERT_EQ(imModel->outgoingBuddyRequests().size(), 1u);
  const auto first = imModel->outgoingBuddyRequests()[0];
  EXPECT_EQ(first->direction(), BuddyRequestDirectionSent);
  EXPECT_EQ(first->state(), BuddyRequestStatePending);
  EXPECT_EQ(first->type(), 0);
  EXPECT_EQ(first->verificationMsg(), "hi carol");
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 1u);
  ASSERT_TRUE(waitForRequests(75, 1));
  EXPECT_EQ(sentOfType(75)[0].im_add_buddy_req().verification_msg(), "hi carol");

  // The service answers "the peer still has to confirm": pending, no list change.
  ASSERT_TRUE(waitIm(kOutgoingBuddyRequestResultNotification));
  auto result = imNotes->named(kOutgoingBuddyRequestResultNotification)[0];
  EXPECT_EQ(result.sender, imModel);
  EXPECT_EQ(result.info["Result"].asInt(), 6);
  EXPECT_EQ(result.info["ResponseMessage"].asString(), "");
  EXPECT_EQ(result.info["BuddyRequest"].asObject(), first);
  EXPECT_EQ(imModel->outgoingBuddyRequests().size(), 1u);
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 1u);
  ASSERT_TRUE(runUntil([&] { return carol.im.has("request 10001"); }));

  // A second request to carol replaces the first, without a message this time.
  ASSERT_TRUE(imModel->addImBuddy(imUser(kCarol), std::string("")));
  ASSERT_EQ(imModel->outgoingBuddyRequests().size(), 1u);
  const auto second = imModel->outgoingBuddyRequests()[0];
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->verificationMsg());
  ASSERT_TRUE(waitForRequests(75, 2));
  EXPECT_FALSE(sentOfType(75)[1].im_add_buddy_req().has_verification_msg());
  ASSERT_TRUE(waitIm(kOutgoingBuddyRequestResultNotification, 2));
  auto pending = storedPending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]->direction(), BuddyRequestDirectionSent);
  EXPECT_FALSE(pending[0]->verificationMsg());

  // Carol accepts: settled, out of the list, and the accepted state stored.
  imNotes->all.clear();
  carol.core->confirmImBuddyRequest(imUser(kAlice), std::string("welcome"), std::nullopt, false, true);
  ASSERT_TRUE(waitIm(kOutgoingBuddyRequestResultNotification));
  result = imNotes->named(kOutgoingBuddyRequestResultNotification)[0];
  EXPECT_EQ(result.info["Result"].asInt(), 1);
  EXPECT_EQ(result.info["ResponseMessage"].asString(), "welcome");
  EXPECT_EQ(second->state(), BuddyRequestStateAccepted);
  EXPECT_TRUE(imModel->outgoingBuddyRequests().empty());
  EXPECT_GE(imNotes->count(kBuddyRequestChangeNotification), 1u);
  EXPECT_TRUE(storedPending().empty());
  ASSERT_TRUE(runUntil([&] { return imModel->isFriendUid(kCarol); }));
}

TEST_F(ImModelRequestsTest, EachAnswerToAnOutgoingRequestMapsToItsState) {
  signInAlice();
  const struct {
    int result;
    std::optional<int32_t> state;  // nullopt: stays pending in the list
  } cases[] = {{1, BuddyRequestStateAccepted},
               {2, BuddyRequestStateRefused},
               {3, BuddyRequestStateIgnored},
               {4, BuddyRequestStateRefused},
               {5, BuddyRequestStateRefused},
               {6, std::nullopt},
               {7, std::nullopt},
               {0, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    auto request = imModel->createOutgoingBuddyRequest(imUser(kCarol), std::nullopt, 0);
    imModel->addOutgoingBuddyRequest(request);
    imNotes->all.clear();
    imModel->onAddImBuddyResult(c.result, std::nullopt, imUser(kCarol));
    EXPECT_EQ(imNotes->count(kOutgoingBuddyRequestResultNotification), 1u);
    if (c.state) {
      EXPECT_EQ(request->state(), *c.state);
      EXPECT_TRUE(imModel->outgoingBuddyRequests().empty());
      // Once directly, once through the stored state change.
      EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 2u);
    } else {
      EXPECT_EQ(request->state(), BuddyRequestStatePending);
      EXPECT_EQ(imModel->outgoingBuddyRequests().size(), 1u);
      EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 0u);
    }
  }
  // An answer about a user without a request: nothing.
  imNotes->all.clear();
  imModel->onAddImBuddyResult(1, std::string("x"), imUser(kBob));
  EXPECT_TRUE(imNotes->all.empty());
}

TEST_F(ImModelRequestsTest, AnIncomingRequestReplacesThePendingOneAndIsAcceptedSeenAndStored) {
  signInAlice();
  auto& carol = carolAsks("hello alice");
  ASSERT_EQ(imModel->incomingBuddyRequests().size(), 1u);
  const auto first = imModel->incomingBuddyRequests()[0];
  EXPECT_EQ(first->direction(), BuddyRequestDirectionReceived);
  EXPECT_EQ(first->state(), BuddyRequestStatePending);
  EXPECT_EQ(first->type(), 0);
  EXPECT_EQ(first->peerInfo()->baseInfo()->uid(), kCarol);
  EXPECT_EQ(first->peerInfo()->baseInfo(), model->retrieveUserInfo(kCarol));  // the shared cache's object
  EXPECT_GE(imNotes->count(kBuddyRequestChangeNotification), 1u);
  ASSERT_GE(imNotes->count(kIconBadgeShouldChangeNotification), 1u);
  EXPECT_EQ(imNotes->named(kIconBadgeShouldChangeNotification).back().sender, imModel);

  imModel->markReadedBuddyRequest(first);
  EXPECT_EQ(first->readStatus(), 1);
  auto changes = imNotes->count(kBuddyRequestChangeNotification);
  imModel->markReadedBuddyRequest(first);  // seen already: nothing
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), changes);
  ASSERT_EQ(storedPending().size(), 1u);
  EXPECT_EQ(storedPending()[0]->readStatus(), 1);

  // Carol asks again: the new request replaces the pending one and is unseen.
  carol.core->addImBuddy(imUser(kAlice), std::string("please"), std::nullopt);
  ASSERT_TRUE(runUntil([&] {
    const auto list = imModel->incomingBuddyRequests();
    return list.size() == 1 && list[0] != first;
  }));
  const auto second = imModel->incomingBuddyRequests()[0];
  EXPECT_EQ(second->verificationMsg(), "please");
  EXPECT_NE(second->readStatus(), 1);
  auto pending = storedPending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]->verificationMsg(), "please");
  EXPECT_NE(pending[0]->readStatus(), 1);

  // Accepting: two change notices, the decision at the service, the state stored, still in the list.
  imNotes->all.clear();
  imModel->confirmBuddyRequest(second, std::string(""), true);
  EXPECT_EQ(second->state(), BuddyRequestStateAccepted);
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 2u);
  EXPECT_EQ(imModel->incomingBuddyRequests().size(), 1u);
  ASSERT_TRUE(waitForRequests(78, 1));
  EXPECT_TRUE(sentOfType(78)[0].im_add_buddy_response_ack().accepted());
  EXPECT_FALSE(sentOfType(78)[0].im_add_buddy_response_ack().has_response_msg());
  ASSERT_TRUE(runUntil([&] { return carol.im.has("addresult 1"); }));
  EXPECT_TRUE(storedPending().empty());
  ASSERT_TRUE(runUntil([&] { return imModel->isFriendUid(kCarol); }));

  // A decided request keeps its state, but the decision still goes out and is announced.
  imNotes->all.clear();
  imModel->confirmBuddyRequest(second, std::string("no"), false);
  EXPECT_EQ(second->state(), BuddyRequestStateAccepted);
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 1u);
  ASSERT_TRUE(waitForRequests(78, 2));
  EXPECT_FALSE(sentOfType(78)[1].im_add_buddy_response_ack().accepted());
  imModel->confirmBuddyRequest(nullptr, std::nullopt, true);  // nothing
}

TEST_F(ImModelRequestsTest, RefusingAndIgnoringIncomingRequests) {
  signInAlice();
  auto& carol = carolAsks("hello");
  const auto fromCarol = imModel->incomingBuddyRequests().at(0);
  imModel->confirmBuddyRequest(fromCarol, std::string("sorry"), false);
  EXPECT_EQ(fromCarol->state(), BuddyRequestStateRefused);
  ASSERT_TRUE(runUntil([&] { return carol.im.has("addresult 2 'sorry' 10001"); }));
  EXPECT_FALSE(imModel->isFriendUid(kCarol));

  // An ignored request leaves the list and is stored decided; the service hears nothing of it.
  carol.core->addImBuddy(imUser(kAlice), std::string("again"), std::nullopt);
  ASSERT_TRUE(runUntil([&] {
    const auto list = imModel->incomingBuddyRequests();
    return list.size() == 1 && list[0] != fromCarol;
  }));
  const auto again = imModel->incomingBuddyRequests()[0];
  const size_t decisions = peer.receivedOfType(78).size();
  imNotes->all.clear();
  imModel->ignoreBuddyRequest(again);
  EXPECT_EQ(again->state(), BuddyRequestStateIgnored);
  EXPECT_TRUE(imModel->incomingBuddyRequests().empty());
  EXPECT_GE(imNotes->count(kBuddyRequestChangeNotification), 1u);
  EXPECT_TRUE(storedPending().empty());
  EXPECT_EQ(peer.receivedOfType(78).size(), decisions);
}

TEST_F(ImModelRequestsTest, StoredPendingRequestsComeBackOnceWithTheCachedUsers) {
  signInAlice();
  settleStore();
  // An incoming request from the phone book, as the service reports it.
  imModel->onImBuddyRequest(imUser(kCarol), std::string("from contacts"), std::string("inv-1"), true);
  imModel->addOutgoingBuddyRequest(imModel->createOutgoingBuddyRequest(imUser(10009), std::nullopt, 0));
  const auto stored = storedPending();
  ASSERT_EQ(stored.size(), 2u);

  // A model of the next start reads them back.
  imNotes->all.clear();
  auto restarted = std::make_shared<ImModel>(std::make_unique<ImCore>());
  ASSERT_TRUE(runUntil([&] { return imNotes->count(kIconBadgeShouldChangeNotification) > 0; }));
  ASSERT_EQ(restarted->incomingBuddyRequests().size(), 1u);
  ASSERT_EQ(restarted->outgoingBuddyRequests().size(), 1u);
  const auto incoming = restarted->incomingBuddyRequests()[0];
  EXPECT_EQ(incoming->type(), 1);
  EXPECT_EQ(incoming->invitationCode(), "inv-1");
  EXPECT_EQ(incoming->peerInfo()->baseInfo(), model->retrieveUserInfo(kCarol));
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 1u);
  EXPECT_FALSE(imNotes->named(kIconBadgeShouldChangeNotification)[0].sender);

  // The same requests again add nothing; an empty answer still asks for the badge.
  imNotes->all.clear();
  restarted->didReadPendingBuddyRequests(stored);
  restarted->didReadPendingBuddyRequests({});
  EXPECT_EQ(restarted->incomingBuddyRequests().size(), 1u);
  EXPECT_EQ(imNotes->count(kBuddyRequestChangeNotification), 0u);
  EXPECT_EQ(imNotes->count(kIconBadgeShouldChangeNotification), 2u);

  // Accepting the phone-book request tells the service where it came from, with its invitation code.
  restarted->confirmBuddyRequest(incoming, std::string("hi"), true);
  ASSERT_TRUE(waitForRequests(78, 1));
  const auto decision = peer.receivedOfType(78)[0].proto.im_add_buddy_response_ack();
  EXPECT_TRUE(decision.accepted());
  restarted.reset();
}

TEST_F(ImModelRequestsTest, LookingUpByImidThenThePolicyOfTheFoundUser) {
  signInAlice();
  imModel->queryImUserInfoByImid(std::nullopt);  // nothing asked
  imModel->queryImUserInfoByImid(kCarolImid);
  ASSERT_TRUE(waitIm(kImUserInfoQueriedNotification));
  const auto found = imNotes->named(kImUserInfoQueriedNotification)[0];
  EXPECT_EQ(found.info["Result"].asInt(), 0);
  auto carol = std::dynamic_pointer_cast<ImUserInfo>(found.info["UserInfo"].asObject());
  ASSERT_TRUE(carol);
  EXPECT_EQ(carol->baseInfo()->uid(), kCarol);
  EXPECT_EQ(carol->baseInfo(), model->retrieveUserInfo(kCarol));
  EXPECT_EQ(imModel->locateUser(kCarol), carol);
  EXPECT_EQ(peer.receivedOfType(68).size(), 1u);

  // The policy is asked for at once.
  ASSERT_TRUE(waitIm(kImBuddyConfirmationPolicyQueriedNotification));
  auto policy = imNotes->named(kImBuddyConfirmationPolicyQueriedNotification)[0];
  EXPECT_EQ(policy.info["Result"].asInt(), 0);
  EXPECT_EQ(policy.info["UserInfo"].asObject(), carol);
  auto carolsPolicy = std::dynamic_pointer_cast<ImBuddyConfirmationPolicy>(policy.info["Policy"].asObject());
  ASSERT_TRUE(carolsPolicy);
  EXPECT_EQ(carolsPolicy->type(), ImBuddyConfirmationVerify);
  EXPECT_FALSE(policy.info["QualifiedForExpirenceCheck"].asBool());

  // An answer about another user is dropped; a failed one carries no policy.
  imNotes->all.clear();
  imModel->onImBuddyConfirmationPolicyQueried(carolsPolicy, true, imUser(kBob), 0);
  EXPECT_EQ(imNotes->count(kImBuddyConfirmationPolicyQueriedNotification), 0u);
  im->queueResults(190, {1});
  imModel->queryImBuddyConfirmationPolicy(nullptr);  // nothing
  imModel->queryImBuddyConfirmationPolicy(carol);
  ASSERT_TRUE(waitIm(kImBuddyConfirmationPolicyQueriedNotification));
  policy = imNotes->named(kImBuddyConfirmationPolicyQueriedNotification)[0];
  EXPECT_EQ(policy.info["Result"].asInt(), 1);
  EXPECT_TRUE(policy.info["Policy"].isNull());

  // An IM id nobody has: no queried user any more.
  imNotes->all.clear();
  imModel->queryImUserInfoByImid(999999);
  ASSERT_TRUE(waitIm(kImUserInfoQueriedNotification));
  const auto missing = imNotes->named(kImUserInfoQueriedNotification)[0];
  EXPECT_NE(missing.info["Result"].asInt(), 0);
  EXPECT_TRUE(missing.info["UserInfo"].isNull());
  EXPECT_FALSE(imModel->locateUser(kCarol));
  imModel->onImBuddyConfirmationPolicyQueried(carolsPolicy, false, carol, 0);
  EXPECT_EQ(imNotes->count(kImBuddyConfirmationPolicyQueriedNotification), 0u);
}

TEST_F(ImModelRequestsTest, UserDetailsAskTheUserInformationService) {
  signInAlice();
  // A look-up marks the end of what was sent before it: the link keeps the order.
  const auto flush = [&] {
    const size_t policies = peer.receivedOfType(189).size();
    imModel->queryImUserInfoByImid(kCarolImid);
    EXPECT_TRUE(waitForRequests(189, policies + 1));
    return peer.received().size();
  };
  const size_t before = flush();
  imModel->queryImUserDetail(std::make_shared<ImUserInfo>());  // no uid: nothing asked
  imModel->queryImUserDetail(nullptr);
  EXPECT_EQ(flush(), before + 2);  // the look-up and its policy query
  imModel->queryImUserDetail(imUser(kCarol));
  EXPECT_GE(flush(), before + 4 + 6);
}

}  // namespace
}  // namespace immodeltest
