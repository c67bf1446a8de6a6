#pragma once
// What the live-show web client reports to the live model: each request's parsed answer as live records,
// and every failure with its request context.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "service/live/LiveRecords.h"
#include "service/storage/live/LiveCategory.h"
#include "service/storage/live/LiveInfo.h"
#include "service/storage/live/ProgramInfo.h"

class PageCtrl;

// What the live web client tells its owner (the live model). Every answer is optional; a failure of any
// request comes to onError with the request's own context. Ids taken from a request context are passed as
// the context holds them (a number, or None when the context lacks it).
class LiveCoreDelegate {
 public:
  using Categories = std::vector<std::shared_ptr<LiveCategory>>;
  using Lives = std::vector<std::shared_ptr<LiveInfo>>;
  using Programs = std::vector<std::shared_ptr<ProgramInfo>>;
  using Timeline = std::vector<std::shared_ptr<NeoRecommendProgramInfo>>;
  using Followees = std::vector<std::shared_ptr<MyFolloweeInfo>>;
  using Fans = std::vector<std::shared_ptr<MyFanInfo>>;
  using Id = platform::Value;

  virtual ~LiveCoreDelegate() = default;

  virtual void onLiveCategoryRequested(const Categories& /*categories*/, int64_t /*defaultCategoryId*/) {}
  virtual void onNeoRecommendInfoRequested(const Timeline& /*programs*/, const Id& /*categoryId*/) {}
  virtual void onNeoRecommendLiveInfoRequested(const Lives& /*lives*/, const Id& /*categoryId*/,
                                               const Id& /*sid*/, const Id& /*subSid*/) {}
  virtual void onRequestHottestLive(const Lives& /*lives*/) {}
  virtual void onRequestCategoryLive(const Lives& /*lives*/, const Id& /*categoryId*/) {}
  virtual void onRequestPreviewProgram(const Programs& /*programs*/) {}
  virtual void onRequestMySubcribeProgram(const Programs& /*programs*/) {}
  virtual void onLiveWorldInfoRequested(const std::shared_ptr<LiveWorldInfo>& /*info*/) {}
  virtual void onRecommentLive(const Lives& /*lives*/, const Id& /*liveId*/) {}
  virtual void onSearchLiveList(const Lives& /*lives*/, const Id& /*searchContent*/) {}
  virtual void onLiveFollowStatus(const std::shared_ptr<FollowStatus>& /*status*/, const Id& /*liveId*/) {}
  // `liveId` is the anchor the request named (the followee may lack its uid).
  virtual void onFollowLiveRequested(bool /*result*/, const std::shared_ptr<MyFolloweeInfo>& /*followee*/,
                                     const Id& /*liveId*/) {}
  virtual void onCancelFollowRequested(bool /*result*/, const Id& /*liveId*/) {}
  virtual void onUnsubscribeLiveRequested(bool /*result*/, const Id& /*liveId*/, const Id& /*cateId*/) {}
  virtual void onSubscribeProgram(bool /*result*/, const Id& /*aid*/) {}
  virtual void onUnsubscribeProgram(bool /*result*/, const Id& /*aid*/) {}
  virtual void onSubscribeNeoRecommendProgram(bool /*result*/, const Id& /*aid*/, const Id& /*sid*/) {}
  virtual void onUnsubscribeNeoRecommendProgram(bool /*result*/, const Id& /*aid*/, const Id& /*sid*/) {}
  virtual void onMyFolloweeRequested(const Followees& /*followees*/) {}
  virtual void onOtherFolloweeRequseted(const Followees& /*followees*/, const Id& /*uid*/) {}
  virtual void onMyFanRequested(const Fans& /*fans*/) {}
  virtual void onOtherFanRequested(const Fans& /*fans*/, const Id& /*uid*/) {}
  virtual void onMyFolloweeCountRequested(int64_t /*count*/) {}
  virtual void onMyFanCountRequested(int64_t /*count*/) {}
  virtual void onOtherFolloweeCountRequested(int64_t /*count*/, const Id& /*uid*/) {}
  virtual void onOtherFanCountRequested(int64_t /*count*/, const Id& /*uid*/) {}
  // Never called: creating a live sends nothing.
  virtual void onCreateLiveRequested(bool /*result*/, const Id& /*liveId*/) {}
  virtual void onMyLiveRequested(const Lives& /*lives*/) {}
  virtual void onLivesByUidRequested(const Lives& /*lives*/, const Id& /*uid*/,
                                     const std::shared_ptr<PageCtrl>& /*pageCtrl*/) {}
  virtual void onNewMySubcribeLiveRequested(const std::shared_ptr<MySubscriteData>& /*data*/) {}
  virtual void onNewStartLiveRequested(const Lives& /*lives*/, const Id& /*categoryId*/) {}
  virtual void onDeleteLiveRecord(const Id& /*recordId*/) {}
  // Required: a failed transfer, a reply that is not JSON, or a code other than 1.
  virtual void onError(const platform::Error& error, const platform::Value& context) = 0;
};
