// The chat bubble: its preferred size from the style's paddings and floors, the style by id through the
// bubble provider, and the drawing of its background and text on each side.
#include "ui/widgets/richtext/BubbleTextView.h"

#include <gtest/gtest.h>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMetrics.h"
#include "testing/fakes/richtext/RichTextFakes.h"
#include "testing/fixture/KivoTest.h"

namespace {

class SizeLog : public BubbleTextViewDelegate {
 public:
  void bubbleTextView(BubbleTextView&, platform::Size size) override { sizes.push_back(size); }
  std::vector<platform::Size> sizes;
};

class BubbleTextViewTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    metrics = std::make_shared<platform::FixedTextMetrics>();
    metrics->setWidth("hello", 15, 50);
    metrics->setWidth("hi", 15, 14);
    platform::TextMetrics::install(metrics);
    MessageBubble style;
    style.bubbleId = "7";
    style.bubbleName = "chat_bubble";
    style.textColor = platform::Color::rgba(1, 0, 0);
    style.headPadding = 12;
    style.tailPadding = 6;
    style.topPadding = 5;
    style.bottomPadding = 7;
    style.minHeight = 40;
    style.stretchTopCapHeight = 20;
    style.stretchLeftCapWidth = 18;
    fakes.bubbles->add(style);
  }
  void TearDown() override {
    platform::TextMetrics::install(nullptr);
    KivoTest::TearDown();
  }

  std::shared_ptr<platform::FixedTextMetrics> metrics;
  kivotest::RichTextFakes fakes;
};

TEST_F(BubbleTextViewTest, PreferredSizeIsTheTextWithTheStylePaddingsAboveTheFloors) {
  BubbleTextView bubble(55, 200, std::nullopt, {KivoSmileyParser::sharedObject()});
  SizeLog log;
  bubble.setDelegate(&log);
  bubble.setBubbleId(std::string("7"));
  EXPECT_EQ(bubble.bubbleId(), "7");
  EXPECT_EQ(bubble.textView().textColor(), platform::Color::rgba(1, 0, 0));

  bubble.setMessageText("hello");
  // 50 + 12 + 8 + 6 wide; 18 + 5 + 7 is below the style's 40.
  EXPECT_EQ(bubble.preferredSize(), (platform::Size{76, 40}));
  ASSERT_EQ(log.sizes.size(), 1u);
  EXPECT_EQ(log.sizes[0], (platform::Size{76, 40}));
  bubble.setMessageText("hello");
  EXPECT_EQ(log.sizes.size(), 1u) << "the same text is not laid out again";

  bubble.setMessageText("hi");
  EXPECT_EQ(bubble.preferredSize(), (platform::Size{55, 40})) << "at least the minimum width";
  ASSERT_EQ(log.sizes.size(), 2u);

  // Three lines of text: the text wraps within 200 - 26 points, and the height grows past the floor.
  bubble.setMessageText("hello\nhello\nhello");
  EXPECT_EQ(bubble.preferredSize(), (platform::Size{76, 3 * 18 + 12}));

  // A smiley is laid out as a box one line high.
  bubble.setMessageText("hi/{wx");
  EXPECT_EQ(bubble.preferredSize().width, 14 + 18 + 26);
  EXPECT_EQ(bubble.textView().contentSize(), (platform::Size{14 + 18, 18}));
}

TEST_F(BubbleTextViewTest, UnknownOrMissingStyleIdsTakeTheDefaultStyle) {
  auto fallback = std::make_shared<MessageBubble>();
  fallback->headPadding = 20;
  fallback->tailPadding = 20;
  fallback->minHeight = 10;
  fallback->topPadding = 1;
  fallback->bottomPadding = 1;
  fakes.bubbles->defaultBubble = fallback;
  BubbleTextView bubble(10, 200, std::nullopt, {});
  bubble.setMessageText("hello");
  bubble.setBubbleId(std::string("99"));
  EXPECT_EQ(bubble.preferredSize(), (platform::Size{50 + 20 + 8 + 20, 20}));
  bubble.setBubbleId(std::nullopt);
  EXPECT_EQ(bubble.bubbleId(), "0");
  EXPECT_EQ(fakes.bubbles->asked, (std::vector<std::string>{"99", "0"}));
  // Without the provider, the built-in default style answers.
  RichTextProviders::sharedObject().setBubbles(nullptr);
  bubble.setBubbleId(std::string("7"));
  EXPECT_EQ(bubble.messageBubble().bubbleName, MessageBubble().bubbleName);
}

TEST_F(BubbleTextViewTest, InternalViewDrawsTheSideBackgroundWithItsCapsAndPlacesTheText) {
  BubbleTextView bubble(55, 200, std::nullopt, {});
  bubble.setBubbleId(std::string("7"));
  bubble.setMessageText("hello");
  EXPECT_EQ(bubble.bubbleOrientation(), 1);
  auto view = bubble.view();
  EXPECT_EQ(view, bubble.view()) << "made once";
  EXPECT_EQ(view->frame().size, (platform::Size{76, 40}));

  struct Side {
    int orientation;
    int leftCap;
    platform::Point text;
  } sides[] = {
      {1, 18, {6 + 8, 5}},        // the peer's side: the left picture, text after the tail
      {2, 40 - 18 - 1, {12, 5}},  // the own side: the right picture, text after the head
  };
  for (const Side& side : sides) {
    bubble.setBubbleOrientation(side.orientation);
    platform::RecordingGraphicsContext context;
    view->drawRect(context, view->bounds());
    ASSERT_EQ(context.operations().size(), 1u);
    const auto& op = context.operations()[0];
    ASSERT_EQ(op.kind, platform::RecordingGraphicsContext::Kind::Image);
    EXPECT_EQ(op.rect, view->bounds());
    EXPECT_EQ(op.image->leftCapWidth(), side.leftCap) << side.orientation;
    EXPECT_EQ(op.image->topCapHeight(), 20);
    EXPECT_EQ(op.image->size(), (platform::Size{40, 40}));
    EXPECT_EQ(bubble.textView().frame().origin, side.text) << side.orientation;
    EXPECT_EQ(bubble.textView().superview(), view.get());
  }
  bubble.setBubbleOrientation(7);
  EXPECT_EQ(bubble.bubbleOrientation(), 1);
}

}  // namespace
