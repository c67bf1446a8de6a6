// A screen built from the common widgets, used as a user would: a top bar, a picture from the loopback
// HTTP server and a list refreshed from it by pulling.
#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/screen/ScreenTest.h"
#include "ui/widgets/DatePicker.h"
#include "ui/widgets/HttpImageView.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/TavoRefreshTableHeaderView.h"
#include "ui/widgets/TopBarViewController.h"
#include "utils/http/HttpQueue.h"

namespace {

// The screen acts as data source and delegate for its own list, picture, bar and refresh header. A
// pull runs from the list's scroll callbacks to the header, from there to the trigger method
// below, and back through the HTTP answer, which fills the rows and closes the header.
class DemoScreen : public platform::ViewController,
                   public TopBarDelegate,
                   public HttpImageViewDelegate,
                   public platform::TableViewDataSource,
                   public platform::TableViewDelegate,
                   public TavoRefreshTableHeaderDelegate {
 public:
  explicit DemoScreen(std::string base) : base_(std::move(base)) {}
  void viewDidLoad() override {
    bar->setDelegate(this);
    addChildViewController(bar);
    view()->addSubview(bar->view());
    bar->titleLabel()->setText("Widgets");
    bar->rightButton()->setTitle("Info", platform::ControlStateNormal);
    picture = std::make_shared<HttpImageView>(platform::Rect(10, 50, 80, 80));
    // Set before the address is given, so the report of the finished download cannot be missed.
    picture->setDelegate(this);
    picture->setImageUrl(base_ + "/pics/cover.png", "icon_tips_xiaolian.png", false);
    view()->addSubview(picture);
    list = std::make_shared<platform::TableView>(platform::Rect(0, 140, 320, 320));
    list->setDataSource(this);
    list->setDelegate(this);
    view()->addSubview(list);
    // The frame lies directly above the first row (y from -320 to 0), so the header shows once the
    // list is pulled below its top. As a subview of the list it moves with the rows.
    header = std::make_shared<TavoRefreshTableHeaderView>(platform::Rect(0, -320, 320, 320));
    header->setDelegate(this);
    list->addSubview(header);
    list->reloadData();
  }
  // The list was handed plain pointers to this screen and is shared, so they are cleared before
  // the screen goes. The list is null when the view was never loaded.
  ~DemoScreen() override {
    if (list) {
      list->setDelegate(nullptr);
      list->setDataSource(nullptr);
    }
  }
  void onRightButtonPressed() override { MessageBox::show("Pull the list to refresh it"); }
  void didHttpImageDownloaded(HttpImageView&) override { ++pictures; }
  int numberOfRowsInSection(platform::TableView&, int) override { return rows; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath& path) override {
    auto cell = std::make_shared<platform::TableViewCell>();
    cell->textLabel()->setText("row " + std::to_string(path.row));
    return cell;
  }
  void scrollViewDidScroll(platform::ScrollView& s) override { header->tavoRefreshScrollViewDidScroll(s); }
  void scrollViewDidEndDragging(platform::ScrollView& s, bool) override {
    header->tavoRefreshScrollViewDidEndDragging(s);
  }
  // The flag is raised before the request is queued, because the header learns through
  // tavoRefreshTableHeaderDataSourceIsLoading whether a load is running.
  void tavoRefreshTableHeaderDidTriggerRefresh(TavoRefreshTableHeaderView&) override {
    loading = true;
    // The answer may come after the screen has been popped; a weak reference neither keeps the
    // screen alive for it nor leaves a dangling pointer.
    std::weak_ptr<ViewController> weak = sharedController();
    HttpQueue::sharedObject().addGetTask(
        [url = base_ + "/rows"](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
        [weak](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt&) {
          // Casting an empty pointer gives an empty pointer, so the one check below covers a
          // screen that is gone.
          auto self = std::static_pointer_cast<DemoScreen>(weak.lock());
          if (!self) return;
          // The body is the bare row count, "12" here. Without data the old count stays, but
          // loading still ends and the header still closes.
          if (data) self->rows = std::stoi(std::string(data->begin(), data->end()));
          self->loading = false;
          self->list->reloadData();
          self->header->tavoRefreshScrollViewDataSourceDidFinishedLoading(*self->list);
        });
  }
  bool tavoRefreshTableHeaderDataSourceIsLoading(TavoRefreshTableHeaderView&) override { return loading; }

  std::shared_ptr<TopBarViewController> bar = std::make_shared<TopBarViewController>();
  std::shared_ptr<HttpImageView> picture;
  std::shared_ptr<platform::TableView> list;
  std::shared_ptr<TavoRefreshTableHeaderView> header;
  // Three rows at the start, so "row 2" is the last one until a refresh.
  int rows = 3;
  int pictures = 0;
  bool loading = false;

 private:
  std::string base_;
};

// Both answers of the peer wait behind named gates, which lets the test look at the state before
// an answer arrives and then release it.
class WidgetsScreenTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(peer.start());
    // A picture 40 pixels wide cannot be confused with the default one, which is 64 wide; the test
    // tells them apart by width alone.
    platform::Bytes pixels(40 * 40 * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 3] = 0xff;  // opaque blue
    auto png = platform::Image::imageWithPixels(platform::Image::Format::Argb32, 40, 40, pixels)
                   ->pngRepresentation();
    kivotest::HttpResponse cover;
    cover.body.assign(png->begin(), png->end());
    cover.headers = {{"Content-Type", "image/png"}};
    cover.gate = "cover";
    peer.respond("/pics/cover.png", cover);
    kivotest::HttpResponse rows = kivotest::HttpResponse::text(200, "12");
    rows.gate = "rows";
    peer.respond("/rows", rows);
  }
  // Opening the gates first releases answers still held when a test stopped early at a failed
  // ASSERT. The peer stops last, after the screen that talks to it is torn down.
  void TearDown() override {
    peer.openGate("rows");
    peer.openGate("cover");
    ScreenTest::TearDown();
    peer.stop();
  }
  kivotest::HttpPeer peer;
};

TEST_F(WidgetsScreenTest, TopBarPictureAndPullToRefreshAsAUserSeesThem) {
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  // The screen brings its own top bar, so the navigation controller's bar is hidden.
  nav->setNavigationBarHidden(true, false);
  show(nav);
  auto screen = std::make_shared<DemoScreen>(peer.baseUrl());
  nav->pushViewController(screen, false);
  driver.settle();
  auto texts = driver.screenText();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Widgets"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "row 2"), texts.end());
  EXPECT_EQ(screen->picture->image()->pixelWidth(), 64);  // the default first
  peer.openGate("cover");
  ASSERT_TRUE(runUntil([&] { return screen->pictures == 1; }));
  EXPECT_EQ(screen->picture->image()->pixelWidth(), 40);

  ASSERT_TRUE(driver.tap("Info")) << driver.lastError();
  EXPECT_NE(driver.findByText("Pull the list to refresh it"), nullptr);
  screenshot("toast");
  // The message is gone only after its showing time and its fade have both passed.
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration);
  EXPECT_EQ(driver.findByText("Pull the list to refresh it"), nullptr);

  // The header's looks before a release: normal, then pulling.
  screen->list->setContentOffset(platform::Point{0, -40});
  screenshot("header-normal");
  EXPECT_NE(driver.findByText("下拉可以刷新..."), nullptr);
  // The state is set by hand because moving the offset from code is not a drag with a release, and
  // no load should start yet.
  screen->header->setState(TavoPullRefreshPulling);
  screen->list->setContentOffset(platform::Point{0, -70});
  screenshot("header-pulling");
  EXPECT_NE(driver.findByText("松开即可刷新..."), nullptr);
  // State and offset go back to rest so that the real drag below starts from an untouched list.
  screen->header->setState(TavoPullRefreshNormal);
  screen->list->setContentOffset(platform::Point{0, 0});

  ASSERT_TRUE(driver.drag(screen->list.get(), 0, 140)) << driver.lastError();
  driver.settle();
  // The closed "rows" gate holds the answer back, so the loading look stays long enough to be
  // checked.
  EXPECT_EQ(screen->header->state(), TavoPullRefreshLoading);
  EXPECT_NE(driver.findByText("加载中..."), nullptr);
  screenshot("header-loading");
  // The count includes the picture's earlier request; reaching two proves that the pull really
  // sent its own before the gate opens.
  ASSERT_TRUE(peer.waitForRequests(2));  // the picture, then the rows
  peer.openGate("rows");
  ASSERT_TRUE(runUntil([&] { return !screen->loading; }));
  driver.settle();
  EXPECT_EQ(screen->list->contentOffset().y, 0);
  EXPECT_EQ(screen->header->state(), TavoPullRefreshNormal);
  // Row 11 is the last of the twelve and did not exist among the first three, so finding it proves
  // the reload.
  ASSERT_TRUE(driver.scrollToRow(screen->list.get(), platform::IndexPath{0, 11}));
  EXPECT_NE(driver.findByText("row 11"), nullptr);

  // A date asked for over the screen.
  struct Dates : DatePickerDelegate {
    void onDatePickCanceled(DatePicker&) override {}
    void onDatePickDone(DatePicker&, const platform::Date&) override { done = true; }
    bool done = false;
  } dates;
  // The picker gets a plain pointer to dates, which is declared earlier and therefore destroyed
  // after this local handle.
  auto picker = std::make_shared<DatePicker>(&dates);
  picker->showInView(screen->view().get());
  screenshot("date-picker");
  ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
  EXPECT_TRUE(dates.done);

  // The bar's left button takes the user back.
  ASSERT_TRUE(driver.tap(screen->bar->leftButton()));
  driver.settle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
