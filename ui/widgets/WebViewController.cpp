#include "ui/widgets/WebViewController.h"

#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "platform/ui/NavigationController.h"
#include "ui/widgets/WidgetText.h"

namespace {

struct BridgeHookHolder {
  WebViewController::BridgeHook hook;
};

BridgeHookHolder& bridgeHook() {
  return platform::SharedObject<BridgeHookHolder>::get("WebViewControllerHook");
}

}  // namespace

void WebViewController::setChannelBridgeHook(BridgeHook hook) { bridgeHook().hook = std::move(hook); }

void WebViewController::resetSharedObject() { platform::SharedObject<BridgeHookHolder>::reset(); }

std::string WebViewController::registrationPageUrl() {
  platform::Value web = platform::Configuration::sharedObject().section("web");
  std::string url = web["registerUrl"].asString();
  return url.empty() ? kDefaultRegistrationPageUrl : url;
}

std::string WebViewController::addressFor(const std::optional<std::string>& url) {
  if (!url) return registrationPageUrl();
  // "http" also covers "https".
  if (url->rfind("http", 0) == 0) return *url;
  return "http://" + *url;
}

WebViewController::WebViewController(const std::optional<std::string>& url, const std::string& title)
    : url_(addressFor(url)) {
  setTitle(title);
}

WebViewController::~WebViewController() {
  if (web_) web_->setDelegate(nullptr);
}

platform::WebView* WebViewController::webView() {
  view();
  return web_.get();
}

platform::View* WebViewController::bottomToolBar() {
  view();
  return toolBar_.get();
}

void WebViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  root->setBackgroundColor(platform::Color::whiteColor());
  web_ = std::make_shared<platform::WebView>();
  web_->scalesPageToFit = true;
  web_->setDelegate(this);
  root->addSubview(web_);

  toolBar_ = std::make_shared<platform::View>();
  toolBar_->setBackgroundColor(platform::Color::white(0.93f));
  auto makeButton = [this](const char* key, const char* fallback, const char* name,
                           std::function<void()> action) {
    auto button = std::make_shared<platform::Button>(platform::ButtonType::Custom);
    button->setTitle(widgetTextOr(key, fallback), platform::ControlStateNormal);
    button->setTitleColor(platform::Color::rgba(0.17f, 0.42f, 0.72f), platform::ControlStateNormal);
    button->setTitleColor(platform::Color::lightGray(), platform::ControlStateDisabled);
    button->addTarget(this, platform::Selector(name, std::move(action)), platform::ControlEventTouchUpInside);
    toolBar_->addSubview(button);
    return button;
  };
  back_ = makeButton("web_back", "Back", "goBack", [this] { web_->goBack(); });
  forward_ = makeButton("web_forward", "Forward", "goForward", [this] { web_->goForward(); });
  reload_ = makeButton("web_reload", "Reload", "reload", [this] { web_->reload(); });
  root->addSubview(toolBar_);
  setView(root);
  layoutPage();
}

void WebViewController::viewDidLoad() {
  updateButtons();
  web_->loadRequest(platform::UrlRequest::requestWithURL(url_));
}

void WebViewController::layoutPage() {
  if (!web_) return;
  platform::Rect b = view()->bounds();
  float pageHeight = hideToolBar_ ? b.height() : b.height() - kToolBarHeight;
  web_->setFrame(platform::Rect(0, 0, b.width(), pageHeight));
  web_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  toolBar_->setFrame(platform::Rect(0, pageHeight, b.width(), kToolBarHeight));
  toolBar_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
  toolBar_->setHidden(hideToolBar_);
  float third = b.width() / 3;
  back_->setFrame(platform::Rect(0, 0, third, kToolBarHeight));
  forward_->setFrame(platform::Rect(third, 0, third, kToolBarHeight));
  reload_->setFrame(platform::Rect(2 * third, 0, third, kToolBarHeight));
}

void WebViewController::setHideBottomToolBar(bool hide) {
  hideToolBar_ = hide;
  layoutPage();
}

void WebViewController::updateButtons() {
  back_->setEnabled(web_->canGoBack());
  forward_->setEnabled(web_->canGoForward());
}

bool WebViewController::shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                                   platform::WebViewNavigationType) {
  if (request.url.find(kChannelBridgePrefix) == std::string::npos) return true;
  if (auto hook = bridgeHook().hook) hook();
  // Leaves on the next turn: popping may end this screen and its page, which are still answering.
  std::weak_ptr<ViewController> weak = sharedController();
  platform::RunLoop::main().post([weak] {
    if (auto self = std::static_pointer_cast<WebViewController>(weak.lock())) self->leaveAfterPayment();
  });
  return false;
}

void WebViewController::leaveAfterPayment() {
  platform::NavigationController* nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  if (stack.size() >= 4) {
    nav->popToViewController(stack[stack.size() - 4].get(), true);
  } else if (nav->topViewController() == this) {
    nav->popViewControllerAnimated(true);
  }
}

void WebViewController::webViewDidFinishLoad(platform::WebView&) { updateButtons(); }

void WebViewController::didFailLoadWithError(platform::WebView&, const platform::WebError&) {
  updateButtons();
}
