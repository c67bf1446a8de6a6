// The style model with alice signed in against the loopback front end: her two one-time flags kept under
// her own key, her style asked for at the IM login, and bob's style, as the service holds it or as his own
// client stored it (announced by the service), drawn on his messages in alice's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/CairoGraphicsContext.h"
#include "platform/ui/TextMetrics.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/im/ImMessageCellFactory.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/widgets/richtext/RichTextParser.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kBob;

class BubblesEndToEndTest : public immodeltest::ImModelTest {
 protected:
  void TearDown() override {
    RichTextProviders::sharedObject().setBubbles(nullptr);
    bubbles.reset();
    ImModelTest::TearDown();
  }
  // A message bob's client sends to alice, as alice's model announces it.
  std::shared_ptr<ImMessage> receivedFromBob(immodeltest::PeerClient& bob, int64_t id, const std::string& text) {
    auto sent = std::make_shared<ImMessage>();
    sent->setMsgId(id);
    sent->setPeerId(kAlice);
    sent->setMsgDirection(ImMessageDirectionOutgoing);
    sent->setMsgType(ImMessageTypeChat);
    sent->setMsgSubType(ImMessageSubTypeText);
    sent->setMsgText(text);
    sent->setSendTime(platform::Date::dateWithTimeIntervalSince1970(static_cast<double>(id)));
    const size_t before = imNotes->count(kImConversationNewMsgNotification);
    EXPECT_TRUE(bob.core->sendImMessages({sent}));
    EXPECT_TRUE(waitIm(kImConversationNewMsgNotification, before + 1));
    auto received =
        immodeltest::objects<ImMessage>(imNotes->named(kImConversationNewMsgNotification).back().info[kImModelKeyMsgs]);
    return received.size() == 1 ? received[0] : nullptr;
  }
  // Alice's cell of a received message.
  std::shared_ptr<MessageCell> cellOf(const std::shared_ptr<ImMessage>& message) {
    ImMessageCellFactory factory(55, 200, {KivoSmileyParser::sharedObject()}, std::nullopt);
    platform::Value info;
    info.set("Message", platform::Value(std::static_pointer_cast<platform::Object>(message)));
    return factory.cellForImMessage(message, info, true, false, nullptr);
  }

  // The fill of a received message's bubble as drawn: the colour most of the bubble's pixels have.
  platform::Color drawnFill(const std::shared_ptr<ImMessage>& message) {
    auto cell = cellOf(message);
    if (!cell || !cell->messageBody()) return {};
    auto body = cell->messageBody()->view();
    auto shown = platform::renderViewToImage(*body, 1);
    std::map<uint32_t, int> counts;
    if (shown)
      for (int y = 0; y < shown->pixelHeight(); ++y)
        for (int x = 0; x < shown->pixelWidth(); ++x) {
          const uint32_t p = shown->pixelAt(x, y);
          if ((p >> 24) == 0xFF) ++counts[p & 0xFFFFFF];
        }
    if (counts.empty()) return {};
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const uint32_t rgb = most->first;
    return platform::Color::rgba(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f,
                                 (rgb & 0xFF) / 255.0f);
  }

  std::shared_ptr<MessageBubblesModel> bubbles;
};

TEST_F(BubblesEndToEndTest, TheFlagsAreKeptPerUserAndTheOwnStyleIsAskedForAtTheImLogin) {
  // Made at start, before anybody signs in, as the composition root does.
  bubbles = std::make_shared<MessageBubblesModel>();
  const size_t asked = peer.receivedOfType(346).size();
  signInAlice();
  ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(346).size() > asked; })) << "alice's own style";
  ASSERT_TRUE(runUntil([&] { return imModel->myInfo()->bubbleData().has_value(); }));
  EXPECT_EQ(bubbles->myBubbleId(), std::optional<std::string>("0")) << "nothing stored: the default";

  EXPECT_FALSE(bubbles->hasDisplayedMessageBubblePrompt());
  bubbles->setHasDisplayedMessageBubblePrompt();
  const std::string key = std::string("MessageBubblesSettingOrPromptDisplayedKeyPrefix_") + std::to_string(kAlice);
  auto stored = platform::UserDefaults::standard().objectForKey(key);
  ASSERT_TRUE(stored);
  EXPECT_TRUE((*stored)["PromptDisplayed"].asBool());
  EXPECT_FALSE((*stored)["SettingDisplayedKey"].asBool());
  EXPECT_FALSE(platform::UserDefaults::standard().hasKey(
      std::string("MessageBubblesSettingOrPromptDisplayedKeyPrefix_") + std::to_string(kBob)));
  MessageBubblesModel again;
  EXPECT_TRUE(again.hasDisplayedMessageBubblePrompt());
  EXPECT_FALSE(again.hasDisplayedMessageBubbleSetting());
}

TEST_F(BubblesEndToEndTest, ThePeersStyleFetchedFromTheServiceIsDrawnOnHisMessages) {
  auto bobOnServer = directory->user(kBob).value_or(kivotest::PeerDirectoryUser{});
  bobOnServer.store[1] = "2";  // what bob's client stored in his generic store
  directory->addUser(bobOnServer);
  signInAlice();
  bubbles = std::make_shared<MessageBubblesModel>();
  RichTextProviders::sharedObject().setBubbles(bubbles);
  imModel->openConversation(imModel->findFriendByUid(kBob));
  settleStore();

  bubbles->synchronizeMessageBubbleForUserFromServerToLocal(kBob, true);
  ASSERT_TRUE(runUntil([&] {
    auto bob = model->retrieveUserInfo(kBob);
    return bob && bob->bubbleData() == std::optional<std::string>("2");
  }));
  // Known now: not asked again without force.
  const size_t asked = peer.receivedOfType(346).size();
  bubbles->synchronizeMessageBubbleForUserFromServerToLocal(kBob, false);
  settleStore();
  EXPECT_EQ(peer.receivedOfType(346).size(), asked);

  immodeltest::PeerClient& bob = signInPeer("bob");
  auto received = receivedFromBob(bob, 1700000101, "in green");
  ASSERT_TRUE(received);
  EXPECT_EQ(received->bubbleData(), std::optional<std::string>("2"));

  auto cell = cellOf(received);
  ASSERT_TRUE(cell && cell->messageBody());
  EXPECT_EQ(cell->messageBody()->messageBubble().bubbleName, "bubble_leaf");
  EXPECT_EQ(cell->messageBody()->bubbleOrientation(), 1);
  EXPECT_EQ(cell->userId(), std::optional<uint32_t>(kBob));
}

TEST_F(BubblesEndToEndTest, AStyleBobsClientStoresReachesAliceByItselfAndHisNextMessageIsDrawnInIt) {
  signInAlice();
  bubbles = std::make_shared<MessageBubblesModel>();
  RichTextProviders::sharedObject().setBubbles(bubbles);
  imModel->openConversation(imModel->findFriendByUid(kBob));
  settleStore();
  // Alice knows bob's style already: nothing stored, the default.
  bubbles->synchronizeMessageBubbleForUserFromServerToLocal(kBob, false);
  ASSERT_TRUE(runUntil([&] {
    auto info = model->retrieveUserInfo(kBob);
    return info && info->bubbleDataRefreshed() == true;
  }));
  EXPECT_EQ(model->retrieveUserInfo(kBob)->bubbleData(), std::optional<std::string>("0"));
  immodeltest::PeerClient& bob = signInPeer("bob");
  auto before = receivedFromBob(bob, 1700000201, "in white");
  ASSERT_TRUE(before);
  const platform::Color white = drawnFill(before);

  // Bob's own client stores his choice with the IM service, which tells his buddies.
  const size_t asked = peer.receivedOfType(346).size();
  bob.core->setImGenericStore("2", 1);
  ASSERT_TRUE(runUntil([&] {
    auto info = model->retrieveUserInfo(kBob);
    return info && info->bubbleData() == std::optional<std::string>("2");
  }));
  EXPECT_EQ(peer.receivedOfType(346).size(), asked) << "pushed, not asked for";
  EXPECT_EQ(im->genericStore(kBob, 1), std::optional<std::string>("2"));

  auto received = receivedFromBob(bob, 1700000202, "in green");
  ASSERT_TRUE(received);
  EXPECT_EQ(received->bubbleData(), std::optional<std::string>("2"));
  const platform::Color green = drawnFill(received);
  EXPECT_GT(white.red, 0.95f);
  EXPECT_GT(white.blue, 0.95f) << "the default style is white";
  // The leaf style's pale green, as its pictures are drawn.
  EXPECT_NEAR(green.red, 210 / 255.0f, 0.04f);
  EXPECT_NEAR(green.green, 245 / 255.0f, 0.04f);
  EXPECT_NEAR(green.blue, 200 / 255.0f, 0.04f);
}

}  // namespace
