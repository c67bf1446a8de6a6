#include "testing/peers/http/VipSiteHttp.h"

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

struct VipSiteHttp::State {
  platform::Mutex mutex;
  std::string offerFile GUARDED_BY(mutex) = VipSiteHttp::defaultOfferFile();
  int offerStatus GUARDED_BY(mutex) = 200;
  TicketChecker checker GUARDED_BY(mutex);
  std::string gate GUARDED_BY(mutex);
  int accepted GUARDED_BY(mutex) = 0;
  int refused GUARDED_BY(mutex) = 0;
};

namespace {

// A query value as sent, without decoding.
std::string rawQueryValue(const std::string& query, const std::string& key) {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return "";
}

HttpResponse page(const std::string& title, const std::string& body) {
  return HttpResponse::text(200, "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>",
                            "text/html; charset=utf-8");
}

}  // namespace

std::string VipSiteHttp::defaultOfferFile() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<config>\n"
         "  <product>\n"
         "    <kivovip name=\"一个月会员\" money=\"10\" vip_days=\"30\" id=\"vip_month\"/>\n"
         "    <kivovip name=\"三个月会员\" money=\"30\" vip_days=\"90\" id=\"vip_quarter\"/>\n"
         "    <kivovip name=\"一年会员\" money=\"100\" vip_days=\"365\" id=\"vip_year\"/>\n"
         "  </product>\n"
         "</config>\n";
}

VipSiteHttp::VipSiteHttp(HttpPeer& peer) : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  peer.route("GET", "/httpconfig/phone_pay_vip.xml", [weak](const HttpRequest&) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(404, "");
    platform::MutexLock lock(state->mutex);
    return HttpResponse::text(state->offerStatus, state->offerFile, "text/xml; charset=utf-8");
  });
  peer.route("GET", "/intro/index/", [weak](const HttpRequest&) {
    HttpResponse answer = page("会员特权", "<h1>会员特权</h1><p>专属标识、专属表情、进入满员频道</p>"
                                           "<a href=\"/intro/index/#gotopay\">立即开通</a> "
                                           "<a href=\"/intro/index/#gotopay-help\">开通帮助</a>");
    if (auto state = weak.lock()) {
      platform::MutexLock lock(state->mutex);
      answer.gate = state->gate;
    }
    return answer;
  });
  peer.route("GET", "/mood/index", [](const HttpRequest&) { return page("会员签到", "<h1>每日签到</h1><p>今日已签到</p>"); });
  peer.route("GET", "/authentication.do", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(404, "");
    TicketChecker checker;
    {
      platform::MutexLock lock(state->mutex);
      checker = state->checker;
    }
    const std::string ticket = rawQueryValue(request.query, "ticket");
    auto param = [&request](const char* key) {
      auto found = request.queryParams.find(key);
      return found == request.queryParams.end() ? std::string() : found->second;
    };
    const std::string appId = param("appid"), busiUrl = param("busiUrl");
    const bool ok = checker && !ticket.empty() && param("action") == "authenticate" && !busiUrl.empty() &&
                    checker(ticket, appId);
    platform::MutexLock lock(state->mutex);
    HttpResponse answer;
    if (!ok) {
      ++state->refused;
      answer = HttpResponse::text(403, "<html><body>认证失败</body></html>", "text/html; charset=utf-8");
    } else {
      ++state->accepted;
      answer = HttpResponse::text(302, "");
      answer.headers.emplace_back("Location", busiUrl);
    }
    answer.gate = state->gate;
    return answer;
  });
}

VipSiteHttp::~VipSiteHttp() = default;

void VipSiteHttp::setOfferFile(std::string body, int status) {
  platform::MutexLock lock(state_->mutex);
  state_->offerFile = std::move(body);
  state_->offerStatus = status;
}

void VipSiteHttp::setTicketChecker(TicketChecker checker) {
  platform::MutexLock lock(state_->mutex);
  state_->checker = std::move(checker);
}

void VipSiteHttp::holdPages(std::string gate) {
  platform::MutexLock lock(state_->mutex);
  state_->gate = std::move(gate);
}

int VipSiteHttp::acceptedTickets() const {
  platform::MutexLock lock(state_->mutex);
  return state_->accepted;
}

int VipSiteHttp::refusedTickets() const {
  platform::MutexLock lock(state_->mutex);
  return state_->refused;
}

}  // namespace kivotest
