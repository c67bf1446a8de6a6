#include "testing/peers/http/EducationHttp.h"

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

struct EducationHttp::State {
  platform::Mutex mutex;
  TicketChecker checker GUARDED_BY(mutex);
  uint32_t courseChannel GUARDED_BY(mutex) = EducationHttp::kDefaultCourseChannel;
  std::vector<std::string> tickets GUARDED_BY(mutex);
  int accepted GUARDED_BY(mutex) = 0;
};

namespace {

HttpResponse page(const std::string& title, const std::string& body) {
  return HttpResponse::text(200,
                            "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>",
                            "text/html; charset=utf-8");
}

std::string link(const std::string& href, const std::string& text) {
  return "<a href=\"" + href + "\">" + text + "</a> ";
}

// The greeting of a course page: the checker's verdict on the ticket, recorded.
std::string greeting(const std::shared_ptr<EducationHttp::State>& state, const HttpRequest& request) {
  auto found = request.queryParams.find("ticket");
  const std::string ticket = found == request.queryParams.end() ? std::string() : found->second;
  EducationHttp::TicketChecker checker;
  {
    platform::MutexLock lock(state->mutex);
    state->tickets.push_back(ticket);
    checker = state->checker;
  }
  const bool ok = checker && !ticket.empty() && checker(ticket);
  if (ok) {
    platform::MutexLock lock(state->mutex);
    ++state->accepted;
  }
  return ok ? "<p>欢迎回来</p>" : "<p>游客请先登录</p>";
}

}  // namespace

EducationHttp::EducationHttp(HttpPeer& peer) : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  peer.route("GET", "/ostrelb/courseMarket", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(404, "");
    const std::string host = request.header("host");
    const size_t colon = host.rfind(':');
    const std::string port = colon == std::string::npos ? std::string() : host.substr(colon);
    const std::string origin = "http://" + host;
    return page("课程市场", "<h1>课程市场</h1>" + greeting(state, request) +
                                link("/ostrelb/recharge?course=7", "购买吉他入门") +
                                link("http://localhost" + port + "/ostrelb/recharge?course=7", "别处购买") +
                                link("/ostrelb/rechargeAll?course=7", "全部购买") +
                                link("/ostrelb/elsewhere?next=" + origin + "/ostrelb/recharge", "推荐购买"));
  });
  peer.route("GET", "/ostrelb/myCourse", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(404, "");
    const std::string origin = "http://" + request.header("host");
    uint32_t sid = 0;
    {
      platform::MutexLock lock(state->mutex);
      sid = state->courseChannel;
    }
    const std::string id = std::to_string(sid);
    return page(
        "已购课程",
        "<h1>已购课程</h1>" + greeting(state, request) + link("/ostrelb/myCourse?opensid=" + id, "进入课堂") +
            link("/ostrelb/myCourse?opensid=", "空课堂") +
            link("/ostrelb/myCourseList?opensid=" + id, "课堂列表") +
            link("/ostrelb/elsewhere?from=" + origin + "/ostrelb/myCourse?opensid=" + id, "课堂介绍"));
  });
  peer.route("GET", "/ostrelb/recharge", [](const HttpRequest&) {
    return page("购买课程", "<h1>支付宝付款</h1><a href=\"/ostrelb/courseMarket?paid=1\">支付完成</a>");
  });
  for (const char* path : {"/ostrelb/elsewhere", "/ostrelb/rechargeAll", "/ostrelb/myCourseList"}) {
    peer.route("GET", path, [](const HttpRequest&) { return page("课程介绍", "<h1>课程介绍</h1>"); });
  }
}

EducationHttp::~EducationHttp() = default;

void EducationHttp::setTicketChecker(TicketChecker checker) {
  platform::MutexLock lock(state_->mutex);
  state_->checker = std::move(checker);
}

void EducationHttp::setCourseChannel(uint32_t sid) {
  platform::MutexLock lock(state_->mutex);
  state_->courseChannel = sid;
}

std::vector<std::string> EducationHttp::tickets() const {
  platform::MutexLock lock(state_->mutex);
  return state_->tickets;
}

int EducationHttp::acceptedTickets() const {
  platform::MutexLock lock(state_->mutex);
  return state_->accepted;
}

}  // namespace kivotest
