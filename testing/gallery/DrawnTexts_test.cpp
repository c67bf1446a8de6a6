#include "testing/gallery/DrawnTexts.h"

#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "platform/ui/PangoTextMetrics.h"
#include "testing/fixture/KivoTest.h"

namespace kivotest {
namespace {

using namespace platform;

class DrawnTextsTest : public KivoTest {
 protected:
  // The drawing's own text setting (the fixed metrics go back with the shared objects).
  void SetUp() override {
    KivoTest::SetUp();
    TextMetrics::install(std::make_shared<PangoTextMetrics>());
  }
};

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A label draws its text whole where it fits; cut short it draws the start and an ellipsis, and a box of
// two lines draws two of four.
TEST_F(DrawnTextsTest, ALabelDrawsItsTextAsFarAsItsBoxHoldsIt) {
  const std::string text = "Welcome to the loopback service http://127.0.0.1:40123/community/news.png";
  Label label(Rect(0, 0, 200, 20));
  label.setFont(Font::systemFontOfSize(14));
  label.setText("Welcome");
  EXPECT_EQ(drawnTextsOf(label), std::vector<std::string>{"Welcome"});
  label.setText(text);
  const auto cut = drawnTextsOf(label);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_TRUE(startsWith(cut[0], "Welcome to the")) << cut[0];
  EXPECT_EQ(cut[0].substr(cut[0].size() - 3), "…") << cut[0];
  EXPECT_EQ(cut[0].find("40123"), std::string::npos) << cut[0];
  EXPECT_TRUE(startsWith(text, cut[0].substr(0, cut[0].size() - 3))) << cut[0];

  const Font font = Font::systemFontOfSize(14);
  const float line = TextMetrics::current().lineHeight(font);
  const std::string lines = "one\ntwo\nthree\nfour";
  EXPECT_EQ(drawnPart(lines, font, Size{200, line * 2 + 1}, LineBreakMode::WordWrap, TextAlignment::Left),
            "one\ntwo");
  EXPECT_EQ(drawnPart(lines, font, Size{200, line * 5}, LineBreakMode::WordWrap, TextAlignment::Left), lines);
}

// Other views' texts are theirs, whole.
TEST_F(DrawnTextsTest, AnyOtherViewGivesItsTextsWhole) {
  Button button(Rect(0, 0, 10, 10));
  button.setTitle("A title far too long for its button", ControlStateNormal);
  EXPECT_EQ(drawnTextsOf(button), button.visibleTexts());
}

}  // namespace
}  // namespace kivotest
