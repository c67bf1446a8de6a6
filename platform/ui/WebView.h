#pragma once
// The web view that the VIP, payment, education, activity and sign-in pages open in: pages fetched with
// UrlTransfer, drawn by the HTML engine, navigations offered to the delegate; the script host.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/CookieStore.h"
#include "platform/net/UrlError.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {

enum class UrlRequestCachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData, ReturnCacheDataElseLoad, ReturnCacheDataDontLoad };

struct UrlRequest {
  std::string url;
  std::string method = "GET";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  UrlRequestCachePolicy cachePolicy = UrlRequestCachePolicy::UseProtocolCachePolicy;
  double timeoutInterval = 60;
  static UrlRequest requestWithURL(std::string url) {
    UrlRequest r;
    r.url = std::move(url);
    return r;
  }
};

struct WebError {
  std::string domain;
  int code = 0;
  std::string description;
  std::string failingUrl;
};

inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr int kWebKitErrorCannotShowUrl = 101;
inline constexpr int kWebKitErrorFrameLoadInterrupted = 102;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class UrlTransfer;
class WebView;
class WebPage;
class WebPageView;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool shouldStartLoadWithRequest(WebView& /*webView*/, const UrlRequest& /*request*/,
                                          WebViewNavigationType /*type*/) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView& /*webView*/) {}
  virtual void webViewDidFinishLoad(WebView& /*webView*/) {}
  virtual void didFailLoadWithError(WebView& /*webView*/, const WebError& /*error*/) {}
};

// What pages answer to scripts: by address (or "*" for any) and script text. Tests set it, or the
// configuration's "webview" section: {"scripts": {"<address or *>": {"<script>": "<answer>"}}}.
class ScriptHost {
 public:
  static ScriptHost& shared();
  static void resetSharedObject();
  ScriptHost();
  void setAnswer(const std::string& url, const std::string& script, const std::string& answer);
  std::string answer(const std::string& url, const std::string& script) const;

 private:
  std::map<std::pair<std::string, std::string>, std::string> answers_;
};

// A web page view. Http and https addresses are fetched with UrlTransfer off the main thread; redirects are
// offered to the delegate as navigations; other schemes are offered to the delegate and never fetched.
// The page is laid out and drawn by the HTML engine (WebPage) in the scroll view, its pictures fetched
// after it; a tap on a link or a form's submit button navigates as the page says. A page beyond the
// engine's limits is shown as its text. It runs no page scripts: evaluateScript is answered by the script
// host and recorded.
class WebView : public View {
 public:
  explicit WebView(const Rect& frame = Rect());
  ~WebView() override;
  std::string className() const override { return "WebView"; }

  WebViewDelegate* delegate() const { return delegate_; }
  void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
  ScrollView* scrollView() const { return scrollView_.get(); }
  bool scalesPageToFit = false;

  void loadRequest(const UrlRequest& request);
  void loadHTMLString(const std::string& html, const std::string& baseUrl = "");
  void reload();
  void stopLoading();
  bool canGoBack() const { return historyIndex_ > 0; }
  bool canGoForward() const { return historyIndex_ + 1 < static_cast<int>(history_.size()); }
  void goBack();
  void goForward();
  bool isLoading() const { return loading_ != nullptr; }
  // The request of the page shown (or loading).
  const UrlRequest& request() const { return request_; }
  // The page's HTML, its title and its text without tags.
  const std::string& html() const { return html_; }
  std::string pageTitle() const;
  std::string pageText() const;

  std::string evaluateScript(const std::string& script);
  const std::vector<std::pair<std::string, std::string>>& evaluatedScripts() const { return scripts_; }

  // What a page does by itself (tests): navigates as a link, a form or a script would (relative addresses
  // resolve against the page), or follows one of its links by the link's text.
  void navigate(const std::string& url, WebViewNavigationType type);
  bool clickLink(const std::string& text);
  // Where the page draws the link or submit button with the text, in this view's coordinates (as it is
  // scrolled now); nullopt when the page has none or is shown as text.
  std::optional<Rect> frameOfControl(const std::string& text) const;
  // The laid-out page (nullptr while none is shown, or when it is shown as its text).
  WebPage* page() const { return page_.get(); }

  std::vector<std::string> visibleTexts() const override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;
  void layoutSubviews() override;
  std::string stateDescription() const override { return loading_ ? "loading" : request_.url; }
  static constexpr int kMaxRedirects = 20;

 private:
  struct Load;
  void start(const UrlRequest& request, WebViewNavigationType type, bool addToHistory);
  void fetch(const std::shared_ptr<Load>& load);
  void finished(const std::shared_ptr<Load>& load, const UrlTransfer& transfer, std::string body);
  void fail(const WebError& error);
  void cancelLoad(bool tell);
  void commit(const UrlRequest& request, std::string html, bool addToHistory);
  friend class WebPageView;
  void showPage();
  void fetchImages();
  void imageArrived(uint64_t generation, const std::string& url, std::shared_ptr<Image> image);
  void tapPage(Point pagePoint);

  WebViewDelegate* delegate_ = nullptr;
  std::shared_ptr<ScrollView> scrollView_;
  UrlRequest request_;
  std::string html_;
  std::shared_ptr<Load> loading_;
  std::vector<UrlRequest> history_;
  int historyIndex_ = -1;
  std::vector<std::pair<std::string, std::string>> scripts_;
  std::unique_ptr<WebPage> page_;
  std::shared_ptr<WebPageView> pageView_;
  float laidOutWidth_ = 0;
  uint64_t pageGeneration_ = 0;
};

// Resolves an address against a base address (absolute, scheme-relative, root-relative or relative).
std::string resolveUrl(const std::string& base, const std::string& reference);
std::string urlScheme(const std::string& url);
std::string urlHost(const std::string& url);

}  // namespace platform
