/*
 * Checks the parser alone, with no window or application: the accepted forms must come out with
 * the right fields, and anything else must give nullopt. One test walks through the forms, the
 * other through broken ones. Delivery of the events is not exercised here.
 */
#include "platform/display/DisplayInput.h"

#include <gtest/gtest.h>

namespace {

using platform::DisplayInputEvent;
using platform::parseDisplayInputEvent;

TEST(DisplayInputEventTest, ReadsEachFormThePageSends) {
  // A negative coordinate is valid, as a finger may be dragged off the picture, and whole numbers
  // are accepted beside fractions.
  auto touch = parseDisplayInputEvent(R"({"type":"touch","phase":"move","pointer":7,"x":12.5,"y":-3})");
  ASSERT_TRUE(touch);
  EXPECT_EQ(touch->type, DisplayInputEvent::Type::Touch);
  EXPECT_EQ(touch->phase, DisplayInputEvent::Phase::Move);
  EXPECT_EQ(touch->pointer, 7);
  EXPECT_FLOAT_EQ(touch->point.x, 12.5f);
  EXPECT_FLOAT_EQ(touch->point.y, -3.0f);

  // The letter is two bytes in UTF-8, both above 0x7f, so this also shows that the
  // control-character check leaves non-ASCII text alone.
  auto text = parseDisplayInputEvent(R"({"type":"text","text":"ü"})");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->type, DisplayInputEvent::Type::Text);
  EXPECT_EQ(text->text, "ü");
  // A paste may hold several lines; a typed key may not carry a control character.
  auto paste = parseDisplayInputEvent(R"({"type":"paste","text":"a\nb"})");
  ASSERT_TRUE(paste);
  EXPECT_EQ(paste->type, DisplayInputEvent::Type::Paste);
  EXPECT_EQ(paste->text, "a\nb");
  EXPECT_FALSE(parseDisplayInputEvent(R"({"type":"text","text":"a\nb"})"));

  // The phase, key and button are different enum types, so the table holds the expected one as an
  // int and the loop compares it with the field that the type selects.
  struct Named {
    const char* body;
    DisplayInputEvent::Type type;
    int value;
  };
  const Named named[] = {
      {R"({"type":"touch","phase":"down","pointer":1,"x":0,"y":0})", DisplayInputEvent::Type::Touch,
       static_cast<int>(DisplayInputEvent::Phase::Down)},
      {R"({"type":"touch","phase":"up","pointer":1,"x":0,"y":0})", DisplayInputEvent::Type::Touch,
       static_cast<int>(DisplayInputEvent::Phase::Up)},
      {R"({"type":"touch","phase":"cancel","pointer":1,"x":0,"y":0})", DisplayInputEvent::Type::Touch,
       static_cast<int>(DisplayInputEvent::Phase::Cancel)},
      {R"({"type":"key","key":"return"})", DisplayInputEvent::Type::Key, static_cast<int>(DisplayInputEvent::Key::Return)},
      {R"({"type":"key","key":"backspace"})", DisplayInputEvent::Type::Key,
       static_cast<int>(DisplayInputEvent::Key::Backspace)},
      {R"({"type":"button","button":"home"})", DisplayInputEvent::Type::Button,
       static_cast<int>(DisplayInputEvent::Button::Home)},
      {R"({"type":"button","button":"memoryWarning"})", DisplayInputEvent::Type::Button,
       static_cast<int>(DisplayInputEvent::Button::MemoryWarning)},
      {R"({"type":"button","button":"backgroundForeground"})", DisplayInputEvent::Type::Button,
       static_cast<int>(DisplayInputEvent::Button::BackgroundForeground)},
  };
  for (const auto& c : named) {
    // Names the body in any failure below, since all rows share the same checks.
    SCOPED_TRACE(c.body);
    auto event = parseDisplayInputEvent(c.body);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, c.type);
    // Only the field belonging to the type is meaningful; the other two still hold their defaults.
    const int value = c.type == DisplayInputEvent::Type::Touch ? static_cast<int>(event->phase)
                      : c.type == DisplayInputEvent::Type::Key ? static_cast<int>(event->key)
                                                               : static_cast<int>(event->button);
    EXPECT_EQ(value, c.value);
  }
}

TEST(DisplayInputEventTest, RefusesTruncatedAndMalformedEvents) {
  const std::string whole = R"({"type":"touch","phase":"down","pointer":1,"x":10,"y":20})";
  // Tries every proper prefix, from the empty string up to the text that lacks just its closing
  // brace. The whole string is left out because it is a valid event.
  for (size_t n = 0; n < whole.size(); ++n) EXPECT_FALSE(parseDisplayInputEvent(whole.substr(0, n))) << n;
  // Most bodies stay close to a valid form and break one rule: a number sent as a string, a
  // fractional pointer, 10001 just past the coordinate limit, a missing member, a name in the
  // wrong case. The last ones break the JSON itself, with a byte that is not valid UTF-8 and with
  // text after the object.
  for (const char* body : {
           R"({"type":"touch","phase":"down","pointer":1,"x":"10","y":20})",
           R"({"type":"touch","phase":"down","pointer":1.5,"x":10,"y":20})",
           R"({"type":"touch","phase":"down","pointer":1,"x":10001,"y":20})",
           R"({"type":"touch","phase":"down","pointer":1,"x":true,"y":20})",
           R"({"type":"touch","pointer":1,"x":1,"y":2})",
           R"({"type":"text","text":7})",
           R"({"type":"text"})",
           R"({"type":"paste","text":""})",
           R"({"type":"key"})",
           R"({"type":"button","button":"Home"})",
           R"({"type":["touch"]})",
           R"([{"type":"key","key":"return"}])",
           "\"touch\"",
           "{\"type\":\"text\",\"text\":\"\xff\"}",
           "{\"type\":\"key\",\"key\":\"return\"} trailing",
       }) {
    EXPECT_FALSE(parseDisplayInputEvent(body)) << body;
  }
  // Deep nesting is refused before it is read.
  EXPECT_FALSE(parseDisplayInputEvent(std::string(100000, '[')));
}

}  // namespace
