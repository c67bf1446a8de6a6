/*
 * Keeps one fixed table that ties each act name to a second name and to the roads the act takes,
 * as a bit mask. One function hands out the whole table, the other looks up the roads of a single
 * act. Nothing here changes at run time.
 */
#include "service/statistics/StatisticActs.h"

namespace {

constexpr uint32_t kLink = kStatisticRoadLink;
constexpr uint32_t kReport = kStatisticRoadReport;
constexpr uint32_t kSpool = kStatisticRoadSpool;
constexpr uint32_t kBehaviour = kStatisticRoadBehaviour;
constexpr uint32_t kEvent = kStatisticRoadEvent;

// Roads are combined with |, so test them with & and not ==: "sjkivo1v1accept" has both the link
// and the behaviour bit. The second name is no key, since "sjkivo1v1callstat" and
// "sjkivo1v1callend" share theirs but take different roads.
constexpr StatisticAct kActs[] = {
    {"sjkivoinfo", "reportActive", kLink | kSpool},
    {"install", "installKivo", kReport},
    {"update", "updateClient", kReport},
    {"sjkivoreg", "registerSucceed", kReport},
    {"sjkivoRegFai", "registerFailed", kReport},
    {"sjkivologin", "handleImLoggedin/handleLoginFailed", kReport},
    {"sjkivochanin", "handleChannelJoinSuccessed", kLink},
    {"sjkivochanerror", "handleChannelJoinFailed", kLink},
    {"sjkivoChanExit", "exitChannel", kLink},
    {"sjkivoonchc", "switchChannel", kLink},
    {"sjkivomsf", "showView", kLink},
    {"sjkivoonsearch", "openSearchView", kLink},
    {"sjkivoonclass", "openLiveCategory", kLink},
    {"sjkivovieclass", "openLiveCategoryContents", kLink},
    {"sjkivoclasschan", "joinLiveCategoryChannelForCategory", kLink},
    {"sjkivofollow", "followForType", kLink},
    {"sjkivolivenoti", "enterLiveForecast", kLink},
    {"sjkivorecfollow", "receiveSubscribeNofitication", kLink},
    {"sjkivofollowvie", "enterMySubscribe", kLink},
    {"sjkivoonliview", "enterLiveShow", kLink},
    {"sjkivoendlive", "stopLiveShow", kLink},
    {"sjkivomuster", "inviteForLiveShow", kLink},
    {"sjkivoplrecliv", "playLiveShow", kLink},
    {"sjkivochvideoplay", "channelVideoStartForSid", kLink},
    {"sjkivochvideostop", "channelVideoStopForSid", kLink},
    {"sjkivobubble", "setMessageBubblesItemWithType", kLink},
    {"sjkivokntab", "knOpenKNTab", kLink},
    {"sjkivoknplay", "knEnterKNShow", kLink},
    {"sjkivokndonate", "knSendGift", kLink},
    {"sjkivoknpay", "knChargeMoney", kLink},
    {"sjkivo1v1callout", "statTrigger1v1Call", kLink | kBehaviour},
    {"sjkivo1v1accept", "statAccept1v1Call", kLink | kBehaviour},
    {"sjkivo1v1reject", "statReject1v1Call", kLink | kBehaviour},
    {"sjkivo1v1enterdnd", "statOnTouchDNDMode", kLink | kBehaviour},
    {"sjkivo1v1passdnd", "statOnPassDNDMode", kLink | kBehaviour},
    {"sjkivo1v1crash", "statOnCrashedCall", kLink | kBehaviour},
    {"sjkivo1v1callstat", "statOnCallFinished", kLink},
    {"sjkivo1v1callend", "statOnCallFinished", kEvent},
    {"sjkivoentjoinchannel", "statJoinEntChannel", kLink},
    {"sjkivoentsendgift", "statSendGiftAmount", kLink | kBehaviour},
    {"sjkivovip", "statJoinVIPPage/statVIPRechargeAmount", kLink},
    {"sjkivoenterplugin_%s_%s", "statEnterPluginOutline", kBehaviour},
    {"sjkivochannelin", "handleSubChannelChanged", kEvent},
    {"sjkivodo", "reportHeartbeatStat", kLink},
};

}  // namespace

// The table has no end marker, so a caller that walks it needs the count; null is accepted by one
// that does not. The pointer stays valid for the whole run.
const StatisticAct* statisticActs(size_t* count) {
  if (count) *count = sizeof kActs / sizeof kActs[0];
  return kActs;
}

// Compares the full text, case included, and the first match wins, so a second row for the same
// act would have no effect here.
uint32_t statisticRoadsOf(const std::string& act) {
  for (const StatisticAct& a : kActs) {
    if (act == a.act) return a.roads;
  }
  // An act that is not listed, or an empty one, takes the link road.
  return kStatisticRoadLink;
}
