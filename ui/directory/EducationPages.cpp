/*
 * Turns the configured base address into course page addresses, recognises those pages again when
 * a web view asks to load a link, and acts on the answer. Links are split by parseAddress and
 * judged by isServicePage, on which the recharge, channel and market checks all rest.
 * EducationLinkRules maps the results to navigation, where returning false stops the load because
 * the link was handled or blocked here. Its shared state is the pay page: opening one releases the
 * one before, and reaching the market or destroying the rules releases it too.
 */
#include "ui/directory/EducationPages.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/Configuration.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "utils/http/HttpUtils.h"

namespace {

// Has no trailing slash because pageUrl joins it directly to paths that begin with one.
constexpr const char* kLoopbackHost = "http://127.0.0.1:18080";

std::string lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The scheme, host, port, path and query of an absolute http or https address: what decides which page it is.
struct PageAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // the default port of the scheme when none is written
  std::string path;    // "/" when empty
  std::string query;
};

std::optional<PageAddress> parseAddress(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return std::nullopt;
  PageAddress a;
  a.scheme = lower(url.substr(0, colon));
  if (a.scheme != "http" && a.scheme != "https") return std::nullopt;
  const size_t authorityStart = colon + 3;
  size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  const std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
  // A user part ("name@host") only makes an address look like another host's.
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  const size_t portColon = authority.rfind(':');
  if (portColon == std::string::npos) {
    a.host = lower(authority);
    a.port = a.scheme == "https" ? "443" : "80";
  } else {
    a.host = lower(authority.substr(0, portColon));
    a.port = authority.substr(portColon + 1);
    if (a.port.empty()) a.port = a.scheme == "https" ? "443" : "80";
    if (a.port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  }
  if (a.host.empty()) return std::nullopt;
  // The fragment is cut off before the search for "?", so a question mark inside a fragment does
  // not start a query.
  const size_t fragment = url.find('#', authorityEnd);
  const std::string rest =
      url.substr(authorityEnd, fragment == std::string::npos ? std::string::npos : fragment - authorityEnd);
  const size_t question = rest.find('?');
  a.path = rest.substr(0, question);
  if (a.path.empty()) a.path = "/";
  if (question != std::string::npos) a.query = rest.substr(question + 1);
  return a;
}

// The first value of a query parameter as written, or nullopt when the query has none.
std::optional<std::string> rawQueryValue(const std::string& query, const std::string& name) {
  size_t at = 0;
  // With "a=1&opensid=7" the first pair is "a=1", then at moves to 4 and the second pair yields
  // "7". After the last pair, at becomes size + 1, which ends the loop.
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    // The "=" is part of the comparison, so neither "opensid2=5" nor a bare "opensid" matches the
    // name "opensid".
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

EducationConfig EducationConfig::defaults() {
  EducationConfig c;
  c.host = kLoopbackHost;
  return c;
}

EducationConfig EducationConfig::current() {
  // Starts from the default and replaces it only after every check has passed, so each early
  // return still gives a complete configuration.
  EducationConfig c = defaults();
  const platform::Value section = platform::Configuration::sharedObject().section("education");
  if (!section.isDictionary()) return c;
  const platform::Value& host = section["host"];
  if (!host.isString()) return c;
  std::string text = host.asString();
  while (!text.empty() && text.back() == '/') text.pop_back();
  // Paths are appended to this text, so a query or fragment in it would swallow them. A path
  // prefix is accepted, and isServicePage allows for it.
  if (auto parsed = parseAddress(text);
      parsed && parsed->query.empty() && text.find('#') == std::string::npos)
    c.host = text;
  return c;
}

std::string EducationPages::getTicket() {
  // A missing token and an empty one are treated alike, so the ticket parameter is never left
  // blank.
  auto token = AppModel::sharedObject().getToken(kTicketAppId, std::nullopt);
  return token && !token->empty() ? *token : std::string(kNoTicket);
}

void EducationPages::addUrlParam(std::string& url, const std::string& name, const std::string& value) {
  // The empty test must come first, since back() on an empty string is undefined.
  url += url.empty() || url.back() != '?' ? "&" : "";
  url += name + "=" + HttpUtils::urlEncode(value);
}

std::string EducationPages::withoutQuery(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

std::string EducationPages::pageUrl(const char* path, const std::string& ticket) const {
  // The closing "?" tells addUrlParam to leave out the "&", so ticket "0" ends the address with
  // "?ticket=0".
  std::string url = base_ + path + "?";
  addUrlParam(url, "ticket", ticket);
  return url;
}

bool EducationPages::isServicePage(const std::string& url, const char* path) const {
  auto page = parseAddress(url);
  auto base = parseAddress(base_);
  if (!page || !base) return false;
  // A bare "/" is dropped, or the expected path would begin with two slashes. A base path of
  // "/edu" makes the expected page "/edu/ostrelb/myCourse".
  const std::string basePath = base->path == "/" ? std::string() : base->path;
  return page->scheme == base->scheme && page->host == base->host && page->port == base->port &&
         page->path == basePath + path;
}

std::optional<int32_t> EducationPages::courseChannelId(const std::string& url) const {
  // Passing this check proves that the address parses, which is why the result of parseAddress can
  // be dereferenced on the next line without a test.
  if (!isServicePage(url, kMyCoursePath)) return std::nullopt;
  auto value = rawQueryValue(parseAddress(url)->query, kChannelParam);
  // Ten digits are enough for 2147483647 and always fit a long long, so std::stoll cannot throw
  // here.
  if (!value || value->empty() || value->size() > 10 ||
      value->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long id = std::stoll(*value);
  // Ten digits can still be too large: 9999999999 is turned away here, as is 0.
  if (id < 1 || id > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(id);
}

EducationLinkRules::EducationLinkRules(std::function<void()> onBackToCourseMarket, EducationPages pages)
    : onBackToCourseMarket_(std::move(onBackToCourseMarket)), pages_(std::move(pages)) {}

EducationLinkRules::~EducationLinkRules() { releasePayPage(); }

void EducationLinkRules::releasePayPage() {
  // The page is shared and may outlive this object, so its pointer back must be cleared before the
  // reference is dropped. Calling this again with no page does nothing.
  if (payPage_) payPage_->setDelegate(nullptr);
  payPage_.reset();
}

bool EducationLinkRules::shouldStartLoadInCoursePage(const platform::UrlRequest& request) {
  auto* navigator = ShellNavigator::current();
  if (pages_.isRechargeLink(request.url)) {
    // Without a navigator the buying link is still kept out of the course page; it simply opens
    // nothing.
    if (!navigator) return false;
    releasePayPage();
    payPage_ = std::make_shared<ZFBWebViewController>();
    payPage_->setMTitle(EducationPages::kPayPageTitle);
    // Set before loadRequest, so that the delegate is in place for the page's first request.
    payPage_->setDelegate(this);
    navigator->pushViewController(payPage_, true);
    payPage_->view();  // the page's web view exists once it is pushed
    payPage_->loadRequest(request);
    return false;
  }
  if (auto sid = pages_.courseChannelId(request.url)) {
    if (navigator) navigator->joinChannel(*sid);
    return false;
  }
  return true;
}

std::optional<bool> EducationLinkRules::shouldStartLoadWithRequest(ZFBWebViewController& page,
                                                                   const platform::UrlRequest& request,
                                                                   platform::WebViewNavigationType) {
  logInfo(__func__, "ZFB:%s", EducationPages::withoutQuery(request.url).c_str());
  if (!pages_.isCourseMarket(request.url)) return true;
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(&page, true);
  // The page is asking this very question: it goes once the question is answered.
  auto held = payPage_;
  releasePayPage();
  // The block is empty on purpose: its captured copy keeps the page alive until the main queue has
  // run and dropped it, after this method has returned.
  platform::DispatchQueue::main()->async([held] {});
  // Runs after the pay page is released, so the callback finds payPage() null and may cause a new
  // one to be opened.
  if (onBackToCourseMarket_) onBackToCourseMarket_();
  return false;
}
