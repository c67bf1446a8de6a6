#include "utils/values/PropertyDict.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

struct ChannelEntry {
  uint32_t identifier = 0;
  std::string name;
  bool favourite = false;
  double score = 0;
  Value logoUrl;  // absent until known

  static const platform::PropertyList& properties() {
    static const platform::PropertyList list = platform::PropertyList::of<ChannelEntry>()
                                                   .add("identifier", &ChannelEntry::identifier)
                                                   .add("name", &ChannelEntry::name)
                                                   .add("favourite", &ChannelEntry::favourite)
                                                   .add("score", &ChannelEntry::score)
                                                   .add("logoUrl", &ChannelEntry::logoUrl);
    return list;
  }
};

// Lists only what it adds itself.
struct HotChannelEntry : ChannelEntry {
  int64_t rank = 0;

  static const platform::PropertyList& properties() {
    static const platform::PropertyList list =
        platform::PropertyList::of<HotChannelEntry>().add("rank", &HotChannelEntry::rank);
    return list;
  }
};

TEST(PropertyDictTest, ListsEveryPresentPropertyWithItsValue) {
  ChannelEntry e;
  e.identifier = 12345;
  e.name = "Lobby";
  e.favourite = true;
  e.score = 4.5;
  e.logoUrl = Value("http://x/logo.png");
  auto d = getPropertyDict(e);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d["identifier"], Value(12345));
  EXPECT_EQ(d["name"], Value("Lobby"));
  EXPECT_EQ(d["favourite"], Value(true));
  EXPECT_EQ(d["score"], Value(4.5));
  EXPECT_EQ(d["logoUrl"], Value("http://x/logo.png"));
}

TEST(PropertyDictTest, AbsentValueIsLeftOutWhileZeroScalarsStay) {
  ChannelEntry e;
  auto d = getPropertyDict(e);
  EXPECT_EQ(d.count("logoUrl"), 0u);
  ASSERT_EQ(d.count("identifier"), 1u);
  EXPECT_TRUE(d["identifier"].isInt());
  EXPECT_EQ(d["identifier"].asInt(), 0);
  EXPECT_EQ(d["favourite"], Value(false));
  EXPECT_EQ(d["name"], Value(""));
}

TEST(PropertyDictTest, DerivedClassGivesOnlyItsOwnProperties) {
  HotChannelEntry e;
  e.name = "Hall";
  e.rank = 3;
  auto d = getPropertyDict(e);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d["rank"], Value(3));
}

}  // namespace
