#include "platform/ui/ScreenRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ui/Alerts.h"
#include "platform/ui/CairoGraphicsContext.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/SurfaceView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

uint32_t rgb(const Image& image, Point p) {
  return image.pixelAt(static_cast<int>(p.x * image.scale()), static_cast<int>(p.y * image.scale())) & 0xFFFFFF;
}
int grey(uint32_t rgb) { return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3; }
// How many pixels inside the rectangle (in points) are darker than mid grey: a text's ink.
int darkPixels(const Image& image, const Rect& r) {
  int n = 0;
  const float k = static_cast<float>(image.scale());
  for (int y = static_cast<int>(r.minY() * k); y < static_cast<int>(r.maxY() * k); ++y)
    for (int x = static_cast<int>(r.minX() * k); x < static_cast<int>(r.maxX() * k); ++x)
      n += grey(image.pixelAt(x, y) & 0xFFFFFF) < 128;
  return n;
}

// The first and last rows (in points from the image's top) with ink inside the columns [x0, x1), or {-1, -1}.
std::pair<float, float> inkRows(const Image& image, float x0, float x1) {
  const float k = static_cast<float>(image.scale());
  int first = -1, last = -1;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = static_cast<int>(x0 * k); x < static_cast<int>(x1 * k); ++x)
      if (grey(image.pixelAt(x, y) & 0xFFFFFF) < 128) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  if (first < 0) return {-1.0f, -1.0f};
  return {static_cast<float>(first) / k, static_cast<float>(last + 1) / k};
}

std::shared_ptr<Image> solidImage(int w, int h, uint32_t argb) {
  Bytes px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], &argb, 4);
  return Image::imageWithPixels(Image::Format::Argb32, w, h, std::move(px));
}

const std::vector<std::string> kRows = {"消息中心", "Channel 42", "设置 Settings"};

class SampleViewController : public ViewController, public TableViewDataSource {
 public:
  std::string className() const override { return "SampleViewController"; }
  void viewDidLoad() override {
    view()->setBackgroundColor(Color::whiteColor());
    auto titleView = std::make_shared<Label>(Rect(0, 0, 120, 30));
    titleView->setText("频道");
    titleView->setTextColor(Color::whiteColor());
    titleView->setTextAlignment(TextAlignment::Center);
    navigationItem().titleView = titleView;
    table = std::make_shared<TableView>(Rect(0, 0, 320, 150));
    table->setDataSource(this);
    view()->addSubview(table);
    // A 9 × 9 blue image with a 4-point red frame that stretches between its caps; green when pressed.
    Bytes px(9 * 9 * 4);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        uint32_t c = (x == 4 && y == 4) ? 0xFF0000FFu : 0xFFFF0000u;
        std::memcpy(&px[(y * 9 + x) * 4], &c, 4);
      }
    button = std::make_shared<Button>(Rect(20, 160, 200, 40));
    button->setBackgroundImage(Image::imageWithPixels(Image::Format::Argb32, 9, 9, px)->stretchableImage(4, 4),
                               ControlStateNormal);
    button->setBackgroundImage(solidImage(4, 4, 0xFF00FF00u), ControlStateHighlighted);
    view()->addSubview(button);
    label = std::make_shared<Label>(Rect(20, 210, 120, 20));
    label->setText("A title far too long to fit in its label");
    label->setLineBreakMode(LineBreakMode::TruncateTail);
    view()->addSubview(label);
    field = std::make_shared<TextField>(Rect(20, 240, 200, 30));
    field->setPlaceholder("Say something");
    view()->addSubview(field);
  }
  int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(kRows.size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& path) override {
    auto cell = std::make_shared<TableViewCell>();
    cell->textLabel()->setText(kRows[path.row]);
    return cell;
  }
  std::shared_ptr<TableView> table;
  std::shared_ptr<Button> button;
  std::shared_ptr<Label> label;
  std::shared_ptr<TextField> field;
};

class ScreenRendererTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TextMetrics::install(std::make_shared<PangoTextMetrics>());
    std::filesystem::create_directories(outputDir());
  }
  static std::string outputDir() { return std::string(KIVO_TEST_OUTPUT_DIR) + "/screens"; }
  Rect onScreen(View* v) { return v->convertRectToView(v->bounds(), nullptr); }
  void showSample() {
    sample = std::make_shared<SampleViewController>();
    nav = std::make_shared<NavigationController>(sample);
    show(nav);
  }
  std::shared_ptr<SampleViewController> sample;
  std::shared_ptr<NavigationController> nav;
};

TEST_F(ScreenRendererTest, TheSampleScreenRendersWithItsColoursTextsKeyboardAndAlert) {
  showSample();
  auto before = renderScreen();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->pixelWidth(), 640);
  EXPECT_EQ(before->pixelHeight(), 960);
  ASSERT_TRUE(writeScreenPng(outputDir() + "/sample.png"));
  EXPECT_TRUE(std::filesystem::file_size(outputDir() + "/sample.png") > 1000);

  EXPECT_EQ(rgb(*before, Point{2, 2}), 0x000000u);  // the status bar
  const Color tint = nav->navigationBar()->tintColor;
  const uint32_t barColour = static_cast<uint32_t>(std::lround(tint.red * 255)) << 16 |
                             static_cast<uint32_t>(std::lround(tint.green * 255)) << 8 |
                             static_cast<uint32_t>(std::lround(tint.blue * 255));
  EXPECT_EQ(rgb(*before, Point{5, 30}), barColour);
  // The title view's text is drawn (white on the bar) in the middle of the bar.
  Rect title = onScreen(sample->navigationItem().titleView.get());
  int whiteInTitle = 0;
  for (float x = title.minX(); x < title.maxX(); x += 0.5f)
    for (float y = title.minY(); y < title.maxY(); y += 0.5f) whiteInTitle += rgb(*before, Point{x, y}) == 0xFFFFFF;
  EXPECT_GT(whiteInTitle, 20);

  // Each row's text leaves ink inside its label, Chinese as much as Latin (real glyphs, not empty boxes).
  for (const auto& row : kRows) {
    View* v = driver.findByText(row);
    ASSERT_TRUE(v) << row;
    EXPECT_GT(darkPixels(*before, onScreen(v)), 40) << row;
  }
  // The button shows its normal background: the stretched blue middle inside a red frame of 4 points.
  Rect b = onScreen(sample->button.get());
  EXPECT_EQ(rgb(*before, Point{b.midX(), b.midY()}), 0x0000FFu);
  EXPECT_EQ(rgb(*before, Point{b.minX() + 1, b.midY()}), 0xFF0000u);
  EXPECT_EQ(rgb(*before, Point{b.maxX() - 1, b.minY() + 1}), 0xFF0000u);
  sample->button->setHighlighted(true);
  EXPECT_EQ(rgb(*renderScreen(), Point{b.midX(), b.midY()}), 0x00FF00u);
  sample->button->setHighlighted(false);

  // The long title is cut at the tail: ink runs up to the label's right edge and never past it.
  Rect l = onScreen(sample->label.get());
  EXPECT_GT(darkPixels(*before, Rect(l.maxX() - 12, l.minY(), 12, l.height())), 0);
  EXPECT_EQ(darkPixels(*before, Rect(l.maxX(), l.minY(), 30, l.height())), 0);

  // The keyboard comes up as a block of its height; an alert dims everything below it.
  ASSERT_TRUE(driver.tap(sample->field.get()));
  driver.settle();
  ASSERT_TRUE(Keyboard::shared().isVisible());
  auto withKeyboard = renderScreen();
  const Point keyboardPoint{300, 480 - 5};
  const int keyboardGrey = grey(rgb(*withKeyboard, keyboardPoint));
  EXPECT_NEAR(keyboardGrey, 204, 3);
  auto alert = std::make_shared<AlertView>("Notice", "Saved", nullptr, "OK");
  alert->show();
  driver.settle();
  auto dimmed = renderScreen();
  writeScreenPng(outputDir() + "/sample-alert.png");
  const Point whitePoint{310, 20 + 44 + 160 + 20};  // right of the alert
  EXPECT_EQ(rgb(*before, whitePoint), 0xFFFFFFu);
  EXPECT_NEAR(grey(rgb(*dimmed, whitePoint)), 153, 3);  // 40 % black over white
  EXPECT_NEAR(grey(rgb(*dimmed, keyboardPoint)), keyboardGrey * 0.6, 3);
  View* ok = driver.findByText("OK");
  ASSERT_TRUE(ok);
  Rect okRect = onScreen(ok);
  EXPECT_NE(rgb(*dimmed, Point{okRect.midX(), okRect.midY()}), rgb(*withKeyboard, Point{okRect.midX(), okRect.midY()}));
  alert->dismissWithClickedButtonIndex(0, false);
  driver.settle();
}

TEST_F(ScreenRendererTest, ViewsDrawWithAlphaCornersBordersAndTransforms) {
  auto panel = std::make_shared<View>(Rect(0, 0, 100, 100));
  panel->setBackgroundColor(Color::whiteColor());
  auto round = std::make_shared<View>(Rect(10, 10, 40, 40));
  round->setBackgroundColor(Color::redColor());
  round->layer().cornerRadius = 10;
  round->layer().borderWidth = 2;
  round->layer().borderColor = Color::blueColor();
  panel->addSubview(round);
  auto faded = std::make_shared<View>(Rect(60, 10, 30, 30));
  faded->setBackgroundColor(Color::black());
  faded->setAlpha(0.5f);
  panel->addSubview(faded);
  auto turned = std::make_shared<View>(Rect(10, 60, 40, 10));
  turned->setBackgroundColor(Color::greenColor());
  turned->setTransform(AffineTransform::rotation(3.14159265 / 2));  // now 10 wide, 40 high about (30, 65)
  panel->addSubview(turned);
  auto img = panel->snapshotImage();
  ASSERT_TRUE(img);
  EXPECT_EQ(rgb(*img, Point{30, 30}), 0xFF0000u);
  EXPECT_EQ(rgb(*img, Point{30, 10.5f}), 0x0000FFu);  // the border
  EXPECT_EQ(rgb(*img, Point{10.5f, 10.5f}), 0xFFFFFFu);  // the rounded corner
  EXPECT_NEAR(grey(rgb(*img, Point{75, 25})), 128, 2);
  EXPECT_EQ(rgb(*img, Point{30, 80}), 0x00FF00u);
  EXPECT_EQ(rgb(*img, Point{15, 65}), 0xFFFFFFu);

  // Layer contents fill the bounds over the background, under the subviews, inside the rounded clip.
  auto framed = std::make_shared<View>(Rect(0, 0, 40, 40));
  framed->setBackgroundColor(Color::whiteColor());
  framed->layer().contents = solidImage(2, 2, 0xFF00FF00u);
  framed->layer().cornerRadius = 10;
  framed->setClipsToBounds(true);
  auto badge = std::make_shared<View>(Rect(30, 30, 10, 10));
  badge->setBackgroundColor(Color::redColor());
  framed->addSubview(badge);
  auto withContents = framed->snapshotImage();
  EXPECT_EQ(rgb(*withContents, Point{20, 20}), 0x00FF00u);
  EXPECT_EQ(rgb(*withContents, Point{32, 32}), 0xFF0000u);
  EXPECT_NE(rgb(*withContents, Point{0.5f, 0.5f}), 0x00FF00u);

  // A view scrolled by its bounds' origin shows its content moved up by the offset.
  auto scroller = std::make_shared<View>(Rect(0, 0, 50, 50));
  scroller->setBackgroundColor(Color::whiteColor());
  scroller->setClipsToBounds(true);
  auto content = std::make_shared<View>(Rect(0, 60, 50, 10));
  content->setBackgroundColor(Color::blueColor());
  scroller->addSubview(content);
  scroller->setBounds(Rect(0, 50, 50, 50));
  auto scrolled = scroller->snapshotImage();
  EXPECT_EQ(rgb(*scrolled, Point{25, 15}), 0x0000FFu);
  EXPECT_EQ(rgb(*scrolled, Point{25, 5}), 0xFFFFFFu);
  EXPECT_EQ(rgb(*scrolled, Point{25, 25}), 0xFFFFFFu);
}

// A view that counts how often it draws.
class CountingView : public View {
 public:
  using View::View;
  void drawRect(GraphicsContext&, const Rect&) override { ++draws; }
  int draws = 0;
};

TEST_F(ScreenRendererTest, APartThatAnOpaqueViewCoversIsDrawnWithoutWhatLiesUnderIt) {
  // Under the cover: the window's colour and a view that draws. The cover holds a badge; a view over it
  // reaches into the part drawn.
  const Rect coverFrame(40, 100, 200, 150);
  struct Case {
    const char* name;
    std::function<void(View& cover, View& holder)> change;
    Rect clip;
    bool underDrawn;
  };
  const Case cases[] = {
      {"covered", [](View&, View&) {}, coverFrame, false},
      {"a part of it", [](View&, View&) {}, Rect(60, 120, 50, 50), false},
      {"past its edge", [](View&, View&) {}, Rect(30, 100, 100, 50), true},
      {"faded", [](View& cover, View&) { cover.setAlpha(0.5f); }, coverFrame, true},
      {"holder faded", [](View&, View& holder) { holder.setAlpha(0.9f); }, coverFrame, true},
      {"round corners", [](View& cover, View&) { cover.layer().cornerRadius = 6; }, coverFrame, true},
      {"see-through colour", [](View& cover, View&) { cover.setBackgroundColor(Color::rgba(0, 0, 0, 0.7f)); },
       coverFrame, true},
      {"turned", [](View& cover, View&) { cover.setTransform(AffineTransform::rotation(0.01)); }, Rect(80, 140, 20, 20),
       true},
      {"hidden", [](View& cover, View&) { cover.setHidden(true); }, coverFrame, true},
      {"cut by its holder", [](View&, View& holder) { holder.setClipsToBounds(true); }, coverFrame, true},
      {"shadowed", [](View& cover, View&) {
         cover.layer().shadowOpacity = 0.5f;
         cover.layer().shadowColor = Color::black();
         cover.layer().shadowRadius = 3;
       }, coverFrame, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = window->subviews();
    for (auto& sub : shown) sub->removeFromSuperview();
    window->setBackgroundColor(Color::rgba(0.2f, 0.4f, 0.6f));
    auto under = std::make_shared<CountingView>(Rect(20, 80, 280, 200));
    under->setBackgroundColor(Color::greenColor());
    window->addSubview(under);
    // The holder is smaller than the cover: clipping, it would cut it.
    auto holder = std::make_shared<View>(Rect(0, 60, 320, 180));
    holder->setBackgroundColor(Color::clear());
    window->addSubview(holder);
    auto cover = std::make_shared<View>(coverFrame.offsetBy(0, -60));
    cover->setBackgroundColor(Color::black());
    holder->addSubview(cover);
    auto badge = std::make_shared<View>(Rect(10, 10, 30, 20));
    badge->setBackgroundColor(Color::redColor());
    badge->layer().cornerRadius = 4;
    cover->addSubview(badge);
    auto over = std::make_shared<Label>(Rect(50, 110, 120, 30));
    over->setText("Over the cover");
    over->setTextColor(Color::whiteColor());
    window->addSubview(over);
    c.change(*cover, *holder);

    auto whole = renderShownScreen(InterfaceOrientation::Portrait);
    under->draws = 0;
    auto part = renderShownScreen(InterfaceOrientation::Portrait, c.clip);
    ASSERT_TRUE(whole && part);
    EXPECT_EQ(under->draws > 0, c.underDrawn);
    // What is drawn is the screen's part, pixel for pixel.
    const int k = static_cast<int>(whole->scale());
    const int x0 = static_cast<int>(c.clip.x()) * k, y0 = static_cast<int>(c.clip.y()) * k;
    ASSERT_EQ(part->pixelWidth(), static_cast<int>(c.clip.width()) * k);
    int differing = 0;
    for (int y = 0; y < part->pixelHeight(); ++y)
      for (int x = 0; x < part->pixelWidth(); ++x)
        differing += (part->pixelAt(x, y) & 0xFFFFFF) != (whole->pixelAt(x0 + x, y0 + y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(ScreenRendererTest, ALabelDrawsTheBlockOfItsLinesInItsMiddle) {
  const float line = TextMetrics::current().lineHeight(Font::systemFontOfSize(17));
  struct Case {
    const char* name;
    const char* text;
    float height;
    int numberOfLines;
    int linesDrawn;
  } cases[] = {
      {"one line in a high label", "Kivo", 100, 1, 1},
      {"two lines of a many-line label", "Kivo\nKivo", 100, 0, 2},
      {"a long text kept to its one line", "Kivo Kivo Kivo Kivo Kivo Kivo Kivo Kivo", 100, 1, 1},
      {"no more lines than numberOfLines", "Kivo\nKivo\nKivo\nKivo", 100, 2, 2},
      {"no more lines than fit", "Kivo\nKivo\nKivo", line * 1.5f, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto panel = std::make_shared<View>(Rect(0, 0, 100, c.height));
    panel->setBackgroundColor(Color::whiteColor());
    auto label = std::make_shared<Label>(panel->bounds());
    label->setText(c.text);
    label->setNumberOfLines(c.numberOfLines);
    panel->addSubview(label);
    auto [top, bottom] = inkRows(*panel->snapshotImage(), 0, 100);
    ASSERT_GE(top, 0);
    // The ink lies in the block's lines, the block in the label's middle.
    const float block = line * static_cast<float>(c.linesDrawn);
    EXPECT_GE(top, (c.height - block) / 2 - 0.5f);
    EXPECT_LE(bottom, (c.height + block) / 2 + 0.5f);
    EXPECT_GT(bottom - top, block - line);  // every line of the block is drawn
  }

  // A label sized to its text draws it from its top as before.
  auto panel = std::make_shared<View>(Rect(0, 0, 100, 60));
  panel->setBackgroundColor(Color::whiteColor());
  auto fitted = std::make_shared<Label>(Rect(0, 10, 50, 0));
  fitted->setText("Kivo");
  fitted->sizeToFit();
  panel->addSubview(fitted);
  auto [top, bottom] = inkRows(*panel->snapshotImage(), 0, 100);
  EXPECT_LT(top, 10 + line / 2);
  EXPECT_LE(bottom, 10 + line);
}

TEST_F(ScreenRendererTest, ATurnedViewGivenAFrameTakesTheBoundsThatTurnIntoIt) {
  const double quarter = 3.14159265358979 / 2;
  struct Case {
    const char* name;
    AffineTransform transform;
    Size bounds;
  } cases[] = {
      {"a quarter turn", AffineTransform::rotation(quarter), {300, 44}},
      {"a half turn", AffineTransform::rotation(2 * quarter), {44, 300}},
      {"three quarters", AffineTransform::rotation(-quarter), {300, 44}},
      {"turned and doubled", AffineTransform::rotation(quarter).scaled(2, 1), {150, 44}},
      {"half a quarter keeps its size", AffineTransform::rotation(quarter / 2), {320, 44}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto panel = std::make_shared<View>(Rect(0, 0, 100, 340));
    panel->setBackgroundColor(Color::whiteColor());
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 44));
    bar->setBackgroundColor(Color::greenColor());
    bar->setTransform(c.transform);
    panel->addSubview(bar);
    bar->setFrame(Rect(10, 20, 44, 300));
    EXPECT_EQ(bar->bounds().size, c.bounds);
    EXPECT_EQ(bar->center(), (Point{32, 170}));
    if (c.bounds == Size{320, 44}) continue;
    // The drawn bar is the frame: it runs the whole 300 points and no further.
    EXPECT_EQ(bar->frame(), Rect(10, 20, 44, 300));
    auto img = panel->snapshotImage();
    EXPECT_EQ(rgb(*img, Point{30, 22}), 0x00FF00u);
    EXPECT_EQ(rgb(*img, Point{30, 318}), 0x00FF00u);
    EXPECT_EQ(rgb(*img, Point{30, 18}), 0xFFFFFFu);
    EXPECT_EQ(rgb(*img, Point{30, 322}), 0xFFFFFFu);
    EXPECT_EQ(rgb(*img, Point{56, 170}), 0xFFFFFFu);
  }
}

TEST_F(ScreenRendererTest, ASelectedCellOfTheGreyStyleDrawsAGreyBackground) {
  auto grey = Color::white(0.85f);  // the standard grey selection
  struct Case {
    const char* name;
    TableViewCellSelectionStyle style;
    std::shared_ptr<View> selectedBackground;
    Color drawn;
  } cases[] = {
      {"grey without a view of its own", TableViewCellSelectionStyle::Gray, nullptr, grey},
      {"grey with its own view", TableViewCellSelectionStyle::Gray, std::make_shared<View>(),
       Color::redColor()},
      {"blue without a view draws none", TableViewCellSelectionStyle::Blue, nullptr, Color::whiteColor()},
      {"no selection style", TableViewCellSelectionStyle::None, nullptr, Color::whiteColor()},
  };
  auto rgbOf = [](const Color& c) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = std::make_shared<TableViewCell>();
    cell->setFrame(Rect(0, 0, 200, 44));
    cell->setBackgroundColor(Color::whiteColor());
    cell->textLabel()->setText("Kivo");
    cell->selectionStyle = c.style;
    if (c.selectedBackground) {
      c.selectedBackground->setBackgroundColor(Color::redColor());
      cell->setSelectedBackgroundView(c.selectedBackground);
    }
    cell->layoutSubviews();
    cell->setSelected(true, false);
    EXPECT_EQ(rgb(*cell->snapshotImage(), Point{190, 20}), rgbOf(c.drawn));
    cell->setSelected(false, false);
    EXPECT_EQ(rgb(*cell->snapshotImage(), Point{190, 20}), 0xFFFFFFu);
  }
}

TEST_F(ScreenRendererTest, StandardControlsDrawTheirState) {
  auto panel = std::make_shared<View>(Rect(0, 0, 200, 100));
  panel->setBackgroundColor(Color::black());
  auto on = std::make_shared<Switch>(Rect(0, 0, 0, 0));
  on->setOn(true);
  auto off = std::make_shared<Switch>(Rect(100, 0, 0, 0));
  auto dots = std::make_shared<PageControl>(Rect(0, 40, 200, 36));
  dots->setNumberOfPages(3);
  dots->setCurrentPage(1);
  for (auto v : std::vector<std::shared_ptr<View>>{on, off, dots}) panel->addSubview(v);
  auto img = panel->snapshotImage();
  ASSERT_TRUE(img);
  const Color tint = on->onTintColor;
  EXPECT_EQ(rgb(*img, Point{10, 13}), static_cast<uint32_t>(std::lround(tint.red * 255)) << 16 |
                                          static_cast<uint32_t>(std::lround(tint.green * 255)) << 8 |
                                          static_cast<uint32_t>(std::lround(tint.blue * 255)));
  EXPECT_EQ(rgb(*img, Point{170, 24}), 0xE6E6E6u);  // the off switch's light grey track
  // Three dots centred at 84, 100 and 116; the middle one is the current page, in full white.
  EXPECT_EQ(rgb(*img, Point{100, 58}), 0xFFFFFFu);
  EXPECT_NEAR(grey(rgb(*img, Point{84, 58})), 77, 3);  // 30 % white over black
  EXPECT_EQ(rgb(*img, Point{92, 58}), 0x000000u);

  // Table cells end in a separator line of the table's colour.
  sample = std::make_shared<SampleViewController>();
  show(sample);
  auto shot = renderScreen();
  View* row = driver.findByText(kRows[0]);
  ASSERT_TRUE(row);
  View* cell = row;
  while (cell && !dynamic_cast<TableViewCell*>(cell)) cell = cell->superview();
  ASSERT_TRUE(cell);
  Rect c = onScreen(cell);
  EXPECT_NEAR(grey(rgb(*shot, Point{c.maxX() - 5, c.maxY() - 0.5f})), std::lround(0.88 * 255), 2);
  EXPECT_EQ(rgb(*shot, Point{c.maxX() - 5, c.maxY() - 2}), 0xFFFFFFu);
}

// The first and last rows (in points) that hold a dark pixel, as a text's ink.
std::pair<float, float> inkRows(const Image& image) {
  int first = -1, last = -1;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (grey(image.pixelAt(x, y) & 0xFFFFFF) < 128) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  const float k = static_cast<float>(image.scale());
  return {static_cast<float>(first) / k, static_cast<float>(last + 1) / k};
}

TEST_F(ScreenRendererTest, ALabelCentresTheLinesThatFitVertically) {
  struct Case {
    const char* text;
    int lines;
    float height;
    bool centred;
  } cases[] = {
      {"我的好友(1/1)", 1, 38, true},
      {"第一行 first line\n第二行 second", 2, 80, true},
      {"第一行 first line\n第二行 second", 0, 80, true},
      // Taller than its bounds: the lines that fit are drawn, in the middle.
      {"Hello\nWorld\nHello\nWorld\nHello\nWorld", 0, 30, true},
  };
  for (const auto& c : cases) {
    auto panel = std::make_shared<View>(Rect(0, 0, 200, c.height));
    panel->setBackgroundColor(Color::whiteColor());
    auto label = std::make_shared<Label>(panel->bounds());
    label->setText(c.text);
    label->setNumberOfLines(c.lines);
    label->setFont(Font::systemFontOfSize(14));
    label->setTextColor(Color::black());
    panel->addSubview(label);
    auto img = panel->snapshotImage();
    ASSERT_TRUE(img);
    const auto [top, bottom] = inkRows(*img);
    ASSERT_GE(top, 0) << c.text;
    if (c.centred) {
      EXPECT_NEAR((top + bottom) / 2, c.height / 2, 2.5f) << c.text;
    } else {
      EXPECT_LT(top, 5) << c.text;
    }
  }
}

TEST_F(ScreenRendererTest, ATextFieldCentresItsTextAndItsPlaceholderVertically) {
  for (const char* text : {"demo", ""}) {
    auto panel = std::make_shared<View>(Rect(0, 0, 200, 40));
    panel->setBackgroundColor(Color::whiteColor());
    auto field = std::make_shared<TextField>(panel->bounds());
    field->setPlaceholder("在2个好友中查找");
    field->setText(text);
    field->font = Font::systemFontOfSize(15);
    panel->addSubview(field);
    auto img = panel->snapshotImage();
    ASSERT_TRUE(img);
    // The placeholder is light grey: look for anything not white.
    int first = -1, last = -1;
    for (int y = 0; y < img->pixelHeight(); ++y)
      for (int x = 0; x < img->pixelWidth(); ++x)
        if (grey(img->pixelAt(x, y) & 0xFFFFFF) < 230) {
          if (first < 0) first = y;
          last = y;
          break;
        }
    ASSERT_GE(first, 0) << text;
    const float k = static_cast<float>(img->scale());
    EXPECT_NEAR((first + last + 1) / (2 * k), 20, 2.5f) << text;
  }
}

class TitledSections : public TableViewDataSource {
 public:
  int numberOfRowsInSection(TableView&, int) override { return 1; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
    return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
  }
  std::string titleForHeaderInSection(TableView&, int) override { return "已经启用的插件"; }
};

TEST_F(ScreenRendererTest, ASectionTitleIsDrawnInsideTheTablesMargins) {
  for (auto style : {TableViewStyle::Plain, TableViewStyle::Grouped}) {
    TitledSections titles;
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 200), style);
    table->setBackgroundColor(Color::whiteColor());
    table->setDataSource(&titles);
    table->reloadData();
    table->layoutIfNeeded();
    View* header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    auto img = table->snapshotImage();
    ASSERT_TRUE(img);
    const Rect h = header->frame();
    int firstInk = -1;
    const float k = static_cast<float>(img->scale());
    for (int x = 0; x < img->pixelWidth() && firstInk < 0; ++x)
      for (int y = static_cast<int>(h.minY() * k); y < static_cast<int>(h.maxY() * k); ++y)
        if (grey(img->pixelAt(x, y) & 0xFFFFFF) < 100) {
          firstInk = x;
          break;
        }
    ASSERT_GE(firstInk, 0);
    EXPECT_GE(firstInk / k, style == TableViewStyle::Plain ? 9.0f : 19.0f);
  }
}

TEST_F(ScreenRendererTest, ALayerShadowOfAViewWithoutBackgroundIsCastByItsText) {
  auto panel = std::make_shared<View>(Rect(0, 0, 200, 40));
  panel->setBackgroundColor(Color::whiteColor());
  auto label = std::make_shared<Label>(Rect(10, 5, 180, 30));
  label->setText("demo");
  label->setFont(Font::systemFontOfSize(17));
  label->setTextColor(Color::whiteColor());
  panel->addSubview(label);
  // Pixels clearly darker than the white panel.
  auto shaded = [&] {
    auto image = panel->snapshotImage();
    int n = 0;
    for (int y = 0; y < image->pixelHeight(); ++y)
      for (int x = 0; x < image->pixelWidth(); ++x) n += grey(image->pixelAt(x, y) & 0xFFFFFF) < 200;
    return n;
  };
  // White on white: nothing shows without the shadow.
  EXPECT_EQ(shaded(), 0);
  label->layer().shadowOffset = Size{0, 2};
  label->layer().shadowColor = Color::black();
  label->layer().shadowOpacity = 0.75f;
  label->layer().shadowRadius = 1;
  EXPECT_GT(shaded(), 100);
}

TEST_F(ScreenRendererTest, ALayerShadowIsCastByTheSubviewsOfAViewWithoutBackground) {
  auto panel = std::make_shared<View>(Rect(0, 0, 100, 60));
  panel->setBackgroundColor(Color::whiteColor());
  // A clear strip whose content is a subview, seen through the strip's opacity.
  auto strip = std::make_shared<View>(Rect(10, 10, 80, 20));
  auto content = std::make_shared<View>(strip->bounds());
  content->setBackgroundColor(Color::rgba(1, 0.96f, 0.8f));
  strip->addSubview(content);
  strip->setAlpha(0.8f);
  panel->addSubview(strip);
  const auto greyBelow = [&] {
    auto image = panel->snapshotImage();
    const float k = image->scale();
    return grey(image->pixelAt(static_cast<int>(50 * k), static_cast<int>(31 * k)) & 0xFFFFFF);
  };
  EXPECT_GT(greyBelow(), 250);  // white under the strip without a shadow
  strip->layer().shadowColor = Color::black();
  strip->layer().shadowOpacity = 0.5f;
  strip->layer().shadowOffset = Size{0, 2};
  strip->layer().shadowRadius = 2;
  EXPECT_LT(greyBelow(), 235);
}

// Whether two drawings have the same size and the same pixels; otherwise how many differ.
::testing::AssertionResult samePixels(const Image& a, const Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
    return ::testing::AssertionFailure() << "sizes differ";
  int differ = 0;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x) differ += a.pixelAt(x, y) != b.pixelAt(x, y);
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ";
}

// A shadowed panel on a light holder, its shadow drawn from the kept copy, beside the same drawing with the
// shadow cast by the drawn layer.
struct BoxShadowCase {
  const char* name;
  Rect panel;
  Size offset;
  float radius, opacity;
  bool clearPanel;      // clear, covered by a subview as a drawer's centre is by its screen
  bool reachesOutside;  // a subview reaches past the panel
  bool kept;            // else the layer's drawing casts the shadow
};

class BoxShadowTest : public ScreenRendererTest {
 protected:
  void build(const BoxShadowCase& c) {
    holder = std::make_shared<View>(Rect(0, 0, 200, 160));
    holder->setBackgroundColor(Color::rgba(0.9f, 0.95f, 1));
    panel = std::make_shared<View>(c.panel);
    if (!c.clearPanel) panel->setBackgroundColor(Color::rgba(1, 0.8f, 0.2f));
    inner = std::make_shared<View>(c.clearPanel ? panel->bounds() : Rect(4, 4, 20, 10));
    inner->setBackgroundColor(Color::rgba(0.2f, 0.6f, 0.3f));
    panel->addSubview(inner);
    if (c.reachesOutside) {
      outside = std::make_shared<View>(Rect(c.panel.width() - 10, 6, 30, 8));
      outside->setBackgroundColor(Color::rgba(0.5f, 0.1f, 0.6f));
      panel->addSubview(outside);
    }
    panel->layer().shadowColor = Color::rgba(0.1f, 0, 0.3f);
    setShadow(c.offset, c.radius, c.opacity);
    holder->addSubview(panel);
  }
  void setShadow(Size offset, float radius, float opacity) {
    panel->layer().shadowOffset = offset;
    panel->layer().shadowRadius = radius;
    panel->layer().shadowOpacity = opacity;
  }
  // The holder drawn with the panel's layer and its shadow set as a context takes them.
  std::shared_ptr<Image> drawnAsLayer() {
    CairoGraphicsContext context(holder->bounds().size, Screen::mainScreen().scale());
    context.setFillColor(holder->backgroundColor());
    context.fillRect(holder->bounds());
    context.saveState();
    context.concatTransform(AffineTransform::translation(panel->frame().x(), panel->frame().y()));
    const Layer& layer = panel->layer();
    context.setShadow(layer.shadowOffset, layer.shadowRadius,
                      layer.shadowColor->withAlpha(layer.shadowColor->alpha * layer.shadowOpacity));
    context.beginTransparencyLayer(1);
    if (!panel->backgroundColor().isClear()) {
      context.setFillColor(panel->backgroundColor());
      context.fillRect(panel->bounds());
    }
    for (const auto& sub : panel->subviews()) {
      context.setFillColor(sub->backgroundColor());
      context.fillRect(sub->frame());
    }
    context.endTransparencyLayer();
    context.restoreState();
    return context.image();
  }
  std::shared_ptr<View> holder, panel, inner, outside;
};

TEST_F(BoxShadowTest, AShadowFromItsKeptCopyIsTheShadowTheLayerCastsAndIsMadeAgainOnlyForANewSizeOrShadow) {
  const BoxShadowCase cases[] = {
      {"opaque panel", Rect(20, 30, 120, 80), Size{0, -3}, 3, 0.5f, false, false, true},
      {"offset to the side, wide blur", Rect(40, 20, 90, 100), Size{4, 2}, 8, 0.8f, false, false, true},
      {"no blur", Rect(10, 10, 60, 40), Size{3, 3}, 0, 1, false, false, true},
      {"half-point place", Rect(20.5f, 30.5f, 100, 60), Size{1, 1}, 2, 0.6f, false, false, true},
      {"clear panel covered by its screen", Rect(30, 40, 140, 90), Size{0, -3}, 3, 0.5f, true, false, true},
      {"past the box", Rect(20, 30, 120, 80), Size{2, 2}, 4, 0.7f, false, true, false},
      {"between pixels", Rect(20.25f, 30, 120, 80), Size{0, -3}, 3, 0.5f, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build(c);
    const uint64_t before = CairoGraphicsContext::boxShadowsMade();
    auto first = holder->snapshotImage();
    // Drawn with its copy: the same pixels as the layer casting it.
    EXPECT_TRUE(samePixels(*first, *drawnAsLayer()));
    const uint64_t made = CairoGraphicsContext::boxShadowsMade() - before;
    EXPECT_EQ(made, c.kept ? 1u : 0u);
    // Drawn again, and with other content: the copy is kept.
    inner->setBackgroundColor(Color::rgba(0.7f, 0.2f, 0.2f));
    EXPECT_TRUE(samePixels(*holder->snapshotImage(), *drawnAsLayer()));
    EXPECT_EQ(CairoGraphicsContext::boxShadowsMade() - before, made);
    // A new size, then a new blur: made again, and right again.
    panel->setFrame(Rect(c.panel.x(), c.panel.y(), c.panel.width() - 10, c.panel.height() + 6));
    if (c.clearPanel) inner->setFrame(panel->bounds());
    EXPECT_TRUE(samePixels(*holder->snapshotImage(), *drawnAsLayer()));
    EXPECT_EQ(CairoGraphicsContext::boxShadowsMade() - before, 2 * made);
    setShadow(c.offset, c.radius + 2, c.opacity);
    EXPECT_TRUE(samePixels(*holder->snapshotImage(), *drawnAsLayer()));
    EXPECT_EQ(CairoGraphicsContext::boxShadowsMade() - before, 3 * made);
    // A new offset or strength keeps the blurred copy.
    setShadow(Size{c.offset.width + 1, c.offset.height}, c.radius + 2, c.opacity / 2);
    EXPECT_TRUE(samePixels(*holder->snapshotImage(), *drawnAsLayer()));
    EXPECT_EQ(CairoGraphicsContext::boxShadowsMade() - before, 3 * made);
  }
}

// What the whole screen shows inside a part (whole pixels at the screen's scale), as a picture of the
// part's size.
std::shared_ptr<Image> cutOut(const Image& whole, const Rect& clip, int width, int height) {
  const float k = whole.scale();
  Bytes pixels;
  const int x0 = int(clip.x() * k), y0 = int(clip.y() * k);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = whole.pixelAt(x0 + x, y0 + y);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
      pixels.insert(pixels.end(), bytes, bytes + 4);
    }
  return Image::imageWithPixels(whole.format(), width, height, std::move(pixels), k);
}

// A part of the screen drawn alone, beside the same part of the whole screen drawn now.
::testing::AssertionResult partAsWhole(const Rect& clip) {
  auto whole = renderShownScreen(InterfaceOrientation::Portrait);
  auto part = renderShownScreen(InterfaceOrientation::Portrait, clip);
  if (!whole || !part) return ::testing::AssertionFailure() << "not drawn";
  return samePixels(*part, *cutOut(*whole, clip, part->pixelWidth(), part->pixelHeight()));
}

TEST_F(ScreenRendererTest, APartOfTheScreenShowsTheShadowOfAViewAsTheWholeScreenDoes) {
  // A drawer's centre, shadowed and lower than the screen's top so that its shadow falls on the window.
  auto centre = std::make_shared<View>(Rect(0, 120, 320, 300));
  auto content = std::make_shared<View>(centre->bounds());
  content->setBackgroundColor(Color::whiteColor());
  centre->addSubview(content);
  centre->layer().shadowOpacity = 0.5f;
  centre->layer().shadowOffset = Size{0, -3};
  centre->layer().shadowRadius = 6;
  window->setBackgroundColor(Color::rgba(0.3f, 0.5f, 0.7f));
  window->addSubview(centre);
  auto whole = renderShownScreen(InterfaceOrientation::Portrait);
  ASSERT_TRUE(whole);
  // Parts cut across the shadow's edge, in whole pixels.
  for (const Rect clip : {Rect(60, 100, 40, 30), Rect(0, 110, 320, 12), Rect(150, 95, 20.5f, 40)}) {
    SCOPED_TRACE(clip.x());
    auto part = renderShownScreen(InterfaceOrientation::Portrait, clip);
    ASSERT_TRUE(part);
    EXPECT_TRUE(samePixels(*part, *cutOut(*whole, clip, part->pixelWidth(), part->pixelHeight())));
  }
}

// A part of the screen cut across texts (a Latin and a Chinese run, bold) or across stretched pictures (to a
// fraction of a point, with transparent areas, and a stretchable one between its caps) comes out as the whole
// screen has it.
TEST_F(ScreenRendererTest, APartCutAcrossTextsAndStretchedPicturesIsDrawnAsTheWholeScreenHasIt) {
  window->setBackgroundColor(Color::whiteColor());
  auto label = std::make_shared<Label>(Rect(58, 232, 220, 40));
  label->setText("Label 标签");
  label->setFont(Font::boldSystemFontOfSize(24));
  window->addSubview(label);
  // A disc of two colours in a clear square, so that sampling it anywhere shows.
  Bytes px(size_t(48) * 48 * 4);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const float d = std::hypot(x - 23.5f, y - 23.5f);
      const uint32_t a = d < 20 ? 255 : d < 24 ? uint32_t(255 * (24 - d) / 4) : 0;
      const uint32_t r = (x * 5) % 256 * a / 255, g = (y * 7) % 256 * a / 255, b = (x + y) % 2 ? a : a / 3;
      const uint32_t word = a << 24 | r << 16 | g << 8 | b;
      std::memcpy(&px[(size_t(y) * 48 + x) * 4], &word, 4);
    }
  auto disc = Image::imageWithPixels(Image::Format::Argb32, 48, 48, std::move(px), 2);
  auto small = std::make_shared<ImageView>(Rect(123.5f, 91, 17.585f, 17.585f));
  small->setImage(disc);
  window->addSubview(small);
  // Twice its size on whole pixels, drawn without tiles.
  auto twice = std::make_shared<ImageView>(Rect(200, 150, 48, 48));
  twice->setImage(disc);
  window->addSubview(twice);
  auto wide = std::make_shared<ImageView>(Rect(20.25f, 330, 170.3f, 61.7f));
  wide->setImage(disc->stretchableImage(11, 11));
  window->addSubview(wide);
  auto whole = renderShownScreen(InterfaceOrientation::Portrait);
  ASSERT_TRUE(whole);
  for (const Rect clip : {Rect(0, 250, 320, 40), Rect(160, 245, 20, 10), Rect(0, 95, 320, 20),
                          Rect(130, 85, 30, 30), Rect(100, 300, 50, 100), Rect(211, 163, 21, 17)}) {
    SCOPED_TRACE(std::to_string(clip.x()) + ", " + std::to_string(clip.y()));
    auto part = renderShownScreen(InterfaceOrientation::Portrait, clip);
    ASSERT_TRUE(part);
    EXPECT_TRUE(samePixels(*part, *cutOut(*whole, clip, part->pixelWidth(), part->pixelHeight())));
  }
}

// A change of content mode marks what the view drew before as well as what it draws now: a picture that
// filled past the bounds and is now centred inside them leaves nothing behind.
TEST_F(ScreenRendererTest, AChangeOfContentModeMarksTheDrawingItReplaces) {
  auto view = std::make_shared<ImageView>(Rect(100, 200, 80, 60));
  Bytes px(size_t(20) * 30 * 4, 0xFF);
  view->setImage(Image::imageWithPixels(Image::Format::Argb32, 20, 30, std::move(px), 1));
  view->setContentMode(ContentMode::ScaleAspectFill);
  window->addSubview(view);
  const Rect filled = view->convertRectToView(view->imageRect(view->bounds()), nullptr);
  ASSERT_LT(filled.y(), 200);
  ScreenDamage::take();
  view->setContentMode(ContentMode::Center);
  EXPECT_TRUE(ScreenDamage::take().area.contains(filled));
}

// Rounded, round and slanted shapes, filled and stroked, as a view's own drawing has them.
class CurvesView : public View {
 public:
  using View::View;
  void drawRect(GraphicsContext& context, const Rect&) override {
    const Rect b = bounds();
    context.setFillColor(Color::rgba(0.30f, 0.62f, 0.95f));
    context.beginPath();
    context.addRoundedRect(b.insetBy(1, 1), 8);
    context.fillPath();
    context.setStrokeColor(Color::whiteColor());
    context.setLineWidth(2);
    for (float r : {7.0f, 12.0f}) {
      context.beginPath();
      context.addArc(Point{13, b.height() / 2}, r, -0.7f, 0.7f, true);
      context.strokePath();
    }
    context.setStrokeColor(Color::rgba(0.8f, 0.1f, 0.2f));
    context.strokeEllipse(Rect(40, 6, 50, 30));
    context.strokeLine(Point{100, 4}, Point{150, 50});
  }
};

class RoundCapsView : public View {
 public:
  using View::View;
  void drawRect(GraphicsContext& context, const Rect&) override {
    context.setLineCap(LineCap::Round);
    context.setLineWidth(3);
    context.setStrokeColor(Color::rgba(0.2f, 0.2f, 0.2f));
    context.strokeLine(Point{5, 15}, Point{25, 15});
  }
};

// A part cut across such shapes, or holding them whole, comes out as the whole screen has it: its edges
// are not covered a level otherwise where the part starts. Also for a view the screen's edge cuts.
TEST_F(ScreenRendererTest, APartCutAcrossCurvedShapesIsDrawnAsTheWholeScreenHasIt) {
  window->setBackgroundColor(Color::whiteColor());
  window->addSubview(std::make_shared<CurvesView>(Rect(99, 253, 174, 54)));
  // Held by a view whose own drawing rounds the caps of its lines, and which the part leaves out: the
  // holder's settings do not reach what it holds.
  auto holder = std::make_shared<RoundCapsView>(Rect(20, 20, 30, 30));
  window->addSubview(holder);
  auto held = std::make_shared<CurvesView>(Rect(0, 0, 176, 56));
  held->setCenter(Point{378 - 20, 386 - 20});
  holder->addSubview(held);
  for (const Rect clip : {Rect(240, 200, 80, 200), Rect(0, 270, 320, 20), Rect(100, 250, 30, 30),
                          Rect(120, 240, 200, 100), Rect(290, 358, 30, 56), Rect(300, 370, 20, 20),
                          Rect(0, 0, 320, 480)}) {
    SCOPED_TRACE(std::to_string(clip.x()) + ", " + std::to_string(clip.y()));
    EXPECT_TRUE(partAsWhole(clip));
  }
}

// A view that clips what it holds to its rounded corners: a part that cuts its bounds is drawn with the whole
// screen (the clip's curve would be covered otherwise there); one that holds them or lies apart is drawn alone.
TEST_F(ScreenRendererTest, APartIsDrawnAloneOnlyWhereItDoesNotCutACurvedClip) {
  struct Case {
    const char* name;
    float radius;
    Rect clip;
    bool alone;
  } cases[] = {
      {"rounded, cut by the part", 12, Rect(40, 100, 50, 50), false},
      {"rounded, held whole", 12, Rect(0, 40, 320, 200), true},
      {"rounded, far from the part", 12, Rect(0, 400, 40, 40), true},
      {"square, cut by the part", 0, Rect(40, 100, 50, 50), true},
  };
  window->setBackgroundColor(Color::whiteColor());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rounded = std::make_shared<View>(Rect(30, 80, 120, 60));
    rounded->setClipsToBounds(true);
    rounded->layer().cornerRadius = c.radius;
    auto inner = std::make_shared<View>(Rect(-10, -10, 80, 50));
    inner->setBackgroundColor(Color::rgba(0.2f, 0.4f, 0.8f));
    rounded->addSubview(inner);
    window->addSubview(rounded);
    EXPECT_EQ(partDrawsAsWhole(c.clip), c.alone);
    if (c.alone) EXPECT_TRUE(partAsWhole(c.clip));
    rounded->removeFromSuperview();
  }
}

// A part is drawn alone only where no view turned askew reaches into it: quarter turns, hidden views and a
// clipping turned view far from the part leave it alone; a turned view that does not clip reaches anywhere.
TEST_F(ScreenRendererTest, APartIsDrawnAloneOnlyWhereNoViewTurnedAskewReachesIntoIt) {
  struct Case {
    const char* name;
    double turn;
    bool clips, hidden;
    Rect clip;
    bool alone;
  } cases[] = {
      {"not turned", 0, true, false, Rect(40, 100, 50, 50), true},
      {"a quarter turn", 3.14159265358979 / 2, true, false, Rect(40, 100, 50, 50), true},
      {"a half turn", 3.14159265358979, false, false, Rect(40, 100, 50, 50), true},
      {"askew, into the part", 0.3, true, false, Rect(40, 100, 50, 50), false},
      {"askew, far from the part", 0.3, true, false, Rect(0, 400, 40, 40), true},
      {"askew, not clipping", 0.3, false, false, Rect(0, 400, 40, 40), false},
      {"askew, hidden", 0.3, false, true, Rect(40, 100, 50, 50), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = std::make_shared<View>(Rect(20, 60, 200, 100));
    auto turned = std::make_shared<View>(Rect(30, 30, 80, 40));
    turned->setTransform(AffineTransform::rotation(c.turn));
    turned->setClipsToBounds(c.clips);
    turned->setHidden(c.hidden);
    holder->addSubview(turned);
    window->addSubview(holder);
    EXPECT_EQ(partDrawsAsWhole(c.clip), c.alone);
    holder->removeFromSuperview();
  }
}

// A shadow blurred from what a view draws is blurred only from what a part holds: the part is drawn alone
// only when it holds all the shadowed view reaches, or lies away from it; an opaque square layer's shadow,
// painted from its kept copy, leaves any part alone. A part cut across a blurred shadow is drawn whole, and
// then matches the whole drawing.
TEST_F(ScreenRendererTest, APartIsDrawnAloneOnlyWhereItDoesNotCutABlurredShadow) {
  struct Case {
    const char* name;
    bool opaque;
    Rect clip;
    bool alone;
  } cases[] = {
      {"see-through, cut by the part", false, Rect(40, 100, 50, 50), false},
      {"see-through, held whole", false, Rect(0, 40, 320, 200), true},
      {"see-through, far from the part", false, Rect(0, 400, 40, 40), true},
      {"opaque square, cut by the part", true, Rect(40, 100, 50, 50), true},
  };
  window->setBackgroundColor(Color::whiteColor());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shadowed = std::make_shared<View>(Rect(30, 80, 120, 60));
    auto inner = std::make_shared<View>(Rect(10, 10, 50, 30));
    inner->setBackgroundColor(Color::rgba(0.2f, 0.4f, 0.8f));
    shadowed->addSubview(inner);
    if (c.opaque) shadowed->setBackgroundColor(Color::rgba(0.9f, 0.8f, 0.2f));
    shadowed->layer().shadowOpacity = 0.8f;
    shadowed->layer().shadowRadius = 6;
    shadowed->layer().shadowOffset = Size{3, 4};
    window->addSubview(shadowed);
    EXPECT_EQ(partDrawsAsWhole(c.clip), c.alone);
    if (c.alone) EXPECT_TRUE(partAsWhole(c.clip));
    shadowed->removeFromSuperview();
  }
}

TEST_F(ScreenRendererTest, TheRecorderWritesOneShotPerSettledChangeAndNoneWhileNothingChanges) {
  const std::string dir = outputDir() + "/recorder";
  std::filesystem::remove_all(dir);
  ScreenRecorder recorder(dir);
  recorder.start();
  showSample();
  runFor(3);
  ASSERT_EQ(recorder.files(), (std::vector<std::string>{"001-SampleViewController.png"}));
  runFor(10);  // nothing changes, nothing is written
  EXPECT_EQ(recorder.files().size(), 1u);

  struct Pushed : ViewController {
    std::string className() const override { return "PushedViewController"; }
  };
  nav->pushViewController(std::make_shared<Pushed>(), true);
  driver.settle();
  runFor(1);
  auto alert = std::make_shared<AlertView>("Notice", "Saved", nullptr, "OK");
  alert->show();
  driver.settle();
  runFor(1);
  alert->dismissWithClickedButtonIndex(0, false);
  driver.settle();
  runFor(1);
  nav->popViewControllerAnimated(false);
  driver.settle();
  runFor(1);
  ASSERT_TRUE(driver.tap(sample->field.get()));
  driver.settle();
  runFor(1);
  runFor(5);
  recorder.stop();
  EXPECT_EQ(recorder.files(), (std::vector<std::string>{"001-SampleViewController.png", "002-PushedViewController.png",
                                                        "003-PushedViewController.png", "004-PushedViewController.png",
                                                        "005-SampleViewController.png", "006-SampleViewController.png"}));
  for (const auto& f : recorder.files()) EXPECT_TRUE(std::filesystem::exists(dir + "/" + f)) << f;
  std::ifstream list(dir + "/screens.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(list, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("001-SampleViewController.png\t2026-", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("\t频道 | 消息中心 | Channel 42 | 设置 Settings | A title far too long"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[2].find("Notice"), std::string::npos);
  EXPECT_NE(lines[5].find("Say something"), std::string::npos);  // the keyboard came
  // On request, whatever is shown.
  EXPECT_EQ(recorder.capture(), "007-SampleViewController.png");
}

// A change of tab is a change of the screen: the top screen stays, the screen shown inside it changes.
TEST_F(ScreenRendererTest, TheRecorderWritesAShotWhenTheScreenShownInsideTheTopOneChanges) {
  const std::string dir = home() + "/recorder-tabs";
  struct Tab : ViewController {
    explicit Tab(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }
    void viewDidLoad() override {
      auto label = std::make_shared<Label>(Rect{20, 100, 200, 30});
      label->setText(name_);
      view()->addSubview(label);
    }
    std::string name_;
  };
  struct Tabs : ViewController {
    std::string className() const override { return "TabsViewController"; }
    void viewDidLoad() override {
      for (auto& tab : tabs) {
        auto holder = std::make_shared<View>(view()->bounds());
        holder->addSubview(tab->view());
        view()->addSubview(holder);
      }
      select(0);
    }
    void select(size_t index) {
      for (size_t i = 0; i < tabs.size(); ++i) view()->subviews()[i]->setHidden(i != index);
    }
    std::vector<std::shared_ptr<Tab>> tabs{std::make_shared<Tab>("LiveTab"), std::make_shared<Tab>("PersonalTab")};
  };
  auto tabs = std::make_shared<Tabs>();
  ScreenRecorder recorder(dir);
  recorder.start();
  show(tabs);
  runFor(3);
  ASSERT_EQ(recorder.files(), (std::vector<std::string>{"001-TabsViewController.png"}));
  tabs->select(1);
  runFor(3);
  tabs->select(0);
  runFor(3);
  recorder.stop();
  EXPECT_EQ(recorder.files(), (std::vector<std::string>{"001-TabsViewController.png", "002-TabsViewController.png",
                                                        "003-TabsViewController.png"}));
  std::ifstream list(dir + "/screens.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(list, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("PersonalTab"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("LiveTab"), std::string::npos) << lines[1];
}

TEST_F(ScreenRendererTest, TheRecorderKeepsTheTextsShownNowAlsoWhenOnlyTheContentOfAScreenChanges) {
  const std::string dir = outputDir() + "/recorder-texts";
  std::filesystem::remove_all(dir);
  ScreenRecorder recorder(dir);
  recorder.start();
  auto texts = [&] {
    std::ifstream in(dir + "/texts.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  EXPECT_TRUE(texts().empty());
  showSample();
  runFor(2);
  auto shown = texts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Channel 42"), shown.end());
  // A text that arrives on the same screen: no new screen, the texts follow, a line break folded.
  sample->label->setText("Channel 42 is\nlive");
  runFor(2);
  shown = texts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Channel 42 is live"), shown.end());
  EXPECT_EQ(recorder.files().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir + "/texts.txt.new"));
}

// The screen's description writes each place and opacity as printf's "%.2f" and "%.3f" do, whole, halved or
// not, negative or not.
TEST_F(ScreenRendererTest, TheScreensDescriptionWritesNumbersAsPrintfDoes) {
  for (const float x : {0.0f, 12.0f, 12.5f, -3.25f, 0.1f, 1.0f / 3, 99999.75f, -0.004f, 1234567.0f}) {
    SCOPED_TRACE(x);
    const auto shown = window->subviews();
    for (auto& sub : shown) sub->removeFromSuperview();
    auto view = std::make_shared<View>(Rect(x, 10, 20, 20));
    view->setAlpha(x > 0 && x < 1 ? x : 1.0f);
    window->addSubview(view);
    const ScreenContent content = ScreenRecorder::screenContent();
    std::string line;
    for (const auto& l : content.lines)
      if (l.view == view.get()) line = l.text;
    char place[64], alpha[32];
    std::snprintf(place, sizeof place, " %.2f,10.00,20.00,20.00 ", x);
    std::snprintf(alpha, sizeof alpha, " a%.3f ", view->alpha());
    EXPECT_NE(line.find(place), std::string::npos) << line;
    EXPECT_NE(line.find(alpha), std::string::npos) << line;
  }
}

TEST_F(ScreenRendererTest, ATestWritesItsOwnScreensUnderTheBuildTree) {
  showSample();
  const std::string path = screenshot("sample");
  EXPECT_NE(path.find("/screens/ScreenRendererTest.ATestWritesItsOwnScreensUnderTheBuildTree/sample.png"),
            std::string::npos)
      << path;
  EXPECT_TRUE(std::filesystem::exists(path));
  auto& recorder = recordScreens();
  runFor(1);
  EXPECT_EQ(recorder.files(), (std::vector<std::string>{"001-SampleViewController.png"}));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST_F(ScreenRendererTest, ASurfaceViewShowsItsNewestPictureAndEachPresentChangesTheScreen) {
  auto root = std::make_shared<ViewController>();
  show(root);
  auto surface = std::make_shared<PictureSurface>();
  auto video = std::make_shared<SurfaceView>(Rect(20, 100, 160, 120), surface);
  root->view()->addSubview(video);
  const std::string before = ScreenRecorder::screenContentSignature();

  YuvCanvas canvas(16, 12);
  canvas.fill(255, 0, 0);
  surface->present(canvas.snapshot());
  const std::string red = ScreenRecorder::screenContentSignature();
  EXPECT_NE(red, before);
  auto screen = renderScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(rgb(*screen, Point{100, 160}), 0xFF0000u);  // the picture stretched over the view
  EXPECT_EQ(rgb(*screen, Point{179, 219}), 0xFF0000u);

  canvas.fill(0, 0, 255);
  surface->present(canvas.snapshot());
  EXPECT_NE(ScreenRecorder::screenContentSignature(), red);
  screen = renderScreen();
  EXPECT_EQ(rgb(*screen, Point{100, 160}), 0x0000FFu);
}

}  // namespace
}  // namespace platform
