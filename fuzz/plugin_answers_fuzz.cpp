// The plug-in web service's answers as the plug-in client's completion handler takes them: the first byte
// picks the request the answer belongs to (and whether the transfer failed), the rest is the body. The
// handler checks the body and builds the records, which are read whole.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/plugin/PluginCore.h"

namespace {

// The first input byte modulo the list's length picks an entry, so the order is part of the input
// format: byte 8 gives 8 % 6 = 2, the outline request. Moving or adding entries changes what saved
// inputs mean.
const char* const kContexts[] = {kPluginPathList,    kPluginPathMessage, kPluginPathOutline,
                                 kPluginPathContent, kPluginPathManage,  "other"};
constexpr size_t kContextCount = sizeof(kContexts) / sizeof(kContexts[0]);

// A null item counts as zero. Strings add their size and numbers only their lowest bit, so absent
// or negative values need no special case.
size_t readContent(const std::shared_ptr<PluginContentItem>& item) {
  if (!item) return 0;
  return item->preText().value_or("").size() + item->imageUrl().value_or("").size() +
         item->postText().value_or("").size() + static_cast<size_t>(item->itemId().value_or(0) & 1) +
         static_cast<size_t>(item->ding().value_or(0) & 1);
}

// The outline itself must not be null, as it is dereferenced at once; only its content item may be
// missing.
size_t readOutline(const std::shared_ptr<PluginOutlineItem>& o) {
  return o->title().value_or("").size() + o->pubDate().value_or("").size() +
         static_cast<size_t>(o->contentId().value_or(0) & 1) + (o->isArticle() ? 1 : 0) + readContent(o->contentItem());
}

class Reader : public PluginCoreDelegate {
 public:
  // Runs on over all inputs, since the one reader lives in a static client; it is never checked.
  size_t seen = 0;
  void onQueriedPluginList(const Plugins& plugins) override {
    for (const auto& p : plugins)
      seen += p->name().value_or("").size() + p->logoUrl().value_or("").size() + (p->isScribed() ? 1 : 0) +
              static_cast<size_t>(p->interval().value_or(0) & 1);
  }
  void onQueriedLatestOutlineItem(const std::shared_ptr<PluginOutlineItem>& outline) override {
    seen += readOutline(outline);
  }
  void onQueriedOutLineList(const Outlines& outlines, int64_t) override {
    for (const auto& o : outlines) seen += readOutline(o);
  }
  void onQueriedContent(const std::shared_ptr<PluginAppContent>& content) override {
    seen += content->title().value_or("").size();
    for (const auto& item : content->pluginAppItems()) seen += readContent(item);
  }
  void onQueriedSubscribed(int64_t, int64_t, int64_t resCode) override { seen += static_cast<size_t>(resCode & 1); }
};

struct Client {
  Client() {
    // The HTTP core keeps its cache under the app home: a folder of the fuzzer's own.
    if (!kivofuzz::scratchFolder().empty()) setenv("KIVO_HOME", kivofuzz::scratchFolder().c_str(), 1);
    // HTTPCore is made only after the variable naming its home folder has been set.
    http = std::make_unique<HTTPCore>();
    core = std::make_unique<PluginCore>(*http);
    core->setDelegate(&reader);
  }
  // Declared before the cores so that it is destroyed last: the plug-in core holds it as delegate
  // and was built on the HTTP core.
  Reader reader;
  std::unique_ptr<HTTPCore> http;
  std::unique_ptr<PluginCore> core;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call, even for an empty input, and then shared, so state kept in the cores
  // carries over between inputs.
  static Client client;
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string context = kContexts[pick % kContextCount];
  platform::Value info;
  info.set(kHTTPCoreKeyContext, context);
  // A manage request carries a record with two fields as its user key, while the others carry the
  // bare number 7.
  if (context == kPluginPathManage) {
    platform::Value key;
    key.set("appId", 7);
    key.set("subscribeType", 1);
    info.set(kHTTPCoreKeyUserTaskKey, key);
  } else {
    info.set(kHTTPCoreKeyUserTaskKey, 7);
  }
  // An input of one byte gives an empty body, not a missing one.
  info.set(kHTTPCoreKeyReceivedData, platform::Bytes(data + 1, data + size));
  // Bytes 0xf0 to 0xff add an error beside the body. These 16 values still reach all six contexts,
  // as 240 % 6 = 0.
  if (pick >= 0xf0) info.set(kHTTPCoreKeyError, HTTPCoreError::value(platform::Error("fuzz", pick, "")));
  client.core->onRequestFinished(
      {HTTPCore::completedNotificationNameWithTaskName(kPluginRequestTaskName), nullptr, info});
  return 0;
}
