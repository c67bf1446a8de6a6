#pragma once
// The course pages of the education web service, shared by the live world's education screen and the
// recommended-channels screen: their addresses with the account's ticket, the rules for links met inside
// them (buying a course through the pay web page, joining a bought course's channel) and the pay page's
// way back to the course market.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/WebView.h"
#include "ui/shop/ZFBWebViewController.h"

// The education web service's base address, read from the configuration's "education" section each time
// it is needed:
//   {"education": {"host": "http://127.0.0.1:18080"}}   scheme (http or https), host and optional port,
//                                                       without a trailing "/"
// A missing or unusable value takes the default, the loopback HTTP server of kivo-peers.
struct EducationConfig {
  std::string host;
  static EducationConfig current();
  static EducationConfig defaults();
};

// The addresses of the course pages and what a link inside them is. Links are parsed and compared by
// scheme, host, port and path, never by a substring of their text, so a page on another host or path, or one
// that only names a course address in its query, is an ordinary page.
class EducationPages {
 public:
  static constexpr const char* kTicketAppId = "5060";
  static constexpr const char* kNoTicket = "0";
  static constexpr const char* kCourseMarketPath = "/ostrelb/courseMarket";
  static constexpr const char* kMyCoursePath = "/ostrelb/myCourse";
  static constexpr const char* kRechargePath = "/ostrelb/recharge";
  static constexpr const char* kChannelParam = "opensid";
  static constexpr const char* kPayPageTitle = "购买课程";
  // The tabs of the two pages.
  static constexpr const char* kCourseMarketName = "课程市场";
  static constexpr const char* kCourseBoughtName = "已购课程";

  explicit EducationPages(std::string base = EducationConfig::current().host) : base_(std::move(base)) {}
  const std::string& base() const { return base_; }

  // The account's web token of the education application, "0" when there is none.
  static std::string getTicket();
  // Appends "name=value" ("&name=value" unless the address ends in "?"); the value is percent-encoded.
  static void addUrlParam(std::string& url, const std::string& name, const std::string& value);
  // The address without its query and fragment: what a log line may show of it.
  static std::string withoutQuery(const std::string& url);

  std::string courseMarketUrl(const std::string& ticket) const { return pageUrl(kCourseMarketPath, ticket); }
  std::string courseBoughtUrl(const std::string& ticket) const { return pageUrl(kMyCoursePath, ticket); }

  // A link to the buying page of the service.
  bool isRechargeLink(const std::string& url) const { return isServicePage(url, kRechargePath); }
  // The channel a link into a bought course's channel opens: the my-courses page with "opensid" a decimal
  // channel id (1 to 2147483647); nullopt for any other address, also when "opensid" is empty.
  std::optional<int32_t> courseChannelId(const std::string& url) const;
  // The course market page (any query): where the pay page ends.
  bool isCourseMarket(const std::string& url) const { return isServicePage(url, kCourseMarketPath); }

 private:
  std::string pageUrl(const char* path, const std::string& ticket) const;
  bool isServicePage(const std::string& url, const char* path) const;
  std::string base_;
};

// What both screens do with links: a course page's buying link opens the pay web page (pushed through the
// application's navigation, titled "购买课程", this object its delegate) and loads there; a channel link
// joins the channel; the pay page's arrival at the course market pops and releases it and calls
// `onBackToCourseMarket`. The pay page's addresses are logged without their query.
class EducationLinkRules : public ZFBWebViewControllerDelegate {
 public:
  explicit EducationLinkRules(std::function<void()> onBackToCourseMarket,
                              EducationPages pages = EducationPages());
  ~EducationLinkRules() override;
  EducationLinkRules(const EducationLinkRules&) = delete;
  EducationLinkRules& operator=(const EducationLinkRules&) = delete;

  const EducationPages& pages() const { return pages_; }
  // The answer of a course page's web-view delegate: whether the request loads in the page.
  bool shouldStartLoadInCoursePage(const platform::UrlRequest& request);
  std::optional<bool> shouldStartLoadWithRequest(ZFBWebViewController& page,
                                                 const platform::UrlRequest& request,
                                                 platform::WebViewNavigationType type) override;
  // The pay page while it is open.
  ZFBWebViewController* payPage() const { return payPage_.get(); }
  // Lets go of the pay page (its delegate cleared) without navigating.
  void releasePayPage();

 private:
  std::function<void()> onBackToCourseMarket_;
  EducationPages pages_;
  std::shared_ptr<ZFBWebViewController> payPage_;
};
