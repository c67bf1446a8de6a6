#pragma once
// The live world's content for the education category (1007): the course market and the bought courses,
// two web pages of the education service side by side in a paging area under a two-tab strip, opened with
// the account's education ticket. Their links buy a course through the pay web page or join a bought
// course's channel; the pay page's return to the course market closes it and shows the market again.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "ui/directory/EducationPages.h"
#include "ui/directory/LiveSubCategoryTabView.h"
#include "ui/directory/WonderWorldContentViewController.h"

// A web view's own scroll view, else its first subview that is a scroll view, else nullptr.
platform::ScrollView* innerScrollView(platform::WebView& webView);

class WonderWorldEducationContentViewController : public platform::ViewController,
                                                  public WonderWorldContentViewControllerProtocol,
                                                  public LiveSubCategoryTabViewDelegate,
                                                  public platform::ScrollViewDelegate,
                                                  public platform::WebViewDelegate {
 public:
  static constexpr int64_t kEducationCategoryId = 1007;
  static constexpr uint32_t kCourseMarketId = 1007001;
  static constexpr uint32_t kCourseBoughtId = 1007002;
  static constexpr const char* kCourseMarketName = EducationPages::kCourseMarketName;
  static constexpr const char* kCourseBoughtName = EducationPages::kCourseBoughtName;
  static constexpr float kTabHeight = 36;
  static constexpr float kBottomBarHeight = 48;

  WonderWorldEducationContentViewController();
  ~WonderWorldEducationContentViewController() override;
  std::string className() const override { return "WonderWorldEducationContentViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  void reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category) override;
  void liveSubCategoryTabViewDidSelectedSubCategoryWithId(LiveSubCategoryTabView& strip,
                                                          uint32_t categoryId) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;

  static std::string getTicket() { return EducationPages::getTicket(); }
  void reloadCourseMarketWebView();
  void reloadCourseBoughtWebView();

  LiveSubCategoryTabView* categoryTabView() const { return categoryTabView_.get(); }
  LiveContentScrollView* contentContainer() const { return contentContainer_.get(); }
  platform::WebView* courseMarketWebView() const { return courseMarketWebView_.get(); }
  platform::WebView* courseBoughtWebView() const { return courseBoughtWebView_.get(); }
  ZFBWebViewController* rechargeWebViewController() const { return links_.payPage(); }
  float pageWidth() const { return pageWidth_; }

 private:
  void releaseWebViews();

  std::shared_ptr<LiveSubCategoryTabView> categoryTabView_;
  std::shared_ptr<LiveCategory> courseMarketCategory_;
  std::shared_ptr<LiveCategory> courseBoughtCategory_;
  std::shared_ptr<platform::WebView> courseMarketWebView_;
  std::shared_ptr<platform::WebView> courseBoughtWebView_;
  std::shared_ptr<LiveContentScrollView> contentContainer_;
  float pageWidth_ = 0;
  EducationLinkRules links_;
};
