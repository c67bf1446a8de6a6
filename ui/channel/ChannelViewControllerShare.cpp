// The room's share entry: the channel, or the show running in it, offered to the social networks through
// the share screen with a ready text, the channel page's web link and, for a show, its picture.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/MainThread.h"
#include "service/channel/ChannelModel.h"
#include "service/storage/live/LiveInfo.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/share/WeiboShareViewController.h"
#include "ui/shell/ShareUtils.h"
#include "ui/shell/ShellNavigator.h"

namespace {

constexpr const char* kChannelShareFormat = "我正在使用#手机Kivo#，《%@》挺有意思，快来和我一起围观吧。进入链接:%@";
constexpr const char* kLiveShareFormat = "我正在使用#手机Kivo#看直播，《%@》挺有意思，快来和我一起围观吧。直播链接:%@";
constexpr const char* kUnnamedLiveFormat = "频道%d";

// The format's two text places filled in order.
std::string fill(std::string format, const std::string& first, const std::string& second) {
  for (const std::string* text : {&first, &second}) {
    const auto at = format.find("%@");
    if (at == std::string::npos) break;
    format.replace(at, 2, *text);
  }
  return format;
}

std::string numbered(const char* format, int64_t n) {
  std::string out(format);
  out.replace(out.find("%d"), 2, std::to_string(n));
  return out;
}

}  // namespace

void ChannelViewController::onRecordAndShare() {
  platform::assertMainThread();
  auto* navigator = ShellNavigator::current();
  if (!navigator || navigator->isGuest()) return;
  hideMenuView();

  auto& channel = ChannelModel::sharedObject();
  auto& ui = ChannelUiModel::sharedObject();
  const std::shared_ptr<LiveInfo> live = ui.getCurrentLiveInfo();
  const uint32_t sid = channel.topSid();
  const uint32_t asid = channel.asid();
  const int64_t liveSid = live ? live->sid().value_or(0) : 0;
  // The page is reached by the short number when the show is this channel's and it has one.
  const uint32_t first = liveSid == static_cast<int64_t>(sid) && asid != 0 ? asid : static_cast<uint32_t>(liveSid);
  const std::string link = ShareUtils::generateChannelShareUrl(first, sid);

  auto info = channel.curChannelInfo();
  const std::vector<uint32_t> queue = info ? info->micqueueUsers() : std::vector<uint32_t>{};
  std::string name;
  std::string text;
  if (!live || live->liveId().value_or(0) <= 0) {
    name = info && info->name() ? *info->name() : std::string();
    if (name.empty()) name = std::to_string(first);
    text = fill(kChannelShareFormat, name, link);
  } else {
    name = live->liveName().value_or("");
    if (name.empty() && !queue.empty())
      if (auto user = channel.getUserInfo(queue.front())) name = user->nickname;
    if (name.empty()) name = numbered(kUnnamedLiveFormat, sid);
    text = fill(kLiveShareFormat, name, link);
  }

  std::string image;
  if (live && live->thumb() && !live->thumb()->empty()) {
    image = *live->thumb();
  } else if (!queue.empty()) {
    if (auto photo = ui.getLocalMicqueueBigPhoto(queue.front())) image = *photo;
  }

  auto share = std::make_shared<WeiboShareViewController>();
  share->setInputTextString(text);
  share->setTitleText(name);
  share->setSharedUrl(link);
  share->setSharedImage(image);
  navigator->pushViewControllerFromBottom(share);
}
