/*
 * Builds and drives the live directory screen: a header, a row of two tabs, and six pages (four
 * live lists, two course web pages) that share one rectangle, of which one shows at a time. A
 * layout function creates the views and stores them in the controller's members, and viewDidLoad
 * then attaches delegates, picks the hottest list and measures how far the header can slide. Tab
 * taps and outside calls such as a category choice meet in the select methods, which keep the
 * visible page, the selected button and the marker in step. Drag reports from the lists slide
 * header, tabs and lists together, and notifications about login, account and channel switch the
 * header's left entry, the guide and the preview list.
 */
#include "ui/directory/RecommendChannelViewController.h"

#include "ui/directory/ChannelSearchViewController.h"

#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/LoginUtils.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveLoginPage.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"

namespace {

using platform::Rect;

constexpr float kWidth = 320;
constexpr float kHeight = 416;
constexpr float kHeaderHeight = 44;
constexpr float kTabHeight = 36;
// 44 + 36 = 80: the pages start 80 points down and are 416 - 80 = 336 high until viewDidLoad makes
// the lists taller.
constexpr float kContentTop = kHeaderHeight + kTabHeight;

// The channel search screen the search entry opens, from its interface file.
std::shared_ptr<platform::ViewController> makeChannelSearchScreen() {
  return std::make_shared<ChannelSearchViewController>();
}

// Each button takes half the bar, 160 points, at x 0 or 160. Three pairs of buttons share these
// two places, so just one pair may be unhidden at a time; showButtons and selectTableView see to
// that.
std::shared_ptr<platform::Button> tabButton(const std::string& title, float x, bool hidden) {
  auto button = std::make_shared<platform::Button>(Rect(x, 0, kWidth / 2, kTabHeight));
  button->setTitle(title, platform::ControlStateNormal);
  button->setTitle(title, platform::ControlStateHighlighted);
  button->setTitleColor(platform::Color::darkGray(), platform::ControlStateNormal);
  button->setTitleColor(platform::Color::rgba(0.12f, 0.45f, 0.78f), platform::ControlStateSelected);
  button->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
  button->setHidden(hidden);
  return button;
}

std::shared_ptr<platform::Button> headerButton(const std::string& title, const Rect& frame) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTitle(title, platform::ControlStateNormal);
  button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  button->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  return button;
}

void connect(platform::Button& button, platform::Object* owner, const char* name,
             std::function<void()> action) {
  button.addTarget(owner, platform::Selector(name, std::move(action)), platform::ControlEventTouchUpInside);
}

// The interface file of the screen: header, tab bar, the four lists and the two course pages stacked under
// them, and the my-channel guide (put up later).
platform::Layouts::Objects buildScreen(platform::Object* owner) {
  // The members are filled through the concrete controller type. An owner of another type gets
  // just the plain white root, with no controls and no view assignment.
  auto* screen = dynamic_cast<RecommendChannelViewController*>(owner);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(platform::Color::whiteColor());
  if (!screen) return platform::Layouts::Objects{root};
  auto model = AppModel::sharedObject().liveModel();
  const Rect content(0, kContentTop, kWidth, kHeight - kContentTop);
  screen->tableViewHottest =
      RecommendChannelTableView::create<RecommendChannelTableHottestView>(content, model);
  screen->tableViewPreview =
      RecommendChannelTableView::create<RecommendChannelTablePreviewView>(content, model);
  screen->tableViewForTab = RecommendChannelTableView::create<RecommendChannelTableTabView>(content, model);
  screen->tableViewForTabNewest =
      RecommendChannelTableView::create<RecommendChannelTableTabNewestView>(content, model);
  screen->webViewForTab1 = std::make_shared<platform::WebView>(content);
  screen->webViewForTab2 = std::make_shared<platform::WebView>(content);
  // Every page starts hidden; the first selection in viewDidLoad reveals one. The loop uses raw
  // pointers because the pages have different types and are owned by the screen's members.
  for (platform::View* v : std::initializer_list<platform::View*>{
           screen->tableViewHottest.get(), screen->tableViewPreview.get(), screen->tableViewForTab.get(),
           screen->tableViewForTabNewest.get(), screen->webViewForTab1.get(), screen->webViewForTab2.get()}) {
    v->setHidden(true);
  }
  for (const auto& v : std::vector<std::shared_ptr<platform::View>>{
           screen->tableViewHottest, screen->tableViewPreview, screen->tableViewForTab,
           screen->tableViewForTabNewest, screen->webViewForTab1, screen->webViewForTab2})
    root->addSubview(v);

  // Header and tab bar are added after the pages and so lie above them, which matters once the
  // lists move up into their area.
  screen->headerView = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeaderHeight));
  screen->headerView->setBackgroundColor(platform::Color::rgba(0.16f, 0.18f, 0.22f));
  screen->btnBroadcast = headerButton("我要直播", Rect(6, 2, 170, 40));
  screen->findChannelView = headerButton("搜索频道", Rect(184, 2, 72, 40));
  screen->findChannelView->setAccessibilityLabel("FindChannel");
  screen->categoryButton = headerButton("分类", Rect(260, 2, 56, 40));
  for (const auto& b : {screen->btnBroadcast, screen->findChannelView, screen->categoryButton})
    screen->headerView->addSubview(b);
  root->addSubview(screen->headerView);

  screen->tabView = std::make_shared<platform::View>(Rect(0, kHeaderHeight, kWidth, kTabHeight));
  screen->tabView->setBackgroundColor(platform::Color::white(0.95f));
  // The main set shows at load; the category and education sets wait for their contents.
  screen->btnHottest = tabButton("热门直播", 0, false);
  screen->btnPreview = tabButton("直播预告", kWidth / 2, false);
  screen->btnCurrentTab = tabButton("分类直播", 0, true);
  screen->btnCurrentTabNewest = tabButton("最新直播", kWidth / 2, true);
  screen->btnEducationLeft = tabButton(EducationPages::kCourseMarketName, 0, true);
  screen->btnEducationRight = tabButton(EducationPages::kCourseBoughtName, kWidth / 2, true);
  for (const auto& b : {screen->btnHottest, screen->btnPreview, screen->btnCurrentTab,
                        screen->btnCurrentTabNewest, screen->btnEducationLeft, screen->btnEducationRight}) {
    screen->tabView->addSubview(b);
    // The action holds a plain pointer to its own button. A shared pointer stored inside the
    // button's target would make the button own itself, and it would never be freed.
    platform::Button* raw = b.get();
    connect(*b, screen, "onTabButtonClicked:", [screen, raw] { screen->onTabButtonClicked(raw); });
  }
  // The marker is 12 wide and starts at x 74, so its centre is at 80, the centre of the left tab.
  // selectTabButton later moves it to the centre of the chosen button, 80 or 240.
  screen->triangle = std::make_shared<platform::ImageView>(Rect(kWidth / 4 - 6, kTabHeight - 6, 12, 6));
  screen->triangle->setImage(platform::imageNamed("cell_arrow_up"));
  screen->tabView->addSubview(screen->triangle);
  root->addSubview(screen->tabView);

  connect(*screen->btnBroadcast, screen,
          "onBroadcastButtonClicked:", [screen] { screen->onBroadcastButtonClicked(); });
  connect(*screen->findChannelView, screen,
          "onSearchButtonClicked:", [screen] { screen->onSearchButtonClicked(); });
  connect(*screen->categoryButton, screen,
          "onCategoryButtonClicked:", [screen] { screen->onCategoryButtonClicked(); });

  // The guide dims the screen and says its words on a card under the search entry, with two buttons
  // drawn as buttons: the search (filled) and the dismissal.
  auto guide = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  guide->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  guide->setBackgroundColor(platform::Color::white(0, 0.6f));
  auto card = std::make_shared<platform::View>(Rect(20, kHeaderHeight + 12, kWidth - 40, 128));
  card->setBackgroundColor(platform::Color::whiteColor());
  card->layer().cornerRadius = 8;
  auto text = std::make_shared<platform::Label>(Rect(16, 14, kWidth - 72, 44));
  text->setText("我的频道和访问记录都在这里");
  text->setFont(platform::Font::systemFontOfSize(15));
  text->setTextColor(platform::Color::white(0.2f));
  text->setTextAlignment(platform::TextAlignment::Center);
  text->setNumberOfLines(2);
  card->addSubview(text);
  auto go = headerButton("去看看", Rect(16, 72, 116, 40));
  go->setBackgroundColor(platform::Color::rgba(0.12f, 0.45f, 0.78f));
  // The card is 280 wide, so this button starts at 280 - 16 - 116 = 148 and ends at 264. That
  // leaves 16 points at the right edge and 16 between it and the first button, which ends at 132.
  auto close = headerButton("知道了", Rect(kWidth - 40 - 16 - 116, 72, 116, 40));
  close->setBackgroundColor(platform::Color::white(0.9f));
  close->setTitleColor(platform::Color::white(0.25f), platform::ControlStateNormal);
  for (const auto& b : {go, close}) {
    b->layer().cornerRadius = 6;
    card->addSubview(b);
  }
  connect(*go, screen, "myChannelGuideButtonPressed:", [screen] { screen->myChannelGuideButtonPressed(); });
  connect(*close, screen, "hideMyChannelGuideView:", [screen] { screen->hideMyChannelGuideView(); });
  guide->addSubview(card);
  // The guide is not added to the root here. The member keeps it alive off screen until onLoggedin
  // puts it up, and also after it has been taken down.
  screen->myChannelGuideView = guide;

  screen->setView(root);
  return platform::Layouts::Objects{root};
}

}  // namespace

// The check makes repeated calls harmless, so the constructor and loadView can both call it and
// every further controller reuses the one registration.
void RecommendChannelViewController::registerLayouts() {
  if (!platform::Layouts::has(kLayoutName)) platform::Layouts::registerLayout(kLayoutName, buildScreen);
}

// links_ receives an action that selects the left course tab. Channel joins and quits are observed
// from construction on, before any view exists, so their handlers test isViewLoaded; the account
// and login observers wait for viewDidLoad because their handlers use the views directly.
RecommendChannelViewController::RecommendChannelViewController()
    : ViewController(kLayoutName), links_([this] { onTabButtonClicked(btnEducationLeft.get()); }) {
  registerLayouts();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kChannelJoinSuccessedNotification, [this](const auto&) { onChannelJoined(); });
  center.addObserver(this, kChannelQuitNotification, [this](const auto&) { onChannelQuited(); });
}

// Notification centre, alert, lists and web pages all hold plain pointers to this controller, and
// some of them can outlive it, so each link is cut here. The page pointers are null if the view
// was never loaded, hence the checks.
RecommendChannelViewController::~RecommendChannelViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (currentAlert_) {
    // The delegate is cleared before the dismissal so that closing the alert cannot call
    // clickedButtonAtIndex on a controller that is being destroyed.
    currentAlert_->setDelegate(nullptr);
    currentAlert_->dismissWithClickedButtonIndex(0, false);
  }
  for (RecommendChannelTableView* table :
       {static_cast<RecommendChannelTableView*>(tableViewHottest.get()),
        static_cast<RecommendChannelTableView*>(tableViewPreview.get()),
        static_cast<RecommendChannelTableView*>(tableViewForTab.get()),
        static_cast<RecommendChannelTableView*>(tableViewForTabNewest.get())})
    if (table) table->setDelegate(nullptr);
  for (const auto& web : {webViewForTab1, webViewForTab2}) {
    if (!web) continue;
    web->setDelegate(nullptr);
    web->stopLoading();
  }
}

// The base class builds the view from the layout registered under kLayoutName, so the registration
// has to come first.
void RecommendChannelViewController::loadView() {
  registerLayouts();
  ViewController::loadView();
}

void RecommendChannelViewController::viewDidLoad() {
  for (RecommendChannelTableView* table :
       {static_cast<RecommendChannelTableView*>(tableViewHottest.get()),
        static_cast<RecommendChannelTableView*>(tableViewPreview.get()),
        static_cast<RecommendChannelTableView*>(tableViewForTab.get()),
        static_cast<RecommendChannelTableView*>(tableViewForTabNewest.get())})
    table->setDelegate(this);
  webViewForTab1->setDelegate(this);
  webViewForTab2->setDelegate(this);

  channelListeningBarController_ = std::make_shared<ChannelListeningBarController>();
  auto bar = channelListeningBarController_->view();
  platform::Rect frame = bar->frame();
  // The bar takes the same left place as the broadcast button, centred in the header: a bar 40
  // high sits at y (44 - 40) / 2 = 2. The search and category entries are brought to the front
  // because a bar wider than 178 points would reach the search entry at x 184.
  frame.origin = {6, (kHeaderHeight - frame.size.height) / 2};
  bar->setFrame(frame);
  headerView->addSubview(bar);
  headerView->bringSubviewToFront(findChannelView.get());
  headerView->bringSubviewToFront(categoryButton.get());
  // Reads the channel state once, since joins and quits reported before the view was loaded were
  // ignored. A sid of 0 means no channel; the bar and the broadcast button are never shown
  // together.
  const bool inChannel = ChannelModel::sharedObject().sid() != 0;
  bar->setHidden(!inChannel);
  btnBroadcast->setHidden(inChannel);

  // Goes through the same path as a tap, so the first page is shown, marked and asked to refresh.
  // The pages and buttons must already exist.
  onTabButtonClicked(btnHottest.get());

  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kUserAccountChangeRefreshNotification,
                     [this](const auto&) { OnUserAccountChange(); });
  center.addObserver(this, kImLoggedinNotification, [this](const auto&) { onLoggedin(); });

  // The slide distance is taken from the lists' resting position, 80 in this layout, and must be
  // read before anything moves them. tableViewDidPanned later compares the hottest list's y with
  // this value to tell whether the header is showing.
  offsetSize_ = tableViewHottest->frame().origin.y;
  offsetSizeForPreViewTable_ = tableViewPreview->frame().origin.y;
  // The lists grow by the slide distance, from 336 to 416, so that after sliding up to y 0 they
  // still reach the bottom of the screen. While the header shows, their last 80 points lie below
  // the screen's edge.
  platform::Rect tall = tableViewHottest->frame();
  tall.size.height += offsetSize_;
  for (RecommendChannelTableView* table :
       {static_cast<RecommendChannelTableView*>(tableViewHottest.get()),
        static_cast<RecommendChannelTableView*>(tableViewForTab.get()),
        static_cast<RecommendChannelTableView*>(tableViewForTabNewest.get())})
    table->setFrame(tall);
  platform::Rect preview = tableViewPreview->frame();
  preview.size.height += offsetSizeForPreViewTable_;
  tableViewPreview->setFrame(preview);
}

void RecommendChannelViewController::didReceiveMemoryWarning() {
  if (const auto& model = AppModel::sharedObject().liveModel()) model->clearUnusedMemoryCache();
  ViewController::didReceiveMemoryWarning();
}

// The pointers are null until the layout has been built, so callers need a loaded view; the same
// holds for allContents.
std::vector<platform::Button*> RecommendChannelViewController::allTabButtons() const {
  return {btnHottest.get(),          btnPreview.get(),       btnCurrentTab.get(),
          btnCurrentTabNewest.get(), btnEducationLeft.get(), btnEducationRight.get()};
}

std::vector<platform::View*> RecommendChannelViewController::allContents() const {
  return {tableViewHottest.get(),      tableViewPreview.get(), tableViewForTab.get(),
          tableViewForTabNewest.get(), webViewForTab1.get(),   webViewForTab2.get()};
}

// Gives null for the two course buttons, which have web pages instead of lists, and for a button
// that is not a tab.
RecommendChannelTableView* RecommendChannelViewController::tableOf(platform::Button* button) const {
  if (button == btnHottest.get()) return tableViewHottest.get();
  if (button == btnPreview.get()) return tableViewPreview.get();
  if (button == btnCurrentTab.get()) return tableViewForTab.get();
  if (button == btnCurrentTabNewest.get()) return tableViewForTabNewest.get();
  return nullptr;
}

void RecommendChannelViewController::showButtons(bool main, bool category, bool education) {
  btnHottest->setHidden(!main);
  btnPreview->setHidden(!main);
  btnCurrentTab->setHidden(!category);
  btnCurrentTabNewest->setHidden(!category);
  btnEducationLeft->setHidden(!education);
  btnEducationRight->setHidden(!education);
}

// Handles real taps as well as selections made by code. The order matters: the page is switched
// first, the old selection is compared next, and only then is the new button recorded.
void RecommendChannelViewController::onTabButtonClicked(platform::Button* button) {
  // Before the view is loaded the tab members are null too, so a null button would pass the course
  // comparison below and be dereferenced.
  if (!button) return;
  if (button == btnEducationLeft.get() || button == btnEducationRight.get()) {
    selectWebView(button == btnEducationLeft.get() ? webViewForTab1.get() : webViewForTab2.get());
    selectTabButton(button);
    return;
  }
  RecommendChannelTableView* table = tableOf(button);
  if (!table) return;
  if (button == btnPreview.get()) StatisticModel::sharedObject().enterLiveForecast();
  selectTableView(table);
  // A tap on the tab that is already selected scrolls its list to the top. selectedTabButton_ must
  // still hold the previous button here; after selectTabButton the test would be true for every
  // tap.
  if (button == selectedTabButton_) table->backToTop();
  selectTabButton(button);
  // The list itself limits this call: a second request within 30 seconds of the last refresh
  // starts nothing, so switching back and forth between tabs does not load each time.
  table->reloadEvery30Secs();
}

// Clears all six buttons first, hidden ones included, so that one button at most is selected. The
// button must not be null. Only the marker's x is animated; its y is kept.
void RecommendChannelViewController::selectTabButton(platform::Button* button) {
  for (platform::Button* b : allTabButtons()) b->setSelected(false);
  button->setSelected(true);
  selectedTabButton_ = button;
  const float x = button->center().x;
  auto* mark = triangle.get();
  platform::Animations::animateWithDuration(kTriangleSeconds, [mark, x] {
    mark->setCenter(platform::Point{x, mark->center().y});
  });
}

// Hides every page and then reveals one, which keeps a single page visible. It neither marks the
// tab nor refreshes the list; callers do that themselves.
void RecommendChannelViewController::selectTableView(RecommendChannelTableView* table) {
  for (platform::View* v : allContents()) v->setHidden(true);
  table->setHidden(false);
  selectedTable_ = table;
  // The category lists bring their own pair of tabs. For the hottest and preview lists the buttons
  // are left as they are, so a caller coming from another pair must also call showButtons, as
  // showMainPage does.
  if (table == tableViewForTab.get() || table == tableViewForTabNewest.get()) {
    btnEducationLeft->setHidden(true);
    btnEducationRight->setHidden(true);
    btnHottest->setHidden(true);
    btnPreview->setHidden(true);
    btnCurrentTab->setHidden(false);
    btnCurrentTabNewest->setHidden(false);
  }
  table->tableWillShow();
}

void RecommendChannelViewController::selectWebView(platform::WebView* webView) {
  for (platform::View* v : allContents()) v->setHidden(true);
  showButtons(false, false, true);
  webView->setHidden(false);
  // selectedTable_ can hold a web page as well as a list. While it does, reloadCurrentTable
  // matches none of the lists and refreshes nothing.
  selectedTable_ = webView;
  // The address is built with the ticket of this moment and loaded on each selection, so tapping a
  // course tab again loads its page anew.
  const std::string ticket = getTicket();
  const std::string url = webView == webViewForTab1.get() ? links_.pages().courseMarketUrl(ticket)
                                                          : links_.pages().courseBoughtUrl(ticket);
  webView->loadRequest(platform::UrlRequest::requestWithURL(url));
}

void RecommendChannelViewController::reloadCurrentTable() {
  for (RecommendChannelTableView* table :
       {static_cast<RecommendChannelTableView*>(tableViewHottest.get()),
        static_cast<RecommendChannelTableView*>(tableViewPreview.get()),
        static_cast<RecommendChannelTableView*>(tableViewForTab.get()),
        static_cast<RecommendChannelTableView*>(tableViewForTabNewest.get())})
    if (table == selectedTable_) table->reloadEvery30Secs();
}

// Shows the category pair with the first list in front and the category's name as its title, empty
// if it has none. A null category changes nothing.
void RecommendChannelViewController::didSelectCategory(const std::shared_ptr<LiveCategory>& category) {
  if (!category) return;
  // Called for its effect: it loads the view if that has not happened yet, because the lists and
  // buttons used below are created with it. showMainPage and showEducationPage rely on the same
  // step.
  view();
  selectTableView(tableViewForTab.get());
  selectTabButton(btnCurrentTab.get());
  const std::string name = category->cateName().value_or("");
  btnCurrentTab->setTitle(name, platform::ControlStateNormal);
  btnCurrentTab->setTitle(name, platform::ControlStateHighlighted);
  tableViewForTab->reloadWithLiveCategory(category);
  // The newest list is hidden at this point and is only handed the category; a tap on its tab asks
  // it to refresh.
  tableViewForTabNewest->setLiveCategory(category);
}

void RecommendChannelViewController::showMainPage() {
  view();
  selectTableView(tableViewHottest.get());
  selectTabButton(btnHottest.get());
  // If view() has just loaded the screen, viewDidLoad has already asked for this refresh, and the
  // list's 30-second rule keeps the second request from loading again.
  tableViewHottest->reloadEvery30Secs();
  showButtons(true, false, false);
}

void RecommendChannelViewController::showEducationPage() {
  view();
  onTabButtonClicked(btnEducationLeft.get());
}

// A positive offset means the user reads down and hides the header; a negative one brings it back.
// An automatic refresh reports -1, so it also brings the header back into view. Reports that
// arrive during a slide are dropped, not queued.
void RecommendChannelViewController::tableViewDidPanned(RecommendChannelTableView&, float offset) {
  if (channelListeningBarController_) channelListeningBarController_->collapseChannelInfoPane();
  if (!LoginUtils::needAnimation() || isAnimating_) return;
  float move = 0;
  if (offset > 0) {
    // The sliding views move together, so the hottest list's y stands for all of them, whichever
    // list was dragged: 0 means the header is already hidden, offsetSize_ that it is fully shown.
    // Without these two tests repeated reports would push the views further and further.
    if (tableViewHottest->frame().origin.y == 0) return;
    move = offsetSize_;
  } else if (offset < 0) {
    if (tableViewHottest->frame().origin.y == offsetSize_) return;
    move = -offsetSize_;
  } else {
    return;
  }
  isAnimating_ = true;
  const float previewMove = move > 0 ? offsetSizeForPreViewTable_ : -offsetSizeForPreViewTable_;
  platform::Animations::beginAnimations(kMoveHeaderAnimation);
  platform::Animations::setAnimationDuration(kMoveHeaderSeconds);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  // Needed for animationDidStop, which clears isAnimating_; without that call the header would
  // stay where the first slide left it.
  platform::Animations::setAnimationDelegate(this);
  for (platform::View* v :
       std::initializer_list<platform::View*>{headerView.get(), tabView.get(), tableViewHottest.get(),
                                              tableViewForTab.get(), tableViewForTabNewest.get()}) {
    platform::Rect f = v->frame();
    // Hiding with a move of 80 takes the header from 0 to -80, the tab bar from 44 to -36 and the
    // lists from 80 to 0. A move of -80 reverses this exactly. The web pages keep their place.
    f.origin.y -= move;
    v->setFrame(f);
  }
  platform::Rect f = tableViewPreview->frame();
  f.origin.y -= previewMove;
  tableViewPreview->setFrame(f);
  platform::Animations::commitAnimations();
}

void RecommendChannelViewController::animationDidStop(const std::string& name, bool, void*) {
  if (name == kMoveHeaderAnimation) isAnimating_ = false;
}

// The visit is counted even when there is no navigator to push the screen. The guide's search
// button comes through here too and is counted the same way.
void RecommendChannelViewController::onSearchButtonClicked() {
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(makeChannelSearchScreen(), true);
  StatisticModel::sharedObject().openSearchView();
}

void RecommendChannelViewController::onCategoryButtonClicked() {
  StatisticModel::sharedObject().openLiveCategory();
}

// The guide goes up only for a login of type LoginTypeUser, and only while nothing is stored under
// its key. A second login notice while it is on screen is stopped by the superview test, so it is
// not added twice.
void RecommendChannelViewController::onLoggedin() {
  if (AuthModel::sharedObject().loginType() != LoginTypeUser) return;
  if (!platform::UserDefaults::standard().stringForKey(kShowMyChannelGuideViewKey).empty()) return;
  if (!myChannelGuideView || myChannelGuideView->superview()) return;
  // The guide was built at 320 by 416 outside the view tree, so it has not followed any resizing
  // of the screen and takes the current bounds now.
  myChannelGuideView->setFrame(view()->bounds());
  view()->addSubview(myChannelGuideView);
}

void RecommendChannelViewController::hideMyChannelGuideView() {
  if (myChannelGuideView) myChannelGuideView->removeFromSuperview();
  auto& defaults = platform::UserDefaults::standard();
  // Any non-empty text stops the guide from coming back, so the stored "0" means it has been dealt
  // with. Both of its buttons store it.
  defaults.setString(kShowMyChannelGuideViewKey, "0");
  defaults.synchronize();
}

void RecommendChannelViewController::myChannelGuideButtonPressed() {
  if (myChannelGuideView) myChannelGuideView->removeFromSuperview();
  onSearchButtonClicked();
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString(kShowMyChannelGuideViewKey, "0");
  defaults.synchronize();
}

// Three outcomes: without a user login the login page opens, with an own channel the broadcast
// screen opens at once, and otherwise an alert asks first.
void RecommendChannelViewController::onBroadcastButtonClicked() {
  auto* navigator = ShellNavigator::current();
  if (AuthModel::sharedObject().loginType() != LoginTypeUser) {
    if (navigator) navigator->pushViewController(std::make_shared<LiveLoginPage>(), true);
    return;
  }
  auto& category = ChannelCategoryModel::sharedObject();
  if (!category.myOwnChannels().empty()) {
    switchToLiveView();
    return;
  }
  // The channel list is requested only if it is absent or empty. The alert below is shown either
  // way, and the own channels are not looked at again in this call.
  if (!category.myChannels() || category.myChannels()->empty()) category.queryMyGuild();
  auto alert = std::make_shared<AlertView>("", kCreateLiveMessage, this, directoryLocalized("cancel"),
                                           std::vector<std::string>{directoryLocalized("confirm")});
  alert->setTag(kCreateLiveAlertTag);
  currentAlert_ = alert;
  alert->show();
}

void RecommendChannelViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  // The tag is read before this line because currentAlert_ may be the last owner of the alert, and
  // the reference could be invalid after the reset.
  const int tag = alert.tag();
  currentAlert_.reset();
  // Index 0 is the cancel button and the other buttons count from 1, so 1 is the confirmation;
  // cancelling just closes the alert.
  if (tag == kCreateLiveAlertTag && index == 1) switchToLiveView();
}

void RecommendChannelViewController::switchToLiveView() {
  platform::Application::sharedApplication().setStatusBarHidden(true);
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(std::make_shared<LiveBroadcastShell>(), false);
}

bool RecommendChannelViewController::shouldStartLoadWithRequest(platform::WebView&,
                                                                const platform::UrlRequest& request,
                                                                platform::WebViewNavigationType) {
  return links_.shouldStartLoadInCoursePage(request);
}

// Before the view is loaded the bar's controller does not exist yet, so the event is skipped and
// viewDidLoad picks up the state from the channel model. onChannelQuited follows the same rule.
void RecommendChannelViewController::onChannelJoined() {
  if (!isViewLoaded()) return;
  channelListeningBarController_->view()->setHidden(false);
  btnBroadcast->setHidden(true);
}

void RecommendChannelViewController::onChannelQuited() {
  if (!isViewLoaded()) return;
  channelListeningBarController_->view()->setHidden(true);
  btnBroadcast->setHidden(false);
}

void RecommendChannelViewController::OnUserAccountChange() {
  // The reset clears the list's last refresh time, so the next request loads at once even within
  // 30 seconds. If another page is in front, that request comes with the next tap on the preview
  // tab.
  tableViewPreview->reset();
  if (selectedTable_ == tableViewPreview.get()) tableViewPreview->reloadEvery30Secs();
}
