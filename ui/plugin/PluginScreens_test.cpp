/*
 * Drives the plug-in screens inside the launched application and checks them through what the user
 * sees and what the loopback service receives. The fixture starts the peers, points the
 * configuration at them, launches and logs in, and waits for the directory of three plug-ins. The
 * tests then publish outlines, push screens and tap controls through the driver. Model, store and
 * pictures work asynchronously, so a result is awaited with runUntil before it is checked. Each
 * test gets a new application and service, and the shared objects are released at its end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/im/model/UserListModel.h"
#include "service/plugin/PluginModel.h"
#include "testing/peers/login/LoginServices.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/plugin/PluginTestSupport.h"
#include "testing/support/service/account/core/AccountTestSupport.h"
#include "testing/support/service/account/core/FrontendConfiguration.h"
#include "ui/plugin/KivoPluginContentViewController.h"
#include "ui/plugin/KivoPluginOutlineHistoryViewController.h"
#include "ui/plugin/KivoPluginOutlineItemViewCell.h"
#include "ui/plugin/KivoPluginOutlineViewController.h"
#include "ui/plugin/PluginItemViewController.h"
#include "ui/plugin/PluginManagerViewController.h"
#include "ui/im/MessagesViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/ImageViewerController.h"
#include "ui/widgets/MessageBox.h"
#include "utils/files/FileUtils.h"

namespace {

using platform::Value;


// The launched application signed in as alice against the loopback front end (with the services a login
// meets), its plug-in model over the loopback plug-in web service: plug-ins 7 "Kivo news" (enabled), 8
// "Weather" (enabled) and 9 "Daily jokes" (stopped), in this order.
class PluginScreensTest : public accounttest::AccountTest {
 protected:
  // The order matters: the peers and their contents must stand and the configuration must point at
  // them before the launch, because the application starts its requests from there.
  void SetUp() override {
    AccountTest::SetUp();
    loginServices = std::make_unique<kivotest::LoginServices>(peer, *frontend);
    ASSERT_TRUE(http.start());
    service = std::make_unique<kivotest::PluginHttp>(http);
    plugintest::pointConfigurationAt(*service);
    service->addPicture("logo7.png", kivotest::PluginHttp::picture(40, 40));
    service->addPicture("logo8.png", kivotest::PluginHttp::picture(40, 40));
    service->addPicture("logo9.png", kivotest::PluginHttp::picture(40, 40));
    addPlugin(7, "Kivo news", 1);
    addPlugin(8, "Weather", 1);
    addPlugin(9, "Daily jokes", 0);
    accounttest::pointConfigurationAt(peer);
    delegate = std::make_shared<Kivo2AppDelegate>();
    launchApplication(delegate.get());
    // The launch first logs in anonymously. Alice's login is sent only after that has finished, so
    // the two do not overlap.
    ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    driver.settle();
    model().login("alice", "password");
    ASSERT_TRUE(waitFor(kLoginSucceededNotification));
    // The login notification does not mean that the directory has arrived, so this waits for the
    // three plug-ins. The model pointer can still be null while it polls.
    ASSERT_TRUE(runUntil([] {
      auto m = AppModel::sharedObject().pluginModel();
      return m && m->pluginList().size() == 3;
    }));
    driver.settle();
    // Toasts left from the login would otherwise be counted by the tests that compare the toast
    // list.
    clearToasts();
  }
  void TearDown() override {
    // Pending work is run first, while the objects it may use still exist. Then the application
    // goes, then the shared models, and the HTTP peer stops last, after the service built on it.
    driver.settle();
    delegate.reset();
    AppModel::releaseSharedObjects();
    service.reset();
    http.stop();
    AccountTest::TearDown();
  }

  // The logo address follows from the id, 7 giving logo7.png, so a new id also needs its picture
  // added to the service. A subscribe value of 1 makes the plug-in enabled, 0 stopped.
  void addPlugin(int64_t appId, const std::string& name, int subscribe) {
    kivotest::PeerPlugin p;
    p.appId = appId;
    p.name = name;
    p.logo = service->pictureUrl("logo" + std::to_string(appId) + ".png");
    p.describe = name + " for Kivo";
    p.subscribe = subscribe;
    service->setPlugin(p);
  }
  // Dereferences the model without a check, which holds once SetUp has seen the directory arrive.
  PluginModel& plugins() { return *AppModel::sharedObject().pluginModel(); }
  platform::ViewController* top() { return delegate->navigationController()->topViewController(); }
  // Pushed without animation and then settled, so that the caller finds the screen laid out and
  // ready for taps.
  void push(const std::shared_ptr<platform::ViewController>& screen) {
    delegate->pushViewController(screen, false);
    driver.settle();
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  // Runs the loop for a toast's whole life, its display and its fade, plus a tenth of a second of
  // margin. A toast shown just before the call is gone afterwards.
  void clearToasts() { runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.1); }
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name form the folder, so equal picture names in two tests do not overwrite
    // each other.
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  // An item without a name becomes an empty string, so it still takes its place in the compared
  // list.
  static std::vector<std::string> names(const std::vector<std::shared_ptr<PluginItem>>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p->name().value_or(""));
    return out;
  }
  // An outline of plug-in 7 with its preview item.
  std::shared_ptr<PluginOutlineItem> outline(int64_t contentId, bool article = false, const std::string& text = "") {
    auto o = std::make_shared<PluginOutlineItem>();
    o->setAppId(7);
    o->setContentId(contentId);
    o->setTitle("News " + std::to_string(contentId));
    // The remainder keeps the day a single digit from 1 to 9, so the text has a fixed length:
    // content 10 gives 10 % 9 + 1 = 2.
    o->setPubDate("2026-12-0" + std::to_string(contentId % 9 + 1));
    o->setArticleType(article ? 1 : 0);
    auto item = std::make_shared<PluginContentItem>();
    // Ten times the content id gives each outline an item id of its own, 110 for outline 11.
    // published() uses the same rule.
    item->setItemId(contentId * 10);
    item->setImageUrl(service->pictureUrl("logo7.png"));
    // The post text stays unset when none is given, which is the case where a card shows no text
    // part.
    if (!text.empty()) item->setPostText(text);
    o->setContentItem(item);
    return o;
  }
  // Stores outlines of plug-in 7 and waits until the store has them.
  void store(const std::vector<std::shared_ptr<PluginOutlineItem>>& outlines) {
    plugins().pluginStorage().saveOutlineItems(outlines);
    bool done = false;
    // The load is asked for after the save, and its callback is taken as the sign that the save is
    // done. The bound 1 << 30 lies above the content ids used here, and 100 exceeds the number a
    // test stores.
    plugins().loadOutlineList(7, 1 << 30, true, 100, [&](PluginModel::Outlines) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
  }
  // The service's side of an outline, with the same title and item id as outline() gives for that
  // content id. It reaches the application only when a request fetches it.
  kivotest::PeerPluginOutline published(int64_t contentId) {
    kivotest::PeerPluginOutline o;
    o.contentId = contentId;
    o.title = "News " + std::to_string(contentId);
    o.pubDate = "2026-12-01";
    kivotest::PeerPluginItem item;
    item.itemId = contentId * 10;
    item.image = service->pictureUrl("logo7.png");
    item.postText = "text " + std::to_string(contentId);
    o.item = item;
    return o;
  }

  std::unique_ptr<kivotest::LoginServices> loginServices;
  // Declared before the service that is built on it, so it is destroyed after it.
  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::PluginHttp> service;
  std::shared_ptr<Kivo2AppDelegate> delegate;
  kivotest::ScreenDriver driver;
};

// The fixture's front end answers what the signed-in application asks at its login.
TEST_F(PluginScreensTest, EveryRequestOfTheLoginIsAnswered) {
  EXPECT_EQ(unansweredAfter({KvProtos::KvProto::GET_ONLINE_STATUS_REQ, KvProtos::KvProto::IM_QUERY_USER_CHANNEL_REQ,
                             KvProtos::KvProto::TRANSMIT_DATA_SEND}),
            "");
}

// Follows one plug-in from the stopped group to the enabled one, with the manager staying on the
// stack below the detail screen.
TEST_F(PluginScreensTest, TheManagerShowsTwoGroupsAndEnablingOnTheDetailScreenMovesThePlugin) {
  auto manager = std::make_shared<PluginManagerViewController>();
  push(manager);
  EXPECT_EQ(names(manager->pluginList()), (std::vector<std::string>{"Kivo news", "Weather"}));
  EXPECT_EQ(names(manager->stopedPluginList()), std::vector<std::string>{"Daily jokes"});
  auto* table = manager->tableView.get();
  ASSERT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);
  EXPECT_EQ(table->numberOfRowsInSection(1), 1);
  const auto text = driver.screenTextJoined();
  EXPECT_NE(text.find("已经启用的插件"), std::string::npos) << text;
  EXPECT_NE(text.find("未启用的插件"), std::string::npos) << text;
  // The logo is loaded after the row is shown. A width of 40 pixels is that of the served picture,
  // so it proves that the download and not some other image is in place. The path {1, 0} is the
  // first row of the stopped group.
  ASSERT_TRUE(runUntil([&] {
    auto* cell = dynamic_cast<PluginItemViewCell*>(table->cellForRowAtIndexPath({1, 0}));
    return cell && cell->logoImageView->image() && cell->logoImageView->image()->pixelWidth() == 40;
  }));
  shot("manager");

  // The stopped plug-in's detail screen; enabling asks the service for the subscription and the newest outline.
  service->publish(9, published(50));
  ASSERT_TRUE(driver.tapRow(table, {1, 0}));
  driver.settle();
  auto* detail = dynamic_cast<PluginItemViewController*>(top());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->pluginItem()->name(), "Daily jokes");
  EXPECT_FALSE(detail->launchPanel->isHidden());
  EXPECT_TRUE(detail->stopLaunchPanel->isHidden());
  EXPECT_EQ(detail->description->text(), "Daily jokes for Kivo");
  shot("detail-stopped");
  // The login may already have sent such requests, so the checks below compare with the counts
  // taken here instead of with fixed numbers.
  const size_t manages = service->requests("manage").size();
  const size_t messages = service->requests("message").size();
  // The service's acceptance waits until the indicator was seen.
  kivotest::HttpResponse accepted = kivotest::HttpResponse::json(R"({"code":1,"message":"ok"})");
  // The gate holds the answer back, so the request is surely still open when the indicator is
  // checked.
  accepted.gate = "manage";
  service->queueAnswers("manage", {accepted});
  ASSERT_TRUE(driver.tap(detail->launchButton.get()));
  ASSERT_NE(detail->progressView(), nullptr);
  EXPECT_EQ(detail->progressView()->labelText(), "处理中...");
  // The panels must not switch on the tap itself, only after the service has accepted.
  EXPECT_FALSE(detail->launchPanel->isHidden());
  http.openGate("manage");
  ASSERT_TRUE(runUntil([&] { return detail->progressView() == nullptr; }));
  // Exactly one request goes out for the tap, and it carries the subscription asked for.
  EXPECT_EQ(service->requests("manage").size(), manages + 1);
  EXPECT_EQ(service->requests("manage").back().queryParams.at("subscribe"), "1");
  // The request for the newest outline is awaited on its own, since it need not have been sent
  // when the indicator goes.
  ASSERT_TRUE(runUntil([&] { return service->requests("message").size() > messages; }));
  EXPECT_EQ(service->requests("message").back().queryParams.at("appId"), "9");
  EXPECT_TRUE(detail->launchPanel->isHidden());
  EXPECT_FALSE(detail->stopLaunchPanel->isHidden());
  shot("detail-enabled");
  // A request seen by the service is not yet an outline in the model, so its arrival is awaited
  // too.
  ASSERT_TRUE(runUntil([&] { return plugins().getLtestOutlineItem(9) != nullptr; }));

  delegate->popViewController(detail, false);
  driver.settle();
  // The manager was not built again. Its lists changed through the notification, and the plug-in
  // stands last because the directory order is 7, 8, 9.
  EXPECT_EQ(names(manager->pluginList()), (std::vector<std::string>{"Kivo news", "Weather", "Daily jokes"}));
  EXPECT_TRUE(manager->stopedPluginList().empty());
}

TEST_F(PluginScreensTest, EnablingOrStoppingResetsTheUnreadCountAndARefusalKeepsPanelsAndGroups) {
  // One published outline, fetched once, gives the unread count of 1 that stopping the plug-in
  // must later reset.
  service->publish(7, published(30));
  plugins().queryLatestOutlineItem(7);
  ASSERT_TRUE(runUntil([&] { return plugins().getUnreadMessageCount(7) == 1; }));
  ASSERT_EQ(plugins().pluginMessageList().size(), 1u);
  auto manager = std::make_shared<PluginManagerViewController>();
  push(manager);
  auto detail = std::make_shared<PluginItemViewController>();
  detail->setPluginItem(plugins().getPluginItem(7));
  push(detail);
  EXPECT_FALSE(detail->stopLaunchPanel->isHidden());

  // With this answer the service turns the change down. The panels and the manager's groups must
  // then stay as they were, and the indicator must still go away.
  service->refuseSubscriptions(5);
  ASSERT_TRUE(driver.tap(detail->stopLaunchButton.get())) << driver.lastError();
  // The indicator disappears after a refusal as well as after a success, so its end marks an
  // answered request in both cases.
  ASSERT_TRUE(runUntil([&] { return detail->progressView() == nullptr; }));
  EXPECT_FALSE(detail->stopLaunchPanel->isHidden());
  EXPECT_TRUE(detail->launchPanel->isHidden());
  EXPECT_EQ(names(manager->pluginList()), (std::vector<std::string>{"Kivo news", "Weather"}));

  // Lets the service accept again, so the same button now goes through.
  service->refuseSubscriptions(1);
  driver.settle();
  ASSERT_TRUE(driver.tap(detail->stopLaunchButton.get())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return detail->progressView() == nullptr; }));
  EXPECT_FALSE(detail->launchPanel->isHidden());
  EXPECT_EQ(plugins().getUnreadMessageCount(7), 0u);
  EXPECT_TRUE(plugins().pluginMessageList().empty());
  // The stopped plug-in does not go to the end of the group: 7 comes before 9 in the directory, so
  // it is listed first.
  EXPECT_EQ(names(manager->stopedPluginList()), (std::vector<std::string>{"Kivo news", "Daily jokes"}));
}

// The message centre's list holds the latest message of each enabled plug-in; a tap opens the plug-in's
// message screen and marks it read, a swipe removes it from the model's list.
TEST_F(PluginScreensTest, TheRecentMessagesListShowsEnabledPluginsMessagesOpensAndDeletesThem) {
  // Plug-in 9 is stopped but gets a message as well. The model holds both, so a list of one shows
  // that the screen does the filtering.
  service->publish(7, published(30));
  service->publish(9, published(50));
  plugins().queryLatestOutlineItem(7);
  plugins().queryLatestOutlineItem(9);
  ASSERT_TRUE(runUntil([&] { return plugins().pluginMessageList().size() == 2; }));
  auto list = std::make_shared<MessagesViewController>(AppModel::sharedObject().liveModel(),
                                                       AppModel::sharedObject().pluginModel());
  push(list);
  // The recent list mixes several kinds of entry. Only outlines are picked out, and the list is
  // read anew on each call, so the helper also serves after the deletion.
  auto pluginRows = [&] {
    std::vector<int64_t> out;
    for (const auto& e : list->recentList())
      if (auto item = std::dynamic_pointer_cast<PluginOutlineItem>(e)) out.push_back(item->appId().value_or(0));
    return out;
  };
  EXPECT_EQ(pluginRows(), (std::vector<int64_t>{7})) << "the stopped plug-in's message is not listed";
  // The row index is searched for because other entries may stand above the message. It stays -1
  // when there is none, which the assertion below catches.
  int row = -1;
  for (size_t i = 0; i < list->recentList().size(); ++i)
    if (std::dynamic_pointer_cast<PluginOutlineItem>(list->recentList()[i])) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  ASSERT_EQ(plugins().getUnreadMessageCount(7), 1u);
  // The row: the plug-in's name, the message's title, its unread count and the plug-in's logo.
  driver.scrollToRow(list->tableView(), platform::IndexPath::forRow(row, 0));
  // Plug-in messages are drawn in the same cell type as friends, so the checks also cover the
  // parts that are shown or hidden for a plug-in.
  auto* cell =
      dynamic_cast<FriendListViewCell*>(list->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->nameLabel->text(), "Kivo news");
  EXPECT_EQ(cell->detailLabel->text(), "News 30");
  EXPECT_FALSE(cell->totalMessageLabel->isHidden());
  EXPECT_EQ(cell->totalMessageLabel->text(), "1");
  EXPECT_FALSE(cell->pluginHttpImageView->isHidden());
  EXPECT_EQ(cell->pluginHttpImageView->imageUrl(), service->pictureUrl("logo7.png"));
  EXPECT_TRUE(cell->timeLabel->isHidden());
  shot("recent-messages");

  // The user-list model's delayed rebuilds run first: a reload under the finger takes the row from the tap.
  runFor(UserListModel::kReloadDelaySeconds + 0.5);
  driver.settle();
  ASSERT_TRUE(driver.tapRow(list->tableView(), platform::IndexPath::forRow(row, 0))) << driver.lastError();
  driver.settle();
  // The cast fails if the tap opened another screen or none, and the message then names what is on
  // top.
  auto* message = dynamic_cast<KivoPluginOutlineViewController*>(top());
  ASSERT_NE(message, nullptr) << "on top: " << (top() ? top()->className() : "nothing") << ", row " << row << " of "
                              << list->recentList().size();
  ASSERT_TRUE(message->latestOutlineItem());
  EXPECT_EQ(message->latestOutlineItem()->appId(), 7);
  // Opening the message is enough to mark it read; nothing on its screen had to be tapped.
  EXPECT_EQ(plugins().getUnreadMessageCount(7), 0u);
  delegate->popViewController(message, false);
  driver.settle();

  const auto path = platform::IndexPath::forRow(row, 0);
  EXPECT_EQ(list->editingStyleForRowAtIndexPath(*list->tableView(), path), platform::TableViewCellEditingStyle::Delete);
  // Calls the table's callback directly, with the path a finished swipe would deliver.
  list->commitEditingStyle(*list->tableView(), platform::TableViewCellEditingStyle::Delete, path);
  EXPECT_TRUE(pluginRows().empty());
  // The message has to leave the model too, or the next rebuild of the list would bring it back.
  for (const auto& o : plugins().pluginMessageList()) EXPECT_NE(o->appId(), 7);
}

TEST_F(PluginScreensTest, ClearingRemovesPicturesAndOutlinesEmptiesTheMessageScreenAndCancelChangesNothing) {
  // Both outlines are at or below the screen's own outline, 11, so the screen lists the two of
  // them.
  store({outline(10), outline(11)});
  auto message = std::make_shared<KivoPluginOutlineViewController>();
  message->setLatestOutlineItem(outline(11));
  push(message);
  ASSERT_TRUE(runUntil([&] { return message->localOutlineList().size() == 2; }));
  // Its previews fill the plug-in's picture cache.
  const std::string picture =
      PluginHttpImageView::imageFilePath(service->pictureUrl("logo7.png"), 7, PluginHttpImageView::kImageTypePreview);
  // The preview is downloaded in the background. The file must exist before the clear, or its
  // absence afterwards would prove nothing.
  ASSERT_TRUE(runUntil([&] { return FileUtils::isFileExists(picture); }));

  auto detail = std::make_shared<PluginItemViewController>();
  detail->setPluginItem(plugins().getPluginItem(7));
  // The message screen stays loaded beneath the detail screen, so the clear has to empty a list
  // that is already showing.
  push(detail);
  ASSERT_TRUE(driver.tap(detail->clearCacheButton.get()));
  driver.settle();
  ASSERT_NE(driver.topActionSheet(), nullptr);
  EXPECT_EQ(driver.topActionSheet()->buttonTitleAtIndex(0), "清空缓存");
  EXPECT_EQ(driver.topActionSheet()->buttonTitleAtIndex(1), "取消");
  shot("clear-confirmation");
  ASSERT_TRUE(driver.clickActionSheetButton("取消"));
  driver.settle();
  // Gives a clear that was started despite the cancel time to do its work and be noticed by the
  // checks below.
  runFor(0.5);
  EXPECT_TRUE(FileUtils::isFileExists(picture));
  EXPECT_EQ(message->localOutlineList().size(), 2u);
  EXPECT_TRUE(toasts().empty());

  ASSERT_TRUE(driver.tap(detail->clearCacheButton.get()));
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton("清空缓存"));
  // The success toast comes after the work, so the files and lists can be checked at once when it
  // is seen.
  ASSERT_TRUE(runUntil([&] { return !toasts().empty(); }));
  EXPECT_EQ(toasts(), std::vector<std::string>{"清空缓存成功"});
  EXPECT_FALSE(FileUtils::isFileExists(picture));
  EXPECT_TRUE(message->localOutlineList().empty());
  bool read = false;
  // Starts with one element, so that an empty list at the end can only come from the callback.
  PluginModel::Outlines left{outline(1)};
  plugins().loadOutlineList(7, 1 << 30, true, 100, [&](PluginModel::Outlines o) {
    left = std::move(o);
    read = true;
  });
  ASSERT_TRUE(runUntil([&] { return read; }));
  EXPECT_TRUE(left.empty());
  // The next wait looks for any toast, so the one from this clear has to be gone first.
  clearToasts();

  // A plug-in that never cached a picture is cleared too.
  auto other = std::make_shared<PluginItemViewController>();
  // Plug-in 8 has had no preview or outline in this test, so this clear finds no stored message to
  // remove and must still report success.
  other->setPluginItem(plugins().getPluginItem(8));
  push(other);
  ASSERT_TRUE(driver.tap(other->clearCacheButton.get()));
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton("清空缓存"));
  ASSERT_TRUE(runUntil([&] { return !toasts().empty(); }));
  EXPECT_EQ(toasts(), std::vector<std::string>{"清空缓存成功"});
}

TEST_F(PluginScreensTest, AClearThatFailsShowsTheErrorToastInsteadOfTheSuccess) {
  // The pictures' folder cannot be walked: a file stands where the plug-ins' directory belongs.
  const std::string root = FileUtils::getLocalDirectoryWithName("plugin/");
  // The last character of the root is its slash. Without it the path names the directory itself,
  // which is removed so that a plain file can take its place.
  std::filesystem::remove_all(root.substr(0, root.size() - 1));
  ASSERT_TRUE(platform::writeFileAtomically(root.substr(0, root.size() - 1), "not a directory"));
  auto detail = std::make_shared<PluginItemViewController>();
  detail->setPluginItem(plugins().getPluginItem(8));
  push(detail);
  ASSERT_TRUE(driver.tap(detail->clearCacheButton.get()));
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton("清空缓存"));
  ASSERT_TRUE(runUntil([&] { return !toasts().empty(); }));
  // Compared with the bundle's entry for the key and not with a literal, so a new wording of the
  // text does not break the test.
  EXPECT_EQ(toasts(), std::vector<std::string>{
                          platform::Bundle::mainBundle().localizedStringForKey("plugin_clear_cache_failure", "")});
  EXPECT_EQ(driver.findAll<ToastView>().front()->iconName(), MessageBox::kErrorIcon);
  // The indicator has to be closed on the failure path too, or it would stay over the screen.
  EXPECT_EQ(detail->progressView(), nullptr);
}

// Covers the button in both states on the same detail screen, before and after the model knows an
// outline.
TEST_F(PluginScreensTest, TheHistoryButtonOpensTheHistoryOnlyWhenThePluginHasAnOutline) {
  auto detail = std::make_shared<PluginItemViewController>();
  detail->setPluginItem(plugins().getPluginItem(7));
  push(detail);
  // No outline of plug-in 7 has been published yet, so the tap must leave the detail screen on
  // top.
  ASSERT_TRUE(driver.tap(detail->viewHistoryButton.get()));
  driver.settle();
  EXPECT_EQ(top(), detail.get());

  service->publish(7, published(40));
  plugins().queryLatestOutlineItem(7);
  // The button looks at what the model holds, so the fetched outline has to arrive before the
  // second tap.
  ASSERT_TRUE(runUntil([&] { return plugins().getLtestOutlineItem(7) != nullptr; }));
  ASSERT_TRUE(driver.tap(detail->viewHistoryButton.get()));
  driver.settle();
  auto* history = dynamic_cast<KivoPluginOutlineHistoryViewController*>(top());
  ASSERT_NE(history, nullptr);
  // The history starts from the newest outline known for the plug-in, the one published above.
  EXPECT_EQ(history->outlineItem()->contentId(), 40);
}

TEST_F(PluginScreensTest, TheMessageScreenShowsFiveStoredOutlinesUpToItsOwnAndAPullAddsOlderOnes) {
  std::vector<std::shared_ptr<PluginOutlineItem>> stored;
  // Twelve outlines give a mix of cards: even ids are articles and multiples of three carry text,
  // so 114 and 120 are both and 113 is neither.
  for (int64_t id = 110; id <= 121; ++id) stored.push_back(outline(id, id % 2 == 0, id % 3 == 0 ? "more text" : ""));
  store(stored);
  auto message = std::make_shared<KivoPluginOutlineViewController>();
  // The store also holds 121, which is newer than the screen's own outline and must not be listed.
  message->setLatestOutlineItem(outline(120));
  push(message);
  ASSERT_TRUE(runUntil([&] { return message->localOutlineList().size() == 5; }));
  driver.settle();
  std::vector<int64_t> ids;
  for (const auto& o : message->localOutlineList()) ids.push_back(o->contentId().value_or(0));
  // The five newest up to 120, in ascending order with the newest last.
  EXPECT_EQ(ids, (std::vector<int64_t>{116, 117, 118, 119, 120}));
  auto* table = message->tableView.get();
  // Scrolled to the newest at the bottom.
  const auto last = table->rectForRowAtIndexPath({0, 4});
  // The bottom edge of the visible area meets the bottom of row 4, the last of the five.
  EXPECT_FLOAT_EQ(table->contentOffset().y + table->bounds().height(), last.y() + last.height());
  const auto* title = dynamic_cast<Kivo2NavigationTitleView*>(message->navigationItem().titleView.get());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->title(), "Kivo news");
  // Read from the drawn screen: an article's read-more arrow is the arrow picture on the white card, not a
  // filled box.
  int arrows = 0;
  for (const auto& cell : table->visibleCells()) {
    auto* card = dynamic_cast<KivoPluginOutlineItemViewCell*>(cell.get());
    if (!card || card->arrowView->isHidden()) continue;
    const auto drawn = driver.drawnArea(card->arrowView.get());
    // A card can count as visible while its arrow lies outside the drawn area. Such an arrow has
    // no pixels to judge.
    if (drawn.pixels == 0) continue;
    ++arrows;
    // The area must hold both light card background and darker arrow strokes. A filled box would
    // lack one of the two.
    EXPECT_GT(drawn.lightest, 0.9f);
    EXPECT_LT(drawn.darkest, 0.8f);
  }
  // Without this the loop could pass by skipping each card.
  EXPECT_GT(arrows, 0);
  shot("message-screen");

  // The pull at the top of the list: five older ones come in above, and the list stays at its top.
  ASSERT_TRUE(driver.scrollTo(table, platform::Point{0, 0}));
  ASSERT_TRUE(driver.drag(table, 0, 160, 0.5, 10)) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return message->localOutlineList().size() == 10; }));
  driver.settle();
  // Five more below 116 reach down to 111, and 110 stays in the store for another pull.
  EXPECT_EQ(message->localOutlineList().front()->contentId(), 111);
  // After the page has come in, the loading flag and the header must be back at rest, or a further
  // pull could not start from a normal state.
  EXPECT_FALSE(message->isLoading());
  EXPECT_FLOAT_EQ(table->contentOffset().y, 0);
  EXPECT_EQ(message->refreshHeaderView()->state(), TavoPullRefreshNormal);

  // The bar button leads from a message to the detail screen of the plug-in it belongs to.
  ASSERT_TRUE(driver.tap(message->rightBarButton()));
  driver.settle();
  auto* detail = dynamic_cast<PluginItemViewController*>(top());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->pluginItem()->appId(), 7);
}

// Works on a card loaded by itself, without a screen, so the numbers come from the layout method
// alone.
TEST_F(PluginScreensTest, TheCardLaysItsPartsOutTenPointsApart) {
  auto card = KivoPluginOutlineItemViewCell::loadFromNib();
  ASSERT_TRUE(card);
  const auto preview = card->previewImageView->frame();
  const float previewBottom = preview.y() + preview.height();
  // The returned height is measured from the top of the row: the card's own top, the card, and 10
  // points below it. With the preview alone the card ends 10 points under the preview.
  const float cardTop = card->containerView->frame().y();
  // Preview and title only.
  EXPECT_FLOAT_EQ(card->layoutWithItem(*outline(1)), cardTop + previewBottom + 10 + 10);
  // Outline 1 has no text and is no article, so the two optional parts must be hidden and add no
  // height.
  EXPECT_TRUE(card->detailTextView->isHidden());
  EXPECT_TRUE(card->readMoreLabel->isHidden());
  // Text and read-more line follow.
  const float height = card->layoutWithItem(*outline(2, true, "more"));
  // The frames are read after the second layout. The same card is used for both, so this also
  // shows that parts hidden before come back.
  const auto text = card->detailTextView->frame();
  const auto line = card->separeateLine->frame();
  const auto more = card->readMoreLabel->frame();
  EXPECT_FLOAT_EQ(text.y(), previewBottom + 10);
  EXPECT_FLOAT_EQ(line.y(), text.y() + text.height() + 10);
  // The read-more line follows its separator directly, the one place without a gap of 10 points.
  EXPECT_FLOAT_EQ(more.y(), line.y() + line.height());
  // The arrow is compared by its vertical middle, since its height may differ from that of the
  // label.
  EXPECT_FLOAT_EQ(card->arrowView->frame().y() + card->arrowView->frame().height() / 2, more.y() + more.height() / 2);
  EXPECT_FLOAT_EQ(card->containerView->frame().height(), more.y() + more.height() + 10);
  EXPECT_FLOAT_EQ(height, cardTop + card->containerView->frame().height() + 10);
}

TEST_F(PluginScreensTest, TheHistoryPagesFromTheServiceUntilAPageRepeatsTheLastRow) {
  // Eight outlines below the starting one are more than a page of five, so a second page is needed
  // to reach the end.
  for (int64_t id = 1; id <= 8; ++id) service->publish(7, published(id));
  auto history = std::make_shared<KivoPluginOutlineHistoryViewController>();
  history->setOutlineItem(outline(9));
  push(history);
  // The first page makes six rows with the starting outline, 9 and then 8 to 4. More may already
  // be there when the loading row was in view at once, so the checks look at the first request and
  // the first six rows.
  ASSERT_TRUE(runUntil([&] { return history->localOutlineList().size() >= 6; }));
  EXPECT_EQ(service->requests("outline").front().queryParams.at("contentId"), "9");
  EXPECT_EQ(service->requests("outline").front().queryParams.at("count"), "5");
  std::vector<int64_t> ids;
  for (const auto& o : history->localOutlineList()) ids.push_back(o->contentId().value_or(0));
  EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.begin() + 6), (std::vector<int64_t>{9, 8, 7, 6, 5, 4}));
  EXPECT_EQ(driver.screenTextJoined().find("查看历史消息") != std::string::npos, true);
  shot("history-loading-row");

  // The next page comes as the loading row comes into view; a page that repeats the last row ends it.
  const int64_t lastId = history->localOutlineList().back()->contentId().value_or(0);
  // The page is built from the row that is last at this moment, because how many pages have come
  // in by now is not fixed.
  const std::string repeated = "{\"appId\":7,\"contentId\":" + std::to_string(lastId) +
                               ",\"title\":\"t\",\"isArticle\":0,\"quantity\":1,\"pubDate\":\"d\"}";
  service->queueAnswers("outline", {kivotest::HttpResponse::json(R"({"code":1,"message":"","data":{"outlines":[)" +
                                                                 repeated + "]}}")});
  const size_t rows = history->localOutlineList().size();
  // The index equal to the number of outlines is the loading row, one past the last item.
  ASSERT_TRUE(driver.scrollToRow(history->tableView.get(), {0, static_cast<int>(rows)}));
  ASSERT_TRUE(runUntil([&] { return !history->hasMoreItem(); }));
  driver.settle();
  // The repeated outline ends the paging and is not added as a second row.
  EXPECT_EQ(history->localOutlineList().size(), rows);
  auto* loading = history->tableView->cellForRowAtIndexPath({0, static_cast<int>(history->localOutlineList().size())});
  ASSERT_NE(loading, nullptr);
  // The loading row itself remains in the table, but without its text.
  EXPECT_TRUE(driver.screenText(loading).empty());
}

// Checks where the content comes from, store or service, by counting requests, and how a row grows
// once its picture is known.
TEST_F(PluginScreensTest, TheContentScreenReadsTheStoreFirstThenTheServiceAndTakesThePicturesHeights) {
  // Held until the screen has laid out its rows without it.
  service->addHeldPicture("tall.png", kivotest::PluginHttp::picture(600, 900), "tall");
  std::vector<kivotest::PeerPluginItem> items;
  for (int64_t id = 1; id <= 12; ++id) {
    kivotest::PeerPluginItem item;
    item.itemId = id;
    item.preText = "before " + std::to_string(id);
    item.postText = "after " + std::to_string(id);
    // Only the first item has a picture, so the height change to be measured belongs to row 0
    // alone.
    if (id == 1) item.image = service->pictureUrl("tall.png");
    items.push_back(item);
  }
  service->setContent(300, items);
  auto o = outline(300);
  // The first page is in the store already.
  plugins().queryContentList(300, -1, 10);
  // The request shows that the service was asked, not that the page was saved. The loop below
  // therefore reads the store until it returns the ten items.
  ASSERT_TRUE(runUntil([&] { return service->requests("content").size() == 1; }));
  bool stored = false;
  ASSERT_TRUE(runUntil([&] {
    plugins().loadContentList(300, -1, 10, [&](PluginModel::Items i) { stored = i.size() == 10; });
    // The load answers through a callback, so the loop must run before the flag is looked at. A
    // read that comes too early just leads to another try.
    runFor(0.01);
    return stored;
  }));

  auto screen = std::make_shared<KivoPluginContentViewController>(o, AppModel::sharedObject().pluginModel());
  push(screen);
  ASSERT_TRUE(runUntil([&] { return screen->contentList().size() >= 10; }));
  // Still the one request made above, so the screen's first ten rows came from the store.
  EXPECT_EQ(service->requests("content").size(), 1u);
  // The first row's picture is not yet known: 200 points.
  auto* table = screen->tableView.get();
  auto height = [&](int row) { return table->rectForRowAtIndexPath({0, row}).height(); };
  const float unknown = height(0);
  // The row has been measured without its picture, so the download may now finish.
  http.openGate("tall");
  ASSERT_TRUE(runUntil([&] {
    return FileUtils::isFileExists(PluginHttpImageView::imageFilePath(service->pictureUrl("tall.png"), 7, 2));
  }));
  // The file appears before the table has laid the row out again, so the new height is awaited
  // separately.
  ASSERT_TRUE(runUntil([&] { return height(0) != unknown; }));
  auto* row = dynamic_cast<KivoPluginContentItemCell*>(table->cellForRowAtIndexPath({0, 0}));
  ASSERT_NE(row, nullptr);
  const float width = row->contentImageView->frame().width();
  // The picture is 600 by 900 and is scaled to the view's width, so its height is 1.5 times that
  // width. A width of 300 would give 450 points, 250 more than the 200 of the unknown picture.
  EXPECT_FLOAT_EQ(height(0) - unknown, width * 900 / 600 - 200);
  shot("content-page");

  // The loading row: the store has nothing more, so the service is asked from the last item id.
  ASSERT_TRUE(driver.scrollToRow(table, {0, static_cast<int>(screen->contentList().size())}));
  // The service has twelve items and ten are shown, so the second page brings the last two.
  ASSERT_TRUE(runUntil([&] { return screen->contentList().size() == 12; }));
  // The page is asked for from the last item already listed, 10, and not by a row number.
  EXPECT_EQ(service->requests("content").back().queryParams.at("itemId"), "10");

  // A row with a cached picture opens it full size.
  ASSERT_TRUE(driver.scrollToRow(table, {0, 0}));
  // The list was scrolled to its end, so row 0 had to be brought back before it could be tapped.
  ASSERT_TRUE(driver.tapRow(table, {0, 0}));
  driver.settle();
  EXPECT_NE(dynamic_cast<ImageViewerController*>(top()), nullptr);
}

}  // namespace
