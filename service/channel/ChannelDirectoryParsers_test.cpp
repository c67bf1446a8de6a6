// The directory's readers of outside input on their own: the online-count answers and the VIP face
// catalogue, with well-formed, malformed, truncated and oversized input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "service/channel/ChannelOnlineCounts.h"
#include "service/channel/VipFaceCatalogue.h"

namespace {

platform::Bytes bytes(const std::string& s) { return platform::Bytes(s.begin(), s.end()); }

TEST(ChannelOnlineCounts, ReadsAnObjectOfChannelIdsToCounts) {
  const auto counts = ChannelOnlineCounts::parse(bytes(R"({"1001":3,"1002":0,"4294967295":2147483647})"));
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (std::map<uint32_t, int32_t>{{1001, 3}, {1002, 0}, {4294967295u, 2147483647}}));
  EXPECT_EQ(ChannelOnlineCounts::parse(bytes("{}"))->size(), 0u);
  EXPECT_EQ(ChannelOnlineCounts::sidsParameter({1001, -1, 7}), "1001,4294967295,7");
}

TEST(ChannelOnlineCounts, DropsTheWholeAnswerWhenAnyPartIsWrong) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not JSON", "counts: 3"},
      {"truncated", R"({"1001":3,"1002")"},
      {"an array", "[1001,3]"},
      {"a key that is no id", R"({"hall":3})"},
      {"a key with a sign", R"({"-5":3})"},
      {"a key beyond 32 bits", R"({"4294967296":3})"},
      {"a negative count", R"({"1001":-1})"},
      {"a count beyond 31 bits", R"({"1001":2147483648})"},
      {"a fractional count", R"({"1001":2.5})"},
      {"a text count", R"({"1001":"3"})"},
      {"too large", "{\"1\":1," + std::string(ChannelOnlineCounts::kMaxAnswerBytes, ' ') + "}"},
  };
  for (const auto& [what, body] : cases) EXPECT_FALSE(ChannelOnlineCounts::parse(bytes(body))) << what;
}

TEST(VipFaceCatalogue, ReadsCategoriesOfFacesWithTheirStoreKeys) {
  const auto categories = VipFaceCatalogue::parse(R"({"version":"3","categories":[
      {"name":"Cute","faces":[{"id":"101","key":"[vf101]","pack":"cute","desc":"Smile","group":"Cute","lock":"1"},
                              {"id":"102","key":"[vf102]","version":"4"}]},
      {"name":"Empty","faces":[]}]})");
  ASSERT_TRUE(categories);
  ASSERT_EQ(categories->size(), 2u);
  EXPECT_EQ((*categories)[0]->name(), "Cute");
  const auto& faces = (*categories)[0]->vipFaces();
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0]->faceId(), "101");
  EXPECT_EQ(faces[0]->key(), "[vf101]");
  EXPECT_EQ(faces[0]->pack(), "cute");
  EXPECT_EQ(faces[0]->desc(), "Smile");
  EXPECT_EQ(faces[0]->group(), "Cute");
  EXPECT_EQ(faces[0]->lock(), "1");
  EXPECT_EQ(faces[0]->version(), "3");
  EXPECT_EQ(faces[0]->keyInDatabase(), "101_3");
  EXPECT_FALSE(faces[0]->isBuildInFace());
  EXPECT_EQ(faces[1]->keyInDatabase(), "102_4");  // its own version
  EXPECT_EQ(faces[1]->pack(), "");
  EXPECT_EQ(faces[1]->desc(), "");
  EXPECT_EQ(faces[1]->group(), "Cute");
  EXPECT_FALSE(faces[1]->lock());
  EXPECT_TRUE((*categories)[1]->vipFaces().empty());
}

TEST(VipFaceCatalogue, SkipsFacesWhoseNamesWouldLeaveTheirFolder) {
  const auto categories = VipFaceCatalogue::parse(R"({"version":"1","categories":[{"name":"C","faces":[
      {"id":"..","key":"a"}, {"id":"a/b","key":"b"}, {"id":"a\\b","key":"c"}, {"id":"","key":"d"},
      {"id":"e\u0000","key":"e"}, {"id":"f","key":"f","version":"/x"}, {"id":"g"}, {"key":"h"},
      {"id":"ok","key":"k"}]}]})");
  ASSERT_TRUE(categories);
  ASSERT_EQ((*categories)[0]->vipFaces().size(), 1u);
  EXPECT_EQ((*categories)[0]->vipFaces()[0]->keyInDatabase(), "ok_1");
  for (const char* name : {"", ".", "..", "a/b", "a\\b"})
    EXPECT_FALSE(VipFaceCatalogue::isSafeFileName(name));
  EXPECT_FALSE(VipFaceCatalogue::isSafeFileName(std::string("a\0b", 3)));
  EXPECT_TRUE(VipFaceCatalogue::isSafeFileName("101_3"));
}

TEST(VipFaceCatalogue, RefusesFilesOfAnotherShape) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not JSON", "<catalogue/>"},
      {"truncated", R"({"version":"1","categories":[{"name":"C","faces":[{"id":"1")"},
      {"no categories", R"({"version":"1"})"},
      {"categories not a list", R"({"version":"1","categories":{}})"},
      {"a category without a name", R"({"version":"1","categories":[{"faces":[]}]})"},
      {"a category without faces", R"({"version":"1","categories":[{"name":"C"}]})"},
      {"a face that is no object", R"({"version":"1","categories":[{"name":"C","faces":[1]}]})"},
      {"too large", R"({"version":"1","categories":[]})" + std::string(VipFaceCatalogue::kMaxFileBytes, ' ')},
      {"nested too deep", std::string(300, '[') + std::string(300, ']')},
  };
  for (const auto& [what, body] : cases) EXPECT_FALSE(VipFaceCatalogue::parse(body)) << what;
}

TEST(ChannelDirectoryReaders, PrefixesAndDamagedCopiesOfGoldenInputNeverYieldUnsafeFaces) {
  const std::string counts = R"({"1001":3,"1002":0,"3001":7})";
  const std::string catalogue =
      R"({"version":"3","categories":[{"name":"Cute","faces":[{"id":"101","key":"[vf101]","pack":"cute",)"
      R"("desc":"Smile","group":"Cute","lock":"0"},{"id":"102","key":"[vf102]","version":"4"}]}]})";
  auto check = [](const std::string& text, bool isCatalogue) {
    if (!isCatalogue) {
      (void)ChannelOnlineCounts::parse(bytes(text));
      return;
    }
    const auto categories = VipFaceCatalogue::parse(text);
    if (!categories) return;
    for (const auto& c : *categories)
      for (const auto& face : c->vipFaces()) {
        ASSERT_TRUE(VipFaceCatalogue::isSafeFileName(face->keyInDatabase().value_or("")));
        ASSERT_TRUE(VipFaceCatalogue::isSafeFileName(face->faceId().value_or("")));
      }
  };
  for (size_t n = 0; n < counts.size(); ++n)
    EXPECT_FALSE(ChannelOnlineCounts::parse(bytes(counts.substr(0, n))));
  for (size_t n = 0; n < catalogue.size(); ++n) EXPECT_FALSE(VipFaceCatalogue::parse(catalogue.substr(0, n)));
  std::mt19937 rng(51);
  const char alphabet[] = "{}[]\",:/\\.0123456789abc-\x01";
  // The fuzz targets go further; here enough to run every reader's paths in seconds under the sanitizers.
  for (int i = 0; i < 5000; ++i) {
    const bool isCatalogue = i % 2;
    std::string damaged = isCatalogue ? catalogue : counts;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < edits; ++k) damaged[rng() % damaged.size()] = alphabet[rng() % (sizeof alphabet - 1)];
    if (rng() % 4 == 0) damaged.resize(rng() % damaged.size());
    check(damaged, isCatalogue);
  }
}

}  // namespace
