/*
 * Checks delivery through the default center: registration order, filtering by sender, removal in
 * the middle of a post, and removal by name. Handlers record what ran in a local list or counter,
 * which each test then compares.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fixture/KivoTest.h"

using platform::Notification;
using platform::NotificationCenter;
using ::testing::ElementsAre;

class NotificationCenterTest : public kivotest::KivoTest {};

TEST_F(NotificationCenterTest, DeliversInRegistrationOrderWithSenderAndUserInfo) {
  auto& nc = NotificationCenter::defaultCenter();
  std::vector<std::string> got;
  // Only the addresses of these variables matter: they serve as distinct observer keys, and their
  // values are never read.
  int a, b;
  nc.addObserver(&a, "Ping", [&](const Notification& n) { got.push_back("a" + n.userInfo["k"].asString()); });
  nc.addObserver(&b, "Ping", [&](const Notification& n) { got.push_back("b" + n.userInfo["k"].asString()); });
  nc.addObserver(&b, "Other", [&](const Notification&) { got.push_back("other"); });
  platform::Value info;
  info.set("k", "1");
  nc.post("Ping", nullptr, info);
  EXPECT_THAT(got, ElementsAre("a1", "b1"));
}

TEST_F(NotificationCenterTest, SenderFilter) {
  auto& nc = NotificationCenter::defaultCenter();
  auto s1 = std::make_shared<platform::Object>();
  auto s2 = std::make_shared<platform::Object>();
  int hits = 0;
  int obs;
  nc.addObserver(&obs, "E", [&](const Notification&) { ++hits; }, s1.get());
  // The name matches but the sender's address does not, so only the next post counts.
  nc.post("E", s2);
  nc.post("E", s1);
  EXPECT_EQ(hits, 1);
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringPostIsNotCalled) {
  auto& nc = NotificationCenter::defaultCenter();
  std::vector<std::string> got;
  int a, b, c;
  nc.addObserver(&a, "E", [&](const Notification&) {
    got.push_back("a");
    // By now the post has already collected the entry for b, so this covers the alive flag and not
    // just the erasure from the list.
    nc.removeObserver(&b);
  });
  nc.addObserver(&b, "E", [&](const Notification&) { got.push_back("b"); });
  nc.addObserver(&c, "E", [&](const Notification&) { got.push_back("c"); });
  nc.post("E");
  EXPECT_THAT(got, ElementsAre("a", "c"));
}

TEST_F(NotificationCenterTest, RemoveByNameKeepsOtherNames) {
  auto& nc = NotificationCenter::defaultCenter();
  int hits = 0, obs;
  nc.addObserver(&obs, "A", [&](const Notification&) { hits += 1; });
  // Steps of 1 and 10 make the sum tell which handler ran: 10 means only "B", 11 would mean both.
  nc.addObserver(&obs, "B", [&](const Notification&) { hits += 10; });
  nc.removeObserver(&obs, "A");
  nc.post("A");
  nc.post("B");
  EXPECT_EQ(hits, 10);
  nc.removeObserver(&obs);
  nc.post("B");
  EXPECT_EQ(hits, 10);
}
