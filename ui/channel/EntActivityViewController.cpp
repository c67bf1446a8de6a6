/*
 * Shows an activity web page in a strip of the room and passes messages between page and
 * application. loadActivity picks the normal or full-screen address and shrinks the strip while
 * the page loads; when it finishes, the page's height is measured and the delegate is asked to
 * resize. Broadcasts from EntModel go into the page as a script call, and links with the call
 * scheme come back as commands for the delegate or the model. The full-screen flag selects both
 * the address and the geometry, so loading, resizing and the host check all depend on it.
 */
#include "ui/channel/EntActivityViewController.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/shop/EntModel.h"
#include "ui/channel/ChannelGiftLayouts.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/shell/AppModel.h"

namespace {

// Gives 0 to 15, or -1 for any other character; 'b' gives 98 - 97 + 10 = 11.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks the form: the lead byte sets the length, and the bytes after it must start with the bits
// 10. A lone 0xC3 announces two bytes, runs past the end and fails.
bool isValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += length;
  }
  return true;
}

// Percent escapes decoded as UTF-8 ("+" stays as it is); nullopt when they do not decode.
std::optional<std::string> percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%4" fails because 0 + 2 >= 2, while "%41" passes and gives 4 *
    // 16 + 1 = 65, the letter A.
    if (i + 2 >= text.size() || hexDigit(text[i + 1]) < 0 || hexDigit(text[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
    i += 2;
  }
  // Checked only on the whole result, because one character can span several escapes, as in
  // "%C3%A9". Empty input passes and gives an empty string, not nullopt.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace

EntActivityViewController::EntActivityViewController()
    : EntActivityViewController(AppModel::sharedObject().entModel()) {}

EntActivityViewController::EntActivityViewController(std::shared_ptr<EntModel> ent)
    : platform::ViewController("EntActivityViewController"), ent_(std::move(ent)) {
  registerChannelGiftLayouts();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kEntActivityBroadcastNotification,
                     [this](const auto&) { onReceivedBroadcastJson(); });
  center.addObserver(this, kEntActivityUrlUpdatedNotification,
                     [this](const auto&) { onUpdateActivityView(); });
}

// The observers capture a bare this and must be gone before the object is. The delegate is cleared
// before loading stops, so that stopping can't call back into an object being destroyed.
EntActivityViewController::~EntActivityViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (activityView) {
    activityView->setDelegate(nullptr);
    activityView->stopLoading();
  }
}

void EntActivityViewController::viewDidLoad() {
  platform::assertMainThread();
  if (activityView) {
    if (auto* scroll = activityView->scrollView()) scroll->bounces = false;
    // Gives resizeView a size to work with until the first page has been measured.
    webFixSize_ = activityView->frame().size;
  }
  loadActivity();
}

void EntActivityViewController::viewDidUnload() {
  platform::assertMainThread();
  if (activityView) activityView->setDelegate(nullptr);
  activityView.reset();
}

std::optional<std::string> EntActivityViewController::activityAddress() const {
  if (!ent_) return std::nullopt;
  return isFullScreen_ ? ent_->fullActUrl() : ent_->activityUrl();
}

void EntActivityViewController::loadActivity() {
  platform::assertMainThread();
  const auto address = activityAddress();
  const auto& strip = view();
  // The transform is reset before the frame is read, since the frame of a rotated view doesn't
  // describe its own upright size.
  strip->setTransform(platform::AffineTransform::identity());
  platform::Rect frame = strip->frame();
  frame.size.height = kLoadingHeight;
  strip->setFrame(frame);
  if (!activityView) return;
  activityView->setDelegate(this);
  // A missing or malformed address loads nothing.
  if (!address || address->empty() || platform::urlHost(*address).empty()) return;
  activityView->loadRequest(platform::UrlRequest::requestWithURL(*address));
}

// When the mode stays the same only the geometry is refreshed; a change loads the other address,
// and the final size follows once that page has finished.
void EntActivityViewController::switchFullScreen(bool fullScreen) {
  platform::assertMainThread();
  if (fullScreen == isFullScreen_) {
    resizeView(fullScreen);
    return;
  }
  isFullScreen_ = fullScreen;
  loadActivity();
}

void EntActivityViewController::resizeView(bool fullScreen) {
  platform::assertMainThread();
  // Sets the flag without loading anything, so from here on activityAddress answers for the new
  // mode.
  isFullScreen_ = fullScreen;
  const platform::Rect app = platform::Screen::mainScreen().applicationFrame();
  const auto& strip = view();
  if (!fullScreen) {
    strip->setAlpha(1);
    strip->setTransform(platform::AffineTransform::identity());
    strip->setFrame(platform::Rect(0, kNormalY, app.width(), webFixSize_.height));
    return;
  }
  if (auto* parent = strip->superview()) parent->bringSubviewToFront(strip.get());
  auto& ui = ChannelUiModel::sharedObject();
  // The strip is turned, so width and height swap: a page 100 high becomes a frame 100 wide and as
  // tall as the screen's width. On a 320 by 460 area, landscape right puts it at x = 320 - 100 =
  // 220; otherwise it starts at the origin.
  strip->setTransform(ui.getCurrentTransform(strip->transform()));
  if (ui.getCurrentDisplayOrientation() == kDeviceOrientationLandscapeRight)
    strip->setFrame(platform::Rect(app.width() - webFixSize_.height, app.height() - webFixSize_.width,
                                   webFixSize_.height, app.width()));
  else
    strip->setFrame(platform::Rect(0, 0, webFixSize_.height, app.width()));
}

std::optional<std::string> EntActivityViewController::decodeActContent(const std::string& escaped) {
  return percentDecoded(escaped);
}

// For example, it's becomes refreshAct('it\'s').
std::string EntActivityViewController::refreshScript(const std::string& json) {
  // The text goes into a single-quoted script string: everything that could end the string or the
  // statement is escaped, so the page receives the text as it is and nothing else runs.
  std::string escaped;
  for (size_t i = 0; i < json.size(); ++i) {
    const auto c = static_cast<unsigned char>(json[i]);
    if (c == '\\' || c == '\'' || c == '"') {
      escaped += '\\';
      escaped += static_cast<char>(c);
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      escaped += buf;
    } else if (c == 0xE2 && i + 2 < json.size() && static_cast<unsigned char>(json[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(json[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(json[i + 2]) == 0xA9)) {
      // The bytes E2 80 A8 and E2 80 A9 are the Unicode line and paragraph separators, which older
      // JavaScript engines treat as line ends inside a string. Skipping two here plus the loop's
      // own step passes all three bytes.
      escaped += static_cast<unsigned char>(json[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return "refreshAct('" + escaped + "')";
}

void EntActivityViewController::onReceivedBroadcastJson() {
  platform::assertMainThread();
  if (!activityView || !ent_ || !ent_->activityBcJson()) return;
  activityView->evaluateScript(refreshScript(*ent_->activityBcJson()));
}

// Compares the loaded page's host with that of the current mode's address. An empty host never
// counts as a match.
bool EntActivityViewController::showsActivityHost() const {
  const auto address = activityAddress();
  if (!address || !activityView) return false;
  const std::string host = platform::urlHost(*address);
  return !host.empty() && platform::urlHost(activityView->request().url) == host;
}

// True lets the web view load the request; each call into the application returns false, whether
// it was obeyed or not.
bool EntActivityViewController::shouldStartLoadWithRequest(platform::WebView&,
                                                           const platform::UrlRequest& request,
                                                           platform::WebViewNavigationType) {
  platform::assertMainThread();
  const std::string& url = request.url;
  const std::string scheme = kCallScheme;
  if (url.compare(0, scheme.size(), scheme) != 0) return true;
  // A call into the application, never loaded; obeyed only from the activity's own pages.
  if (!showsActivityHost()) {
    logInfo("EntActivityViewController::shouldStartLoadWithRequest",
            "call from a page of another host ignored");
    return false;
  }
  const std::string command = url.substr(scheme.size());
  const std::string content = kContentCommand;
  if (command.compare(0, content.size(), content) == 0) {
    // Text that doesn't decode is dropped. Other commands reach the model still escaped.
    const auto text = decodeActContent(command.substr(content.size()));
    if (text && delegate_) delegate_->showActContent(*text);
  } else if (ent_) {
    ent_->sendJsRequestForAct(command);
  }
  return false;
}

void EntActivityViewController::webViewDidFinishLoad(platform::WebView& webView) {
  platform::assertMainThread();
  // atoi gives 0 when the script's result doesn't start with a number.
  const int height = std::atoi(webView.evaluateScript(kHeightScript).c_str());
  webFixSize_ = platform::Size{kPageWidth, static_cast<float>(height)};
  // The new size must be stored before this, since resizeView reads it. The broadcast follows, so
  // one that came before the page was ready still reaches it.
  if (delegate_) delegate_->resizeActivityView();
  if (ent_ && ent_->activityBcJson()) onReceivedBroadcastJson();
}

void EntActivityViewController::didFailLoadWithError(platform::WebView&, const platform::WebError& error) {
  platform::assertMainThread();
  logError("EntActivityViewController::didFailLoadWithError", "%s", error.description.c_str());
}
