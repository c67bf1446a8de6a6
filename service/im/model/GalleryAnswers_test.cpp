// The gallery's JSON answers: what is read from good, partial and damaged bodies.
#include "service/im/model/GalleryAnswers.h"

#include <gtest/gtest.h>

#include <random>

namespace {

platform::Bytes bytes(const std::string& s) { return platform::Bytes(s.begin(), s.end()); }

// The type and the second id are texts on purpose, while the first id is a number, so both forms
// are read in one pass.
const std::string kList =
    R"({"code":200,"message":"","data":{"picInfo":[{"picList":[{"picType":"1","urlList":[)"
    R"({"picid":11,"url":"http://pic/11.jpg"},{"picid":"12","url":"http://pic/12.jpg"}]}]}]}})";
// The entry with the empty address sits between two good ones, which shows whether reading stops
// there or merely skips it.
const std::string kUpload =
    R"({"code":200,"data":{"picType":1,"picid":77,"urlList":[{"size":0,"url":"http://pic/77_0.jpg"},)"
    R"({"size":1,"url":""},{"size":1,"url":"http://pic/77_1.jpg"}]}})";

TEST(GalleryAnswersTest, ListsAndUploadsAreReadWithNumbersGivenAsTexts) {
  auto list = parseGalleryListAnswer(bytes(kList));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->code, kGalleryCodeSuccess);
  EXPECT_TRUE(list->hasData);
  EXPECT_TRUE(list->hasPicInfo);
  ASSERT_EQ(list->entries.size(), 2u);
  // The second entry is checked because its id and its type both come from texts.
  EXPECT_EQ(list->entries[1].picId, 12);
  EXPECT_EQ(list->entries[1].picType, 1);
  EXPECT_EQ(list->entries[1].url, "http://pic/12.jpg");

  // The reading of an upload's addresses ends at the first entry without size or address.
  auto upload = parseGalleryUploadAnswer(bytes(kUpload));
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->picId, 77);
  // One of three: the good entry after the bad one is not read either.
  ASSERT_EQ(upload->entries.size(), 1u);
  EXPECT_TRUE(upload->badEntry);
  EXPECT_TRUE(upload->hasUrlList);
}

TEST(GalleryAnswersTest, MissingPartsAreToldApart) {
  struct Case {
    std::string body;
    bool parsed, hasData, hasPicInfo;
  };
  // An empty "picInfo" array and an object in its place look the same to the caller: data is
  // there, picture info is not. An array at the root is refused even though it holds a proper
  // object.
  const Case cases[] = {
      {R"({"code":401,"message":"expired"})", true, false, false},
      {R"({"code":200,"data":{"picInfo":[]}})", true, true, false},
      {R"({"code":200,"data":{"picInfo":{"picList":1}}})", true, true, false},
      {R"([{"code":200}])", false, false, false},
      {"not json", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto a = parseGalleryListAnswer(bytes(c.body));
    ASSERT_EQ(a.has_value(), c.parsed);
    // A refused body has no fields to compare.
    if (!a) continue;
    EXPECT_EQ(a->hasData, c.hasData);
    EXPECT_EQ(a->hasPicInfo, c.hasPicInfo);
  }
  // The code is a text here and must still equal the numeric constant.
  auto refused = parseGalleryCodeAnswer(bytes(R"({"code":"401","message":"expired"})"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, kGalleryCodeTicketRefused);
  EXPECT_EQ(refused->message, "expired");
  auto noIds = parseGalleryUploadAnswer(bytes(R"({"code":200,"data":{"picType":1,"picid":"x"}})"));
  ASSERT_TRUE(noIds);
  // "x" is no number, so the id stays unset rather than becoming 0.
  EXPECT_FALSE(noIds->picId);
  EXPECT_FALSE(noIds->hasUrlList);
}

TEST(GalleryAnswersTest, EveryPrefixAndDamagedCopiesAreReadWithoutHarm) {
  // Counts the successful readings, so the test cannot pass with every body refused. The two whole
  // texts alone give 2 x 3 = 6.
  size_t read = 0;
  auto readAll = [&](const platform::Bytes& b) {
    read += parseGalleryListAnswer(b).has_value() + parseGalleryUploadAnswer(b).has_value() +
            parseGalleryCodeAnswer(b).has_value();
  };
  // Runs from the empty text up to and including the whole one.
  for (const std::string& golden : {kList, kUpload})
    for (size_t n = 0; n <= golden.size(); ++n) readAll(bytes(golden.substr(0, n)));
  // Damaged copies: a few thousand here, the fuzz target goes on from the same answers.
  std::mt19937 random(57);
  // The fixed seed gives the same bodies on each run, so a failure can be repeated. Odd rounds
  // damage the list, even ones the upload, 1500 each.
  for (int i = 0; i < 3000; ++i) {
    std::string body = i % 2 ? kList : kUpload;
    // One to four bytes are overwritten. A new byte may equal the old one, so some copies can stay
    // intact and the results are only counted.
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
      body[random() % body.size()] = static_cast<char>(random() % 256);
    readAll(bytes(body));
  }
  // What matters is that the calls return at this depth; their results are not checked one by one.
  readAll(bytes(std::string(100000, '[')));  // nesting far beyond any answer
  EXPECT_GT(read, 0u);
}

}  // namespace
