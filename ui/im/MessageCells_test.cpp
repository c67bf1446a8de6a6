// Message cells as the conversation screens host them: row heights of both factories with injected text
// widths, the layout of portrait, title, bubble and state, the state rules of reused cells, the heights of
// pictures that arrive late, and taps inside a bubble relayed through bubble and cell to the host.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/ViewController.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/QunMessage.h"
#include "testing/screen/ScreenTest.h"
#include "ui/im/ImMessageCellFactory.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/im/QunMessageCellFactory.h"
#include "ui/widgets/richtext/MarkupResources.h"
#include "ui/widgets/richtext/RichTextParser.h"
#include "utils/files/FileUtils.h"

namespace {

// Two styles: "7" is 30 points high around one 18-point line of text, "8" is the shipped default's look.
constexpr const char* kStyles = R"({"data": [
  {"bubbleId": "0", "bubbleName": "chat_bubble", "bubbleType": 0, "stretchTop": 20, "stretchLeft": 18,
   "headPadding": 12, "tailPadding": 8, "topPadding": 9, "bottomPadding": 9, "minHeight": 38},
  {"bubbleId": "7", "bubbleName": "bubble_sky", "bubbleType": 1, "stretchTop": 20, "stretchLeft": 18,
   "colorRed": 20, "colorGreen": 60, "colorBlue": 120,
   "headPadding": 12, "tailPadding": 8, "topPadding": 6, "bottomPadding": 6, "minHeight": 30}]})";

// Messages start with style 7, so one line of text gives a 30-point bubble; a test that needs
// another look overrides the bubble data afterwards. The direction, 1 for the user's own and -1
// for the peer's, is also the second half of the height cache's key.
std::shared_ptr<ImMessage> imMessage(uint32_t id, const std::string& text, bool outgoing,
                                     std::optional<int32_t> state = std::nullopt) {
  auto m = std::make_shared<ImMessage>();
  m->setMsgId(id);
  m->setPeerId(10002);
  m->setMsgDirection(outgoing ? 1 : -1);
  m->setMsgText(text);
  m->setBubbleData(std::string("7"));
  m->setMsgSubType(0);
  // Left alone when no state is given, so a test that only measures heights need not choose one.
  if (state) m->setMsgStateDirectly(state);
  return m;
}

// No direction is set on a group message: the state passed in decides the side, 100 for someone
// else's message and another value for the user's own.
std::shared_ptr<QunMessage> qunMessage(uint64_t id, uint32_t sender, int32_t state) {
  auto m = std::make_shared<QunMessage>();
  m->setMsgId(id);
  m->setSenderUid(sender);
  m->setState(state);
  m->setText(std::string("hello"));
  m->setBubbleData(std::string("7"));
  return m;
}

// The bubble passes this info on with a tap, which is how the link test gets the very same message
// object back under the key used here.
platform::Value messageInfo(const std::shared_ptr<platform::Object>& message) {
  platform::Value info;
  info.set("Message", platform::Value(message));
  return info;
}

// One recorded tap. Both parts are copies, so they can be checked after the callback has returned.
struct LinkTap {
  std::string type;
  platform::Value info;
};

// A conversation-like screen: one table of one-to-one messages whose cells come from the factory.
class CellHostScreen : public platform::ViewController,
                       public platform::TableViewDataSource,
                       public platform::TableViewDelegate,
                       public MessageCellDelegate {
 public:
  // No font is given, so the factory takes the 15-point system font, the size for which the
  // fixture fixes the width of "hello".
  explicit CellHostScreen(ImMessageCellFactory::Parsers parsers) : factory(55, 200, std::move(parsers), std::nullopt) {}
  // The table was given a bare pointer to this screen but is shared with the view it was added to,
  // so it can outlive the screen; clearing both pointers keeps it from calling a destroyed object.
  // The table is null when the view was never loaded.
  ~CellHostScreen() override {
    if (table) {
      table->setDataSource(nullptr);
      table->setDelegate(nullptr);
    }
  }
  // The table exists only once the view has loaded and then asks for its rows, so a test fills the
  // messages before show() and reads the table after it.
  void viewDidLoad() override {
    table = std::make_shared<platform::TableView>(view()->bounds());
    table->setDataSource(this);
    table->setDelegate(this);
    view()->addSubview(table);
  }
  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(messages.size()); }
  // The portrait and time flags must match those in cellForRowAtIndexPath, or the row would not
  // fit its cell. For a 30-point bubble the first row is 50 for the portrait + 40 for the time
  // line + 10 = 100 points high, and a later row 60.
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& p) override {
    auto& m = messages[p.row];
    return factory.heightForCellWithImMessage(m, messageInfo(m), true, p.row == 0);
  }
  // With the table passed in, the factory may return a cell that served another row, so the time
  // text and the delegate are set on each call, with nullopt for rows after the first.
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& t,
                                                                 const platform::IndexPath& p) override {
    auto& m = messages[p.row];
    auto cell = factory.cellForImMessage(m, messageInfo(m), true, p.row == 0, &t);
    cell->setTimeText(p.row == 0 ? std::optional<std::string>("12:30") : std::nullopt);
    cell->setDelegate(delegateForCells);
    return cell;
  }
  // Keeps the id rather than the cell, because the cell may show another message by the time the
  // test looks.
  void didClickReSendMessageButtonInMessageCell(MessageCell& cell) override { resent.push_back(cell.messageId()); }

  ImMessageCellFactory factory;
  std::vector<std::shared_ptr<ImMessage>> messages;
  std::shared_ptr<platform::TableView> table;
  // Typed as the plain cell delegate: whether link taps are answered depends on the object behind
  // the pointer, so the same member serves the screen that hears links and the one that does not.
  MessageCellDelegate* delegateForCells = this;
  std::vector<std::optional<uint64_t>> resent;
};

// A host that also answers the bubble's link taps.
class LinkHearingScreen : public CellHostScreen, public RichTextView2Delegate {
 public:
  using CellHostScreen::CellHostScreen;
  // Answers only the overload without a custom view; taps that bring a custom view keep the base
  // class's handling.
  void richTextView(RichTextView2&, const std::string& type, const platform::Value& info) override {
    links.push_back({type, info});
  }
  std::vector<LinkTap> links;
};

// Fixes the two things the expected sizes rest on, text widths and bubble styles, by installing
// them in objects shared by the whole process; they must therefore be taken out again after each
// test.
class MessageCellsTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    metrics = std::make_shared<platform::FixedTextMetrics>();
    // With "hello" at 50 points, a style 7 bubble is 50 + 12 + 8 + 8 = 78 points wide whatever
    // fonts the machine has.
    metrics->setWidth("hello", 15, 50);
    platform::TextMetrics::install(metrics);
    bubbles = std::make_shared<MessageBubblesModel>();
    // These styles give the heights expected below: style 7 is 18 + 6 + 6 = 30, while style 0
    // comes to 18 + 9 + 9 = 36 and is raised to its minHeight of 38.
    bubbles->parseJsonData(kStyles);
    bubbles->sortMessageBubblesDictionaryKey();
    RichTextProviders::sharedObject().setBubbles(bubbles);
  }
  // The shared provider is emptied so that the next test does not start with these styles. The
  // metrics go last, so they are still installed while the base class tears down its screen.
  void TearDown() override {
    RichTextProviders::sharedObject().setBubbles(nullptr);
    bubbles.reset();
    ScreenTest::TearDown();
    platform::TextMetrics::install(nullptr);
  }
  // The first parser finds the web addresses of the link tests. The second looks for pictures in
  // the directory where the picture test later writes its file.
  ImMessageCellFactory::Parsers parsers() const {
    return {KivoWebsiteURLParser::sharedObject(), std::make_shared<ImageParser>(kLocalDirectoryAttachments)};
  }

  std::shared_ptr<platform::FixedTextMetrics> metrics;
  std::shared_ptr<MessageBubblesModel> bubbles;
};

TEST_F(MessageCellsTest, OneToOneRowHeightsFollowTheBubbleThePortraitAndTheTimeLine) {
  ImMessageCellFactory factory(55, 200, parsers(), std::nullopt);
  struct Case {
    bool portrait, time;
    float height;
  } cases[] = {{true, true, 100}, {false, false, 40}, {true, false, 60}, {false, true, 80}};
  // One message serves all four cases, so after the first the bubble's 30 points come from the
  // cache and only the flags make a difference. With a portrait the body is at least 50 high: 50 +
  // 40 + 10 = 100, against 30 + 40 + 10 = 80 without it.
  auto m = imMessage(1, "hello", false);
  for (const auto& c : cases)
    EXPECT_EQ(factory.heightForCellWithImMessage(m, messageInfo(m), c.portrait, c.time), c.height)
        << "portrait " << c.portrait << " time " << c.time;
  EXPECT_EQ(factory.messageHeightCache().at({1, -1}), 30) << "the bubble's height alone is cached";
  // The user's reply may share the id of the peer's message (seconds of two clocks): it has a height of its
  // own, here that of the default style's taller bubble.
  auto reply = imMessage(1, "hello", true);
  reply->setBubbleData(std::string("0"));
  // If the cache were keyed by the id alone, the 30 stored above would be found here and the row
  // would come out as 40 instead of 48.
  EXPECT_EQ(factory.heightForCellWithImMessage(reply, messageInfo(reply), false, false), 38 + 10);
  EXPECT_EQ(factory.heightForCellWithImMessage(m, messageInfo(m), false, false), 30 + 10);

  auto noId = imMessage(2, "hello", false);
  // Without an id there is no key for the cache; the factory then logs the message and answers 0
  // for the whole row, even with the portrait and the time line asked for.
  noId->setMsgId(std::nullopt);
  EXPECT_EQ(factory.heightForCellWithImMessage(noId, messageInfo(noId), true, true), 0);
  EXPECT_TRUE(logged("nil msgId for message"));
}

TEST_F(MessageCellsTest, GroupRowHeightsAddTheNameLineForOthersAndTheStateDecidesTheSide) {
  QunMessageCellFactory factory(55, 200, parsers(), std::nullopt);
  // Nobody is signed in: only the received state (100) marks a message of someone else.
  auto received = qunMessage(1, 10002, 100);
  // The name line is added before the comparison with the portrait: 30 + 22 = 52 already exceeds
  // 50, so the portrait adds nothing here.
  EXPECT_EQ(factory.heightForCellWithMessage(received, {}, true, true), 102);  // 30 + 22, + 40, + 10
  auto own = qunMessage(2, 10002, 200);
  EXPECT_EQ(factory.heightForCellWithMessage(own, {}, true, false), 60);  // 30 → 50, + 10
  // The name line does not depend on the portrait: 30 + 22 + 10 = 62.
  EXPECT_EQ(factory.heightForCellWithMessage(qunMessage(3, 10002, 100), {}, false, false), 62);
  auto missing = qunMessage(4, 10002, 100);
  missing->setMsgId(std::nullopt);
  EXPECT_EQ(factory.heightForCellWithMessage(missing, {}, true, true), 0);

  auto theirs = factory.cellForMessage(received, messageInfo(received), true, false, nullptr);
  auto mine = factory.cellForMessage(own, messageInfo(own), true, false, nullptr);
  // A cell made without a table has no size of its own yet, so it gets a frame and a layout pass
  // before positions are read.
  for (auto& c : {theirs, mine}) {
    c->setFrame(platform::Rect(0, 0, 320, 80));
    c->layoutIfNeeded();
  }
  // Orientation 1 is the side of received messages and 2 that of the user's own.
  EXPECT_EQ(theirs->messageBody()->bubbleOrientation(), 1);
  EXPECT_TRUE(theirs->hasTitle());
  EXPECT_EQ(theirs->titleHeight(), 22);
  EXPECT_FALSE(theirs->isOutgoingMessage());
  EXPECT_EQ(mine->messageBody()->bubbleOrientation(), 2) << "a state other than 100 counts as the user's own";
  EXPECT_FALSE(mine->hasTitle());
  EXPECT_EQ(mine->outgoingState(), std::nullopt) << "group cells show no sending state";
  EXPECT_EQ(mine->outgoingStatusLabel(), nullptr);
  // The title starts 8 points into the bubble's column and the bubble 2 points under the title.
  const auto title = theirs->titleLabel()->frame();
  EXPECT_EQ(title.origin.x, 54 + 8);
  EXPECT_EQ(theirs->messageBody()->view()->frame().origin.y, title.origin.y + title.size.height + 2);
}

TEST_F(MessageCellsTest, BubblesSitBesideThePortraitOnTheirSideAndShortOnesOnItsMiddle) {
  ImMessageCellFactory factory(55, 200, parsers(), std::nullopt);
  struct Case {
    bool outgoing, portrait;
    float x, y;
  } cases[] = {
      {false, true, 54, 2 + 10},      // 30 high on a 50-point portrait: centred
      {false, false, 4, 2},           // no portrait, nothing to centre on
      {true, false, 320 - 4 - 78, 2 + 5},       // ends 4 points before the edge; outgoing moves down 5
      {true, true, 320 - 53 - 1 - 78, 12 + 5},  // 78 wide: 50 of text + 12 + 8 + the 8-point gap
  };
  // Traced for an outgoing message: with a portrait the bubble lands at x = 320 - 53 - 1 - 78 =
  // 188 and y = 12 + 5 = 17, without one at x = 238 and y = 7.
  for (const auto& c : cases) {
    auto m = imMessage(1, "hello", c.outgoing, 0);
    auto cell = factory.cellForImMessage(m, messageInfo(m), c.portrait, false, nullptr);
    cell->setFrame(platform::Rect(0, 0, 320, 60));
    cell->layoutIfNeeded();
    const auto frame = cell->messageBody()->view()->frame();
    EXPECT_EQ(frame.origin.x, c.x) << "outgoing " << c.outgoing << " portrait " << c.portrait;
    EXPECT_EQ(frame.origin.y, c.y) << "outgoing " << c.outgoing << " portrait " << c.portrait;
    // Side and portrait move the bubble but never resize it: its 78 points lie between the
    // factory's limits of 55 and 200.
    EXPECT_EQ(frame.size, (platform::Size{78, 30}));
  }
}

TEST_F(MessageCellsTest, TheShownStateNeverStepsBackExceptThroughNoneOrANewMessage) {
  ImMessageCellFactory factory(55, 200, parsers(), std::nullopt);
  // State 204 is the failed one: the cell shows the mark in place of the state text, so the two
  // parts are never expected together.
  auto failed = imMessage(1, "hello", true, 204);
  auto cell = factory.cellForImMessage(failed, messageInfo(failed), true, false, nullptr);
  cell->setFrame(platform::Rect(0, 0, 320, 60));
  cell->layoutIfNeeded();
  ASSERT_NE(cell->messageSendFailedButton(), nullptr);
  EXPECT_EQ(cell->outgoingStatusLabel(), nullptr);
  // The failed mark touches the bubble's left edge, centred on it.
  const auto bubble = cell->messageBody()->view()->frame();
  EXPECT_EQ(cell->messageSendFailedButton()->frame().maxX(), bubble.origin.x);
  EXPECT_EQ(cell->messageSendFailedButton()->center().y, bubble.midY());

  // 200 is lower than the 204 shown, so the cell ignores it; taking it would remove the failed
  // mark from a message that did fail.
  cell->setOutgoingState(200);  // a late notice
  EXPECT_EQ(cell->outgoingState(), 204);
  // Clearing the state comes first, because 200 on its own would be refused again. After nullopt
  // there is nothing to step back from.
  cell->setOutgoingState(std::nullopt);  // the resend
  cell->setOutgoingState(200);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->outgoingState(), 200);
  EXPECT_EQ(cell->messageSendFailedButton(), nullptr);
  ASSERT_NE(cell->outgoingStatusLabel(), nullptr);
  EXPECT_EQ(cell->outgoingStatusLabel()->text(),
            platform::Bundle::mainBundle().localizedStringForKey("msgstate_200", ""));
  // A lookup without an entry gives the key back, in which case both sides of the comparison above
  // would agree on the bare key; this check rules that out.
  EXPECT_NE(cell->outgoingStatusLabel()->text(), "msgstate_200") << "the strings table has the text";
  EXPECT_EQ(cell->outgoingStatusLabel()->frame().maxX(), cell->messageBody()->view()->frame().origin.x - 10);

  // Another message on the same cell: the new id resets the state, so a lower state is taken.
  auto sending = imMessage(2, "hello", true, 200);
  auto same = factory.cellForImMessage(sending, messageInfo(sending), true, false, nullptr);
  ASSERT_NE(same, cell);  // no table: a new cell; set the id on the old one as the table's reuse would
  cell->setMessageId(2);
  // The reset leaves 0 and not nullopt, so the cell still holds a state, but one that the sending
  // states in use here can replace.
  EXPECT_EQ(cell->outgoingState(), 0);
  cell->setOutgoingState(201);
  EXPECT_EQ(cell->outgoingState(), 201);

  // An incoming message shows no state, whatever it holds.
  auto incoming = imMessage(3, "hello", false, 204);
  auto in = factory.cellForImMessage(incoming, messageInfo(incoming), true, false, nullptr);
  in->setFrame(platform::Rect(0, 0, 320, 60));
  in->layoutIfNeeded();
  // The state is stored for an incoming message too; the direction only decides whether it is
  // drawn, so storing and drawing are checked apart.
  EXPECT_EQ(in->outgoingState(), 204);
  EXPECT_EQ(in->messageSendFailedButton(), nullptr);
  EXPECT_EQ(in->outgoingStatusLabel(), nullptr);

  // The peer's message may share the id of the user's own (seconds of two clocks): shown on the cell of the
  // user's failed message it is another message, and so is the user's message, sending again, after it.
  auto mineFailed = imMessage(4, "hello", true, 204);
  auto shared = factory.cellForImMessage(mineFailed, messageInfo(mineFailed), true, false, nullptr);
  ASSERT_EQ(shared->outgoingState(), 204);
  for (bool outgoing : {false, true}) {  // as the table's reuse would
    // The id is 4 in both passes, so this call resets nothing and the change of direction has to.
    // The state goes from 204 to 0 and then 100, and in the second pass from 100 to 0 and then
    // 200. Without the resets both 100 and 200 would be refused as lower than 204, and the failed
    // mark would stay.
    shared->setMessageId(4);
    shared->setIsOutgoingMessage(outgoing);
    EXPECT_EQ(shared->outgoingState(), 0) << "outgoing " << outgoing;
    shared->setOutgoingState(outgoing ? 200 : 100);
  }
  shared->setFrame(platform::Rect(0, 0, 320, 60));
  shared->layoutIfNeeded();
  EXPECT_EQ(shared->messageSendFailedButton(), nullptr);
  ASSERT_NE(shared->outgoingStatusLabel(), nullptr);
  EXPECT_EQ(shared->outgoingStatusLabel()->text(),
            platform::Bundle::mainBundle().localizedStringForKey("msgstate_200", ""));
}

// Runs one state with a text and two without through a fresh cell each, so no earlier state can
// block the one under test.
TEST_F(MessageCellsTest, AStateWithoutATextOfItsOwnShowsNoneNeverItsKey) {
  ImMessageCellFactory factory(55, 200, parsers(), std::nullopt);
  const auto& bundle = platform::Bundle::mainBundle();
  struct Case {
    int32_t state;
    std::string shown;
  } cases[] = {
      {203, bundle.localizedStringForKey("msgstate_203", "")},
      {102, ""},  // the peer's read state, which an own message never takes from the store any more
      {299, ""},
  };
  for (const auto& c : cases) {
    auto m = imMessage(1, "hello", true, c.state);
    auto cell = factory.cellForImMessage(m, messageInfo(m), true, false, nullptr);
    cell->setFrame(platform::Rect(0, 0, 320, 60));
    cell->layoutIfNeeded();
    ASSERT_EQ(cell->outgoingState(), c.state);
    // A missing label and a label with an empty text both count as showing nothing, so the test
    // does not prescribe which of them the cell uses.
    const std::string text = cell->outgoingStatusLabel() ? cell->outgoingStatusLabel()->text() : "";
    EXPECT_EQ(text, c.shown) << c.state;
  }
  // The expected text of the first case comes from the same table the cell reads, so a missing
  // entry would make that case pass with the bare key.
  EXPECT_NE(cases[0].shown, "msgstate_203") << "the strings table has the text";
}

TEST_F(MessageCellsTest, AReusedCellKeepsItsBubbleAndForgetsThePreviousMessagesState) {
  auto screen = std::make_shared<CellHostScreen>(parsers());
  // Thirty rows come to 100 + 29 x 60 = 1840 points, so the first row leaves the screen on the way
  // to the last and its cell becomes free for reuse. Only message 1 has failed; the others hold
  // the lower 201.
  for (uint32_t id = 1; id <= 30; ++id)
    screen->messages.push_back(imMessage(id, "hello", id % 2 == 0, id == 1 ? 204 : 201));
  // Id 1 is odd, so the loop made this message incoming, and an incoming message would show no
  // failed mark.
  screen->messages[0]->setMsgDirection(1);
  show(screen);
  screenshot("conversation");
  auto* first = dynamic_cast<MessageCell*>(screen->table->cellForRowAtIndexPath({0, 0}));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->messageSendFailedButton(), nullptr) << driver.describe();
  // Kept only to compare addresses; it is not dereferenced after the scrolling, when the cell may
  // belong to another row.
  const auto* bubble = first->messageBody().get();

  // The failed mark sends again through the host.
  ASSERT_TRUE(driver.tap(first->messageSendFailedButton()));
  ASSERT_EQ(screen->resent.size(), 1u);
  EXPECT_EQ(screen->resent[0], std::optional<uint64_t>(1));

  // Scrolled to the end, the first row's cell shows a later message with the same bubble object.
  ASSERT_TRUE(driver.scrollToRow(screen->table.get(), {0, 29}));
  // Lets the scrolling finish, so that visibleCells holds the final rows.
  driver.settle();
  bool reused = false;
  // Which row takes over the first cell is up to the table, so the visible cells are searched for
  // the known bubble. A state of 201 on it proves the reset, since 201 could not have replaced
  // 204.
  for (auto& c : screen->table->visibleCells()) {
    auto* cell = dynamic_cast<MessageCell*>(c.get());
    if (cell && cell->messageBody().get() == bubble) {
      reused = true;
      EXPECT_NE(cell->messageId(), std::optional<uint64_t>(1));
      EXPECT_EQ(cell->outgoingState(), 201) << "the new message's lower state is shown";
      EXPECT_EQ(cell->messageSendFailedButton(), nullptr);
      EXPECT_EQ(cell->messageText(), "hello");
    }
  }
  EXPECT_TRUE(reused) << "a cell of the first rows was reused with its bubble";
}

TEST_F(MessageCellsTest, TheShippedStylesDrawBothSidesInEveryState) {
  // The application's own table, as the composition root hands it to the bubbles.
  bubbles = std::make_shared<MessageBubblesModel>();
  RichTextProviders::sharedObject().setBubbles(bubbles);
  auto screen = std::make_shared<CellHostScreen>(parsers());
  const char* styles[] = {"0", "1", "2", "4", "5", "9"};
  const int32_t states[] = {200, 201, 204, 0, 203, 202};
  // Even rows are outgoing with the long text and carry 200, 204 and 203, so the state text and
  // the failed mark both appear; odd rows are incoming with one word.
  for (uint32_t i = 0; i < 6; ++i) {
    auto m = imMessage(i + 1, i % 2 ? "hello" : "hello hello hello hello hello hello", i % 2 == 0, states[i]);
    m->setBubbleData(std::string(styles[i]));
    screen->messages.push_back(m);
  }
  show(screen);
  screenshot("styles");
  // One name for each row, in the order of the style ids above; id 9 has no style, so the last row
  // repeats the name of the first.
  const char* names[] = {"chat_bubble", "bubble_sky", "bubble_leaf", "bubble_rose", "bubble_stone", "chat_bubble"};
  for (int row = 0; row < 6; ++row) {
    auto* cell = dynamic_cast<MessageCell*>(screen->table->cellForRowAtIndexPath({0, row}));
    ASSERT_NE(cell, nullptr) << row;
    EXPECT_EQ(cell->messageBody()->messageBubble().bubbleName, names[row]) << "an unknown id draws the default";
    auto* internal = cell->messageBody()->view().get();
    EXPECT_TRUE(internal->backgroundImage()) << row;
  }
}

TEST_F(MessageCellsTest, APictureStillMissingIsMeasuredAgainAndCachedOnceItArrives) {
  ImMessageCellFactory factory(55, 200, parsers(), std::nullopt);
  const std::string address = "http://pic.kv/p/cat.png";
  auto m = imMessage(5, "[zqimg]" + address + "[/zqimg]", false);
  const float estimated = factory.heightForCellWithImMessage(m, messageInfo(m), false, false);
  EXPECT_EQ(factory.messageHeightCache().count({5, -1}), 0u) << "a placeholder height is not cached";

  // The picture arrives: 240 x 160 pixels are shown at 120 x 80 points.
  const std::string path = PictureResolver::localPath(kLocalDirectoryAttachments, address);
  // The path is derived from the address within the directory given to the image parser, so the
  // next measurement finds the file there.
  ASSERT_FALSE(path.empty());
  // Opening an output stream does not create directories, so without this step the write below
  // would fail silently.
  ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryAttachments)));
  auto picture = platform::Image::imageWithPixels(platform::Image::Format::Rgb24, 240, 160,
                                                  platform::Bytes(240 * 160 * 4, 0x80));
  ASSERT_TRUE(picture);
  auto png = picture->pngRepresentation();
  ASSERT_TRUE(png);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the bubble is measured again.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());

  // Nothing was cached for this message, so the same call measures a new bubble, which now finds
  // the picture.
  const float real = factory.heightForCellWithImMessage(m, messageInfo(m), false, false);
  EXPECT_NE(real, estimated);
  EXPECT_EQ(real, 6 + 80 + 6 + 10);
  ASSERT_EQ(factory.messageHeightCache().count({5, -1}), 1u);
  // The cache holds the bubble alone, 6 + 80 + 6 = 92; the 10 points of row padding are added on
  // each request.
  EXPECT_EQ(factory.messageHeightCache().at({5, -1}), 92);
}

TEST_F(MessageCellsTest, ALinkTappedInABubbleReachesTheHostThroughBubbleAndCell) {
  auto screen = std::make_shared<LinkHearingScreen>(parsers());
  screen->delegateForCells = screen.get();
  screen->messages.push_back(imMessage(1, "see www.kivo.tv", false));
  show(screen);
  auto* cell = dynamic_cast<MessageCell*>(screen->table->cellForRowAtIndexPath({0, 0}));
  ASSERT_NE(cell, nullptr);
  auto& text = cell->messageBody()->textView();
  // The text falls into two segments, the plain words before the address at index 0 and the link
  // at index 1.
  const auto frame = text.frameOfSegment(1);
  ASSERT_TRUE(frame);
  // The segment's frame is in the text view's own coordinates; a null target converts it to those
  // of the window, where the driver taps.
  const platform::Rect r = text.convertRectToView(*frame, nullptr);
  ASSERT_TRUE(driver.tapAt(platform::Point{r.midX(), r.midY()}));
  ASSERT_EQ(screen->links.size(), 1u);
  EXPECT_EQ(screen->links[0].type, "___RichTextURLTypeWebSite");
  EXPECT_EQ(screen->links[0].info["HitTestInfoTypeURLTextUserInfo_URL"].asString(), "www.kivo.tv");
  // The message arrives beside the URL because the tap's info also carries what messageInfo put in
  // when the cell was filled.
  EXPECT_EQ(screen->links[0].info["Message"].asObject(), screen->messages[0]) << "with the bubble's user info";
}

TEST_F(MessageCellsTest, ALinkTapIsDroppedWhenTheHostDoesNotAnswerIt) {
  auto screen = std::make_shared<CellHostScreen>(parsers());
  screen->messages.push_back(imMessage(1, "see www.kivo.tv", false));
  show(screen);
  auto* cell = dynamic_cast<MessageCell*>(screen->table->cellForRowAtIndexPath({0, 0}));
  ASSERT_NE(cell, nullptr);
  auto& text = cell->messageBody()->textView();
  const platform::Rect r = text.convertRectToView(*text.frameOfSegment(1), nullptr);
  EXPECT_TRUE(driver.tapAt(platform::Point{r.midX(), r.midY()}));
  // The tap lands, yet this host is no RichTextView2Delegate, so the cell passes nothing on; it
  // must not be taken for a press on the resend button either.
  EXPECT_TRUE(screen->resent.empty());
}

}  // namespace
