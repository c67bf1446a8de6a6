#include "testing/gallery/DrawnTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/PangoTextMetrics.h"
#include "testing/fixture/KivoTest.h"
#include "testing/screen/ScreenTest.h"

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

class ReadableTextsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TextMetrics::install(std::make_shared<PangoTextMetrics>());
  }
  static std::shared_ptr<View> opaque(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::whiteColor());
    return v;
  }
};

// A text is read where enough of its ink shows: a label of which a navigation bar drawn after it leaves
// half a point in sight, or two opaque views each a half, or what holds it all but a sliver, is not on the
// screen for a reader; one of which a bar covers a little of the top, or that its holder cuts at its edge
// of blank box, is.
TEST_F(ReadableTextsTest, ALabelIsReadWhereHalfOfItsInkShows) {
  const Rect frame(20, 100, 200, 30);
  struct Case {
    const char* name;
    std::vector<Rect> covers;  // opaque views drawn after the label
    Rect holder;               // the label's superview, which cuts what lies outside it
    bool read;
  } cases[] = {
      {"nothing over it", {}, Rect(0, 0, 320, 480), true},
      {"a bar over all but half a point", {Rect(0, 0, 320, frame.maxY() - 0.5f)}, Rect(0, 0, 320, 480), false},
      {"a bar over the top two points", {Rect(0, 0, 320, frame.y() + 2)}, Rect(0, 0, 320, 480), true},
      {"two views, each over a half",
       {Rect(0, 0, frame.midX(), 480), Rect(frame.midX(), 0, 320 - frame.midX(), 480)},
       Rect(0, 0, 320, 480),
       false},
      {"a holder that shows half a point", {}, Rect(0, 0, 320, frame.y() + 0.5f), false},
      {"a holder that cuts two points of blank box", {}, Rect(0, 0, 320, frame.maxY() - 2), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = std::make_shared<View>(c.holder);
    holder->setClipsToBounds(true);
    auto label = std::make_shared<Label>(frame);
    label->setFont(Font::systemFontOfSize(16));
    label->setText("删除全部消息");
    holder->addSubview(label);
    window->addSubview(holder);
    for (const Rect& r : c.covers) window->addSubview(opaque(r));
    const auto texts = readableScreenTexts(driver);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "删除全部消息"), c.read ? 1 : 0);
    const auto shown = window->subviews();
    for (const auto& v : shown) v->removeFromSuperview();
  }
}

}  // namespace
}  // namespace kivotest
