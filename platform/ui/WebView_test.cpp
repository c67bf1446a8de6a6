#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/screen/ScreenTest.h"
#include "testing/tls/TestAuthority.h"

namespace platform {
namespace {

using kivotest::HttpPeer;
using kivotest::HttpRequest;
using kivotest::HttpResponse;

const char* typeName(WebViewNavigationType t) {
  switch (t) {
    case WebViewNavigationType::LinkClicked: return "link";
    case WebViewNavigationType::FormSubmitted: return "form";
    case WebViewNavigationType::BackForward: return "back-forward";
    case WebViewNavigationType::Reload: return "reload";
    case WebViewNavigationType::FormResubmitted: return "resubmit";
    case WebViewNavigationType::Other: return "other";
  }
  return "";
}

struct PageLog : WebViewDelegate {
  std::string base;
  std::vector<std::string> calls;
  std::string refuse;  // addresses containing this are refused
  bool done = false;
  std::string strip(const std::string& url) const { return url.rfind(base, 0) == 0 ? url.substr(base.size()) : url; }
  bool shouldStartLoadWithRequest(WebView&, const UrlRequest& r, WebViewNavigationType t) override {
    calls.push_back("should " + strip(r.url) + " " + typeName(t));
    return refuse.empty() || r.url.find(refuse) == std::string::npos;
  }
  void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
  void webViewDidFinishLoad(WebView& w) override {
    calls.push_back("finish " + strip(w.request().url));
    done = true;
  }
  void didFailLoadWithError(WebView&, const WebError& e) override {
    calls.push_back("fail " + e.domain + " " + std::to_string(e.code));
    done = true;
  }
};

class WebViewTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(peer.start());
    log.base = peer.baseUrl();
    web = std::make_shared<WebView>(Rect(0, 20, 320, 460));
    web->setDelegate(&log);
    window->addSubview(web);
    peer.route("GET", "/page", [](const HttpRequest&) {
      return HttpResponse::text(200, "<html><head><title>Hall</title></head><body><p>Welcome &amp; hello</p>"
                                     "<script>var x = '<b>';</script><a href=\"/two\">Next</a></body></html>",
                                "text/html");
    });
    peer.route("GET", "/two", [](const HttpRequest&) { return HttpResponse::text(200, "<p>Two</p>", "text/html"); });
  }
  void TearDown() override {
    web->setDelegate(nullptr);
    peer.stop();
    ScreenTest::TearDown();
  }
  bool load(const std::string& path) {
    log.done = false;
    web->loadRequest(UrlRequest::requestWithURL(peer.baseUrl() + path));
    return runUntil([&] { return log.done; });
  }
  HttpPeer peer;
  PageLog log;
  std::shared_ptr<WebView> web;
};

TEST_F(WebViewTest, LoadCallsTheDelegateInOrderAndShowsThePage) {
  ASSERT_TRUE(load("/page"));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /page other", "start", "finish /page"}));
  EXPECT_EQ(web->pageTitle(), "Hall");
  EXPECT_EQ(web->pageText(), "Welcome & hello Next");
  EXPECT_EQ(driver.screenText(), (std::vector<std::string>{"Welcome & hello Next"}));
  EXPECT_FALSE(web->isLoading());

  log.calls.clear();
  log.done = false;
  ASSERT_TRUE(web->clickLink("Next"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /two link", "start", "finish /two"}));
  EXPECT_TRUE(web->canGoBack());
  log.calls.clear();
  log.done = false;
  web->goBack();
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /page back-forward", "start", "finish /page"}));
  EXPECT_TRUE(web->canGoForward());
}

TEST_F(WebViewTest, HttpsPagesLoadOnlyWithTheirAuthorityAmongTheTrustedRoots) {
  kivotest::TestAuthority authority;
  const auto identity = authority.issueLoopbackIdentity();
  HttpPeer tls;
  ASSERT_TRUE(tls.setTlsIdentity(identity.certificatePem, identity.privateKeyPem));
  ASSERT_TRUE(tls.start());
  tls.respond("/secure", HttpResponse::text(200, "<html><head><title>Secure</title></head></html>", "text/html"));
  const std::string roots = Paths::join(home(), "roots.pem");
  ASSERT_TRUE(authority.writeCertificate(roots));
  log.done = false;
  web->loadRequest(UrlRequest::requestWithURL(tls.baseUrl() + "/secure"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_NE(web->pageTitle(), "Secure");
  EXPECT_EQ(0u, tls.requestCount());
  Configuration::sharedObject().setRoot(
      Value(Value::Dictionary{{"tls", Value::Dictionary{{"trustedRoots", Value::Array{roots}}}}}));
  log.done = false;
  web->loadRequest(UrlRequest::requestWithURL(tls.baseUrl() + "/secure"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(web->pageTitle(), "Secure");
  tls.stop();
}

TEST_F(WebViewTest, ARefusedRedirectInterruptsTheLoad) {
  peer.route("GET", "/go", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(302, "");
    r.headers.push_back({"Location", "/elsewhere?x=1"});
    return r;
  });
  log.refuse = "elsewhere";
  ASSERT_TRUE(load("/go"));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /go other", "start", "should /elsewhere?x=1 other",
                                                 "fail WebKitErrorDomain 102"}));
  for (auto& r : peer.requests()) EXPECT_NE(r.path, "/elsewhere");
  // Allowed, the redirect is followed without another start.
  log.refuse.clear();
  log.calls.clear();
  peer.route("GET", "/elsewhere", [](const HttpRequest&) { return HttpResponse::text(200, "there"); });
  ASSERT_TRUE(load("/go"));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /go other", "start", "should /elsewhere?x=1 other",
                                                 "finish /elsewhere?x=1"}));
}

TEST_F(WebViewTest, ScriptsAreAnsweredByThePagesHostAndRecorded) {
  ASSERT_TRUE(load("/page"));
  ScriptHost::shared().setAnswer(peer.baseUrl() + "/page", "document.body.scrollHeight;", "1200");
  ScriptHost::shared().setAnswer("*", "refreshAct('x')", "ok");
  EXPECT_EQ(web->evaluateScript("document.body.scrollHeight;"), "1200");
  EXPECT_EQ(web->evaluateScript("refreshAct('x')"), "ok");
  EXPECT_EQ(web->evaluateScript("unknown()"), "");
  ASSERT_EQ(web->evaluatedScripts().size(), 3u);
  EXPECT_EQ(web->evaluatedScripts()[0], (std::pair<std::string, std::string>{peer.baseUrl() + "/page", "document.body.scrollHeight;"}));
}

TEST_F(WebViewTest, OwnSchemeNavigationsAreOfferedAndNeverFetched) {
  ASSERT_TRUE(load("/page"));
  size_t before = peer.requestCount();
  log.calls.clear();
  log.refuse = "objc://";
  web->navigate("objc://actContent/%E4%BD%A0", WebViewNavigationType::LinkClicked);
  runUntilIdle();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should objc://actContent/%E4%BD%A0 link"}));
  log.refuse.clear();
  log.calls.clear();
  web->navigate("kivo://channel/100", WebViewNavigationType::Other);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should kivo://channel/100 other", "fail WebKitErrorDomain 101"}));
  EXPECT_EQ(peer.requestCount(), before);
  EXPECT_EQ(web->request().url, peer.baseUrl() + "/page");
}

TEST_F(WebViewTest, ANavigationRefusedDuringALoadInterruptsIt) {
  peer.route("GET", "/slow", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(200, "late");
    r.gate = "slow";
    return r;
  });
  web->loadRequest(UrlRequest::requestWithURL(peer.baseUrl() + "/slow"));
  ASSERT_TRUE(peer.waitForRequests(1));
  log.refuse = "objc://";
  web->navigate("objc://close", WebViewNavigationType::Other);
  EXPECT_EQ(log.calls.back(), "fail WebKitErrorDomain 102");
  EXPECT_FALSE(web->isLoading());
  peer.openGate("slow");
  runFor(0.1);
  EXPECT_EQ(log.calls.back(), "fail WebKitErrorDomain 102");
}

TEST_F(WebViewTest, CookiesSetByThePeerAreSentBackAndDeletedByHost) {
  peer.route("GET", "/login", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(200, "in");
    r.headers.push_back({"Set-Cookie", "sid=abc123; Path=/; HttpOnly"});
    r.headers.push_back({"Set-Cookie", "keep=1; Path=/; Max-Age=315360000"});
    return r;
  });
  std::vector<std::string> cookieHeaders;
  peer.route("GET", "/next", [&](const HttpRequest& req) {
    cookieHeaders.push_back(req.header("cookie"));
    return HttpResponse::text(200, "next");
  });
  ASSERT_TRUE(load("/login"));
  auto cookies = CookieStore::shared().cookiesForHost("127.0.0.1");
  ASSERT_EQ(cookies.size(), 2u);
  ASSERT_TRUE(load("/next"));
  ASSERT_EQ(cookieHeaders.size(), 1u);
  EXPECT_NE(cookieHeaders[0].find("sid=abc123"), std::string::npos);
  EXPECT_NE(cookieHeaders[0].find("keep=1"), std::string::npos);
  // The persistent cookie is kept in the app home.
  std::ifstream file(CookieStore::filePath());
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("keep"), std::string::npos);
  EXPECT_EQ(content.find("sid"), std::string::npos);
  EXPECT_EQ(CookieStore::shared().deleteCookiesForHost("127.0.0.1"), 2u);
  EXPECT_TRUE(CookieStore::shared().cookiesForHost("127.0.0.1").empty());
  ASSERT_TRUE(load("/next"));
  EXPECT_EQ(cookieHeaders.back(), "");
}

TEST_F(WebViewTest, InMemoryHtmlAndFailures) {
  log.done = false;
  web->loadHTMLString("<b>Hi</b> there", "");
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should about:blank other", "start", "finish about:blank"}));
  EXPECT_EQ(web->pageText(), "Hi there");
  log.calls.clear();
  log.done = false;
  web->loadRequest(UrlRequest::requestWithURL("http://127.0.0.1:" + std::to_string(HttpPeer::refusedPort()) + "/"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(log.calls.back(), "fail NSURLErrorDomain -1004");
}

TEST_F(WebViewTest, ATimeOutAndAStopFailTheLoad) {
  peer.route("GET", "/stall", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(200, "never");
    r.stall = true;
    return r;
  });
  UrlRequest request = UrlRequest::requestWithURL(peer.baseUrl() + "/stall");
  request.timeoutInterval = 0.2;
  log.done = false;
  web->loadRequest(request);
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(log.calls.back(), "fail NSURLErrorDomain -1001");
  log.calls.clear();
  request.timeoutInterval = 60;
  web->loadRequest(request);
  ASSERT_TRUE(peer.waitForRequests(2));
  web->stopLoading();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /stall other", "fail NSURLErrorDomain -999"}));
  EXPECT_FALSE(web->isLoading());
}

TEST(WebViewUrls, ResolvesReferencesAgainstThePage) {
  struct Case {
    const char* base;
    const char* ref;
    const char* out;
  } cases[] = {
      {"http://h:1/a/b?q#f", "c", "http://h:1/a/c"},
      {"http://h:1/a/b", "/x", "http://h:1/x"},
      {"http://h:1/a/b", "//other/y", "http://other/y"},
      {"http://h:1/a/b?q", "?z", "http://h:1/a/b?z"},
      {"http://h:1/a/b#f", "#g", "http://h:1/a/b#g"},
      {"http://h:1", "p", "http://h:1/p"},
      {"http://h:1/a", "objc://x", "objc://x"},
  };
  for (auto& c : cases) EXPECT_EQ(resolveUrl(c.base, c.ref), c.out) << c.base << " + " << c.ref;
  EXPECT_EQ(urlHost("https://user@Example.COM:8080/p"), "example.com");
  EXPECT_EQ(urlScheme("OBJC://a"), "objc");
  EXPECT_EQ(urlScheme("no scheme/a:b"), "");
}

}  // namespace
}  // namespace platform
