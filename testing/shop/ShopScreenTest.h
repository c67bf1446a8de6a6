#pragma once
// The shop's screens in the coin shop's loopback world: the hub's navigation with an opener screen at the
// bottom of the stack, the VIP pages on the HTTP peer, the configuration's "vip" section naming them, and
// helpers that read what the screens show.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Configuration.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/peers/http/VipSiteHttp.h"
#include "testing/screen/ScreenTest.h"
#include "testing/shop/ShopTest.h"
#include "ui/widgets/MessageBox.h"

namespace kivotest {

class ShopScreenTest : public ShopFixture<ScreenTest> {
 protected:
  void SetUp() override {
    ShopFixture<ScreenTest>::SetUp();
    vipSite = std::make_unique<VipSiteHttp>(http);
    vipSite->setTicketChecker([this](const std::string& ticket, const std::string& appId) {
      auto checked = accounts->checkToken("demo", ticket);
      return checked && checked->service == appId;
    });
    platform::Value root = platform::Configuration::sharedObject().root();
    root.set("vip", platform::Value(platform::Value::Dictionary{{"downloadHost", platform::Value(http.baseUrl())},
                                                                 {"siteHost", platform::Value(http.baseUrl())},
                                                                 {"authHost", platform::Value(http.baseUrl())}}));
    platform::Configuration::sharedObject().setRoot(root);
    opener = std::make_shared<platform::ViewController>();
    opener->setTitle("opener");
    navigator = std::make_unique<FakeShellNavigator>(*window, opener);
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    navigator.reset();
    ShopFixture<ScreenTest>::TearDown();
  }

  // Pushes a screen from the opener and lets it slide in.
  template <class T>
  std::shared_ptr<T> open(std::shared_ptr<T> screen) {
    navigator->pushViewController(screen, true);
    driver.settle();
    return screen;
  }
  // The top screen as a T, or nullptr.
  template <class T>
  T* topAs() const {
    return dynamic_cast<T*>(navigator->top());
  }
  // Runs the loop (real time, clock still) until the condition holds.
  bool waitFor(const std::function<bool()>& condition) {
    const bool ok = this->runUntil([&] { return condition(); });
    driver.settle();
    return ok;
  }
  // The texts of a table's rows in a section, as the cells show them.
  static std::vector<std::string> rowTexts(platform::TableView& table, int section) {
    std::vector<std::string> out;
    for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
      auto cell = table.dataSource()->cellForRowAtIndexPath(table, {section, row});
      out.push_back(cell && cell->textLabel() ? cell->textLabel()->text() : "");
    }
    return out;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  bool toastShown(const std::string& text) const {
    for (const auto& t : toasts())
      if (t == text) return true;
    return false;
  }
  bool waiting() const { return navigator->waitingView() != nullptr; }

  std::unique_ptr<VipSiteHttp> vipSite;
  std::shared_ptr<platform::ViewController> opener;
  std::unique_ptr<FakeShellNavigator> navigator;
};

}  // namespace kivotest
