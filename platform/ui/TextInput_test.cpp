#include "platform/ui/TextInput.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Keyboard.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

class TextInputTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                             kKeyboardDidHideNotification}) {
      NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification& n) {
        keyboard.push_back(n.name + " " + describe(rectFromValue(n.userInfo[kKeyboardFrameBeginUserInfoKey])) + " -> " +
                           describe(rectFromValue(n.userInfo[kKeyboardFrameEndUserInfoKey])));
        EXPECT_EQ(n.userInfo[kKeyboardAnimationDurationUserInfoKey].asDouble(), 0.25);
      });
    }
    field = std::make_shared<TextField>(Rect(10, 100, 300, 30));
    field->setPlaceholder("Say something");
    window->addSubview(field);
  }
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(this);
    ScreenTest::TearDown();
  }
  std::vector<std::string> keyboard;
  std::shared_ptr<TextField> field;
};

struct RecordingFieldDelegate : TextFieldDelegate {
  std::vector<std::string> calls;
  std::string refuse = "\x01";  // a replacement text refused
  bool shouldChangeCharactersInRange(TextField&, Range range, const std::string& replacement) override {
    calls.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + " '" + replacement + "'");
    return replacement != refuse;
  }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("begin"); }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }
  bool textFieldShouldReturn(TextField& f) override {
    calls.push_back("return");
    f.resignFirstResponder();
    return true;
  }
};

TEST_F(TextInputTest, TypingRaisesTheKeyboardAndPassesUtf16Ranges) {
  RecordingFieldDelegate d;
  field->setDelegate(&d);
  int changed = 0;
  NotificationCenter::defaultCenter().addObserver(this, kTextFieldTextDidChangeNotification,
                                                  [&](const Notification&) { ++changed; });
  // A Latin letter, a Chinese character (one unit) and a character outside the basic plane (two units).
  ASSERT_TRUE(driver.type(field.get(), "a\xE4\xB8\xAD\xF0\x9F\x98\x80!")) << driver.lastError();
  EXPECT_EQ(d.calls, (std::vector<std::string>{"begin", "0,0 'a'", "1,0 '\xE4\xB8\xAD'", "2,0 '\xF0\x9F\x98\x80'",
                                               "4,0 '!'"}));
  EXPECT_EQ(field->text(), "a\xE4\xB8\xAD\xF0\x9F\x98\x80!");
  EXPECT_EQ(field->selectedRange(), (Range{5, 0}));
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(keyboard, (std::vector<std::string>{"UIKeyboardWillShowNotification {{0, 480}, {320, 216}} -> {{0, 264}, {320, 216}}"}));
  driver.settle();
  EXPECT_EQ(keyboard.size(), 2u);
  EXPECT_EQ(keyboard[1].rfind(kKeyboardDidShowNotification, 0), 0u);

  // Backspace removes the whole pair behind the caret; the delegate sees the two-unit range.
  d.calls.clear();
  field->setSelectedRange(Range{4, 0});
  ASSERT_TRUE(driver.backspace(field.get()));
  EXPECT_EQ(d.calls, (std::vector<std::string>{"2,2 ''"}));
  EXPECT_EQ(field->text(), "a\xE4\xB8\xAD!");

  // A refused character leaves the text alone.
  d.refuse = "x";
  ASSERT_TRUE(driver.type(field.get(), "x"));
  EXPECT_EQ(field->text(), "a\xE4\xB8\xAD!");

  keyboard.clear();
  ASSERT_TRUE(driver.pressReturn());
  EXPECT_EQ(d.calls.back(), "end");
  EXPECT_EQ(keyboard, (std::vector<std::string>{"UIKeyboardWillHideNotification {{0, 264}, {320, 216}} -> {{0, 480}, {320, 216}}"}));
  driver.settle();
  EXPECT_EQ(keyboard.size(), 2u);
  EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(TextInputTest, TheDrawnKeysTypeDeleteReturnAndTheHideKeyResigns) {
  RecordingFieldDelegate d;
  field->setDelegate(&d);
  ASSERT_TRUE(driver.tap(field.get()));
  driver.settle();
  // The keys fill the keyboard's frame, the phone's portrait size, and every key is inside it.
  auto* keys = dynamic_cast<KeyboardKeysView*>(driver.findByAccessibilityLabel("keyboard"));
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->convertRectToView(keys->bounds(), nullptr), Rect(0, 264, 320, 216));
  for (const char* name : {"q", "p", "a", "l", "z", "m", "delete", "hide keyboard", "space", "return"}) {
    View* key = driver.findByAccessibilityLabel(name, keys);
    ASSERT_NE(key, nullptr) << name;
    EXPECT_TRUE(Rect(0, 264, 320, 216).contains(key->convertRectToView(key->bounds(), nullptr))) << name;
  }
  for (const char* name : {"h", "i", "space", "y", "o", "delete"}) ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel(name)));
  EXPECT_EQ(field->text(), "hi y");
  EXPECT_TRUE(field->isFirstResponder());
  screenshot("keys");

  // Return goes to the delegate, which resigns; the next tap on the field brings the keys back.
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("return")));
  EXPECT_EQ(d.calls.back(), "end");
  driver.settle();
  ASSERT_TRUE(driver.tap(field.get()));
  driver.settle();
  ASSERT_TRUE(Keyboard::shared().isVisible());
  keyboard.clear();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("hide keyboard")));
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(d.calls.back(), "end");
  EXPECT_EQ(keyboard, (std::vector<std::string>{"UIKeyboardWillHideNotification {{0, 264}, {320, 216}} -> {{0, 480}, {320, 216}}"}));
  driver.settle();
  EXPECT_FALSE(Keyboard::shared().isVisible());
  EXPECT_EQ(driver.findByAccessibilityLabel("hide keyboard"), nullptr);
  EXPECT_EQ(field->text(), "hi y");
}

// The space and return keys carry words in the screens' language; the return key's names what the input's
// return does, and changes when the keyboard moves to an input with another return key type.
TEST_F(TextInputTest, TheSpaceAndReturnKeysSayTheirWordsInTheLanguageOfTheScreens) {
  struct Case {
    const char* language;
    ReturnKeyType type;
    const char* space;
    const char* ret;
  };
  const Case cases[] = {
      {"zh-Hans", ReturnKeyType::Default, "空格", "换行"}, {"zh-Hans", ReturnKeyType::Send, "空格", "发送"},
      {"zh-Hans", ReturnKeyType::Search, "空格", "搜索"},  {"zh-Hans", ReturnKeyType::Done, "空格", "完成"},
      {"zh-Hans", ReturnKeyType::Go, "空格", "前往"},      {"zh-Hans", ReturnKeyType::Next, "空格", "下一项"},
      {"en", ReturnKeyType::Default, "space", "return"},   {"en", ReturnKeyType::Send, "space", "Send"},
      {"en", ReturnKeyType::Done, "space", "Done"},
  };
  auto other = std::make_shared<TextField>(Rect(10, 150, 300, 30));
  window->addSubview(other);
  const auto drawn = [&] {
    std::vector<std::string> out;
    for (const auto& t : driver.drawnTexts()) out.push_back(t.text);
    return out;
  };
  const auto shows = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  bool onField = false;
  for (const Case& c : cases) {
    Configuration::sharedObject().setRoot(
        Value(Value::Dictionary{{"device", Value(Value::Dictionary{{"language", Value(c.language)}})}}));
    // Each case moves the keyboard to the other input, which has the case's return key type.
    TextField& input = onField ? *other : *field;
    onField = !onField;
    input.returnKeyType = c.type;
    ASSERT_TRUE(driver.tap(&input)) << driver.lastError();
    driver.settle();
    ASSERT_TRUE(input.isFirstResponder());
    const auto texts = drawn();
    EXPECT_TRUE(shows(texts, c.space)) << c.language << " " << c.space;
    EXPECT_TRUE(shows(texts, c.ret)) << c.language << " " << c.ret;
    if (std::string(c.language) != "en") {
      EXPECT_FALSE(shows(texts, "space")) << c.ret;
      EXPECT_FALSE(shows(texts, "return")) << c.ret;
    }
    // The keys keep their names for those who find them by name.
    EXPECT_NE(driver.findByAccessibilityLabel("space"), nullptr);
    EXPECT_NE(driver.findByAccessibilityLabel("return"), nullptr);
    if (c.type == ReturnKeyType::Send) screenshot(std::string("send-keys-") + c.language);
  }
}

TEST_F(TextInputTest, TheHideKeyLeavesTheKeyboardUpWhenTheInputRefusesToEndEditing) {
  struct Refusing : TextFieldDelegate {
    bool textFieldShouldEndEditing(TextField&) override { return false; }
  } refusing;
  field->setDelegate(&refusing);
  ASSERT_TRUE(driver.tap(field.get()));
  driver.settle();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("hide keyboard")));
  driver.settle();
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(Keyboard::shared().isVisible());
}

TEST_F(TextInputTest, ANumberPadFieldGetsTheDrawnDigitKeysAndALetterFieldTheLettersAgain) {
  // The keys a keyboard draws now, as the screen shows them.
  auto drawnKeys = [this] {
    std::vector<std::string> out;
    for (const auto& text : driver.drawnTexts())
      if (text.text.size() == 1) out.push_back(text.text);
    return out;
  };
  auto amount = std::make_shared<TextField>(Rect(10, 150, 300, 30));
  amount->keyboardType = KeyboardType::NumberPad;
  window->addSubview(amount);
  ASSERT_TRUE(driver.tap(amount.get()));
  driver.settle();
  EXPECT_EQ(drawnKeys(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}));
  EXPECT_EQ(Keyboard::shared().frame(), Rect(0, 264, 320, 216));
  // Three keys a row, in four rows, all inside the keyboard; no return key.
  auto* keys = dynamic_cast<KeyboardKeysView*>(driver.findByAccessibilityLabel("keyboard"));
  ASSERT_NE(keys, nullptr);
  Rect one = driver.findByAccessibilityLabel("1", keys)->convertRectToView(Rect(), nullptr);
  Rect three = driver.findByAccessibilityLabel("3", keys)->convertRectToView(Rect(), nullptr);
  Rect zero = driver.findByAccessibilityLabel("0", keys)->convertRectToView(Rect(), nullptr);
  EXPECT_EQ(one.minY(), three.minY());
  EXPECT_LT(one.minX(), three.minX());
  EXPECT_GT(zero.minY(), one.minY());
  for (const char* name : {"1", "9", "0", "hide keyboard", "delete"}) {
    View* key = driver.findByAccessibilityLabel(name, keys);
    ASSERT_NE(key, nullptr) << name;
    EXPECT_TRUE(Rect(0, 264, 320, 216).contains(key->convertRectToView(key->bounds(), nullptr))) << name;
  }
  EXPECT_EQ(driver.findByAccessibilityLabel("return", keys), nullptr);
  EXPECT_EQ(driver.findByAccessibilityLabel("q", keys), nullptr);
  for (const char* name : {"4", "2", "delete", "7", "0"}) ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel(name)));
  EXPECT_EQ(amount->text(), "470");
  screenshot("number-pad");

  // The same height: moving to a letter field swaps the keys without a new will-show.
  keyboard.clear();
  ASSERT_TRUE(driver.tap(field.get()));
  driver.settle();
  EXPECT_TRUE(keyboard.empty());
  auto letters = drawnKeys();
  EXPECT_NE(std::find(letters.begin(), letters.end(), "q"), letters.end());
  EXPECT_EQ(std::find(letters.begin(), letters.end(), "1"), letters.end());
  ASSERT_TRUE(driver.tap(amount.get()));
  driver.settle();
  EXPECT_EQ(drawnKeys().size(), 10u);
}

TEST_F(TextInputTest, TheNumbersLayerTypesDigitsAndPunctuationAndANumbersFieldOpensOnIt) {
  auto key = [this](const char* name) { return driver.findByAccessibilityLabel(name); };
  auto typeKeys = [&](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      ASSERT_TRUE(key(name)) << name << " " << driver.describe();
      ASSERT_TRUE(driver.tap(key(name))) << name;
      driver.settle();
    }
  };
  // A letter field: "123" brings the digits and punctuation, "ABC" the letters back.
  ASSERT_TRUE(driver.tap(field.get()));
  driver.settle();
  EXPECT_EQ(key("1"), nullptr);
  typeKeys({"a", "123", "1", "-", "?", "space", "ABC", "b"});
  EXPECT_EQ(field->text(), "a1-? b");
  EXPECT_EQ(key("1"), nullptr);

  // A numbers-and-punctuation field opens on the digits; every key stays inside the keyboard.
  auto channel = std::make_shared<TextField>(Rect(10, 150, 300, 30));
  channel->keyboardType = KeyboardType::NumbersAndPunctuation;
  window->addSubview(channel);
  ASSERT_TRUE(driver.tap(channel.get()));
  driver.settle();
  for (const char* name : {"1", "0", "-", "\"", ".", "'", "delete", "hide keyboard", "ABC", "space", "return"}) {
    View* k = key(name);
    ASSERT_NE(k, nullptr) << name;
    EXPECT_TRUE(Rect(0, 264, 320, 216).contains(k->convertRectToView(k->bounds(), nullptr))) << name;
  }
  EXPECT_EQ(key("q"), nullptr);
  typeKeys({"1", "1", "0", "1"});
  EXPECT_EQ(channel->text(), "1101");
  screenshot("numbers");
  // Back on the letter field, the letters again.
  ASSERT_TRUE(driver.tap(field.get()));
  driver.settle();
  EXPECT_NE(key("q"), nullptr);
}

TEST_F(TextInputTest, MovingBetweenFieldsKeepsTheKeyboardUpAndAnInputViewSetsItsHeight) {
  auto other = std::make_shared<TextField>(Rect(10, 150, 300, 30));
  window->addSubview(other);
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(other->becomeFirstResponder());
  driver.settle();
  EXPECT_EQ(keyboard.size(), 2u);  // one will-show, one did-show
  keyboard.clear();
  auto smileys = std::make_shared<View>(Rect(0, 0, 320, 180));
  other->setInputView(smileys);
  other->reloadInputViews();
  EXPECT_EQ(keyboard, (std::vector<std::string>{"UIKeyboardWillShowNotification {{0, 264}, {320, 216}} -> {{0, 300}, {320, 180}}"}));
  EXPECT_EQ(smileys->window(), Keyboard::shared().window());
  EXPECT_EQ(Keyboard::shared().frame(), Rect(0, 300, 320, 180));
}

// Where the input draws its caret now (none when it draws none).
std::optional<Rect> drawnCaret(View& input) {
  RecordingGraphicsContext recorded;
  input.drawRect(recorded, input.bounds());
  for (const auto& op : recorded.operations())
    if (op.kind == RecordingGraphicsContext::Kind::FillRect && op.color == TextInputTraits::caretColor()) return op.rect;
  return std::nullopt;
}

TEST_F(TextInputTest, TheFirstResponderShowsACaretAtTheInsertionPointThatTypingAndDeletingMove) {
  // Fixed metrics: Latin letters are half the font size wide, bullets 0.6 of it, lines 14 points high at
  // 12 points. A field's text starts 4 points in, on the line centred in its height; a text view's 8 in.
  struct Case {
    const char* what;
    std::function<std::shared_ptr<View>()> make;
    std::string typed;
    Point empty, afterTyping, afterDeleting;
  } cases[] = {
      {"field", [] { return std::make_shared<TextField>(Rect(10, 150, 300, 30)); }, "ab", {4, 8}, {16, 8}, {10, 8}},
      {"secure field",
       [] {
         auto f = std::make_shared<TextField>(Rect(10, 150, 300, 30));
         f->secureTextEntry = true;
         return f;
       },
       "ab", {4, 8}, {18.4f, 8}, {11.2f, 8}},
      // The second word wraps: the caret goes down with it.
      {"text view", [] { return std::make_shared<TextView>(Rect(10, 150, 60, 100)); }, "abcd efgh", {8, 8}, {32, 22},
       {26, 22}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto input = c.make();
    window->addSubview(input);
    driver.settle();
    EXPECT_FALSE(drawnCaret(*input)) << "before it has the focus";
    ScreenDamage::take();
    ASSERT_TRUE(input->becomeFirstResponder());
    auto caret = drawnCaret(*input);
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->origin, c.empty);
    EXPECT_EQ(caret->size, (Size{2, 14}));
    EXPECT_TRUE(ScreenDamage::take().area.contains(input->reachOnScreenOf(*caret))) << "its place marked";
    ASSERT_TRUE(driver.type(input.get(), c.typed));
    caret = drawnCaret(*input);
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->origin.x, c.afterTyping.x, 0.01);
    EXPECT_EQ(caret->origin.y, c.afterTyping.y);
    ASSERT_TRUE(driver.backspace(input.get()));
    caret = drawnCaret(*input);
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->origin.x, c.afterDeleting.x, 0.01);
    EXPECT_EQ(caret->origin.y, c.afterDeleting.y);
    ScreenDamage::take();
    ASSERT_TRUE(input->resignFirstResponder());
    EXPECT_FALSE(drawnCaret(*input)) << "once it has resigned";
    EXPECT_TRUE(ScreenDamage::take().area.contains(input->reachOnScreenOf(*caret))) << "its old place marked";
    input->removeFromSuperview();
    driver.settle();
  }
}

TEST_F(TextInputTest, TheCaretBlinksWithTheClockSolidAfterTypingAndMarksOnlyItsOwnPlace) {
  // A tenth of a second into a whole second of the clock.
  runFor(static_cast<double>(1000000 - clock().monotonicMicros() % 1000000 + 100000) / 1e6);
  ASSERT_TRUE(field->becomeFirstResponder());
  driver.settle();
  // The blink goes on for ever: a screen waited for settles under it, the clock not moved.
  const int64_t settled = clock().monotonicMicros();
  driver.settle();
  EXPECT_EQ(clock().monotonicMicros(), settled);
  const Rect place = field->reachOnScreenOf(field->caretRect());
  ScreenDamage::take();
  // Every half second: on (it began editing in the step before), on, off, on.
  struct Step {
    bool on;
    bool marked;
  } steps[] = {{true, false}, {true, false}, {false, true}, {true, true}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("half second " + std::to_string(i + 1));
    runFor(0.5);
    EXPECT_EQ(drawnCaret(*field).has_value(), steps[i].on);
    const auto marked = ScreenDamage::take();
    if (steps[i].marked)
      EXPECT_EQ(marked.area, place);
    else
      EXPECT_TRUE(marked.isEmpty());
  }
  // Typed in, it stays on through the half second it would have been off, and blinks again after.
  ASSERT_TRUE(driver.type(field.get(), "x"));
  EXPECT_TRUE(drawnCaret(*field));
  for (bool on : {true, true, false, true}) {
    runFor(0.5);
    EXPECT_EQ(drawnCaret(*field).has_value(), on);
  }
  // Resigned, nothing blinks any more.
  ASSERT_TRUE(field->resignFirstResponder());
  driver.settle();
  ScreenDamage::take();
  runFor(2);
  EXPECT_TRUE(ScreenDamage::isEmpty());
  EXPECT_FALSE(drawnCaret(*field));
}

// Whether the main loop has a timer due at any time from now.
bool anyTimerDue() {
  int64_t due = 0;
  return RunLoop::main().nextTimerDue(&due);
}

// An input that refuses to end editing, as a screen whose field must not be left empty.
struct RefusingDelegates : TextFieldDelegate, TextViewDelegate {
  std::vector<std::string> calls;
  bool textFieldShouldEndEditing(TextField&) override { return false; }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }
  bool textViewShouldEndEditing(TextView&) override { return false; }
  void textViewDidEndEditing(TextView&) override { calls.push_back("end"); }
};

std::shared_ptr<View> refusingInput(bool field, RefusingDelegates& delegates) {
  if (field) {
    auto f = std::make_shared<TextField>(Rect(10, 150, 300, 30));
    f->setDelegate(&delegates);
    return f;
  }
  auto v = std::make_shared<TextView>(Rect(10, 150, 200, 100));
  v->setDelegate(&delegates);
  return v;
}

bool isEditing(View& input) {
  if (auto* f = dynamic_cast<TextField*>(&input)) return f->isEditing();
  return dynamic_cast<TextView&>(input).isEditing();
}

// A forced end of editing (a screen presented over the input's) takes the focus from an input that refuses
// to give it up: its editing ends, its caret goes and does not come back with its window.
TEST_F(TextInputTest, AForcedEndOfEditingEndsTheEditingAndTheCaretOfAnInputThatRefused) {
  for (bool isField : {true, false}) {
    SCOPED_TRACE(isField ? "field" : "text view");
    RefusingDelegates delegates;
    auto input = refusingInput(isField, delegates);
    window->addSubview(input);
    ASSERT_TRUE(driver.type(input.get(), "hi"));
    driver.settle();
    EXPECT_FALSE(window->endEditing(false));
    ASSERT_TRUE(input->isFirstResponder());
    const auto caret = drawnCaret(*input);
    ASSERT_TRUE(caret);
    ScreenDamage::take();

    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(input->isFirstResponder());
    EXPECT_FALSE(isEditing(*input));
    EXPECT_FALSE(drawnCaret(*input));
    EXPECT_TRUE(ScreenDamage::take().area.contains(input->reachOnScreenOf(*caret))) << "its old place marked";
    EXPECT_EQ(delegates.calls, (std::vector<std::string>{"end"}));
    driver.settle();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_FALSE(anyTimerDue()) << "nothing blinks";
    // Out of its window and back, it still has no caret.
    input->removeFromSuperview();
    window->addSubview(input);
    driver.settle();
    EXPECT_FALSE(drawnCaret(*input));
    EXPECT_FALSE(anyTimerDue());
    ScreenDamage::take();
    runFor(2);
    EXPECT_TRUE(ScreenDamage::isEmpty());
    input->removeFromSuperview();
  }
}

// The focused input's caret blinks only while it can be seen: not while a view holding it (which it
// would not leave) is hidden or wholly transparent, nor while its window is hidden.
TEST_F(TextInputTest, TheCaretBlinksOnlyWhileItsInputCanBeSeen) {
  RefusingDelegates delegates;
  auto holder = std::make_shared<View>(Rect(0, 0, 320, 300));
  window->addSubview(holder);
  auto input = refusingInput(true, delegates);
  holder->addSubview(input);
  ASSERT_TRUE(driver.tap(input.get()));
  struct Case {
    const char* what;
    std::function<void(bool)> conceal;
  } cases[] = {
      {"its holder hidden", [&](bool c) { holder->setHidden(c); }},
      {"its holder transparent", [&](bool c) { holder->setAlpha(c ? 0 : 1); }},
      {"its window hidden", [&](bool c) { window->setHidden(c); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.conceal(true);
    driver.settle();
    ASSERT_TRUE(input->isFirstResponder());
    EXPECT_FALSE(anyTimerDue()) << "nothing blinks";
    c.conceal(false);
    ScreenDamage::take();
    driver.settle();
    EXPECT_TRUE(drawnCaret(*input)) << "back at once";
    EXPECT_TRUE(anyTimerDue()) << "and blinking";
  }
}

// An alert takes the key window: the focused input under it, the keyboard up, shows no caret and draws
// nothing while the alert stands, however long; once the alert goes, the input's window is the key window
// again and the caret is back, blinking, where typing goes.
TEST_F(TextInputTest, AnInputUnderAnAlertDrawsNothingAndItsCaretComesBackWhenTheAlertGoes) {
  const std::function<std::shared_ptr<View>()> inputs[] = {
      [] { return std::make_shared<TextField>(Rect(10, 150, 300, 30)); },
      [] { return std::make_shared<TextView>(Rect(10, 150, 200, 100)); },
  };
  for (const auto& make : inputs) {
    auto input = make();
    SCOPED_TRACE(input->className());
    window->addSubview(input);
    ASSERT_TRUE(driver.type(input.get(), "hi")) << driver.lastError();
    driver.settle();
    ASSERT_TRUE(Keyboard::shared().isVisible());
    const auto caret = drawnCaret(*input);
    ASSERT_TRUE(caret);

    auto alert = std::make_shared<AlertView>("Call now?", "", nullptr, "Cancel", std::vector<std::string>{"Call"});
    alert->show();
    driver.settle();
    ASSERT_TRUE(input->isFirstResponder());
    EXPECT_FALSE(drawnCaret(*input)) << "no caret under the alert";
    ScreenDamage::take();
    runFor(4);
    EXPECT_TRUE(ScreenDamage::isEmpty()) << "nothing drawn for 4 s";
    EXPECT_FALSE(anyTimerDue()) << "nothing blinks";

    ASSERT_TRUE(alert->clickButtonAtIndex(alert->cancelButtonIndex()));
    driver.settle();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(drawnCaret(*input), caret) << "back in the input";
    EXPECT_TRUE(ScreenDamage::take().area.contains(input->reachOnScreenOf(*caret))) << "its place marked";
    EXPECT_TRUE(anyTimerDue()) << "and blinking";
    auto* traits = dynamic_cast<TextInputTraits*>(input.get());
    ASSERT_TRUE(traits->insertText("!"));
    EXPECT_EQ(input->visibleTexts(), std::vector<std::string>{"hi!"});
    input->removeFromSuperview();
    driver.settle();
  }
}

// A tap in the input that has the focus puts the caret at the nearest place between characters as the text
// is drawn, and shows it at once and solid, whatever the blink was doing; typing goes there.
TEST_F(TextInputTest, ATapInTheFocusedInputPutsTheCaretWhereItWasTappedAndShowsItAtOnce) {
  // Fixed metrics: Latin letters 6 points wide at 12 points, lines 14 high. A field's line starts 4 points
  // in (centred: in the middle of the 292 points between); a text view's 8 in and 8 down.
  struct Case {
    const char* what;
    std::function<std::shared_ptr<View>()> make;
    std::string text;
    Point tap;  // in the input
    uint32_t index;
    Point caret;
    std::string typed;  // after "X" is typed
  };
  const auto field = [] { return std::make_shared<TextField>(Rect(10, 150, 300, 30)); };
  const Case cases[] = {
      {"field, nearer the place on the left", field, "abcdef", {18, 15}, 2, {16, 8}, "abXcdef"},
      {"field, nearer the place on the right", field, "abcdef", {20, 15}, 3, {22, 8}, "abcXdef"},
      {"field, before the text", field, "abcdef", {1, 15}, 0, {4, 8}, "Xabcdef"},
      {"field, past the text", field, "abcdef", {200, 15}, 6, {40, 8}, "abcdefX"},
      {"centred field",
       [] {
         auto f = std::make_shared<TextField>(Rect(10, 150, 300, 30));
         f->textAlignment = TextAlignment::Center;
         return f;
       },
       "abcdef", {139, 15}, 1, {138, 8}, "aXbcdef"},
      {"text view, on the second line", [] { return std::make_shared<TextView>(Rect(10, 150, 60, 100)); },
       "abcd efgh", {21, 30}, 7, {20, 22}, "abcd efXgh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto input = c.make();
    window->addSubview(input);
    auto* traits = dynamic_cast<TextInputTraits*>(input.get());
    ASSERT_TRUE(driver.type(input.get(), c.text));
    // On to a moment the caret is off.
    for (int i = 0; i < 4 && drawnCaret(*input); ++i) runFor(0.5);
    ASSERT_FALSE(drawnCaret(*input));
    ScreenDamage::take();
    ASSERT_TRUE(driver.tapAt(input->convertPointToView(c.tap, nullptr))) << driver.lastError();
    auto* field = dynamic_cast<TextField*>(input.get());
    EXPECT_EQ(field ? field->selectedRange() : dynamic_cast<TextView&>(*input).selectedRange(), (Range{c.index, 0}));
    const auto caret = drawnCaret(*input);
    ASSERT_TRUE(caret) << "shown at once";
    EXPECT_EQ(caret->origin, c.caret);
    EXPECT_TRUE(ScreenDamage::take().area.contains(input->reachOnScreenOf(*caret))) << "its place marked";
    runFor(0.5);
    EXPECT_TRUE(drawnCaret(*input)) << "solid for a moment, as after typing";
    ASSERT_TRUE(traits->insertText("X"));
    EXPECT_EQ(input->visibleTexts(), std::vector<std::string>{c.typed});
    input->removeFromSuperview();
    driver.settle();
  }
}

// A text emptied by the clear button or by a field that clears as it begins editing leaves the screen too.
TEST_F(TextInputTest, AFieldEmptiedByItsClearButtonOrAsEditingBeginsMarksWhereItsTextWas) {
  struct Case {
    const char* what;
    std::function<void(TextField&)> empty;
  } cases[] = {
      {"clear button", [](TextField& f) { f.clear(); }},
      {"clears on begin editing",
       [](TextField& f) {
         f.clearsOnBeginEditing = true;
         f.becomeFirstResponder();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    field->setText("Typed");
    driver.settle();
    ScreenDamage::take();
    c.empty(*field);
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(ScreenDamage::take().area.contains(field->reachOnScreen(false)));
    field->resignFirstResponder();
    driver.settle();
  }
}

TEST_F(TextInputTest, ReturnKeyNeedsTextWhenEnabledAutomaticallyAndClearAsksTheDelegate) {
  field->enablesReturnKeyAutomatically = true;
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_FALSE(driver.pressReturn(field.get()));
  EXPECT_NE(driver.lastError().find("disabled"), std::string::npos);
  field->insertText("hi");
  EXPECT_TRUE(driver.pressReturn(field.get()));
  struct NoClear : TextFieldDelegate {
    bool textFieldShouldClear(TextField&) override { return false; }
  } noClear;
  field->setDelegate(&noClear);
  EXPECT_FALSE(field->clear());
  field->setDelegate(nullptr);
  EXPECT_TRUE(driver.clear(field.get()));
  EXPECT_EQ(field->text(), "");
  field->secureTextEntry = true;
  field->insertText("\xE4\xB8\xAD" "b");
  EXPECT_EQ(field->visibleTexts(), (std::vector<std::string>{"\xE2\x80\xA2\xE2\x80\xA2"}));
}

TEST_F(TextInputTest, ReplaceRangeCountsUtf16UnitsAndClipsRanges) {
  const std::string text = "\xF0\x9F\x98\x80" "ab";  // 😀ab: units 0-1 the emoji, 2 'a', 3 'b'
  EXPECT_EQ(replaceRange(text, Range{2, 1}, "X"), "\xF0\x9F\x98\x80" "Xb");
  EXPECT_EQ(replaceRange(text, Range{0, 2}, ""), "ab");
  EXPECT_EQ(replaceRange(text, Range{3, 10}, "c"), "\xF0\x9F\x98\x80" "ac");
  EXPECT_EQ(replaceRange(text, Range{99, 1}, "!"), text + "!");
  EXPECT_EQ(utf16Count(text), 4u);
}

struct HeightLog : GrowingTextViewDelegate {
  std::vector<std::string> calls;
  void willChangeHeight(GrowingTextView&, float h) override { calls.push_back("will " + std::to_string(static_cast<int>(h))); }
  void didChangeHeight(GrowingTextView&, float h) override { calls.push_back("did " + std::to_string(static_cast<int>(h))); }
};

TEST_F(TextInputTest, GrowingInputGrowsByLinesUpToItsMaximumThenScrolls) {
  // 12-point text: lines of 14 points (round of 14.4), 8-point insets: one line is 30 high.
  auto grow = std::make_shared<GrowingTextView>(Rect(0, 400, 200, 40));
  grow->setMaxNumberOfLines(3);
  HeightLog log;
  grow->setDelegate(&log);
  window->addSubview(grow);
  EXPECT_EQ(grow->frame(), Rect(0, 400, 200, 30));
  ASSERT_TRUE(driver.type(grow.get(), "one"));
  EXPECT_TRUE(log.calls.empty());
  ASSERT_TRUE(driver.pressReturn());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"will 44"}));
  EXPECT_EQ(grow->frame(), Rect(0, 386, 200, 44));  // the bottom edge stays
  driver.settle();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"will 44", "did 44"}));
  ASSERT_TRUE(driver.type(grow.get(), "two"));
  driver.pressReturn();
  driver.pressReturn();
  driver.pressReturn();
  driver.settle();
  EXPECT_EQ(grow->numberOfLines(), 5);
  EXPECT_EQ(grow->frame().height(), 58);
  EXPECT_TRUE(grow->internalTextView()->isScrollEnabled());
  EXPECT_EQ(log.calls.back(), "did 58");
}

// The cancel button says its word in the language of the screens.
TEST_F(TextInputTest, SearchBarReportsTextSearchAndCancel) {
  struct D : SearchBarDelegate {
    std::vector<std::string> calls;
    void textDidChange(SearchBar&, const std::string& t) override { calls.push_back("text " + t); }
    void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
    void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
  };
  for (const auto& [language, cancel] : {std::pair{"zh-Hans", "取消"}, std::pair{"en", "Cancel"}}) {
    SCOPED_TRACE(language);
    Configuration::sharedObject().setRoot(
        Value(Value::Dictionary{{"device", Value(Value::Dictionary{{"language", Value(language)}})}}));
    D d;
    auto bar = std::make_shared<SearchBar>(Rect(0, 20, 320, 44));
    bar->setDelegate(&d);
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    ASSERT_TRUE(driver.type(bar.get(), "ab"));
    ASSERT_TRUE(driver.pressReturn());
    ASSERT_TRUE(driver.tap(cancel)) << driver.lastError();
    EXPECT_EQ(d.calls, (std::vector<std::string>{"text a", "text ab", "search", "cancel"}));
    bar->setDelegate(nullptr);
    bar->removeFromSuperview();
    driver.settle();
  }
}

}  // namespace
}  // namespace platform
