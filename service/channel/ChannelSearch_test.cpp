// Channel search and logo downloads of the channel model end to end: the search against the loopback front
// end's directory, the results in the stores, and logos fetched from the loopback HTTP peer into the
// channel folder.
#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "service/storage/channel/PrivateStorage.h"
#include "testing/support/service/channel/ChannelDirectoryTestSupport.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpQueue.h"

namespace {

using channeltest::ChannelDirectoryTest;
using KvProtos::KvProto;

class ChannelSearchTest : public ChannelDirectoryTest {
 protected:
  struct Page {
    int64_t result = -1;
    int64_t total = -1;
    std::vector<std::shared_ptr<ChannelSearchInfo>> infos;
  };
  Page page(size_t n) const {
    size_t seen = 0;
    for (const auto& p : posted) {
      if (p.name != kChannelSearchResultsNotification || ++seen != n) continue;
      Page out;
      out.result = p.info[kChannelSearchResultsResult].asInt(-1);
      out.total = p.info[kChannelSearchResultsTotalCount].asInt(-1);
      for (const auto& v : p.info[kChannelSearchResultsInfos].asArray())
        out.infos.push_back(std::static_pointer_cast<ChannelSearchInfo>(v.asObject()));
      EXPECT_EQ(p.sender, nullptr);
      return out;
    }
    return {};
  }
  static std::vector<uint32_t> sids(const Page& p) {
    std::vector<uint32_t> out;
    for (const auto& i : p.infos) out.push_back(i->sid());
    return out;
  }
};

TEST_F(ChannelSearchTest, PagesOfTenAppendInAnswerOrderAndAreStored) {
  std::vector<kivotest::PeerDirectoryChannel> list;
  for (uint32_t i = 0; i < 25; ++i)
    list.push_back({5000 + i, i % 2 ? 600 + i : 0, "Music room " + std::to_string(i),
                    "http://img.kv/" + std::to_string(i)});
  list.push_back({6000, 60, "Talk", ""});
  directory().setChannels(list);
  loginAlice();

  // The screen asks for 10 at a time, starting at the number of matches it holds.
  std::vector<uint32_t> held;
  for (int n = 1; n <= 3; ++n) {
    channel().queryChannelInfoByName("MUSIC", int(held.size()), 10);
    ASSERT_TRUE(waitPosted(kChannelSearchResultsNotification, n));
    const auto p = page(n);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.total, 25);
    for (uint32_t sid : sids(p)) held.push_back(sid);
  }
  const auto asked = requests(KvProto::SEARCH_CHANNEL_BY_NAME_REQ);
  ASSERT_EQ(asked.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(asked[i].search_channel_by_name_req().name(), "MUSIC");
    EXPECT_EQ(asked[i].search_channel_by_name_req().start_index(), 10 * i);
    EXPECT_EQ(asked[i].search_channel_by_name_req().count(), 10u);
  }
  ASSERT_EQ(held.size(), 25u);
  for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(held[i], 5000 + i);
  const auto first = page(1);
  EXPECT_EQ(first.infos[0]->asid(), 0u);  // absent
  EXPECT_EQ(first.infos[1]->asid(), 601u);
  EXPECT_EQ(first.infos[1]->name(), "Music room 1");
  EXPECT_EQ(first.infos[1]->url(), "http://img.kv/1");

  // The matches are in the private store: a visit to one shows its name and logo from the search.
  PrivateStorage::sharedObject()->addChannelHistory(5001);
  std::optional<PrivateStorage::ChannelList> recent;
  PrivateStorage::sharedObject()->queryRecentChannelWithCallbackBlock(
      [&](PrivateStorage::ChannelList l) { recent = std::move(l); });
  ASSERT_TRUE(runUntil([&] { return recent.has_value(); }));
  ASSERT_EQ(recent->size(), 1u);
  EXPECT_EQ((*recent)[0]->desc(), "Music room 1");
  EXPECT_EQ((*recent)[0]->asid(), 601);
  EXPECT_EQ((*recent)[0]->iconUrl(), "http://img.kv/1");
}

TEST_F(ChannelSearchTest, FailedOrIncompleteAnswers) {
  directory().setChannels({{7001, 71, "Alpha", ""}});
  loginAlice();
  // A refused search posts its result with no matches.
  directory().queueResults(KvProto::SEARCH_CHANNEL_BY_NAME_ACK, {2});
  channel().queryChannelInfoByName("alpha", 0, 10);
  ASSERT_TRUE(waitPosted(kChannelSearchResultsNotification));
  EXPECT_EQ(page(1).result, 2);
  EXPECT_EQ(page(1).total, 0);
  EXPECT_TRUE(page(1).infos.empty());
  EXPECT_TRUE(lastOf(kChannelSearchResultsNotification)->info[kChannelSearchResultsInfos].isArray());

  // Hand-made answers: a match without its id is left out; an answer without its result posts nothing.
  KvProto ack;
  ack.set_type(KvProto::SEARCH_CHANNEL_BY_NAME_ACK);
  ack.mutable_search_channel_by_name_ack()->add_channels()->set_name("no id");
  EXPECT_TRUE(feed(ack));
  EXPECT_EQ(countOf(kChannelSearchResultsNotification), 1u);
  ack.mutable_search_channel_by_name_ack()->set_result(KvProtos::SearchChannelByNameAck::RESULT_SUCCESS);
  ack.mutable_search_channel_by_name_ack()->add_channels()->set_sid(7002);
  EXPECT_TRUE(feed(ack));
  ASSERT_EQ(countOf(kChannelSearchResultsNotification), 2u);
  EXPECT_EQ(page(2).result, 0);
  EXPECT_EQ(page(2).total, 0);  // absent
  EXPECT_EQ(sids(page(2)), std::vector<uint32_t>{7002});
  EXPECT_FALSE(page(2).infos[0]->name());
}

TEST_F(ChannelSearchTest, LogoIsWrittenAndAnnouncedOnlyOnSuccess) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "logo";
  directoryHttp->addLogo("/logo/hall.png", png);
  http.respond("/logo/missing.png", kivotest::HttpResponse::text(404, ""));
  http.setDefault([](const kivotest::HttpRequest&) { return kivotest::HttpResponse::text(200, "x"); });
  // One download at a time, so the outcomes come back in the order asked.
  HttpQueue::sharedObject().setMaxConcurrentTaskCount(1);

  const std::string missing = http.baseUrl() + "/logo/missing.png";
  const std::string escaping = http.baseUrl() + "/logo/..%2Fescape.png";
  const std::string good = http.baseUrl() + "/logo/hall.png";
  channel().downloadChannelLogo(missing);   // 404
  channel().downloadChannelLogo(escaping);  // 200, but its name would leave the folder
  channel().downloadChannelLogo(good);
  channel().downloadChannelLogo(good);  // duplicates are not suppressed
  ASSERT_TRUE(waitPosted(kChannelLogoDownloadedNotification, 2));
  EXPECT_EQ(http.requestCount(), 4u);
  for (const auto& p : posted) {
    if (p.name != kChannelLogoDownloadedNotification) continue;
    EXPECT_EQ(p.info[kChannelLogoDownloadedUrlKey].asString(), good);
    EXPECT_EQ(p.sender.get(), &channel());
  }
  std::string written;
  ASSERT_TRUE(platform::readFile(FileUtils::getLocalFileName(kLocalDirectoryChannel, good), &written));
  EXPECT_EQ(written, png);
  EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectoryChannel, escaping), "");
  EXPECT_FALSE(FileUtils::isFileExists(FileUtils::getLocalDirectory(kLocalDirectoryChannel) + "missing.png"));
  EXPECT_FALSE(FileUtils::isFileExists(FileUtils::getCacheDirectory() + "escape.png"));
}

}  // namespace
