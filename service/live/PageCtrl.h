#pragma once
// The paging state of one live-show list request (base address, next start, in flight, more pages), kept by
// the live web client for each paged list the live screens scroll.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class HTTPCore;

// The paging state of one list request of the live-show service: the list's address without the paging
// parameters, the next page's start, whether a page is in flight, whether more pages exist and whether the
// first page has been delivered yet. Each page goes out with the request context, which names this
// controller under "kPageCtrl".
//
// The context a controller keeps does not hold the controller itself: the name is added to each page as it
// is sent, so only pages in flight keep the controller alive, and a replaced controller is released once its
// last page has been answered. Main thread only.
class PageCtrl : public platform::Object {
 public:
  static constexpr int64_t kDefaultPageSize = 50;

  // `httpCore` carries the pages; it outlives every controller (the composition root owns it).
  explicit PageCtrl(HTTPCore& httpCore);
  std::string className() const override { return "PageCtrl"; }

  // Sends the next page unless one is in flight; an ended list stays marked loading and sends nothing.
  void loadNextPage();
  // Appends "&key=value" with the value percent-encoded as a query component.
  static void addUrlParam(std::string& url, const std::string& key, const std::string& value);

  HTTPCore& httpCore() const { return *httpCore_; }
  const std::optional<std::string>& baseUrl() const { return baseUrl_; }
  void setBaseUrl(std::optional<std::string> v) { baseUrl_ = std::move(v); }
  bool isLoading() const { return isLoading_; }
  void setIsLoading(bool v) { isLoading_ = v; }
  bool hasMoreData() const { return hasMoreData_; }
  void setHasMoreData(bool v) { hasMoreData_ = v; }
  bool isFirstPage() const { return isFirstPage_; }
  void setIsFirstPage(bool v) { isFirstPage_ = v; }
  int64_t startIndex() const { return startIndex_; }
  void setStartIndex(int64_t v) { startIndex_ = v; }
  int64_t pageSize() const { return pageSize_; }
  void setPageSize(int64_t v) { pageSize_ = v; }
  // The context sent with every page, naming this controller under "kPageCtrl"; None until set.
  platform::Value requestContext() const;
  // Keeps the context without its "kPageCtrl" entry (this controller is added back on every read).
  void setRequestContext(platform::Value context);
  // The list's total as the service reported it.
  const std::optional<int64_t>& amount() const { return amount_; }
  void setAmount(std::optional<int64_t> v) { amount_ = v; }
  // Rows gathered so far (the lists of one user's lives).
  const platform::Value& listData() const { return listData_; }
  void setListData(platform::Value v) { listData_ = std::move(v); }
  const std::optional<std::string>& requestUrl() const { return requestUrl_; }

 private:
  HTTPCore* httpCore_;
  std::optional<std::string> baseUrl_;
  bool isLoading_ = false;
  bool hasMoreData_ = true;
  bool isFirstPage_ = true;
  int64_t startIndex_ = 0;
  int64_t pageSize_ = kDefaultPageSize;
  platform::Value requestContext_;
  std::optional<int64_t> amount_;
  platform::Value listData_;
  std::optional<std::string> requestUrl_;
};
