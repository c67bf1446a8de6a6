// The small views screens share, used as a user would: frame helpers, the first-responder search, the
// alert that carries its context, the check box and the set-password tip.
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/TextInput.h"
#include "testing/screen/ScreenTest.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/FirstResponderView.h"
#include "ui/shell/SetPasswordTipView.h"
#include "ui/shell/UICheckButton.h"
#include "ui/shell/ViewGeometryHelper.h"

namespace {

using platform::Rect;

class ShellViewsTest : public kivotest::ScreenTest {};

TEST_F(ShellViewsTest, FrameHelpersChangeOneComponentAndKeepTheOthers) {
  struct Case {
    const char* name;
    void (*change)(platform::View*, float);
    Rect after;
  } cases[] = {
      {"setX", setX, Rect(50, 6, 7, 8)},
      {"setY", setY, Rect(5, 50, 7, 8)},
      {"setWidth", setWidth, Rect(5, 6, 50, 8)},
      {"setHeight", setHeight, Rect(5, 6, 7, 50)},
  };
  for (const auto& c : cases) {
    platform::View v(Rect(5, 6, 7, 8));
    c.change(&v, 50);
    EXPECT_EQ(v.frame(), c.after) << c.name;
    c.change(nullptr, 50);  // no view: nothing happens
  }

  platform::View v(Rect(5, 6, 7, 8));
  EXPECT_EQ(x(&v), 5);
  EXPECT_EQ(y(&v), 6);
  EXPECT_EQ(width(&v), 7);
  EXPECT_EQ(height(&v), 8);
  EXPECT_EQ(bottom(&v), 14);
  for (auto read : {x, y, width, height, bottom}) EXPECT_EQ(read(nullptr), 0);
}

TEST_F(ShellViewsTest, FirstResponderViewSearchesTheTreeDepthFirst) {
  auto root = std::make_shared<platform::View>(Rect(0, 20, 320, 400));
  auto first = std::make_shared<platform::View>(Rect(0, 0, 320, 100));
  first->addSubview(std::make_shared<platform::Label>(Rect(0, 0, 100, 20)));
  auto second = std::make_shared<platform::View>(Rect(0, 100, 320, 100));
  auto inner = std::make_shared<platform::View>(Rect(0, 0, 320, 100));
  auto field = std::make_shared<platform::TextField>(Rect(10, 10, 200, 30));
  inner->addSubview(field);
  second->addSubview(inner);
  root->addSubview(first);
  root->addSubview(second);
  window->addSubview(root);

  EXPECT_EQ(firstResponderView(root.get()), nullptr) << "nobody edits yet";
  EXPECT_EQ(firstResponderView(nullptr), nullptr);

  ASSERT_TRUE(driver.tap(field.get())) << driver.lastError();
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_EQ(firstResponderView(root.get()), field.get());
  EXPECT_EQ(firstResponderView(second.get()), field.get());
  EXPECT_EQ(firstResponderView(field.get()), field.get()) << "the view itself";
  EXPECT_EQ(firstResponderView(first.get()), nullptr) << "not inside the first subview";

  // What callers do with it: put the keyboard away.
  firstResponderView(root.get())->resignFirstResponder();
  EXPECT_EQ(firstResponderView(root.get()), nullptr);
}

class AlertContext : public platform::AlertViewDelegate {
 public:
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override {
    auto& mine = dynamic_cast<AlertView&>(alert);
    clicked = index;
    tag = mine.iTag();
    ident = mine.ident();
  }
  int clicked = -1;
  std::optional<int64_t> tag;
  platform::Value ident;
};

TEST_F(ShellViewsTest, AnAlertCarriesItsTagAndIdentToItsDelegateAndReleasesThem) {
  AlertContext context;
  auto order = std::make_shared<platform::Object>();
  std::weak_ptr<platform::Object> orderAlive = order;
  {
    auto alert = std::make_shared<AlertView>("Confirm", "Pay 10 coins?", &context, "Cancel",
                                             std::vector<std::string>{"Pay"});
    alert->setITag(4097);
    alert->setIdent(platform::Value(std::shared_ptr<platform::Object>(order)));
    order.reset();
    alert->show();
  }
  driver.settle();
  ASSERT_NE(driver.topAlert(), nullptr);
  EXPECT_EQ(driver.topAlert()->className(), "AlertView");
  ASSERT_TRUE(driver.clickAlertButton("Pay")) << driver.lastError();
  driver.settle();
  EXPECT_EQ(context.clicked, 1);
  EXPECT_EQ(context.tag, 4097);
  EXPECT_EQ(context.ident.asObject().get(), orderAlive.lock().get());
  EXPECT_FALSE(orderAlive.expired()) << "the delegate holds it now";
  context.ident = platform::Value();
  EXPECT_TRUE(orderAlive.expired()) << "the dismissed alert released its ident";

  // A plain alert carries nothing.
  auto plain = std::make_shared<AlertView>("Note", "", nullptr, "OK");
  EXPECT_FALSE(plain->iTag().has_value());
  EXPECT_TRUE(plain->ident().isNone());
}

class CheckLog : public UICheckButtonDelegate {
 public:
  void didSelectedCheckBox(UICheckButton& box, bool checked) override {
    states.push_back(checked);
    selectedWhenTold.push_back(box.isSelected());
  }
  std::vector<bool> states;
  std::vector<bool> selectedWhenTold;
};

TEST_F(ShellViewsTest, TappingACheckBoxTogglesItAndReportsEachNewState) {
  CheckLog log;
  auto box = std::make_shared<UICheckButton>(Rect(20, 100, 200, 31));
  box->setTitle("Remember password", platform::ControlStateNormal);
  box->setTitleColor(platform::Color::black(), platform::ControlStateNormal);
  box->setDelegate(&log);
  window->addSubview(box);
  driver.settle();
  EXPECT_FALSE(box->isSelected());

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver.tap("Remember password")) << driver.lastError();
  EXPECT_EQ(log.states, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(log.selectedWhenTold, log.states) << "the state changes before the delegate is told";
  EXPECT_TRUE(box->isSelected());
  screenshot("check_box_checked");

  box->setDelegate(nullptr);
  ASSERT_TRUE(driver.tap(box.get())) << driver.lastError();
  EXPECT_FALSE(box->isSelected());
  EXPECT_EQ(log.states.size(), 3u);
}

TEST_F(ShellViewsTest, ACheckBoxShowsItsBoxLeftOfTheTitle) {
  auto box = std::make_shared<UICheckButton>(Rect(0, 0, 200, 31));
  box->setTitle("Agree", platform::ControlStateNormal);
  box->layoutIfNeeded();
  EXPECT_TRUE(box->isExclusiveTouch());
  EXPECT_EQ(box->imageView()->frame(), Rect(0, 8, 15, 15));
  EXPECT_EQ(box->titleLabel()->frame(), Rect(20, 0, 180, 31));
  EXPECT_EQ(box->titleLabel()->font(), platform::Font::systemFontOfSize(13));
  const auto unchecked = box->imageForState(platform::ControlStateNormal);
  const auto checked = box->imageForState(platform::ControlStateSelected);
  ASSERT_NE(unchecked, nullptr);
  ASSERT_NE(checked, nullptr);
  EXPECT_NE(unchecked, checked);
  EXPECT_EQ(box->currentImage(), unchecked);
  box->setSelected(true);
  EXPECT_EQ(box->currentImage(), checked);
  EXPECT_EQ(box->imageView()->image(), checked);
}

TEST_F(ShellViewsTest, ACheckBoxFromALayoutKeepsItsTitleColourWhenPressed) {
  platform::Layouts::registerLayout("AgreeRow", [](platform::Object*) {
    auto box = std::make_shared<UICheckButton>(Rect(0, 0, 200, 31));
    box->setTitleColor(platform::Color::rgba(0.2f, 0.4f, 0.6f), platform::ControlStateNormal);
    box->awakeFromNib();
    return platform::Layouts::Objects{box};
  });
  auto box = platform::Layouts::first<UICheckButton>(platform::Layouts::loadNibNamed("AgreeRow", nullptr));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->titleColorForState(platform::ControlStateHighlighted), platform::Color::rgba(0.2f, 0.4f, 0.6f));

  // One built in code presses to the platform's highlighted colour.
  UICheckButton plain(Rect(0, 0, 200, 31));
  plain.setTitleColor(platform::Color::rgba(0.2f, 0.4f, 0.6f), platform::ControlStateNormal);
  plain.setTitleColor(platform::Color::whiteColor(), platform::ControlStateHighlighted);
  EXPECT_EQ(plain.titleColorForState(platform::ControlStateHighlighted), platform::Color::whiteColor());
}

TEST_F(ShellViewsTest, TheSetPasswordTipShowsItsLayoutAndItsButtonOpensThePasswordScreen) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto tip = std::make_shared<SetPasswordTipView>(Rect(0, 100, 320, 44));
  window->addSubview(tip);
  driver.settle();
  ASSERT_EQ(tip->subviews().size(), 1u);
  platform::View* content = tip->subviews()[0].get();
  auto* button = dynamic_cast<platform::Button*>(content->viewWithTag(SetPasswordTipView::kSetButtonTag));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(content->viewWithTag(SetPasswordTipView::kTipLabelTag), nullptr);
  screenshot("set_password_tip");

  // Before the password screen can be opened, a tap only leaves a line in the log.
  ASSERT_TRUE(driver.tap(button)) << driver.lastError();
  EXPECT_TRUE(logged("no password-change screen to open"));

  int opened = 0;
  SetPasswordTipView::setPasswordChangeOpener([&] { ++opened; });
  ASSERT_TRUE(driver.tap(button)) << driver.lastError();
  EXPECT_EQ(opened, 1);
}

TEST_F(ShellViewsTest, TheSetPasswordTipShowsTheLastViewOfItsLayout) {
  // The layout resource is the application's: whatever it holds last is the tip's content.
  platform::Object* seenOwner = nullptr;
  auto last = std::make_shared<platform::View>(Rect(0, 0, 320, 60));
  platform::Layouts::registerLayout(SetPasswordTipView::kLayoutName, [&](platform::Object* owner) {
    seenOwner = owner;
    return platform::Layouts::Objects{std::make_shared<platform::View>(), last};
  });
  auto tip = std::make_shared<SetPasswordTipView>();
  EXPECT_EQ(seenOwner, tip.get());
  ASSERT_EQ(tip->subviews().size(), 1u);
  EXPECT_EQ(tip->subviews()[0], last);
}

}  // namespace
