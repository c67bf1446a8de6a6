// The channel model's search and logo downloads.
#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "service/storage/channel/PrivateStorage.h"
#include "service/storage/channel/PublicStorage.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpQueue.h"

// Sends channel searches through the core wrapper and turns each acknowledgement into stored
// records and a notification, and separately fetches channel logos over HTTP into local files. The
// search request returns nothing to its caller: results arrive later in the ack handler, which
// posts on success and failure alike. The logo path posts only once the file is written. Negative
// paging values are raised to 0 before the unsigned cast, since -1 would otherwise become
// 4294967295.
void ChannelModel::queryChannelInfoByName(const std::string& keyword, int index, int length) {
  platform::assertMainThread();
  core_->wrapper().sendSearchChannelByNameReq(keyword, static_cast<uint32_t>(std::max(index, 0)),
                                              static_cast<uint32_t>(std::max(length, 0)));
}

void ChannelModel::onSearchChannelByNameAck(const KvProtos::SearchChannelByNameAck& ack) {
  platform::assertMainThread();
  const int32_t result = ack.result();
  std::vector<std::shared_ptr<ChannelSearchInfo>> infos;
  uint32_t total = 0;
  // On any other result the list stays empty and the total stays 0, and both are still posted with
  // the result code, so a listener can tell a failure from a search without matches.
  if (result == KvProtos::SearchChannelByNameAck::RESULT_SUCCESS) {
    // This is the count the reply reports, not the size of the list built below: a reply with a
    // total of 50 and three channels, one lacking its sid, posts 50 with two infos.
    total = ack.total_count();
    for (const auto& channel : ack.channels()) {
      // A match without its id names no channel: nothing could join or store it.
      if (!channel.has_sid()) continue;
      auto info = std::make_shared<ChannelSearchInfo>();
      info->setSid(channel.sid());
      info->setAsid(channel.asid());
      if (channel.has_name()) info->setName(channel.name());
      if (channel.has_logo_url()) info->setUrl(channel.logo_url());
      infos.push_back(std::move(info));
    }
    if (!infos.empty()) {
      PrivateStorage::sharedObject()->saveChannelInfoArrayBySearch(infos);
      PublicStorage::sharedObject().saveChannelInfoArrayBySearch(infos);
    }
  } else {
    logError("ChannelModel::onSearchChannelByNameAck", "channel search failed, result %d", result);
  }
  platform::Value::Array array;
  for (const auto& info : infos) array.emplace_back(std::static_pointer_cast<platform::Object>(info));
  platform::Value userInfo;
  userInfo.set(kChannelSearchResultsResult, result);
  userInfo.set(kChannelSearchResultsTotalCount, total);
  userInfo.set(kChannelSearchResultsInfos, platform::Value(std::move(array)));
  postWithoutSender(kChannelSearchResultsNotification, std::move(userInfo));
}

void ChannelModel::downloadChannelLogo(const std::string& url) {
  platform::assertMainThread();
  // The download may outlive the model, so the callback holds only a weak reference and does
  // nothing if the model is gone.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [weak, url](const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt&) {
        auto self = std::static_pointer_cast<ChannelModel>(weak.lock());
        // Failed downloads end here without a notification, so listeners cannot count on an answer
        // to each request.
        if (!self || !response || response->statusCode != 200 || !data) return;
        // The one place that names downloaded files refuses names that would leave the logo folder.
        const std::string path = FileUtils::getLocalFileName(kLocalDirectoryChannel, url);
        if (path.empty()) {
          logError("ChannelModel::downloadChannelLogo", "logo address names no file, not written");
          return;
        }
        platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryChannel));
        if (!platform::writeFileAtomically(path, std::string(data->begin(), data->end()))) {
          logError("ChannelModel::downloadChannelLogo", "cannot write %s", path.c_str());
          return;
        }
        platform::Value info;
        // The url goes back exactly as requested, letting a listener match the notification to its
        // logo.
        info.set(kChannelLogoDownloadedUrlKey, url);
        self->post(kChannelLogoDownloadedNotification, std::move(info));
      });
}
