// A chat screen as a user sees it: bubbles of every element kind and a room chat line, tapped through the
// screen driver, drawn to PNG, and the smiley panel paged by a swipe.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Paths.h"
#include "platform/ui/PangoTextMetrics.h"
#include "testing/fakes/richtext/RichTextFakes.h"
#include "testing/screen/ScreenTest.h"
#include "ui/widgets/richtext/BubbleTextView.h"
#include "ui/widgets/richtext/RichTextView.h"
#include "ui/widgets/richtext/SmileIconViewController.h"
#include "ui/widgets/richtext/UIAudioPlayer.h"
#include "utils/files/FileUtils.h"

namespace {

// One delegate call as it arrived. The pointer stays null for links and numbers, whose callback
// passes no view; otherwise it is not owned and is good only while the bubble lives.
struct Tap {
  std::string type;
  platform::Value info;
  platform::View* customView = nullptr;
};

// Acts as the cell of its bubbles and the owner of the room line at once. The callbacks only
// record what they are given, for the tests to compare once the taps are done.
class ChatScreen : public platform::ViewController,
                   public BubbleTextViewDelegate,
                   public RichTextView2Delegate,
                   public RichTextViewDelegate {
 public:
  void viewDidLoad() override {
    view()->setBackgroundColor(platform::Color::white(0.93f));
    line = std::make_shared<RichTextView>(10, 310);
    line->addParser(VipEmotionParser::sharedObject());
    line->setParseUrl(true);
    // 1 + 2 + 4, all three link kinds. The mask counts only because setParseUrl(true) was called;
    // otherwise recognisers() takes 0 for the links.
    line->setUrlParsingMask(7);
    line->setDelegate(this);
    // The link setters just store their values and setText() starts the layout, so the text comes
    // after them.
    line->setText("Ann: join kivo://pd-[777]/[lobby] /{wx www.kivo.tv 55555");
    // Only the origin changes; width and height are read back after setText().
    line->setFrame(platform::Rect(5, 25, line->frame().width(), line->frame().height()));
    view()->addSubview(line);
  }
  // Adds a bubble of the group parsers below the last one, on the peer's side or the own side.
  BubbleTextView& add(const std::string& text, int row, int orientation, BubbleTextViewDelegate* delegate) {
    auto bubble = std::make_shared<BubbleTextView>(
        55, 200, std::nullopt,
        std::vector<std::shared_ptr<RichTextParser>>{
            KivoWebsiteURLParser::sharedObject(), KivoNumberURLParser::sharedObject(),
            KivoAirTicketURLParser::sharedObject(), KivoAudioParser::sharedObject(),
            KivoSmileyParser::sharedObject(), std::make_shared<KivoImageParser>(kLocalDirectoryAttachments),
            KivoPhoneParser::sharedObject(), KivoVipEmotionParser::sharedObject()});
    bubble->setDelegate(delegate);
    platform::Value info;
    info.set("row", row);
    // The same key a link tap writes, so that the tests show which of the two values wins.
    info.set(kHitTestInfoTypeURLTextUserInfoURL, "from the cell");
    bubble->setUserInfo(info);
    bubble->setBubbleOrientation(orientation);
    bubble->setBubbleId(std::string("0"));
    bubble->setMessageText(text);
    auto v = bubble->view();
    const platform::Size size = bubble->preferredSize();
    // Own bubbles end at x = 315, so one 100 wide starts at 215; the peer's start at 5.
    v->setFrame(platform::Rect(orientation == 2 ? 315 - size.width : 5, top, size.width, size.height));
    // Leaves a gap of 4: after a first bubble 38 high, top goes from 70 to 112.
    top += size.height + 4;
    view()->addSubview(v);
    bubbles.push_back(bubble);
    // Stays valid as the vector grows, since that moves the shared pointers and not the bubbles.
    return *bubble;
  }
  // The bubbles and the line may be held elsewhere, as the view tree holds the line, and keep a
  // plain pointer to this screen, so it is cleared before the screen goes. The line is null if
  // viewDidLoad() never ran.
  ~ChatScreen() override {
    for (auto& b : bubbles) b->setDelegate(nullptr);
    if (line) line->setDelegate(nullptr);
  }

  void bubbleTextView(BubbleTextView&, platform::Size) override { ++sizeReports; }
  void richTextView(RichTextView2&, const std::string& type, const platform::Value& info) override {
    taps.push_back({type, info, nullptr});
  }
  void richTextView(RichTextView2&, platform::View* customView, const std::string& type,
                    const platform::Value& info) override {
    taps.push_back({type, info, customView});
  }
  void richTextViewDidClickedChannelTicket(RichTextView&, const std::string& ticket) override {
    tickets.push_back(ticket);
  }
  void richTextViewDidClickedURL(RichTextView&, const std::string& url) override { urls.push_back(url); }

  std::shared_ptr<RichTextView> line;
  std::vector<std::shared_ptr<BubbleTextView>> bubbles;
  std::vector<Tap> taps;
  std::vector<std::string> tickets;
  std::vector<std::string> urls;
  int sizeReports = 0;
  float top = 70;
};

class PanelLogger : public SmileIconViewControllerDelegate {
 public:
  void keyboardInputSmile(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// A cell that only hears of sizes: taps inside its bubble are dropped.
class SizeOnlyCell : public BubbleTextViewDelegate {
 public:
  void bubbleTextView(BubbleTextView&, platform::Size) override {}
};

class RichTextScreenTest : public kivotest::ScreenTest {
 protected:
  // The metrics must be installed before viewDidLoad() lays out the room line, and the picture
  // files written before a test adds the bubbles that show them.
  void SetUp() override {
    ScreenTest::SetUp();
    const std::string folder = FileUtils::getLocalDirectory(kLocalDirectoryAttachments);
    ASSERT_TRUE(platform::Paths::ensureDirectory(folder));
    // Measured as drawn.
    platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
    platform::Bytes pixels;
    // Four bytes for each of 120 x 80 pixels, 38400 in all. The bubble test depends on these
    // measures: it expects the picture at half size, 60 x 40.
    for (int i = 0; i < 120 * 80; ++i) pixels.insert(pixels.end(), {0xC0, 0x60, 0x20, 0xFF});
    auto image =
        platform::Image::imageWithPixels(platform::Image::Format::Argb32, 120, 80, std::move(pixels));
    const auto png = image->pngRepresentation();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything reads it. The name is appended directly, so the folder must end with its
    // separator.
    std::ofstream(folder + "cat.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), png->size());
    static const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                         0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x21, 0xf9, 0x04,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                         0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    std::ofstream(folder + "dance.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(kGif), sizeof kGif);
    // The key is the whole markup, tags included, and must match the text of the call bubble to
    // the letter.
    fakes.callRecords->texts["[zqphone]7:65[/zqphone]"] = "Call ended (01:05)";
    screen = std::make_shared<ChatScreen>();
    show(screen);
  }
  // The fixture lets go of the screen before the base class cleans up, and takes the metrics out
  // last.
  void TearDown() override {
    screen.reset();
    ScreenTest::TearDown();
    platform::TextMetrics::install(nullptr);
  }
  // Taps the middle of a segment's first run in a text view.
  bool tapSegment(MarkupTextView& view, size_t segment) {
    const auto frame = view.frameOfSegment(segment);
    if (!frame) return false;
    // The segment's frame is in the text view's own coordinates, while the driver taps the screen.
    const platform::Rect r = view.convertRectToView(*frame, nullptr);
    // True does not mean that a delegate was called: taps on plain text give true as well, so
    // tests must look at the recorded calls.
    return driver.tapAt(platform::Point{r.midX(), r.midY()});
  }

  // Exists before SetUp() adds the call text to it, and as it is declared before the screen it is
  // destroyed after it.
  kivotest::RichTextFakes fakes;
  std::shared_ptr<ChatScreen> screen;
};

TEST_F(RichTextScreenTest, BubbleTapsReachTheCellWithTheirKeysAndTheCellsUserInfo) {
  auto& web = screen->add("site www.kivo.tv", 1, 1, screen.get());
  auto& number = screen->add("room 123456", 2, 2, screen.get());
  auto& picture = screen->add("[zqimg]http://pic.kv/p/cat.png[/zqimg]", 3, 1, screen.get());
  auto& gif = screen->add("[zqimg]http://pic.kv/p/dance.gif[/zqimg]", 4, 2, screen.get());
  auto& ticket = screen->add("kivo://12345", 5, 1, screen.get());
  auto& voice = screen->add("  5''  [zqimg][zqsnd]http://v.kv/a.amr[/zqsnd][/zqimg]", 6, 2, screen.get());
  auto& call = screen->add("[zqphone]7:65[/zqphone]", 7, 1, screen.get());
  // Laid out and drawn but never tapped, so its reference is not kept; it still counts as the
  // eighth size report.
  screen->add("hi /{wx/{pz [vf1] [zqimg]http://pic.kv/..[/zqimg]", 8, 2, screen.get());
  driver.settle();
  // One report for each bubble added; a bubble that reports twice fails here.
  EXPECT_EQ(screen->sizeReports, 8);
  EXPECT_TRUE(picture.isRealSize());
  EXPECT_EQ(picture.textView().frameOfSegment(0)->size, (platform::Size{60, 40}));

  // "site " is segment 0 and the address segment 1; the room number splits the same way.
  ASSERT_TRUE(tapSegment(web.textView(), 1));
  ASSERT_TRUE(tapSegment(number.textView(), 1));
  ASSERT_TRUE(tapSegment(picture.textView(), 0));
  ASSERT_TRUE(tapSegment(gif.textView(), 0));
  ASSERT_TRUE(tapSegment(ticket.textView(), 0));
  ASSERT_TRUE(tapSegment(call.textView(), 0));  // no tap on call records
  ASSERT_TRUE(tapSegment(web.textView(), 0));   // nor on plain text
  // Seven taps leave five records, in the order of the taps. The test must stop here on any other
  // count, as the lines below index 0 to 4.
  ASSERT_EQ(screen->taps.size(), 5u);

  const std::string folder = FileUtils::getLocalDirectory(kLocalDirectoryAttachments);
  auto expected = [](int row, std::vector<std::pair<std::string, platform::Value>> keys) {
    platform::Value v;
    v.set("row", row);
    v.set(kHitTestInfoTypeURLTextUserInfoURL, "from the cell");
    for (auto& [k, value] : keys) v.set(k, value);
    return v;
  };
  // Types and tap keys are written out as literals, so a change to the text of a constant fails
  // here.
  EXPECT_EQ(screen->taps[0].type, "___RichTextURLTypeWebSite");
  EXPECT_EQ(screen->taps[0].info, expected(1, {{"HitTestInfoTypeURLTextUserInfo_URL", "www.kivo.tv"}}));
  EXPECT_EQ(screen->taps[1].type, "___RichTextURLTypeKivoNumber");
  EXPECT_EQ(screen->taps[1].info, expected(2, {{"HitTestInfoTypeURLTextUserInfo_URL", "123456"}}));
  EXPECT_EQ(screen->taps[2].type, "___KivoImageStubTypeImage");
  EXPECT_EQ(screen->taps[2].info,
            expected(3, {{"ImageLocalPath", folder + "cat.png"}, {"ImageIsGif", false}}));
  EXPECT_EQ(screen->taps[2].customView, picture.textView().elementViewOfSegment(0));
  EXPECT_EQ(screen->taps[3].info,
            expected(4, {{"ImageLocalPath", folder + "dance.gif"}, {"ImageIsGif", true}}));
  EXPECT_EQ(screen->taps[4].type, "AirTicketStubTypeChannel");
  EXPECT_EQ(screen->taps[4].info, expected(5, {{"AirTicketChannelId", "12345"}}));

  // The voice view plays through the voice provider.
  ASSERT_EQ(voice.textView().audioPlayers().size(), 1u);
  // Tapped as a view of its own, because didTapSegment() reports nothing for a voice segment.
  ASSERT_TRUE(driver.tap(voice.textView().audioPlayers()[0]));
  ASSERT_EQ(fakes.voice->played.size(), 1u);
  EXPECT_EQ(fakes.voice->played[0].address, "http://v.kv/a.amr");
  EXPECT_TRUE(driver.findByText("Call ended (01:05)"));
  EXPECT_TRUE(driver.findByText("5''"));

  // The room's line: a ticket's channel id reaches its delegate as a ticket, a web address and a long
  // number as links; plain text and smileys give nothing.
  for (size_t segment : {0, 1, 3, 5, 7}) ASSERT_TRUE(tapSegment(*screen->line, segment));
  // The segments tapped are 0 the opening text, 1 the ticket, 3 the smiley, 5 the address and 7
  // the number; 2, 4 and 6 are the blanks between them.
  EXPECT_EQ(screen->tickets, (std::vector<std::string>{"777"}));
  // Five digits are the shortest run taken as a number, and it arrives through the same callback
  // as the address.
  EXPECT_EQ(screen->urls, (std::vector<std::string>{"www.kivo.tv", "55555"}));
  EXPECT_FALSE(screenshot("bubbles").empty());
}

TEST_F(RichTextScreenTest, TapsOfACellThatDoesNotAnswerThemAreDropped) {
  SizeOnlyCell cell;
  auto& web =
      screen->add("www.kivo.tv 123456 kivo://12345 [zqimg]http://pic.kv/p/cat.png[/zqimg]", 1, 1, &cell);
  driver.settle();
  // The address, the number, the channel link and the picture, the four kinds didTapSegment()
  // reports; the odd segments are blanks.
  for (size_t segment : {0, 2, 4, 6}) ASSERT_TRUE(tapSegment(web.textView(), segment));
  EXPECT_TRUE(screen->taps.empty());
  // The cell ends with this function but the screen keeps the bubble until TearDown(), so the
  // pointer to the cell is taken back.
  web.setDelegate(nullptr);
}

TEST_F(RichTextScreenTest, TheSmileyPanelPagesBySwipes) {
  auto panel = SmileIconViewController::load();
  PanelLogger log;
  panel->setDelegate(&log);
  // Puts the panel's bottom edge at y = 460 whatever its height.
  panel->setFrame(
      platform::Rect(0, 480 - SmileIconViewController::kHeight - 20, 320, SmileIconViewController::kHeight));
  screen->view()->addSubview(panel);
  driver.settle();
  EXPECT_FALSE(screenshot("smileys-first-page").empty());
  ASSERT_TRUE(driver.page(&panel->scrollView(), 1));
  EXPECT_EQ(panel->currentPage(), 1);
  // Pages are moved by a relative count: with n smiley pages, 1 and then n - 1 more lead from page
  // 0 to page n, the first one after the smileys.
  ASSERT_TRUE(driver.page(&panel->scrollView(), panel->smileyPageCount() - 1));
  EXPECT_EQ(panel->currentPage(), panel->smileyPageCount());
  // VIP pages are counted from 0 on their own, so this is the page just reached.
  ASSERT_TRUE(panel->vipFaceViewForPage(0));
  EXPECT_EQ(panel->vipFaceViewForPage(0)->items().size(), 1u)
      << "no VIP face model: the catalogue item alone";
  EXPECT_FALSE(screenshot("vip-faces").empty());
  // Goes back the full n pages to page 0, where the first smiley of the table is.
  ASSERT_TRUE(driver.page(&panel->scrollView(), -panel->smileyPageCount()));
  const auto& first = SmileyTable::sharedObject().smileys()[0];
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel(first.text, panel.get())));
  // Exactly one text: the paging before it must not have typed anything.
  EXPECT_EQ(log.texts, (std::vector<std::string>{first.text}));
  // The log is destroyed before the panel, which the screen's view holds as well.
  panel->setDelegate(nullptr);
}

}  // namespace
