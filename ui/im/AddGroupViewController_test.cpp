// The join-group verification screen: the text handed to the delegate by the button or a line break, the
// screen left to the delegate to close, the 80-byte rule and the placeholder.
#include "ui/im/AddGroupViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/ScreenRenderer.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/fixture/KivoTest.h"
#include "testing/screen/ScreenDriver.h"

namespace {

struct Recorder : AddGroupViewControllerDelegate {
  void addGroupViewController(AddGroupViewController& screen, const std::string& text) override {
    screens.push_back(&screen);
    texts.push_back(text);
  }
  std::vector<AddGroupViewController*> screens;
  std::vector<std::string> texts;
};

class AddGroupScreenTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    screen = std::make_shared<AddGroupViewController>();
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, std::make_shared<platform::ViewController>());
    shell->pushViewController(screen, false);
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    shell.reset();
    screen.reset();
    window.reset();
    KivoTest::TearDown();
  }
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<AddGroupViewController> screen;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
  kivotest::ScreenDriver driver;
};

TEST_F(AddGroupScreenTest, TheTextGoesToTheDelegateWhichClosesTheScreen) {
  ASSERT_TRUE(screen->navigationItem().rightBarButtonItem);
  EXPECT_TRUE(screen->memoTextField->isFirstResponder());
  // Without a delegate nothing happens and the screen stays.
  ASSERT_TRUE(driver.tap(screen->submitButton.get()));
  EXPECT_EQ(shell->top(), screen.get());

  Recorder recorder;
  screen->setDelegate(&recorder);
  // An empty text is handed over as it is.
  ASSERT_TRUE(driver.tap(screen->submitButton.get()));
  ASSERT_EQ(recorder.texts.size(), 1u);
  EXPECT_EQ(recorder.texts[0], "");
  EXPECT_EQ(recorder.screens[0], screen.get());
  EXPECT_EQ(shell->top(), screen.get());  // the screen does not close itself

  EXPECT_FALSE(screen->memoTextPlaceholderLabel->isHidden());
  ASSERT_TRUE(driver.type(screen->memoTextField.get(), "I am dave"));
  EXPECT_TRUE(screen->memoTextPlaceholderLabel->isHidden());
  EXPECT_FALSE(screen->memoTextField->pressReturn());  // a line break submits and is not inserted
  ASSERT_EQ(recorder.texts.size(), 2u);
  EXPECT_EQ(recorder.texts[1], "I am dave");
  EXPECT_EQ(screen->memoTextField->text(), "I am dave");
  ASSERT_TRUE(driver.clear(screen->memoTextField.get()));
  EXPECT_FALSE(screen->memoTextPlaceholderLabel->isHidden());
  screen->setDelegate(nullptr);
}

TEST_F(AddGroupScreenTest, TheTextStaysBelowEightyBytes) {
  auto* memo = screen->memoTextField.get();
  std::string text;
  for (int i = 0; i < 26; ++i) text += "群";
  ASSERT_TRUE(driver.type(memo, text + "a"));
  EXPECT_EQ(memo->text().size(), 79u);
  EXPECT_FALSE(memo->insertText("b"));
  EXPECT_TRUE(driver.backspace(memo));
  EXPECT_EQ(memo->text().size(), 78u);
  EXPECT_FALSE(memo->insertText("群"));
  EXPECT_TRUE(memo->insertText("c"));
  // A replacement that shrinks the text is taken even at the limit.
  memo->setSelectedRange({0, 2});
  EXPECT_TRUE(memo->insertText("xy"));
  EXPECT_EQ(memo->text().size(), 75u);
}

}  // namespace
