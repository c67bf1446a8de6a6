/*
 * Drives a WebView against a loopback HTTP peer and checks what its delegate is told, what the
 * peer receives and what is drawn; the last tests exercise WebPage and the address helpers without
 * a view. The fixture's delegate turns callbacks into strings, so the course of a load compares as
 * one list. Loads end asynchronously: a test clears the done flag, starts a navigation, then runs
 * the loop until a finish or a failure sets the flag. Tap tests go through the drawn page instead,
 * so they also need layout to have settled before a control is looked up.
 */
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/WebPage.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/screen/ScreenTest.h"
#include "testing/tls/TestAuthority.h"

namespace platform {
namespace {

using kivotest::HttpPeer;
using kivotest::HttpRequest;
using kivotest::HttpResponse;

// Gives the word that ends each "should" entry in the log. The switch has no default, so a
// compiler that warns about switches can point out a new enumerator; the empty string is for
// values outside the enum.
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

// Delegate that records callbacks in the order they arrive, as "should <address> <type>", "start",
// "finish <address>" and "fail <domain> <code>". Both endings set done and nothing here clears it,
// so a test must reset it before a load it wants to wait for.
struct PageLog : WebViewDelegate {
  std::string base;
  std::vector<std::string> calls;
  std::string refuse;  // addresses containing this are refused
  bool done = false;
  std::string strip(const std::string& url) const { return url.rfind(base, 0) == 0 ? url.substr(base.size()) : url; }
  bool shouldStartLoadWithRequest(WebView&, const UrlRequest& r, WebViewNavigationType t) override {
    calls.push_back("should " + strip(r.url) + " " + typeName(t));
    // The empty test has to come first: searching for an empty string succeeds at position 0,
    // which would refuse every address.
    return refuse.empty() || r.url.find(refuse) == std::string::npos;
  }
  void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
  void webViewDidFinishLoad(WebView& w) override {
    // The address is read from the view at the moment of the callback, so after a redirect it is
    // the final one: a load of /go ends as "finish /elsewhere?x=1".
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
    // A failed assertion here ends SetUp, and gtest then skips the test body, so tests can rely on
    // a running peer and a view in the window.
    ASSERT_TRUE(peer.start());
    log.base = peer.baseUrl();
    // The view starts 20 points below the window's top, so view and window coordinates differ and
    // tests convert between them before tapping or reading pixels.
    web = std::make_shared<WebView>(Rect(0, 20, 320, 460));
    web->setDelegate(&log);
    window->addSubview(web);
    // This page holds an entity, a script with a tag inside a string literal, and a root-relative
    // link, so its text shows whether entities are decoded and scripts left out.
    peer.route("GET", "/page", [](const HttpRequest&) {
      return HttpResponse::text(200, "<html><head><title>Hall</title></head><body><p>Welcome &amp; hello</p>"
                                     "<script>var x = '<b>';</script><a href=\"/two\">Next</a></body></html>",
                                "text/html");
    });
    peer.route("GET", "/two", [](const HttpRequest&) { return HttpResponse::text(200, "<p>Two</p>", "text/html"); });
  }
  void TearDown() override {
    // The view keeps the delegate as a raw pointer to a member of this fixture. Clearing it first
    // means that whatever the shutdown does to an open load is not reported to the log.
    web->setDelegate(nullptr);
    peer.stop();
    ScreenTest::TearDown();
  }
  // Loads a path on the peer and waits for its end. True means the load ended, by success or by
  // failure, so callers still check the log or the page to learn which.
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

  // Both are reset before the click: the old entries would spoil the list comparison, and a done
  // left from the first load would end the wait at once.
  log.calls.clear();
  log.done = false;
  ASSERT_TRUE(web->clickLink("Next"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /two link", "start", "finish /two"}));
  // Two pages are in the history now, with the index at 1, so there is one to go back to. After
  // goBack the index is 0, and 0 + 1 < 2 makes going forward possible.
  EXPECT_TRUE(web->canGoBack());
  log.calls.clear();
  log.done = false;
  web->goBack();
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  // Going back is a full navigation: it is offered to the delegate with its own type and reports
  // start and finish again.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /page back-forward", "start", "finish /page"}));
  EXPECT_TRUE(web->canGoForward());
}

// Loads the same address twice in the same view, before and after the authority's certificate is
// configured as a trusted root, so the new setting has to take effect without a new view.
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
  // The wait above ends on failure too, so the outcome is read from the title and from the peer:
  // with the certificate rejected during the handshake, no HTTP request gets through.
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
  // The redirect is offered as a second "should" after the single "start", and refusing it ends
  // the load with kWebKitErrorFrameLoadInterrupted.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /go other", "start", "should /elsewhere?x=1 other",
                                                 "fail WebKitErrorDomain 102"}));
  // The log proves the redirect was offered; the peer's own list proves that refusing it kept the
  // request from being sent.
  for (auto& r : peer.requests()) EXPECT_NE(r.path, "/elsewhere");
  // Allowed, the redirect is followed without another start.
  log.refuse.clear();
  log.calls.clear();
  // The route is given by path alone and still serves the redirected request, which carries ?x=1.
  peer.route("GET", "/elsewhere", [](const HttpRequest&) { return HttpResponse::text(200, "there"); });
  ASSERT_TRUE(load("/go"));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /go other", "start", "should /elsewhere?x=1 other",
                                                 "finish /elsewhere?x=1"}));
}

TEST_F(WebViewTest, ScriptsAreAnsweredByThePagesHostAndRecorded) {
  ASSERT_TRUE(load("/page"));
  // The first answer is tied to the page's full address, the second to any page through "*". A
  // script with neither gets an empty string.
  ScriptHost::shared().setAnswer(peer.baseUrl() + "/page", "document.body.scrollHeight;", "1200");
  ScriptHost::shared().setAnswer("*", "refreshAct('x')", "ok");
  EXPECT_EQ(web->evaluateScript("document.body.scrollHeight;"), "1200");
  EXPECT_EQ(web->evaluateScript("refreshAct('x')"), "ok");
  EXPECT_EQ(web->evaluateScript("unknown()"), "");
  // All three calls are recorded, the unanswered one included, each as a pair of page address and
  // script text.
  ASSERT_EQ(web->evaluatedScripts().size(), 3u);
  EXPECT_EQ(web->evaluatedScripts()[0], (std::pair<std::string, std::string>{peer.baseUrl() + "/page", "document.body.scrollHeight;"}));
}

TEST_F(WebViewTest, OwnSchemeNavigationsAreOfferedAndNeverFetched) {
  ASSERT_TRUE(load("/page"));
  // Counted after the page has loaded, so the comparison at the end covers the two navigations
  // alone.
  size_t before = peer.requestCount();
  log.calls.clear();
  log.refuse = "objc://";
  web->navigate("objc://actContent/%E4%BD%A0", WebViewNavigationType::LinkClicked);
  runUntilIdle();
  // With no load running, a refusal is silent: one offer, no start and no failure. The percent
  // escapes reach the delegate undecoded.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should objc://actContent/%E4%BD%A0 link"}));
  log.refuse.clear();
  log.calls.clear();
  web->navigate("kivo://channel/100", WebViewNavigationType::Other);
  // An accepted address with a scheme the view does not fetch fails with
  // kWebKitErrorCannotShowUrl. The list is compared without running the loop, so the failure has
  // to be told within navigate itself.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should kivo://channel/100 other", "fail WebKitErrorDomain 101"}));
  EXPECT_EQ(peer.requestCount(), before);
  // Even the accepted navigation leaves the shown page's request in place, since nothing was
  // loaded to replace it.
  EXPECT_EQ(web->request().url, peer.baseUrl() + "/page");
}

TEST_F(WebViewTest, ANavigationRefusedDuringALoadInterruptsIt) {
  peer.route("GET", "/slow", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(200, "late");
    // The peer holds this answer back until the gate is opened, which keeps the load open while
    // the test navigates.
    r.gate = "slow";
    return r;
  });
  web->loadRequest(UrlRequest::requestWithURL(peer.baseUrl() + "/slow"));
  // Waits until the request has reached the peer, so the refusal below meets a load that is really
  // under way.
  ASSERT_TRUE(peer.waitForRequests(1));
  log.refuse = "objc://";
  web->navigate("objc://close", WebViewNavigationType::Other);
  EXPECT_EQ(log.calls.back(), "fail WebKitErrorDomain 102");
  EXPECT_FALSE(web->isLoading());
  // Lets the held answer go after the load was interrupted, then runs the loop briefly: a late
  // answer must not add a finish after the failure.
  peer.openGate("slow");
  runFor(0.1);
  EXPECT_EQ(log.calls.back(), "fail WebKitErrorDomain 102");
}

TEST_F(WebViewTest, CookiesSetByThePeerAreSentBackAndDeletedByHost) {
  peer.route("GET", "/login", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(200, "in");
    r.headers.push_back({"Set-Cookie", "sid=abc123; Path=/; HttpOnly"});
    // Max-Age counts seconds, here 3650 days, which makes this cookie persistent. The sid cookie
    // above has no lifetime and so belongs to the session.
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
  // The session cookie was sent back to the peer just above but must not be written to disk.
  EXPECT_EQ(content.find("sid"), std::string::npos);
  // Deletion goes by host without the port and returns how many cookies were removed: sid and keep
  // make 2.
  EXPECT_EQ(CookieStore::shared().deleteCookiesForHost("127.0.0.1"), 2u);
  EXPECT_TRUE(CookieStore::shared().cookiesForHost("127.0.0.1").empty());
  ASSERT_TRUE(load("/next"));
  EXPECT_EQ(cookieHeaders.back(), "");
}

TEST_F(WebViewTest, APagesPicturesAreFetchedWithTheCookiesItsLoadSet) {
  peer.route("GET", "/album", [](const HttpRequest&) {
    HttpResponse r =
        HttpResponse::text(200, "<html><body><p>Album</p><img src=\"/pic.png\"></body></html>", "text/html");
    r.headers.push_back({"Set-Cookie", "sid=abc123; Path=/"});
    return r;
  });
  // The 404 is enough here, as the test looks at the picture's request and not at its content.
  peer.route("GET", "/pic.png", [](const HttpRequest&) { return HttpResponse::text(404, ""); });
  ASSERT_TRUE(load("/album"));
  // The load is done before its pictures are fetched, so the second request has to be waited for
  // before it is read at index 1.
  ASSERT_TRUE(peer.waitForRequests(2));
  const HttpRequest picture = peer.requests().at(1);
  EXPECT_EQ("/pic.png", picture.path);
  EXPECT_EQ("sid=abc123", picture.header("cookie"));
}

TEST_F(WebViewTest, InMemoryHtmlAndFailures) {
  log.done = false;
  web->loadHTMLString("<b>Hi</b> there", "");
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  // Markup from memory goes through the same callbacks as a fetched page, and with an empty base
  // address it is reported as about:blank.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should about:blank other", "start", "finish about:blank"}));
  EXPECT_EQ(web->pageText(), "Hi there");
  log.calls.clear();
  log.done = false;
  web->loadRequest(UrlRequest::requestWithURL("http://127.0.0.1:" + std::to_string(HttpPeer::refusedPort()) + "/"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  // In NSURLErrorDomain, -1004 means that the connection to the host could not be made.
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
  // The peer stalls, so the 0.2 second limit ends the load; -1001 is the time-out code.
  EXPECT_EQ(log.calls.back(), "fail NSURLErrorDomain -1001");
  log.calls.clear();
  // Raised so that the time-out cannot end the second load before stopLoading does.
  request.timeoutInterval = 60;
  web->loadRequest(request);
  // The count includes the timed-out load's request, so 2 means that the second load has reached
  // the peer.
  ASSERT_TRUE(peer.waitForRequests(2));
  web->stopLoading();
  // Stopping reports -999, the code for a cancelled load, before stopLoading returns. The load is
  // stopped before its start was told, so the list has no "start".
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /stall other", "fail NSURLErrorDomain -999"}));
  EXPECT_FALSE(web->isLoading());
}

// ---- the page as drawn

uint32_t rgbAt(const Image& image, Point p) {
  // Points are scaled to pixels: at scale 2 the point (20, 65) reads pixel (40, 130). The mask
  // drops the top byte, alpha, so results compare with plain RGB values.
  return image.pixelAt(static_cast<int>(p.x * image.scale()), static_cast<int>(p.y * image.scale())) & 0xFFFFFF;
}

// Encodes a picture of one colour as PNG bytes in a string, ready to be a response body. Each
// pixel is written lowest byte first, so 0xFFFF0000 becomes 00 00 FF FF: blue, green, red, alpha.
// An empty string means that the image or its encoding failed, which the caller has to check.
std::string solidPng(int width, int height, uint32_t argb) {
  Bytes pixels;
  for (int i = 0; i < width * height; ++i)
    for (int b = 0; b < 4; ++b) pixels.push_back(static_cast<uint8_t>(argb >> (8 * b)));
  auto image = Image::imageWithPixels(Image::Format::Argb32, width, height, pixels);
  auto png = image ? image->pngRepresentation() : std::nullopt;
  return png ? std::string(png->begin(), png->end()) : std::string();
}

class WebPageTapTest : public WebViewTest {
 protected:
  // Taps the page where it draws the control with the text, as a finger on the screen would.
  bool tapControl(const std::string& text) {
    // Cleared before the tap, so a load that ends while the driver is still tapping is not missed.
    log.done = false;
    return driver.tapInPage(web.get(), text);
  }
  // Form requests in the order the peer received them, filled by the handler that the forms test
  // installs.
  std::vector<HttpRequest> seen;
};

TEST_F(WebPageTapTest, TapsOnDrawnLinksAndSubmitButtonsNavigateAsThePageSays) {
  // The first form mixes fields that must be sent with two that must not: an unchecked box and the
  // submit button that is not tapped. The second has a select, a textarea and a button without a
  // type, which HTML treats as a submit button.
  peer.route("GET", "/forms", [](const HttpRequest&) {
    return HttpResponse::text(
        200,
        "<html><body><h1>Shop</h1><p>Pick one. <a href=\"/two?x=1\">Next page</a> <a href=\"#top\">Top</a></p>"
        "<form action=\"/search\" method=\"get\"><input type=\"hidden\" name=\"page\" value=\"2\">"
        "<input type=\"text\" name=\"q\" value=\"kivo hall\"><input type=\"checkbox\" name=\"hd\" checked>"
        "<input type=\"checkbox\" name=\"sd\"><input type=\"submit\" name=\"go\" value=\"Find\">"
        "<input type=\"submit\" name=\"other\" value=\"Elsewhere\"></form>"
        "<form action=\"order\" method=\"POST\"><input type=\"hidden\" name=\"id\" value=\"7\">"
        "<select name=\"pay\"><option value=\"a\">Alipay</option><option value=\"u\" selected>UnionPay</option></select>"
        "<textarea name=\"note\">a b&amp;c</textarea><button>Buy now</button>"
        "<button type=\"button\">Just a button</button></form></body></html>",
        "text/html");
  });
  auto keep = [this](const HttpRequest& r) {
    seen.push_back(r);
    return HttpResponse::text(200, "<p>Done</p>", "text/html");
  };
  peer.route("GET", "/search", keep);
  peer.route("POST", "/order", keep);
  ASSERT_TRUE(load("/forms"));
  // A page shown as plain text has no laid-out page, and then there would be no controls to tap.
  ASSERT_NE(web->page(), nullptr);
  screenshot("forms");
  log.calls.clear();

  // The link's words are where a finger finds them.
  ASSERT_TRUE(tapControl("Next page"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /two?x=1 link", "start", "finish /two?x=1"}));
  EXPECT_EQ(web->pageText(), "Two");

  web->goBack();
  // The wait looks at the text and the loading state because done is still true from the link's
  // load and would end it at once.
  ASSERT_TRUE(runUntil([&] { return web->pageText().rfind("Shop", 0) == 0 && !web->isLoading(); }));
  driver.settle();
  log.calls.clear();
  // A link to a place on the page itself is offered and loads nothing; a tap beside every control does
  // nothing.
  ASSERT_TRUE(tapControl("Top"));
  ASSERT_TRUE(driver.tapAt(web->convertPointToView(Point{300, 40}, nullptr)));
  runFor(0.1);
  // One entry covers both taps: the fragment link resolves to /forms#top and is offered without a
  // start, and the tap on blank space adds nothing.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"should /forms#top link"}));
  log.calls.clear();

  // A get form sends its fields in the address, with the tapped button's name only.
  ASSERT_TRUE(tapControl("Find"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  ASSERT_EQ(seen.size(), 1u);
  // Fields come in page order: the space in "kivo hall" becomes a plus, the checked box without a
  // value sends "on", and the tapped button adds go=Find. The boxes and buttons left out are sd
  // and other.
  EXPECT_EQ(seen[0].query, "page=2&q=kivo+hall&hd=on&go=Find");
  EXPECT_EQ(log.calls.front(), "should /search?page=2&q=kivo+hall&hd=on&go=Find form");

  // A post form sends them in its body, encoded, to its address resolved against the page.
  web->goBack();
  ASSERT_TRUE(runUntil([&] { return web->pageText().rfind("Shop", 0) == 0 && !web->isLoading(); }));
  driver.settle();
  ASSERT_TRUE(tapControl("Buy now"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].path, "/order");
  // The selected option gives pay=u. The textarea's a b&amp;c is first read as "a b&c" and then
  // encoded, so its ampersand becomes %26 and does not split the field. The button has no name and
  // adds nothing.
  EXPECT_EQ(seen[1].body, "id=7&pay=u&note=a+b%26c");
  EXPECT_EQ(seen[1].header("content-type"), "application/x-www-form-urlencoded");

  // A plain button submits nothing.
  web->goBack();
  ASSERT_TRUE(runUntil([&] { return web->pageText().rfind("Shop", 0) == 0 && !web->isLoading(); }));
  driver.settle();
  log.calls.clear();
  // A button of type "button" has no control frame, so there is nothing to tap, while the submit
  // button beside it is found.
  ASSERT_FALSE(web->frameOfControl("Just a button"));
  ASSERT_TRUE(web->frameOfControl("Buy now"));
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WebPageTapTest, ThePageIsDrawnWithItsBoxesAndPicturesAndALongPageScrolls) {
  const std::string png = solidPng(40, 30, 0xFFFF0000);
  ASSERT_FALSE(png.empty());
  peer.route("GET", "/red.png", [png](const HttpRequest&) { return HttpResponse::text(200, png, "image/png"); });
  std::string tall = "<html><head><style>.band { background-color: #0000ff; height: 50px }</style></head>"
                     "<body style=\"margin:0\"><div class=\"band\"></div><img src=\"/red.png\"><img src=\"/missing.png\">";
  for (int i = 0; i < 60; ++i) tall += "<p>Line " + std::to_string(i) + "</p>";
  tall += "<a href=\"/two\">Bottom link</a></body></html>";
  peer.route("GET", "/tall", [tall](const HttpRequest&) { return HttpResponse::text(200, tall, "text/html"); });
  ASSERT_TRUE(load("/tall"));
  // The picture comes after the page and takes its place in the layout.
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0);
    return web->page() && web->page()->pendingImages().empty();
  }));
  driver.settle();
  auto shot = renderScreen();
  ASSERT_TRUE(shot);
  // Samples are taken relative to the view's corner in the window. With no body margin the band
  // covers y 0 to 50 and the 40 by 30 picture starts below it, so (160, 25) and (20, 65) fall well
  // inside them.
  const Point origin = web->convertPointToView(Point{0, 0}, nullptr);
  EXPECT_EQ(rgbAt(*shot, Point{origin.x + 160, origin.y + 25}), 0x0000FFu);  // the styled band
  EXPECT_EQ(rgbAt(*shot, Point{origin.x + 20, origin.y + 65}), 0xFF0000u);   // the picture below it
  EXPECT_EQ(rgbAt(*shot, Point{origin.x + 300, origin.y + 65}), 0xFFFFFFu);
  screenshot("page");
  // A web view with a clear background shows what is under it where the page draws nothing.
  window->setBackgroundColor(Color::rgba(0, 1, 0));
  web->setBackgroundColor(Color::clear());
  auto clear = renderScreen();
  ASSERT_TRUE(clear);
  // The same point was white before; now the window's green shows through, while the band is still
  // painted in its own colour.
  EXPECT_EQ(rgbAt(*clear, Point{origin.x + 300, origin.y + 65}), 0x00FF00u);
  EXPECT_EQ(rgbAt(*clear, Point{origin.x + 160, origin.y + 25}), 0x0000FFu);
  web->setBackgroundColor(Color::whiteColor());

  // The bottom link is below the screen until the page scrolls.
  auto* scroll = web->scrollView();
  ASSERT_GT(scroll->contentSize().height, 2 * web->bounds().height());
  auto before = web->frameOfControl("Bottom link");
  ASSERT_TRUE(before);
  // Frames are given as the page is scrolled now, so a link below the visible part has a top edge
  // beyond the view's height of 460.
  EXPECT_GT(before->minY(), web->bounds().height());
  ASSERT_TRUE(driver.scrollTo(scroll, scroll->maximumContentOffset())) << driver.lastError();
  driver.settle();
  auto after = web->frameOfControl("Bottom link");
  ASSERT_TRUE(after);
  EXPECT_LE(after->maxY(), web->bounds().height());
  ASSERT_TRUE(tapControl("Bottom link"));
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(web->pageText(), "Two");
  EXPECT_EQ(scroll->contentOffset().y, scroll->minimumContentOffset().y) << "a new page starts at its top";
}

TEST_F(WebViewTest, APageBeyondTheEnginesLimitsIsShownAsItsText) {
  std::string deep;
  // Nested far too deeply for the engine's default limits. The load still completes, with no
  // laid-out page and with the text drawn in its place.
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  deep += "Deep</div>";
  log.done = false;
  web->loadHTMLString(deep, "");
  ASSERT_TRUE(runUntil([&] { return log.done; }));
  EXPECT_EQ(web->page(), nullptr);
  EXPECT_EQ(web->pageText(), "Deep");
  EXPECT_EQ(driver.screenText(), (std::vector<std::string>{"Deep"}));
  EXPECT_FALSE(web->frameOfControl("Deep"));
}

TEST(WebPageLimits, OneStepBeyondEachLimitIsRefused) {
  // Small limits keep the cases short, and many come in pairs around a limit: 10 nested divs pass
  // and 11 fail, 3 open bold tags pass and 4 fail. Fifty pairs of opening and closing div tags
  // pass with maxTags at 50, so closing tags do not count.
  WebPageLimits limits;
  limits.maxBytes = 4000;
  limits.maxTags = 50;
  limits.maxNesting = 10;
  limits.maxOpenFormatting = 3;
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string html;
    bool within;
  };
  const Case cases[] = {
      {repeat("<div>", 10), true},
      {repeat("<div>", 11), false},
      {repeat("<div></div>", 50), true},
      {repeat("<br>", 51), false},
      // Elements closed by the next of their kind, and void ones, nest nothing.
      {repeat("<p>", 40), true},
      {repeat("<td><img>", 25), true},
      {repeat("<b>", 3), true},
      {repeat("<b>", 4), false},
      {repeat("<b>x</b>", 40), true},
      // Markup inside scripts and comments is no markup.
      {"<script>" + repeat("<div>", 40) + "</script>", true},
      {"<!--" + repeat("<div>", 40) + "-->", true},
      // A comment ends where the parser ends it.
      {"<!-->" + repeat("<div>", 11), false},
      {"<!--->" + repeat("<div>", 11), false},
      {"<!-- x --!>" + repeat("<div>", 11) + "-->", false},
      // Inside a picture a style is markup.
      {"<svg><style>" + repeat("<g>", 11) + "</style></svg>", false},
      {std::string(4001, 'x'), false},
      // Truncated and malformed markup stays within.
      {"<div", true},
      {"<", true},
      {"<!-- open", true},
      {"<script>never closed <div><div>", true},
      {"</div></div></b><div>", true},
  };
  // The message shows the first 60 characters, enough to recognise a case whose markup may run to
  // thousands.
  for (const Case& c : cases) EXPECT_EQ(WebPage::withinLimits(c.html, limits), c.within) << c.html.substr(0, 60);
  // A cell's column span is bounded, the rest of the page kept as it is.
  EXPECT_EQ(WebPage::preparedHtml("<td colspan=\"999999999999\">a</td><TD COLSPAN=65>b<td colspan=3>", WebPageLimits()),
            "<td colspan=\"64\">a</td><TD COLSPAN=64>b<td colspan=3>");
}

TEST(WebPageLimits, MalformedPagesLayOutAndDrawWithoutHarm) {
  // Cut-off tags, unclosed cells and lists, raw bytes, and sizes that are negative or huge. Each
  // is within the default limits, so create must return a page, for the empty string too.
  const char* pages[] = {
      "", "<", "<html", "<table><tr><td>a<td>b<tr><td colspan=\"999999\">c</table>", "<a href=\"/x\">open link",
      "<form><input type=\"submit\"", "<img src=\"\x01\xff\">", "<p style=\"width:-5px;font-size:99999px\">big</p>",
      "<ul><li>a<li><ol><li>b</ol></ul>", "<select><option selected><option selected></select>",
      "<div style=\"position:absolute;left:-99999px\">x</div>"};
  for (const char* html : pages) {
    auto page = WebPage::create(html, "http://127.0.0.1/");
    ASSERT_NE(page, nullptr) << html;
    // The page is laid out before it is drawn or searched. The answers of the last two calls are
    // dropped, because the check is that they return at all.
    page->layout(320);
    RecordingGraphicsContext context;
    page->draw(context, Rect(0, 0, 320, 480));
    page->navigationAt(Point{10, 10});
    page->frameOfControl("x");
  }
}

TEST(WebPageLimits, GeneratedTagSoupEitherStaysWithinAndLaysOutOrIsRefused) {
  const char* tokens[] = {"<div>", "</div>", "<b>", "</b>", "<p>", "<table>", "<tr>", "<td colspan=99999>", "</table>",
                          "<a href='/x'>", "</a>", "<!--", "-->", "<!-->", "<svg>", "<style>", "</style>", "<script>",
                          "</script>", "<input type=submit value=OK>", "<form method=post>", "</form>", "word ",
                          "<img src=/i.png>", "<ul><li>", "<br>", "&amp;", "<", "<i><u><s>", "<select><option>"};
  // A fixed seed makes every run build the same 400 documents. The unsigned arithmetic wraps by
  // definition, and the shift drops the low bits, which repeat soonest in such a generator. The
  // first call yields 13884438, so the first document has 13884438 % 400 = 38 tokens.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int laidOut = 0;
  for (int doc = 0; doc < 400; ++doc) {
    std::string html;
    const uint32_t length = next() % 400;
    for (uint32_t i = 0; i < length; ++i) html += tokens[next() % (sizeof(tokens) / sizeof(tokens[0]))];
    auto page = WebPage::create(html, "http://127.0.0.1/");
    // No page means the markup went beyond a limit, which is an accepted outcome here.
    if (!page) continue;
    ++laidOut;
    // Widths run from 1 to 640, so very narrow layouts are tried as well.
    page->layout(static_cast<float>(1 + next() % 640));
    RecordingGraphicsContext context;
    page->draw(context, Rect(0, 0, 640, 960));
    if (auto nav = page->navigationAt(Point{static_cast<float>(next() % 320), static_cast<float>(next() % 480)})) {
      EXPECT_FALSE(nav->request.url.empty());
    }
  }
  // Keeps the test from passing emptily: if create refused nearly everything, the loop above would
  // check almost nothing.
  EXPECT_GT(laidOut, 40) << "most short soups are within the limits";
}

// The base loses its query and fragment before a relative path is joined, so "c" replaces only the
// last segment of /a/b?q#f. A bare query or fragment keeps the base's path, a base without a path
// gains a slash, and a reference with its own scheme is returned as it is.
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
  // The host comes without user name and port and in lower case, so differently written addresses
  // of one host compare equal.
  EXPECT_EQ(urlHost("https://user@Example.COM:8080/p"), "example.com");
  EXPECT_EQ(urlScheme("OBJC://a"), "objc");
  // A colon alone does not make a scheme: the text before it here contains a space and a slash.
  EXPECT_EQ(urlScheme("no scheme/a:b"), "");
}

}  // namespace
}  // namespace platform
