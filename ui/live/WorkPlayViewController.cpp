#include "ui/live/WorkPlayViewController.h"

#include "ui/live/LiveEntryLayouts.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

WorkPlayViewController::WorkPlayViewController() { registerLiveEntryLayouts(); }

WorkPlayViewController::~WorkPlayViewController() {
  if (workPlayWebView) {
    workPlayWebView->setDelegate(nullptr);
    workPlayWebView->stopLoading();
  }
}

void WorkPlayViewController::viewDidLoad() {
  if (workPlayWebView) workPlayWebView->setDelegate(this);
  if (urlToPlay && workPlayWebView) workPlayWebView->loadRequest(platform::UrlRequest::requestWithURL(*urlToPlay));
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(kTitle);
}

void WorkPlayViewController::viewWillDisappear(bool) {
  if (workPlayWebView) workPlayWebView->stopLoading();
}

void WorkPlayViewController::webViewDidStartLoad(platform::WebView&) {
  if (loadingIndicator) {
    loadingIndicator->setHidden(false);
    loadingIndicator->startAnimating();
  }
}

void WorkPlayViewController::webViewDidFinishLoad(platform::WebView&) {
  if (loadingIndicator) loadingIndicator->stopAnimating();
}

void WorkPlayViewController::didFailLoadWithError(platform::WebView&, const platform::WebError&) {
  if (loadingIndicator) loadingIndicator->stopAnimating();
}
