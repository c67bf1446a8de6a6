/*
 * Checks the list's parser and the index page together with GoogleTest, using small lists written
 * in the tests and no files. The list tests compare the parsed structure and the exact error
 * messages. The page tests parse a list, pair some of its states with hand-made results and search
 * the returned HTML for fragments, so a change to the page's wording or markup has to be made here
 * as well. Where order matters they compare the positions of two fragments.
 */
#include "testing/gallery/GalleryList.h"

#include <gtest/gtest.h>

#include "testing/gallery/GalleryIndex.h"

namespace kivotest {
namespace {

// Verbs of kivo-gallery's kind: some with an argument, some without, some that check the screen.
const std::vector<GalleryVerb> kVerbs = {{"launch", false},      {"signin", true},  {"tap", true},
                                         {"tapat", true},        {"present", true}, {"delete", true},
                                         {"shown", true, true},  {"wait", true, true}, {"loaded", false, true},
                                         {"run", true},          {"later", true, false, true}};

// The text mixes in a comment, an empty line, indentation and a trailing blank, none of which may
// show up in the parsed values.
TEST(GalleryListTest, ReadsScreensStatesAndStepsInOrder) {
  GalleryList list(kVerbs);
  std::string error;
  // The second state ends with a "differs" line after its "wait" and must still parse, as the last
  // step is then the "wait".
  ASSERT_TRUE(list.parse("# comment\n"
                         "screen hall 直播大厅 (hall)\n"
                         "state hall.guest guest\n"
                         "  launch\n"
                         "  tap 好友 \n"
                         "  loaded\n"
                         "\n"
                         "state hall.signed-in signed in\n"
                         "  wait 正在直播\n"
                         "  differs the show's video pictures\n"
                         "screen login 登录\n"
                         "state login.filled filled\n"
                         "  tapat 160 276\n"
                         "  shown demo\n",
                         &error))
      << error;
  // An ASSERT rather than an EXPECT, because the next lines index into the vector.
  ASSERT_EQ(list.screens().size(), 2u);
  EXPECT_EQ(list.screens()[0].title, "直播大厅 (hall)");
  // The ids run on across the screens in the order of the text.
  EXPECT_EQ(list.stateIds(), (std::vector<std::string>{"hall.guest", "hall.signed-in", "login.filled"}));
  const GalleryScreen* screen = nullptr;
  const GalleryState* state = list.state("hall.guest", &screen);
  // The screen pointer is filled only when the state is found, so this has to stop the test before
  // either pointer is used.
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(screen->id, "hall");
  // launch, tap and loaded: the empty line after them adds no step.
  ASSERT_EQ(state->steps.size(), 3u);
  EXPECT_EQ(state->steps[1].verb, "tap");
  EXPECT_EQ(state->steps[1].argument, "好友");
  // Lines are counted from 1 and include the comment: comment 1, screen 2, state 3, launch 4, tap
  // 5.
  EXPECT_EQ(state->steps[1].line, 5);
  EXPECT_EQ(list.state("hall.signed-in")->name, "signed in");
  // What differs between runs is said of the state, not a step of it.
  EXPECT_EQ(list.state("hall.signed-in")->steps.size(), 1u);
  // The text is kept whole after the verb, blanks and apostrophe included.
  EXPECT_EQ(list.state("hall.signed-in")->differs, std::vector<std::string>{"the show's video pictures"});
  EXPECT_TRUE(state->differs.empty());
  EXPECT_EQ(list.state("missing"), nullptr);
}

// Each case compares the whole message, so the line number and the wording are both fixed.
TEST(GalleryListTest, RefusesAFaultyListSayingWhere) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"state a.b x\n", "line 1: state a.b before any screen"},
      {"screen a A\nlaunch\n", "line 2: step \"launch\" outside a state"},
      {"screen a A\nstate a.b B\n  jump 3\n", "line 3: unknown step \"jump\""},
      {"screen a A\nstate a.b B\n  tap\n", "line 3: step \"tap\" needs an argument"},
      {"screen a A\nstate a.b B\n  launch now\n", "line 3: step \"launch\" takes no argument"},
      {"screen a A\nstate a.b B\n  present\n", "line 3: step \"present\" needs an argument"},
      {"screen a A\nstate a.b B\n  delete\n", "line 3: step \"delete\" needs an argument"},
      {"screen a A\nstate a.b B\n  shown\n", "line 3: step \"shown\" needs an argument"},
      {"screen a A\nstate a.b B\nstate a.b C\n", "line 3: state a.b is listed twice"},
      {"screen a A\nstate ../x B\n", "line 2: \"../x\" is not an id (letters, digits, '.', '-', '_')"},
      {"screen a\n", "line 1: screen a has no name"},
      {"screen a A\nstate a.b B\n  differs\n", "line 3: differs says not what"},
      {"screen a A\n  differs the clock\n", "line 2: step \"differs\" outside a state"},
      {"screen a A\nscreen b B\nstate b.c C\n", "line 3: screen a has no state"},
      // A state's last step checks what it names: a state that ends with an action, or has no step, would
      // picture whatever the screen shows once it is done.
      {"screen a A\nstate a.b B\n  launch\n  tap 登录\nstate a.c C\n  launch\n  loaded\n",
       "line 4: state a.b ends with \"tap\": its last step must check what it names"},
      {"screen a A\nstate a.b B\n  launch\n  wait x\nstate a.c C\n  launch\n  differs the clock\n",
       "line 6: state a.c ends with \"launch\": its last step must check what it names"},
      {"screen a A\nstate a.b B\n  differs the clock\n", "line 2: state a.b has no step: its last step must check "
                                                        "what it names"},
  };
  for (const auto& c : cases) {
    // A new list for each case, so the emptiness checked below can't come from an earlier one.
    GalleryList list(kVerbs);
    std::string error;
    EXPECT_FALSE(list.parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // Holds also for the cases that had read a screen and a state before the fault.
    EXPECT_TRUE(list.screens().empty());
  }
}

// Three states cover three outcomes: one reached with a picture, one missed without, and one with
// no result at all.
TEST(GalleryIndexTest, ShowsEachStateWithItsPictureAndEscapedTextsAndSaysWhyOneWasMissed) {
  GalleryList list(kVerbs);
  std::string error;
  ASSERT_TRUE(list.parse("screen im 消息\nstate im.empty empty\n  launch\n  loaded\nstate im.filled filled\n"
                         "  launch\n  loaded\nstate im.error error\n  launch\n  loaded\n",
                         &error))
      << error;
  std::map<std::string, GalleryResult> results;
  // The values stand in GalleryResult's order: reached, why, texts, hasPicture. The text "<b>&" is
  // there to show the escaping.
  results["im.empty"] = {true, "", {"消息", "<b>&"}, true};
  results["im.error"] = {false, "line 3 (tap x): no visible \"x\"", {}, false};
  const std::string html = galleryIndexHtml(list, results, "gallery");
  EXPECT_NE(html.find("<img src=\"gallery/im.empty.png\""), std::string::npos);
  EXPECT_NE(html.find("<li>&lt;b&gt;&amp;</li>"), std::string::npos);
  EXPECT_NE(html.find("not reached: line 3 (tap x): no visible &quot;x&quot;"), std::string::npos);
  // The file name would appear only in an image tag, which hasPicture = false leaves out.
  EXPECT_EQ(html.find("im.error.png"), std::string::npos);
  // A state without a result (not run this time) is not on the page.
  EXPECT_EQ(html.find("im.filled"), std::string::npos);
  // Three states are listed but two have results, so the total is 2.
  EXPECT_NE(html.find("1 of 2 states reached."), std::string::npos);
  // The tests argument is left at its empty default, and then the whole section is missing,
  // heading included.
  EXPECT_EQ(html.find("Pictures of the screen tests"), std::string::npos);
}

// The page says what two runs draw differently: at its head for the states shown, and on each of them.
TEST(GalleryIndexTest, SaysWhatDiffersBetweenRunsAtTheHeadAndOnTheState) {
  GalleryList list(kVerbs);
  std::string error;
  // im.live has a "differs" line but gets no result below, while im.empty has a result and nothing
  // that differs. Only im.call has both.
  ASSERT_TRUE(list.parse("screen im 消息\nstate im.call call\n  launch\n  loaded\n  differs the call <seconds>\n"
                         "  differs the video\nstate im.empty empty\n  launch\n  loaded\nstate im.live live\n"
                         "  launch\n  loaded\n  differs the show\n",
                         &error))
      << error;
  const std::string html =
      galleryIndexHtml(list, {{"im.call", {true, "", {}, true}}, {"im.empty", {true, "", {}, true}}}, "gallery");
  const auto head = html.find("What differs between two runs"), figure = html.find("<figure id=\"im.call\"");
  ASSERT_NE(head, std::string::npos);
  EXPECT_LT(head, figure);
  // Both reasons stand in one entry, joined by "; ", and the angle brackets are escaped.
  EXPECT_NE(html.find("<li><a href=\"#im.call\">im.call</a>: the call &lt;seconds&gt;; the video</li>"),
            std::string::npos);
  // Searching from the figure onwards leaves the head out. It also catches a missing figure: its
  // position would then be npos, which passes the order check above, but a search from there finds
  // nothing.
  EXPECT_NE(html.find("differs between runs: the video</div>", figure), std::string::npos);
  // The reason belongs to im.live, so neither the head nor a figure may mention it.
  EXPECT_EQ(html.find("the show"), std::string::npos);
}

// A state whose steps move the phone's clock on past the real time is named with how far its status bar reads
// ahead; one whose steps only let the phone's own time pass at once is not.
TEST(GalleryIndexTest, SaysWhichStatesReadTheClockAheadOfTheRunAndByHowMuch) {
  GalleryList list(kVerbs);
  std::string error;
  // Both states let time pass, but only "later" is marked as moving the clock ahead. Its two steps
  // show that the seconds are added up and that fractions count.
  ASSERT_TRUE(list.parse("screen im 消息\nstate im.request request\n  launch\n  later 60\n  later 0.5\n  loaded\n"
                         "state im.timeout timeout\n  launch\n  run 30\n  loaded\n",
                         &error))
      << error;
  // 60.5 has an exact binary value, so comparing doubles for equality works here.
  EXPECT_EQ(list.secondsAhead(*list.state("im.request")), 60.5);
  EXPECT_EQ(list.secondsAhead(*list.state("im.timeout")), 0);
  const std::string html = galleryIndexHtml(
      list, {{"im.request", {true, "", {}, true}}, {"im.timeout", {true, "", {}, true}}}, "gallery");
  const auto head = html.find("move the phone's clock on past the service's"),
             figure = html.find("<figure id=\"im.request\"");
  ASSERT_NE(head, std::string::npos);
  EXPECT_LT(head, figure);
  EXPECT_NE(html.find("<li><a href=\"#im.request\">im.request</a>: 60.5 s ahead of the time of the run</li>"),
            std::string::npos);
  EXPECT_NE(html.find("the phone's clock: 60.5 s ahead of the time of the run</div>", figure), std::string::npos);
  // The closing tag ties the search to the links at the head, as the figure shows the id without a
  // link.
  EXPECT_EQ(html.find("im.timeout</a>"), std::string::npos);
  // The search starts at the figure of im.timeout, which comes after that of im.request, so the
  // note on the earlier state isn't met.
  EXPECT_EQ(html.find("the phone's clock:", html.find("<figure id=\"im.timeout\"")), std::string::npos);
  // Without such a state the page says nothing of it.
  EXPECT_EQ(galleryIndexHtml(list, {{"im.timeout", {true, "", {}, true}}}, "gallery")
                .find("move the phone's clock on"),
            std::string::npos);
}

// The folder's name holds angle brackets to show that paths are escaped inside attributes too.
TEST(GalleryIndexTest, ListsThePicturesOfTheScreenTestsAfterTheGallery) {
  GalleryList list(kVerbs);
  std::string error;
  ASSERT_TRUE(list.parse("screen im 消息\nstate im.empty empty\n  launch\n  loaded\n", &error)) << error;
  const std::string html = galleryIndexHtml(list, {{"im.empty", {true, "", {}, true}}}, "gallery",
                                            {{"LoginTest.Wrong<Password>", {"error.png"}}});
  const auto gallery = html.find("gallery/im.empty.png"), tests = html.find("Pictures of the screen tests");
  ASSERT_NE(tests, std::string::npos);
  // The gallery's picture comes first, whatever the names of the tests.
  EXPECT_LT(gallery, tests);
  // The path begins with the test's folder, without the "gallery/" that the states' pictures
  // carry.
  EXPECT_NE(html.find("<img src=\"LoginTest.Wrong&lt;Password&gt;/error.png\""), std::string::npos);
}

}  // namespace
}  // namespace kivotest
