// The session's link set on its own: which given addresses are kept, when a link is made anew, and the link
// of an app id made and released to match its entry and whether the job wants it. The links are tokens made
// by a recording maker; the set never reads them.
#include "media/session/SessionLinkSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MediaLibrary::MediaSrvAddr;

MediaSrvAddr Addr(uint32_t ip, uint32_t tcp = 1, uint32_t udp = 1) {
  MediaSrvAddr a;
  a.ip = ip;
  a.tcpPortCount = tcp;
  a.udpPortCount = udp;
  return a;
}

// Makes distinct link tokens and records what it was asked.
class RecordingMaker : public SessionLinkSet::LinkMaker {
 public:
  MediaLink* MakeLink(uint32_t appId, const SessionLinkSet::Entry& entry) override {
    calls.push_back("make " + std::to_string(appId) + " ts " + std::to_string(entry.timestamp));
    return reinterpret_cast<MediaLink*>(&tokens[made++ % 8]);
  }
  void ReleaseLink(MediaLink* link) override {
    released.push_back(link);
    calls.push_back("release");
  }
  char tokens[8] = {};
  int made = 0;
  std::vector<std::string> calls;
  std::vector<MediaLink*> released;
};

TEST(SessionLinkSetTest, KeepsTheUsableAddressesOfAListInOrder) {
  struct Case {
    const char* name;
    std::vector<MediaSrvAddr> given;
    std::vector<uint32_t> keptIps;
  };
  const Case cases[] = {
      {"all usable", {Addr(1), Addr(2)}, {1, 2}},
      {"a zero address is dropped", {Addr(0), Addr(2)}, {2}},
      {"the first of one address is kept", {Addr(5, 1, 1), Addr(5, 2, 2), Addr(5, 3, 3)}, {5}},
      {"no TCP port", {Addr(1, 0, 1), Addr(2)}, {2}},
      {"no UDP port", {Addr(1, 1, 0)}, {}},
      {"nothing given", {}, {}},
  };
  for (const Case& c : cases) {
    const auto kept = SessionLinkSet::AcceptAddrs(c.given.data(), uint32_t(c.given.size()));
    std::vector<uint32_t> ips;
    for (const MediaSrvAddr& a : kept) ips.push_back(a.ip);
    EXPECT_EQ(ips, c.keptIps) << c.name;
  }
  EXPECT_TRUE(SessionLinkSet::AcceptAddrs(nullptr, 3).empty());
  // A count beyond the port slots is clamped to them.
  const auto clamped = SessionLinkSet::AcceptAddrs(std::vector<MediaSrvAddr>{Addr(9, 40, 9)}.data(), 1);
  ASSERT_EQ(clamped.size(), 1u);
  EXPECT_EQ(clamped[0].tcpPortCount, MediaLibrary::kMediaSrvMaxPorts);
  EXPECT_EQ(clamped[0].udpPortCount, MediaLibrary::kMediaSrvMaxPorts);
}

TEST(SessionLinkSetTest, VideoVersionsAndNewLinkRule) {
  EXPECT_TRUE(SessionLinkSet::IsAcceptedVideoVersion(0, 7));  // the audio app id takes any
  EXPECT_TRUE(SessionLinkSet::IsAcceptedVideoVersion(3, 1));
  EXPECT_TRUE(SessionLinkSet::IsAcceptedVideoVersion(3, 2));
  EXPECT_FALSE(SessionLinkSet::IsAcceptedVideoVersion(3, 3));
  EXPECT_FALSE(SessionLinkSet::IsAcceptedVideoVersion(3, 0));

  const SessionLinkSet::Entry entry{{Addr(1)}, 2, 100};
  EXPECT_FALSE(SessionLinkSet::NeedsNewLink(3, entry, 100, 2));
  EXPECT_TRUE(SessionLinkSet::NeedsNewLink(3, entry, 99, 2));
  EXPECT_TRUE(SessionLinkSet::NeedsNewLink(3, entry, 100, 1));
  EXPECT_FALSE(SessionLinkSet::NeedsNewLink(0, entry, 100, 0));  // the audio link has no video version
  EXPECT_TRUE(SessionLinkSet::NeedsNewLink(0, entry, 101, 0));
}

TEST(SessionLinkSetTest, AnEmptyListErasesTheEntry) {
  RecordingMaker maker;
  SessionLinkSet set(&maker);
  set.StoreAddrs(3, {Addr(1)}, 2, 10);
  ASSERT_NE(set.FindEntry(3), nullptr);
  EXPECT_EQ(set.FindEntry(3)->timestamp, 10u);
  EXPECT_TRUE(set.HasVideoV2Addrs(3));
  set.StoreAddrs(3, {Addr(1), Addr(2)}, 1, 11);
  EXPECT_EQ(set.FindEntry(3)->addrs.size(), 2u);
  EXPECT_FALSE(set.HasVideoV2Addrs(3));
  set.StoreAddrs(3, {}, 2, 12);
  EXPECT_EQ(set.FindEntry(3), nullptr);
  EXPECT_FALSE(set.HasVideoV2Addrs(3));
  EXPECT_TRUE(maker.calls.empty());
}

TEST(SessionLinkSetTest, AnAppIdHasItsLinkWhileItHasAddressesAndIsWanted) {
  RecordingMaker maker;
  SessionLinkSet set(&maker);
  EXPECT_EQ(set.Enforce(3, true), 0);  // no addresses: no link
  set.StoreAddrs(3, {Addr(1)}, 2, 10);
  EXPECT_EQ(set.Enforce(3, false), 0);
  EXPECT_EQ(set.Enforce(3, true), 1);
  MediaLink* link = set.Find(3);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(set.Enforce(3, true), 0);  // kept, not made again
  EXPECT_EQ(set.Find(3), link);
  set.StoreAddrs(3, {}, 2, 11);
  EXPECT_EQ(set.Enforce(3, true), -1);  // wanted, but its addresses are gone
  EXPECT_EQ(set.Find(3), nullptr);
  EXPECT_EQ(maker.calls, (std::vector<std::string>{"make 3 ts 10", "release"}));
  EXPECT_EQ(maker.released, (std::vector<MediaLink*>{link}));
}

TEST(SessionLinkSetTest, TakingForgetsWithoutReleasing) {
  RecordingMaker maker;
  SessionLinkSet set(&maker);
  set.StoreAddrs(0, {Addr(1)}, 0, 5);
  set.StoreAddrs(4, {Addr(2)}, 1, 6);
  MediaLink* audio = set.Make(0);
  MediaLink* video = set.Make(4);
  EXPECT_EQ(set.Take(4), video);
  EXPECT_EQ(set.Take(4), nullptr);
  set.Release(4);  // nothing left to release
  set.Put(4, video);
  const auto all = set.TakeAll();
  EXPECT_TRUE(set.Empty());
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(all.at(0), audio);
  EXPECT_EQ(all.at(4), video);
  EXPECT_TRUE(maker.released.empty());
}

}  // namespace
