/*
 * Pairs request names with fixed JSON texts in one table held in function-local statics. The first
 * call builds the texts and then the table, which copies them; later calls return the same vector,
 * so the reference stays valid until the program exits. Several names share one text where the
 * same shape serves them, and the shapes differ on purpose in where the payload sits: an array, an
 * object or a bare number under "data", or fields beside "code".
 */
#pragma once
// Answers of the live-show service, one per request name, in the shapes the client reads: the robustness
// tests feed every prefix of each through the completion dispatcher, and the fuzz corpus starts from them.
#include <string>
#include <utility>
#include <vector>

#include "service/live/LiveRequestNames.h"

namespace livegolden {

// The first member of a pair is a plain pointer, so == on it compares addresses; compare the
// characters to look up a name.
inline const std::vector<std::pair<const char*, std::string>>& answers() {
  // The adjacent raw literals join with nothing between them, so each piece must carry its own
  // commas. The second entry has just sid and subSid, which exercises a row with the other fields
  // absent.
  static const std::string lives =
      R"({"code":1,"message":"success","liveCount":2,"data":[{"sid":1001,"subSid":1003,"channelName":"Kivo hall",)"
      R"("thumb":"http://127.0.0.1/thumbs/a.png?size=120","liveId":20001,"liveName":"夜间歌会","liveUserName":"小鹿",)"
      R"("liveTime":42,"users":980,"limit":0,"isRecommend":1,"start":1766040000000,"tabId":11,"recordUrl":"http://r/1",)"
      R"("recordId":"rec-1","decodeStatus":1,"subscribeType":1,"specificRecommend":1},{"sid":3001,"subSid":3002}]})";
  static const std::string programs =
      R"({"code":1,"data":[{"aid":501,"sid":1001,"subSid":1003,"name":"周五音乐会","thumb":"http://t/p.png?SIZE=12",)"
      R"("start":1766080000000,"reserveCount":12,"users":0,"info":"现场","status":1,"reserved":1}]})";
  // Here sidSsid packs two numbers into one string, "1001:1003", where the live entries carry sid
  // and subSid as separate numbers.
  static const std::string users =
      R"({"code":1,"data":[{"uid":20001,"nick":"小鹿","sex":0,"headUrl":"http://h/1.png","sidSsid":"1001:1003",)"
      R"("fansNum":3,"flowerNum":1520,"isVip":1,"vipGrade":5,"chargeType":2}]})";
  // Tabs nest one level: tab 11 names its parent through pId 1. The last tab has a null subTabs, a
  // case distinct from a missing key.
  static const std::string categories =
      R"({"code":1,"defaultTabId":100,"data":[{"tabId":1,"tabName":"音乐","tabIcon":"http://i/1.png","pId":0,"pLevel":0,)"
      R"("liveCount":2,"subTabs":[{"tabId":11,"tabName":"流行","pId":1,"pLevel":1,"liveCount":1}]},)"
      R"({"tabId":1008,"tabName":"节目表","subTabs":null}]})";
  // Here "data" is an object of two arrays, and the "week" entry carries an aid alone.
  static const std::string timeline =
      R"({"code":1,"data":{"today":[{"aid":601,"sid":1001,"asid":88,"ssid":1003,"name":"早安","hotText":"新",)"
      R"("thumb":"http://t/t.png?size=1","users":50,"subNum":9,"fromTime":"08:00:00","week":"1",)"
      R"("cycleDate":"1,2,3,4,5,6,0","duration":60,"status":0,"include":0,"sub":1}],"week":[{"aid":603}]}})";
  // A single live: "data" is the object itself, not an array of one.
  static const std::string oneLive =
      R"({"code":1,"data":{"sid":4001,"subSid":4005,"liveName":"Ranked night"}})";
  static const std::string world = R"({"code":1,"channelCount":1280,"onlineCount":56321})";
  static const std::string followStatus = R"({"code":1,"data":{"followed":0,"users":5}})";
  static const std::string follow =
      R"({"code":1,"anchor":{"uid":20003,"nick":"Mia","sex":0,"fansNum":1,"chargeType":1}})";
  static const std::string flag = R"({"code":1,"message":"success","data":1})";
  static const std::string anchorNum = R"({"code":1,"anchorNum":2})";
  static const std::string fansNum = R"({"code":1,"fansNum":3})";
  // The programs are out of order by start (300, 100, 200) and mix status 2 and 1, so any sorting
  // or grouping by the reader shows in the result.
  static const std::string content =
      R"({"code":1,"liveInfos":[{"sid":1,"liveId":7,"subscribeType":2}],"programs":[{"aid":1,"start":300,"status":2},)"
      R"({"aid":2,"start":100,"status":1},{"aid":3,"start":200,"status":2}]})";
  // The one text whose code is not 1, and it has no "data"; a single name in the table uses it.
  static const std::string failure = R"({"code":5,"message":"ticket invalid"})";
  // Must come after the texts above, since it copies them while it is being built.
  static const std::vector<std::pair<const char*, std::string>> all = {
      {kLiveCategoryRequestedNotification, categories},
      {kPriviewProgramRequestedNotification, programs},
      {kMySubscribeProgramRequestedNotification, programs},
      {kCategoryLiveRequestedNotification, lives},
      {kNeoRecommendInfoByCategoryIdRequestNotification, timeline},
      {kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification, oneLive},
      {kHottestLiveRequestedNotification, lives},
      {kLiveWorldInfoNotification, world},
      {kLiveFollowStatusNotification, followStatus},
      {kFollowLiveRequestedNotification, follow},
      {kCancelFollowLiveRequestedNotification, flag},
      {kUnsubscribeLiveRequestedNotification, flag},
      {kSubscribeProgramNotification, flag},
      {kUnsubscribeProgramNotification, flag},
      {kSubscribeNeoRecommendProgramNotification, flag},
      {kUnsubscribeNeoRecommendProgramNotification, failure},
      {kSearchLiveListNotification, lives},
      {kMyFolloweeRequestedNotification, users},
      {kOtherFolloweeRequestedNotification, users},
      {kMyFanRequestedNotification, users},
      {kOtherFanRequestedNotification, users},
      {kMyFolloweeCountRequestedNotification, anchorNum},
      {kMyFanCountRequestedNotification, fansNum},
      {kOtherFolloweeCountRequestedNotification, anchorNum},
      {kOtherFanCountRequestedNotification, fansNum},
      {kMyLiveRequestedNotification, lives},
      {kRecommentLiveListReceivedNotification, lives},
      {kLivesByUidRequestedNotification, lives},
      {kNewMySubscribeContentRequestedNotification, content},
      {kNewStartLiveNotification, lives},
      {kDeleteLiveRecordNotification, flag},
  };
  return all;
}

}  // namespace livegolden
