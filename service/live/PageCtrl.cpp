#include "service/live/PageCtrl.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveRequestNames.h"
#include "utils/http/HttpUtils.h"

PageCtrl::PageCtrl(HTTPCore& httpCore) : httpCore_(&httpCore) {}

void PageCtrl::addUrlParam(std::string& url, const std::string& key, const std::string& value) {
  url += "&";
  url += key;
  url += "=";
  url += HttpUtils::urlEncode(value);
}

platform::Value PageCtrl::requestContext() const {
  platform::assertMainThread();
  if (requestContext_.isNone()) return requestContext_;
  platform::Value context = requestContext_;
  // Only a controller made shared can be named; one on the stack sends its context as it is.
  if (auto self = std::const_pointer_cast<platform::Object>(weak_from_this().lock()))
    context.set(kLiveContextPageCtrl, platform::Value(self));
  return context;
}

void PageCtrl::setRequestContext(platform::Value context) {
  platform::assertMainThread();
  if (context.isDictionary()) context.dictionary().erase(kLiveContextPageCtrl);
  requestContext_ = std::move(context);
}

void PageCtrl::loadNextPage() {
  platform::assertMainThread();
  if (isLoading_) return;
  isLoading_ = true;
  if (!hasMoreData_) return;
  std::string url = baseUrl_.value_or("");
  addUrlParam(url, "startIndex", std::to_string(startIndex_));
  addUrlParam(url, "count", std::to_string(pageSize_));
  requestUrl_ = url;
  const auto taskId = httpCore_->sendGetRequestWithURLContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
      url, requestContext(), std::string(kLiveRequestNotification), std::nullopt, false, platform::Value(),
      true);
  if (!taskId) {
    // The HTTP core refused the page (the same address is still waiting) and will never answer it: the
    // list must be able to ask again.
    isLoading_ = false;
    logInfo("PageCtrl::loadNextPage", "page not queued, an identical request is waiting: %s",
            url.substr(0, url.find('?')).c_str());
  }
}
