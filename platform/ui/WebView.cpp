/*
 * Fetches web pages over HTTP or takes them from memory, shows them in a scroll view and tracks
 * their history, while a delegate may refuse navigations. A network load runs from start through
 * fetch on a background queue back to finished on the main thread, and finished either fetches
 * again for a redirect or commits the page. The load under way is held in loading_, and late
 * results are recognised by comparing against that pointer. Pictures use pageGeneration_ in the
 * same way. Scripts are not run: their answers are looked up in a table.
 */
#include "platform/ui/WebView.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "platform/net/CookieStore.h"
#include "platform/net/UrlTransfer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/WebPage.h"

namespace platform {

namespace {

// Works byte for byte, so the result has the same length as the input. The HTML scans below rely
// on this: an offset found in the lowered copy is used directly on the original.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The body of a page is kept up to this size; a larger answer fails the load.
constexpr size_t kMaxPageBytes = 16 * 1024 * 1024;

// Decodes the few entities page texts use.
std::string decodeEntities(const std::string& s) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
  // One pass, and decoded output is not read again: "&amp;lt;" becomes "&lt;" and not a bare
  // less-than sign. Entities outside the table are copied as they stand.
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    if (s[i] == '&') {
      for (auto& [from, to] : kEntities) {
        size_t n = std::char_traits<char>::length(from);
        if (s.compare(i, n, from) == 0) {
          out += to;
          i += n;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

// The text of HTML without tags, scripts and styles, in one pass (no recursion, linear in the input).
std::string textOfHtml(const std::string& html) {
  std::string out;
  std::string lowerHtml = lower(html);
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      out += html[i++];
      continue;
    }
    for (const char* skip : {"<script", "<style"}) {
      if (lowerHtml.compare(i, std::char_traits<char>::length(skip), skip) == 0) {
        // Skipping the leading bracket of the opening pattern gives the closing one, so a script's
        // content is jumped over up to its end tag, which the code below then removes like any
        // other tag. Without an end tag the rest of the input is dropped.
        std::string close = std::string("</") + (skip + 1);
        size_t end = lowerHtml.find(close, i);
        i = end == std::string::npos ? html.size() : end;
        break;
      }
    }
    size_t end = html.find('>', i);
    // A tag that is not closed ends the text here, and what was gathered before it is kept.
    if (end == std::string::npos) break;
    // Block elements break words apart.
    out += ' ';
    // Every removed tag leaves one space behind, inline ones too, so a bold "b" right after "a"
    // reads "a b". Runs of spaces are collapsed at the end.
    i = end + 1;
  }
  // Entities are decoded after the tags are gone, so an escaped less-than sign in the text is not
  // mistaken for the start of a tag.
  return collapseSpaces(decodeEntities(out));
}

struct Link {
  std::string href;
  std::string text;
};

// Lists the anchors in document order with their decoded href and plain text. clickLink searches
// this list, so it works from the HTML alone and needs no layout.
std::vector<Link> linksOfHtml(const std::string& html) {
  std::vector<Link> links;
  std::string l = lower(html);
  size_t i = 0;
  while ((i = l.find("<a", i)) != std::string::npos) {
    size_t tagEnd = l.find('>', i);
    if (tagEnd == std::string::npos) break;
    // White space must follow the tag's "a", or names that merely begin with it, such as "abbr",
    // would count as links.
    if (i + 2 < l.size() && !std::isspace(static_cast<unsigned char>(l[i + 2]))) {
      i += 2;
      continue;
    }
    std::string tag = html.substr(i, tagEnd - i);
    std::string ltag = l.substr(i, tagEnd - i);
    size_t h = ltag.find("href");
    std::string href;
    if (h != std::string::npos) {
      // The value is what stands between a quote and the next quote of the same kind, so a
      // double-quoted address may contain an apostrophe. With no quote after href it stays empty,
      // and the link is still listed.
      size_t q = tag.find_first_of("\"'", h);
      if (q != std::string::npos) {
        size_t qe = tag.find(tag[q], q + 1);
        if (qe != std::string::npos) href = tag.substr(q + 1, qe - q - 1);
      }
    }
    size_t close = l.find("</a>", tagEnd);
    if (close == std::string::npos) break;
    links.push_back(Link{decodeEntities(href), textOfHtml(html.substr(tagEnd + 1, close - tagEnd - 1))});
    // Goes on after the 4 characters of the end tag, so an anchor opened inside another one is not
    // listed separately.
    i = close + 4;
  }
  return links;
}

// A page's pictures are kept up to this size each.
constexpr size_t kMaxImageBytes = 4 * 1024 * 1024;
constexpr long kImageTimeoutMs = 30000;

// Fetches a picture of a page (blocking; on a background queue) with the shared cookies; nullopt unless
// the answer is a 200 within the size.
std::optional<Bytes> fetchImageBytes(const std::string& url, const std::vector<std::string>& cookieLines) {
  UrlTransfer transfer(url);
  Bytes body;
  transfer.setFollowsRedirects(WebView::kMaxRedirects);
  transfer.setTimeout(kImageTimeoutMs);
  transfer.setBodyBlock([&body](const char* data, size_t length) {
    // The size is checked before the bytes are added, so body never grows past the limit.
    // Capturing it by reference relies on perform returning before this function does.
    if (body.size() + length > kMaxImageBytes) return false;
    body.insert(body.end(), data, data + length);
    return true;
  });
  transfer.setCookieLines(cookieLines);
  transfer.perform();
  if (transfer.failure() != UrlTransferFailure::None || transfer.statusCode() != 200) return std::nullopt;
  return body;
}

}  // namespace

// ---- addresses ----

std::string urlScheme(const std::string& url) {
  size_t colon = url.find(':');
  // A colon counts only when nothing but scheme characters precede it: "Mailto:x" gives "mailto",
  // while "a/b:c" gives an empty string because of the slash and so is treated as relative by
  // resolveUrl.
  if (colon == std::string::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
  }
  return lower(url.substr(0, colon));
}

std::string urlHost(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return {};
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Cuts the user part and then the port before lowering: "u@Host:80" gives "host". The last at
  // sign is the one that counts.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  size_t colon = authority.rfind(':');
  // A bracketed IPv6 address has colons of its own, so an authority with a closing bracket is not
  // cut at a colon.
  if (colon != std::string::npos && authority.find(']') == std::string::npos) authority = authority.substr(0, colon);
  return lower(authority);
}

// Resolves a link or redirect target against the page's address. With a base path of /a/b?q#f, "c"
// gives /a/c, "/c" gives /c, "?x" gives /a/b?x and "#g" gives /a/b?q#g. An empty reference gives
// the base unchanged, and one with its own scheme is returned as it is.
std::string resolveUrl(const std::string& base, const std::string& ref) {
  if (ref.empty()) return base;
  if (!urlScheme(ref).empty()) return ref;
  std::string scheme = urlScheme(base);
  if (ref.rfind("//", 0) == 0) return scheme + ":" + ref;
  size_t authStart = base.find("://");
  size_t pathStart = authStart == std::string::npos ? std::string::npos : base.find_first_of("/?#", authStart + 3);
  std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
  if (ref[0] == '/') return origin + ref;
  std::string noFragment = base.substr(0, base.find('#'));
  if (ref[0] == '#') return noFragment + ref;
  std::string noQuery = noFragment.substr(0, noFragment.find('?'));
  if (ref[0] == '?') return noQuery + ref;
  size_t slash = noQuery.rfind('/');
  // A base with a host and no path has its last slash inside the "://", so cutting there would
  // lose the host. The reference is put after the origin and a new slash instead.
  if (slash == std::string::npos || (authStart != std::string::npos && slash < authStart + 3)) return origin + "/" + ref;
  return noQuery.substr(0, slash + 1) + ref;
}

// ---- ScriptHost ----

ScriptHost& ScriptHost::shared() { return SharedObject<ScriptHost>::get("platform.ScriptHost"); }
void ScriptHost::resetSharedObject() { SharedObject<ScriptHost>::reset(); }

ScriptHost::ScriptHost() {
  // The configuration maps an address to a table of script text and answer. Entries of another
  // type are skipped, so a malformed one does not keep the others from loading.
  Value scripts = Configuration::sharedObject().section("webview")["scripts"];
  if (!scripts.isDictionary()) return;
  for (auto& [url, table] : scripts.asDictionary()) {
    if (!table.isDictionary()) continue;
    for (auto& [script, answer] : table.asDictionary())
      if (answer.isString()) answers_[{url, script}] = answer.asString();
  }
}

void ScriptHost::setAnswer(const std::string& url, const std::string& script, const std::string& answer) {
  answers_[{url, script}] = answer;
}

std::string ScriptHost::answer(const std::string& url, const std::string& script) const {
  // Goes from the most exact key to the most general: "p?x=1#f" is tried as it is, then as
  // "p?x=1", then as "p", then as "*". The first key with an answer for exactly this script text
  // wins, and an empty string means there was none.
  for (const std::string& key : {url, url.substr(0, url.find('#')), url.substr(0, url.find('?')), std::string("*")}) {
    auto it = answers_.find({key, script});
    if (it != answers_.end()) return it->second;
  }
  return {};
}

// ---- WebView ----

// The laid-out page inside the web view's scroll view: draws it and turns taps into navigations.
class WebPageView : public View {
 public:
  // The owner is a plain pointer because the web view itself holds this view. The owner must call
  // detach before it lets go, since another holder of the view may keep it alive longer.
  explicit WebPageView(WebView* owner) : owner_(owner) { setOpaque(false); }
  std::string className() const override { return "WebPageView"; }
  void drawRect(GraphicsContext& context, const Rect& rect) override {
    if (!owner_ || !owner_->page_) return;
    // Only what the scroll view shows of a long page is drawn.
    Rect shown = rect;
    // The scroll view's bounds are converted into this view's coordinates, which are also the
    // page's, so the clip can go to the page unchanged.
    if (View* scroll = superview()) shown = rect.intersection(convertRectFromView(scroll->bounds(), scroll));
    if (shown.width() > 0 && shown.height() > 0) owner_->page_->draw(context, shown);
  }
  void touchesBegan(const TouchSet& touches, const Event&) override {
    if (touches.empty()) return;
    down_ = touches.front()->locationInView(this);
    tracking_ = true;
  }
  void touchesMoved(const TouchSet& touches, const Event&) override {
    if (!tracking_ || touches.empty()) return;
    Point p = touches.front()->locationInView(this);
    // A finger that moves is scrolling, not tapping.
    if (std::abs(p.x - down_.x) > kTapSlop || std::abs(p.y - down_.y) > kTapSlop) tracking_ = false;
  }
  void touchesEnded(const TouchSet& touches, const Event&) override {
    if (!tracking_ || touches.empty()) return;
    tracking_ = false;
    Point p = touches.front()->locationInView(this);
    // Checked again because the finger may lift at a point no move reported. The slop holds per
    // axis: 10 points off both ways is still a tap, 11 on one axis is not.
    if (std::abs(p.x - down_.x) > kTapSlop || std::abs(p.y - down_.y) > kTapSlop) return;
    if (owner_) owner_->tapPage(p);
  }
  void touchesCancelled(const TouchSet&, const Event&) override { tracking_ = false; }
  void detach() { owner_ = nullptr; }

 private:
  static constexpr float kTapSlop = 10;
  WebView* owner_;
  Point down_;
  bool tracking_ = false;
};

// One navigation from its start to its commit or failure, redirects included. Its identity matters
// as much as its content: callbacks hold a shared pointer to it and do nothing once loading_
// points elsewhere.
struct WebView::Load {
  UrlRequest request;
  WebViewNavigationType type = WebViewNavigationType::Other;
  // Moves historyIndex_ only when the answer is committed, so a back or forward that fails leaves
  // the place in history as it was.
  int historyTarget = -1;  // -1: a new entry
  int redirects = 0;
  std::optional<std::string> html;  // an in-memory page
  std::shared_ptr<UrlTransfer> transfer;  // the fetch under way, main thread only
  // Atomic because the main thread sets it while the background block in fetch reads it.
  std::atomic<bool> cancelled{false};

  void cancel() {
    // Set before the transfer is stopped, so the background block already sees it when a cancelled
    // perform returns.
    cancelled = true;
    if (transfer) transfer->cancel();
  }
};

WebView::WebView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::whiteColor());
  scrollView_ = std::make_shared<ScrollView>(bounds());
  scrollView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  addSubview(scrollView_);
}

WebView::~WebView() {
  // The delegate is not told here, unlike in cancelLoad, as the view is already being destroyed.
  if (loading_) loading_->cancel();
  if (pageView_) pageView_->detach();
}

void WebView::loadRequest(const UrlRequest& request) { start(request, WebViewNavigationType::Other, true); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
  auto load = std::make_shared<Load>();
  load->request = UrlRequest::requestWithURL(baseUrl.empty() ? "about:blank" : baseUrl);
  load->html = html;
  // Asked before the running load is cancelled, so a refusal here leaves that load going, whereas
  // a refusal in start interrupts it.
  if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, load->request, WebViewNavigationType::Other)) return;
  cancelLoad(true);
  loading_ = load;
  request_ = load->request;
  std::weak_ptr<View> weak = sharedFromThis();
  // The page is committed in a later turn of the run loop, so the caller gets control back before
  // the delegate hears of the start. The weak pointer covers a view that is gone by then.
  RunLoop::main().post([weak, load] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (!self || self->loading_ != load) return;
    if (self->delegate_) self->delegate_->webViewDidStartLoad(*self);
    // The delegate may have stopped this load or begun another in the call just made, so the check
    // is repeated before the page is replaced.
    if (self->loading_ != load) return;
    self->loading_.reset();
    self->commit(load->request, *load->html, true);
    if (self->delegate_) self->delegate_->webViewDidFinishLoad(*self);
  });
}

void WebView::reload() {
  if (historyIndex_ < 0) return;
  start(history_[static_cast<size_t>(historyIndex_)], WebViewNavigationType::Reload, false);
  // Set after start has returned, which is early enough because the result comes back through the
  // main queue. loading_ is null if the delegate refused.
  if (loading_) loading_->historyTarget = historyIndex_;
}

void WebView::goBack() {
  if (!canGoBack()) return;
  int target = historyIndex_ - 1;
  start(history_[static_cast<size_t>(target)], WebViewNavigationType::BackForward, false);
  if (loading_) loading_->historyTarget = target;
}

void WebView::goForward() {
  if (!canGoForward()) return;
  int target = historyIndex_ + 1;
  start(history_[static_cast<size_t>(target)], WebViewNavigationType::BackForward, false);
  if (loading_) loading_->historyTarget = target;
}

void WebView::stopLoading() { cancelLoad(true); }

// Drops the load under way, if there is one. The address is copied first because the reset may
// free the load, and loading_ is cleared before the delegate hears of it, so the delegate may
// begin a new load from its callback.
void WebView::cancelLoad(bool tell) {
  if (!loading_) return;
  loading_->cancel();
  std::string url = loading_->request.url;
  loading_.reset();
  if (tell) fail(WebError{kUrlErrorDomain, kUrlErrorCancelled, "cancelled", url});
}

void WebView::fail(const WebError& error) {
  if (delegate_) delegate_->didFailLoadWithError(*this, error);
}

void WebView::commit(const UrlRequest& request, std::string html, bool addToHistory) {
  request_ = request;
  html_ = std::move(html);
  if (addToHistory) {
    // A new page replaces whatever lay ahead: with three entries and index 0, the history is cut
    // to one, the request is added, and the index becomes 1.
    if (historyIndex_ + 1 < static_cast<int>(history_.size())) history_.resize(static_cast<size_t>(historyIndex_ + 1));
    history_.push_back(request);
    historyIndex_ = static_cast<int>(history_.size()) - 1;
  }
  showPage();
}

void WebView::showPage() {
  // Counted up before anything else changes, so pictures still being fetched for the old page are
  // dropped by imageArrived.
  ++pageGeneration_;
  if (pageView_) {
    pageView_->detach();
    pageView_->removeFromSuperview();
    pageView_.reset();
  }
  page_ = WebPage::create(html_, request_.url);
  // Zero stands for "not laid out", so layoutSubviews does its work even when the width is the
  // same as for the last page.
  laidOutWidth_ = 0;
  // A refused page has no page view. pageText and the other readers of html_ still work on it,
  // while taps and frameOfControl find nothing.
  if (!page_) {
    if (!html_.empty()) logInfo("WebView::showPage", "page beyond the engine's limits, shown as text (%zu bytes)", html_.size());
    scrollView_->setContentSize(Size{bounds().width(), 0});
    setNeedsDisplay();
    return;
  }
  pageView_ = std::make_shared<WebPageView>(this);
  scrollView_->addSubview(pageView_);
  layoutSubviews();
  scrollView_->setContentOffset(scrollView_->minimumContentOffset());
  fetchImages();
}

void WebView::layoutSubviews() {
  if (!page_ || !pageView_) return;
  const float width = bounds().width();
  // Layout is costly and depends on the width alone, so it is skipped while that stays the same.
  // With no width yet nothing is recorded, and a later call does the work.
  if (width <= 0 || width == laidOutWidth_) return;
  laidOutWidth_ = width;
  const float height = std::max(page_->layout(width), 1.0f);
  pageView_->setFrame(Rect(0, 0, width, height));
  scrollView_->setContentSize(Size{width, height});
  pageView_->setNeedsDisplay();
}

void WebView::fetchImages() {
  if (!page_) return;
  auto urls = page_->pendingImages();
  if (urls.empty()) return;
  std::weak_ptr<View> weak = sharedFromThis();
  const uint64_t generation = pageGeneration_;
  // Read once here, so every picture of the page goes out with the same cookies.
  std::vector<std::string> cookieLines = CookieStore::shared().curlLines();
  for (auto& url : urls) {
    DispatchQueue::global()->async([weak, generation, url, cookieLines] {
      std::shared_ptr<Image> image;
      // Fetching and decoding both happen in the background. A failure is passed on as a null
      // image, so the page learns that the picture could not be had.
      if (auto bytes = fetchImageBytes(url, cookieLines)) image = Image::imageWithData(*bytes);
      dispatchAsyncMain([weak, generation, url, image] {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->imageArrived(generation, url, image);
      });
    });
  }
}

void WebView::imageArrived(uint64_t generation, const std::string& url, std::shared_ptr<Image> image) {
  if (generation != pageGeneration_ || !page_) return;
  if (!page_->setImage(url, std::move(image))) return;
  // The picture's size may move what follows it.
  laidOutWidth_ = 0;
  // Works only because the recorded width was just cleared. With the old value, layoutSubviews
  // would return at once and the new picture would get no room.
  layoutSubviews();
}

void WebView::tapPage(Point pagePoint) {
  // Taps are ignored while a load is under way, so a second tap does not cancel the navigation the
  // first one began.
  if (!page_ || loading_) return;
  auto nav = page_->navigationAt(pagePoint);
  if (!nav) return;
  // A link to a place on this page is offered to the delegate like any other, and loads nothing.
  const std::string here = request_.url.substr(0, request_.url.find('#'));
  // Both addresses are compared without their fragments: on a page at /p#a, a link to /p#b is the
  // same place, one to /q#b is not.
  if (nav->type == WebViewNavigationType::LinkClicked && nav->request.url.find('#') != std::string::npos &&
      nav->request.url.substr(0, nav->request.url.find('#')) == here) {
    if (delegate_) delegate_->shouldStartLoadWithRequest(*this, nav->request, nav->type);
    return;
  }
  start(nav->request, nav->type, true);
}

std::optional<Rect> WebView::frameOfControl(const std::string& text) const {
  if (!page_ || !pageView_) return std::nullopt;
  auto frame = page_->frameOfControl(text);
  if (!frame) return std::nullopt;
  // The page answers in its own coordinates. The conversion adds the page view's place and the
  // scroll offset, so the result moves as the user scrolls.
  return pageView_->convertRectToView(*frame, this);
}

// The common way in for requests, reloads, history moves and taps. The delegate is asked first,
// then the scheme is checked, and only then is the running load cancelled, so an address that
// can't be shown leaves that load alone.
void WebView::start(const UrlRequest& request, WebViewNavigationType type, bool addToHistory) {
  if (!checkMainThread("WebView::start")) return;
  if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, request, type)) {
    // Refused while a page loads: that load is interrupted.
    if (loading_) {
      // The error names the load that was interrupted, not the request that was refused.
      std::string url = loading_->request.url;
      loading_->cancel();
      loading_.reset();
      fail(WebError{kWebKitErrorDomain, kWebKitErrorFrameLoadInterrupted, "Frame load interrupted", url});
    }
    return;
  }
  const std::string scheme = urlScheme(request.url);
  if (scheme == "about") {
    loadHTMLString("", request.url);
    return;
  }
  if (scheme != "http" && scheme != "https") {
    // The application's own links and other schemes are never fetched.
    fail(WebError{kWebKitErrorDomain, kWebKitErrorCannotShowUrl, "The URL can't be shown", request.url});
    return;
  }
  cancelLoad(true);
  auto load = std::make_shared<Load>();
  load->request = request;
  load->type = type;
  // For a reload or history move this starts as the current index. goBack and goForward put their
  // own target in its place right after start returns.
  load->historyTarget = addToHistory ? -1 : historyIndex_;
  loading_ = load;
  request_ = request;
  std::weak_ptr<View> weak = sharedFromThis();
  RunLoop::main().post([weak, load] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (self && self->loading_ == load && self->delegate_) self->delegate_->webViewDidStartLoad(*self);
  });
  fetch(load);
}

// Makes one request of a load. finished calls it again with the same Load for each redirect, so
// the redirect count carries on.
void WebView::fetch(const std::shared_ptr<Load>& load) {
  std::weak_ptr<View> weak = sharedFromThis();
  const UrlRequest& req = load->request;
  auto transfer = std::make_shared<UrlTransfer>(req.url);
  // Seconds to milliseconds: 1.5 becomes 1500. The lower bound turns a zero or negative interval
  // into 1 ms instead of 0.
  transfer->setTimeout(static_cast<long>(std::max(0.001, req.timeoutInterval) * 1000));
  // Shared between the body block, which fills it during perform, and the main thread block, which
  // moves it out afterwards. The two do not overlap.
  auto body = std::make_shared<std::string>();
  transfer->setBodyBlock([body](const char* data, size_t length) {
    if (body->size() + length > kMaxPageBytes) return false;
    body->append(data, length);
    return true;
  });
  std::string method = req.method.empty() ? "GET" : req.method;
  // A POST sets its body even when that is empty, while other methods send one only if there is
  // something in it.
  if (method == "POST") {
    transfer->setBody(req.body);
  } else if (method != "GET") {
    transfer->setCustomMethod(method);
    if (!req.body.empty()) transfer->setBody(req.body);
  }
  if (req.cachePolicy == UrlRequestCachePolicy::ReloadIgnoringLocalCacheData)
    transfer->setFreshConnection(true);
  std::vector<std::string> headerLines;
  for (auto& [name, value] : req.headers) headerLines.push_back(name + ": " + value);
  if (!headerLines.empty()) transfer->setHeaderLines(headerLines);
  // The shared cookies go in through the transfer's cookie engine, and what the answer set comes back out.
  transfer->setCookieLines(CookieStore::shared().curlLines());
  // Stored so that Load::cancel can reach the transfer while it runs in the background.
  load->transfer = transfer;
  DispatchQueue::global()->async([weak, load, transfer, body] {
    transfer->perform();
    // Cookies are merged before the main thread handles the answer, so a redirect's next request
    // already carries those this answer set. A cancelled load leaves the store untouched.
    if (transfer->failure() == UrlTransferFailure::None && !load->cancelled)
      CookieStore::shared().mergeCurlLines(transfer->cookieLines());
    dispatchAsyncMain([weak, load, transfer, body] {
      if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
        self->finished(load, *transfer, std::move(*body));
    });
  });
}

void WebView::finished(const std::shared_ptr<Load>& load, const UrlTransfer& transfer, std::string body) {
  // The answer of a load that was replaced or stopped ends here. Its delegate call, if one was
  // due, was made when it was cancelled.
  if (load != loading_ || load->cancelled) return;
  // The calling block holds its own share of the transfer, so the reference stays valid after this
  // reset.
  load->transfer.reset();
  if (transfer.failure() != UrlTransferFailure::None) {
    loading_.reset();
    int code = urlErrorOf(transfer.failure());
    logInfo("WebView::finished", "load failed: %s (%d)", transfer.failureText().c_str(), code);
    fail(WebError{kUrlErrorDomain, code, transfer.failureText(), load->request.url});
    return;
  }
  const int status = transfer.statusCode();
  const std::string location = transfer.redirectUrl();
  // A 3xx answer without a target falls through and is shown as a page, as is any other status,
  // such as a 404 with its body.
  if (status >= 300 && status < 400 && !location.empty()) {
    if (++load->redirects > kMaxRedirects) {
      loading_.reset();
      fail(WebError{kUrlErrorDomain, kUrlErrorHttpTooManyRedirects, "too many redirects", load->request.url});
      return;
    }
    UrlRequest next = load->request;
    const std::string effectiveUrl = transfer.effectiveUrl();
    // Relative targets are resolved against the address the transfer really ended at, and against
    // the requested one only if that is empty.
    next.url = resolveUrl(effectiveUrl.empty() ? load->request.url : effectiveUrl, location);
    // A 303 turns any method into GET, a 301 or 302 only a POST. Others such as 307 keep method
    // and body, so a form is sent again.
    if (status == 303 || ((status == 301 || status == 302) && next.method == "POST")) {
      next.method = "GET";
      next.body.clear();
    }
    // A redirect is a navigation the delegate may refuse, which interrupts this load.
    if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, next, WebViewNavigationType::Other)) {
      loading_.reset();
      fail(WebError{kWebKitErrorDomain, kWebKitErrorFrameLoadInterrupted, "Frame load interrupted", next.url});
      return;
    }
    // Checked again for each redirect, since start saw only the first address and a server may
    // point to any scheme.
    if (urlScheme(next.url) != "http" && urlScheme(next.url) != "https") {
      loading_.reset();
      fail(WebError{kWebKitErrorDomain, kWebKitErrorCannotShowUrl, "The URL can't be shown", next.url});
      return;
    }
    // The load takes over the new request, so the history entry added at commit holds the final
    // address and not the first one.
    load->request = next;
    request_ = next;
    fetch(load);
    return;
  }
  // Cleared before the commit, so a delegate that starts a load from webViewDidFinishLoad does not
  // cancel this finished one.
  loading_.reset();
  if (load->historyTarget >= 0) {
    // A reload or history move goes to an entry that exists: the index moves and no entry is added
    // or cut, so forward entries survive.
    historyIndex_ = load->historyTarget;
    commit(load->request, std::move(body), false);
  } else {
    commit(load->request, std::move(body), true);
  }
  if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

std::string WebView::pageTitle() const {
  std::string l = lower(html_);
  size_t open = l.find("<title>");
  if (open == std::string::npos) return {};
  size_t close = l.find("</title>", open);
  if (close == std::string::npos) return {};
  // The 7 is the length of the opening title tag. Offsets come from the lowered copy and the text
  // from the original, so the title keeps its case.
  return collapseSpaces(decodeEntities(html_.substr(open + 7, close - open - 7)));
}

std::string WebView::pageText() const {
  std::string l = lower(html_);
  size_t body = l.find("<body");
  // Starts at the body so that the title and the rest of the head stay out. HTML without a body
  // tag is read whole.
  return textOfHtml(body == std::string::npos ? html_ : html_.substr(body));
}

std::vector<std::string> WebView::visibleTexts() const {
  std::string text = pageText();
  if (text.empty()) return {};
  return {text};
}

std::string WebView::evaluateScript(const std::string& script) {
  // The script is only recorded, with the address it was asked on, and its answer comes from
  // ScriptHost. request_ changes as soon as a load starts, so during a load this is the address of
  // the new page.
  scripts_.emplace_back(request_.url, script);
  return ScriptHost::shared().answer(request_.url, script);
}

void WebView::navigate(const std::string& url, WebViewNavigationType type) {
  // Relative addresses are resolved against the current request, and an empty one therefore loads
  // the same address again.
  start(UrlRequest::requestWithURL(resolveUrl(request_.url, url)), type, true);
}

bool WebView::clickLink(const std::string& text) {
  for (auto& link : linksOfHtml(html_)) {
    // The text must match exactly after entities are decoded and spaces collapsed: a link written
    // as "Sign", a line break and "in" is found as "Sign in". The first match wins.
    if (link.text != text) continue;
    navigate(link.href, WebViewNavigationType::LinkClicked);
    // True means that the link was found. The delegate may still have refused it, or the load may
    // fail later.
    return true;
  }
  return false;
}

}  // namespace platform
