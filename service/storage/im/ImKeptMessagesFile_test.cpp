// The reserve file of kept messages: what is written is read back whole, the newest whole copy wins, and a
// file cut short or damaged anywhere gives an older whole copy or nothing.
#include "service/storage/im/ImKeptMessagesFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/support/service/storage/im/ImStorageTestSupport.h"

namespace {

class ImKeptMessagesFileTest : public ImStorageTest {
 protected:
  static constexpr size_t kBytes = 4096;

  std::string filePath() { return home() + "/im.db.kept"; }
  platform::Bytes fileBytes() {
    std::ifstream in(filePath(), std::ios::binary);
    return platform::Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // A message with every field, a picture and a bubble; a group message with a picture and its last state;
  // and a group state alone.
  static ImKeptMessagesFile::Contents everything() {
    ImKeptMessagesFile::Contents c;
    auto m = message(7, 2, 1, 2000.25, ImMessageStateOnServer, ImMessageTypeChat, ImMessageSubTypeImage);
    m->setMsgFlag(5);
    m->setMsgUuid("uuid-2");
    m->setBubbleData(std::string("\xff\x00style", 7));
    attachment(m, ImMsgAttachmentTypeImage, "http://127.0.0.1/p.jpg", "/tmp/p.jpg", 203);
    c.messages.push_back(m);
    auto q = qunMessage(3, 0x1'0000'0005ull, 5000, QunMessageStateSending, 7, "mine");
    q->setRetryCount(2);
    q->setBubbleData("bubble");
    auto picture = std::make_shared<QunMsgAttachment>();
    picture->setRangeInMessage({1, 4});
    picture->setType(kQunMsgAttachmentTypePicture);
    picture->setState(QunMsgAttachmentStateToUpload);
    picture->setRemoteUrl("http://127.0.0.1/q.jpg");
    q->setAttachmentList({picture});
    c.qunRows.push_back({q, 3, 0x1'0000'0005ull, QunMessageStateAccepted});
    c.qunRows.push_back({nullptr, 3, 1, QunMessageStateFailed});
    return c;
  }
  // The message ids, then the group rows' ids, of some contents.
  static std::vector<uint64_t> ids(const ImKeptMessagesFile::Contents& c) {
    std::vector<uint64_t> out;
    for (const auto& m : c.messages) out.push_back(m->msgId().value_or(0));
    for (const auto& r : c.qunRows) out.push_back(r.msgId);
    return out;
  }
};

TEST_F(ImKeptMessagesFileTest, WhatIsWrittenIsReadBackWithEveryField) {
  {
    ImKeptMessagesFile file(filePath(), kBytes);
    ASSERT_TRUE(file.reserve());
    EXPECT_EQ(file.write(everything()), 3u);
  }
  ImKeptMessagesFile file(filePath(), kBytes);
  const auto c = file.read();
  ASSERT_EQ(c.messages.size(), 1u);
  const auto want = everything();
  const auto got = c.messages[0]->fields();
  const auto expected = want.messages[0]->fields();
  EXPECT_EQ(std::tie(got.peerId, got.msgId, got.msgDirection, got.msgType, got.msgSubType, got.msgFlag,
                     got.msgText, got.msgUuid, got.sendTime, got.recvTime, got.bubbleData),
            std::tie(expected.peerId, expected.msgId, expected.msgDirection, expected.msgType,
                     expected.msgSubType, expected.msgFlag, expected.msgText, expected.msgUuid,
                     expected.sendTime, expected.recvTime, expected.bubbleData));
  EXPECT_EQ(c.messages[0]->msgState(), ImMessageStateOnServer);
  ASSERT_EQ(got.attachmentList.size(), 1u);
  const auto& a = got.attachmentList[0];
  EXPECT_EQ(a->message(), c.messages[0]);
  EXPECT_EQ(a->rangeInMessage(), (TextRange{2, 30}));
  EXPECT_EQ(a->type(), ImMsgAttachmentTypeImage);
  EXPECT_EQ(a->state(), 203);
  ASSERT_NE(a->attachment(), nullptr);
  EXPECT_EQ(a->attachment()->remoteUrl(), "http://127.0.0.1/p.jpg");
  EXPECT_EQ(a->attachment()->localFile(), "/tmp/p.jpg");

  ASSERT_EQ(c.qunRows.size(), 2u);
  const auto& row = c.qunRows[0];
  EXPECT_EQ(std::tie(row.qunId, row.msgId, row.state), std::tie(want.qunRows[0].qunId, want.qunRows[0].msgId,
                                                                want.qunRows[0].state));
  ASSERT_NE(row.message, nullptr);
  const auto& q = *row.message;
  EXPECT_EQ(std::make_tuple(q.qunId(), q.msgId(), q.state(), q.retryCount(), q.bubbleData(), q.sendTime(),
                            q.text(), q.senderUid(), q.senderName()),
            std::make_tuple(std::optional<uint32_t>(3), std::optional<uint64_t>(0x1'0000'0005ull),
                            std::optional<int32_t>(QunMessageStateSending), std::optional<int32_t>(2),
                            std::optional<std::string>("bubble"), std::optional<uint32_t>(5000),
                            std::optional<std::string>("mine"), std::optional<uint32_t>(7),
                            std::optional<std::string>("sender")));
  ASSERT_EQ(q.attachmentList().size(), 1u);
  const auto& p = *q.attachmentList()[0];
  EXPECT_EQ(std::make_tuple(p.rangeInMessage(), p.type(), p.state(), p.remoteUrl()),
            std::make_tuple(TextRange{1, 4}, std::optional<int32_t>(kQunMsgAttachmentTypePicture),
                            std::optional<int32_t>(QunMsgAttachmentStateToUpload),
                            std::optional<std::string>("http://127.0.0.1/q.jpg")));
  EXPECT_EQ(c.qunRows[1], (ImKeptQunRow{nullptr, 3, 1, QunMessageStateFailed}));
}

TEST_F(ImKeptMessagesFileTest, AFileCutShortOrDamagedAnywhereGivesTheCopyBeforeOrNothing) {
  ImKeptMessagesFile::Contents older;
  older.messages.push_back(message(7, 1, 1, 1000, ImMessageStateSending));
  {
    ImKeptMessagesFile file(filePath(), kBytes);
    ASSERT_TRUE(file.reserve());
    ASSERT_EQ(file.write(older), 1u);
    ASSERT_EQ(file.write(older), 1u) << "the same rows again are not written again";
    ASSERT_EQ(file.write(everything()), 3u);
  }
  const platform::Bytes image = fileBytes();
  ASSERT_EQ(image.size(), kBytes);
  const auto newest = ImKeptMessagesFile::parse(image, kBytes);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->generation, 2u);
  EXPECT_EQ(ids(newest->contents), ids(everything()));
  // The newest copy is in the first half (copies alternate, the first went to the second): a head of 24
  // bytes, whose bytes 16 to 19 give the length of the rows after it.
  const size_t used = 24 + (image[16] | image[17] << 8 | image[18] << 16 | static_cast<size_t>(image[19]) << 24);
  ASSERT_LT(used, kBytes / 2);

  const auto generationOf = [&](const platform::Bytes& bytes) -> int64_t {
    const auto copy = ImKeptMessagesFile::parse(bytes, kBytes);
    return copy ? static_cast<int64_t>(copy->generation) : -1;
  };
  // Past the two copies the halves hold zeros: cuts and damage there change nothing, and are not tried.
  const size_t olderEnd = kBytes / 2 + 24 + (image[kBytes / 2 + 16] | image[kBytes / 2 + 17] << 8);
  std::vector<size_t> places;
  for (size_t at = 0; at < image.size(); ++at)
    if (at <= used + 8 || (at >= kBytes / 2 && at <= olderEnd + 8)) places.push_back(at);
  for (size_t n : places) {
    const platform::Bytes prefix(image.begin(), image.begin() + static_cast<long>(n));
    // The older copy is never whole without the newest one before it.
    EXPECT_EQ(generationOf(prefix), n >= used ? 2 : -1) << "cut at " << n;
  }
  for (size_t at : places) {
    platform::Bytes damaged = image;
    damaged[at] ^= 0x41;
    const int64_t generation = generationOf(damaged);
    EXPECT_EQ(generation, at < used ? 1 : 2) << "damaged at " << at;
    if (generation == 1) {
      EXPECT_EQ(ids(ImKeptMessagesFile::parse(damaged, kBytes)->contents), std::vector<uint64_t>{1});
    }
  }
}

TEST_F(ImKeptMessagesFileTest, RowsGoneFromTheReserveAreInNoCopyThatADamagedNewestOneLeaves) {
  ImKeptMessagesFile::Contents left;
  left.messages.push_back(message(7, 1, 1, 1000, ImMessageStateSending));
  // Every byte of a whole copy in either half, damaged in turn: what the file then gives.
  const auto damagedAnywhere = [&](const platform::Bytes& image) {
    std::vector<std::optional<std::vector<uint64_t>>> seen;
    for (size_t start : {size_t{0}, kBytes / 2}) {
      const size_t used = 24 + (image[start + 16] | image[start + 17] << 8);
      for (size_t at = start; at < start + used; ++at) {
        platform::Bytes damaged = image;
        damaged[at] ^= 0x41;
        const auto copy = ImKeptMessagesFile::parse(damaged, kBytes);
        const auto got = copy ? std::optional(ids(copy->contents)) : std::nullopt;
        if (std::find(seen.begin(), seen.end(), got) == seen.end()) seen.push_back(got);
      }
    }
    return seen;
  };
  using Seen = std::vector<std::optional<std::vector<uint64_t>>>;
  {
    // Some rows were stored or removed: the rest go over both halves.
    ImKeptMessagesFile file(filePath(), kBytes);
    ASSERT_TRUE(file.reserve());
    ASSERT_EQ(file.write(everything()), 3u);
    ASSERT_EQ(file.writeOverBoth(left), 1u);
    ASSERT_EQ(file.writeOverBoth(left), 1u) << "the same rows again are not written again";
  }
  EXPECT_EQ(damagedAnywhere(fileBytes()), (Seen{std::vector<uint64_t>{1}}));
  {
    ImKeptMessagesFile file(filePath(), kBytes);
    ASSERT_EQ(ids(file.read()), std::vector<uint64_t>{1});
    ASSERT_EQ(file.writeOverBoth({}), 0u);
  }
  EXPECT_EQ(damagedAnywhere(fileBytes()), (Seen{std::vector<uint64_t>{}}));

  // A file an earlier version left: the rows, then the copy without them, written over one half only. The
  // next start reads nothing to store and leaves no copy of them behind.
  ASSERT_TRUE(std::filesystem::remove(filePath()));
  {
    ImKeptMessagesFile file(filePath(), kBytes);
    ASSERT_TRUE(file.reserve());
    ASSERT_EQ(file.write(everything()), 3u);
    ASSERT_EQ(file.write({}), 0u);
  }
  ASSERT_EQ(ids(ImKeptMessagesFile::parse(fileBytes(), kBytes)->contents), std::vector<uint64_t>{});
  ASSERT_EQ(ImKeptMessagesFile(filePath(), kBytes).read().count(), 0u);
  const platform::Bytes image = fileBytes();
  const auto newest = ImKeptMessagesFile::parse(image, kBytes);
  ASSERT_TRUE(newest);
  for (size_t at = 0; at < 24; ++at) {
    platform::Bytes damaged = image;
    damaged[(newest->generation % 2) * (kBytes / 2) + at] ^= 0x41;
    const auto copy = ImKeptMessagesFile::parse(damaged, kBytes);
    EXPECT_TRUE(!copy || copy->contents.count() == 0) << "damaged at " << at;
  }
}

TEST_F(ImKeptMessagesFileTest, RowsThatDoNotFitLeaveTheOldestThatDo) {
  ImKeptMessagesFile::Contents many;
  for (uint32_t id = 1; id <= 40; ++id) many.messages.push_back(message(7, id, 1, 1000 + id, 200));
  many.qunRows.push_back({nullptr, 3, 1, QunMessageStateFailed});
  ImKeptMessagesFile file(filePath(), kBytes);
  ASSERT_TRUE(file.reserve());
  const size_t written = file.write(many);
  ASSERT_GT(written, 1u);
  ASSERT_LT(written, many.count());
  const auto c = ImKeptMessagesFile(filePath(), kBytes).read();
  std::vector<uint64_t> oldest;
  for (uint32_t id = 1; id <= written; ++id) oldest.push_back(id);
  EXPECT_EQ(ids(c), oldest);
}

}  // namespace
