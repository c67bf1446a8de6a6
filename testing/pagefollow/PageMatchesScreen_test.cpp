// What the display's page shows equals the screen drawn whole after every kind of change a view can have:
// each view class, each operation that changes its look, on a screen whose page follows the update stream.
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/display/WebDisplay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/YuvCanvas.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SurfaceView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebView.h"
#include "service/http/HTTPCore.h"
#include "service/link/TransmitCore.h"
#include "service/live/LiveRecords.h"
#include "service/shop/EntModel.h"
#include "service/shop/GiftConfigModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "testing/fakes/richtext/RichTextFakes.h"
#include "testing/pagefollow/PageFollower.h"
#include "testing/screen/ScreenTest.h"
#include "ui/channel/ChannelGiftItem.h"
#include "ui/channel/ChannelGiftPage.h"
#include "ui/directory/NeoRecommendLiveTableView.h"
#include "ui/profile/KivoRankUtil.h"
#include "ui/profile/MyPersonalCenterViewController.h"
#include "ui/profile/PersonalCenterChannelCell.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/profile/PhotoAndWorksThumbView.h"
#include "ui/profile/RankView.h"
#include "ui/profile/WorksRowCell.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/CircleAnimationView.h"
#include "ui/widgets/KivoPageControl.h"
#include "ui/widgets/KvTextView.h"
#include "ui/widgets/SegmentColorLabel.h"
#include "ui/widgets/TavoRefreshTableHeaderView.h"
#include "ui/widgets/richtext/BubbleTextView.h"
#include "ui/widgets/richtext/MarkupTextView.h"
#include "ui/widgets/richtext/RichTextParser.h"
#include "ui/widgets/richtext/UIAudioPlayer.h"
#include "ui/widgets/richtext/UIRecordView.h"

namespace {

using platform::Color;
using platform::ControlStateHighlighted;
using platform::ControlStateNormal;
using platform::ControlStateSelected;
using platform::Rect;
using platform::View;

// A picture of one colour with a darker band across, so that where and how it is drawn shows.
std::shared_ptr<platform::Image> picture(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // Opaque pixels are native words: 0xFFRRGGBB.
  platform::Bytes pixels(size_t(width) * height * 4);
  // With integer division the band is the rows strictly between a third and two thirds of the
  // height: for a height of 30 that is rows 11 to 19, for 8 rows 3 and 4. The rows above and below
  // keep the full colour, so a picture that is shifted, stretched or cropped differs from one that
  // is drawn in place.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool band = y > height / 3 && y < 2 * height / 3;
      // The channels are widened to uint32_t before the shift, so no shift is done on a signed
      // int. Halving truncates. For 200, 60, 60 a plain pixel is 0xFFC83C3C and a band pixel, with
      // 100, 30, 30, is 0xFF641E1E.
      const uint32_t word = 0xFF000000u | uint32_t(band ? r / 2 : r) << 16 | uint32_t(band ? g / 2 : g) << 8 |
                            uint32_t(band ? b / 2 : b);
      // memcpy writes the word into the byte buffer without needing the buffer aligned for
      // uint32_t. The index is computed in size_t: row 2, column 3 of a picture 40 wide lies at (2
      // * 40 + 3) * 4 = 332.
      std::memcpy(&pixels[(size_t(y) * width + x) * 4], &word, 4);
    }
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Rgb24, width, height, std::move(pixels));
  // A fatal ASSERT can't stand in a function that returns a value, so a failed picture is reported
  // here and the null pointer still goes back to the caller.
  EXPECT_TRUE(image) << "a picture of " << width << "x" << height;
  return image;
}

// Rows of a list by number, for the list's cases.
class Rows : public platform::TableViewDataSource {
 public:
  // Public, as is the prefix, so that a case can change what the list holds. The table learns of a
  // change when it is told to reload, so both are set before reloadData.
  int count = 3;
  std::string prefix = "Row";
  int numberOfRowsInSection(platform::TableView&, int) override { return count; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath& path) override {
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    cell->textLabel()->setText(prefix + " " + std::to_string(path.row));
    return cell;
  }
};

// One wheel of six rows, numbered 0 to 5, so the row 3 that a case selects exists. One object
// answers both for the counts and for the titles.
class Wheels : public platform::PickerViewDataSource, public platform::PickerViewDelegate {
 public:
  // Read when a title is asked for. After a change the picker has to reload its components, or it
  // has no cause to ask again.
  std::string prefix = "Wheel";
  int numberOfComponentsInPickerView(platform::PickerView&) override { return 1; }
  int numberOfRowsInComponent(platform::PickerView&, int) override { return 6; }
  std::string titleForRow(platform::PickerView&, int row, int) override { return prefix + std::to_string(row); }
};

// The keys the keyboard shows now, or nullptr.
platform::KeyboardKeysView* shownKeys() {
  // Looks through the direct subviews of the keyboard's window. The pointer that comes back is not
  // owning: the window's tree holds the keys, so callers look them up anew for each operation and
  // don't keep them.
  platform::Window* w = platform::Keyboard::shared().window();
  if (!w) return nullptr;
  for (const auto& sub : w->subviews())
    if (auto* keys = dynamic_cast<platform::KeyboardKeysView*>(sub.get())) return keys;
  return nullptr;
}

// A list or a wheel with what it shows, kept with it.
class ListedTable : public platform::TableView {
 public:
  // The member is already constructed when the constructor's body runs, so its address can be
  // handed over here. The rows are not loaded yet: the table's set-up in kinds() calls reloadData
  // once the view is made.
  explicit ListedTable(const Rect& frame) : TableView(frame) { setDataSource(&rows); }
  Rows rows;
};
class ListedPicker : public platform::PickerView {
 public:
  explicit ListedPicker(const Rect& frame) : PickerView(frame) {
    // Both roles are filled before the reload, so that the row count and the titles of the first
    // load come from the wheels.
    setDataSource(&wheels);
    setDelegate(&wheels);
    reloadAllComponents();
  }
  Wheels wheels;
};
class ShownSurface : public platform::SurfaceView {
 public:
  // The view is given a surface of its own, and the picture is presented on it afterwards. At 40
  // by 30 the picture has the same 4:3 shape as the 160 by 120 frame of its case.
  explicit ShownSurface(const Rect& frame) : SurfaceView(frame, std::make_shared<platform::PictureSurface>()) {
    pictureSurface()->present(picture(40, 30, 200, 60, 60));
  }
};

// The gift configuration and the entertainment model a gift page reads, made as the application makes
// them, over ten paid gifts of a configuration file written in the test's home: a page of eight and one
// of two.
struct GiftModels {
  // The body runs once the three members below exist. Its steps depend on each other: the file is
  // written, its name is registered for the paid type, the configuration is loaded from it, and
  // then the list of gift types is read and handed to the entertainment model. Item 3, for
  // example, is named 礼物3 and costs 300.
  GiftModels() {
    std::string xml = "<props><paid>";
    for (int type = 1; type <= 10; ++type)
      xml += "<item PAID_PROPS_TYPE=\"" + std::to_string(type) + "\" PAID_PROPS_NAME=\"礼物" +
             std::to_string(type) + "\" QXT_PROPS_PRICE=\"" + std::to_string(type * 100) +
             "\" PAID_PROPS_GRADE=\"3\"/>";
    xml += "</paid></props>";
    // The file name here and the one registered in the next statement must stay the same, since
    // the loader is given the name and not the path.
    EXPECT_TRUE(platform::writeFileAtomically(giftConfig->cacheFolderPath() + "/gifts.xml", xml));
    giftConfig->setConfigFileNameDict({{GiftConfigTypeV4Paid, "gifts.xml"}});
    EXPECT_TRUE(giftConfig->loadGiftConfitWithType(GiftConfigTypeV4Paid));
    ent->setGiftTypeArray(giftConfig->loadGiftTypeArray(4));
  }
  // The declaration order matters: the configuration is built from the HTTP core and the
  // entertainment model from the configuration. Destruction runs the other way, so neither loses
  // what it refers to while it is still alive.
  HTTPCore http;
  std::shared_ptr<GiftConfigModel> giftConfig = std::make_shared<GiftConfigModel>(http);
  std::shared_ptr<EntModel> ent =
      std::make_shared<EntModel>(TransmitCore::sharedObject(), *giftConfig, EntModelHooks{});
};
// A gift page with its models, kept with it, showing the first page.
class ShownGiftPage : public GiftModels, public ChannelGiftPage {
 public:
  // GiftModels is the first base, so the models are complete before the page's constructor
  // receives them, and they are destroyed after the page. Swapping the two bases would hand the
  // page pointers that are not constructed yet.
  explicit ShownGiftPage(const Rect& frame) : ChannelGiftPage(frame, ent, giftConfig) {
    loadGiftPageWithIndex(0);
  }
};

// A chat bubble with its text, kept with the view that holds the bubble's view.
class ShownBubble : public View {
 public:
  // The bubble object is not a view itself. It owns the logic and offers view(), so this class
  // stands in the tree as the holder and the cases reach the bubble through its public member.
  explicit ShownBubble(const Rect& frame)
      : View(frame), bubble(60, 220, std::nullopt, {KivoSmileyParser::sharedObject()}) {
    bubble.setMessageText("气泡里的话");
    addSubview(bubble.view());
  }
  // The bubble, being a member, is destroyed before the View base. Its view is therefore taken out
  // of the tree here, while the bubble and the holder both still exist.
  ~ShownBubble() override { bubble.view()->removeFromSuperview(); }
  BubbleTextView bubble;
};
// The one string serves as the id and as the name, and the measures are the same for every style.
// Two styles from here thus differ by their picture alone. The result is const, so a case that
// needs other fields copies it first.
std::shared_ptr<const MessageBubble> bubbleStyle(const std::string& picture) {
  auto style = std::make_shared<MessageBubble>();
  style->bubbleId = picture;
  style->bubbleName = picture;
  style->headPadding = 20;
  style->topPadding = 14;
  style->bottomPadding = 14;
  style->minHeight = 50;
  return style;
}

// What the IM model posts while a voice message is recorded.
void recordingProgress(double seconds, double volume) {
  // Progress travels by notification and not through the view: the record view's operations ignore
  // the view they are given, and the look changes because the view hears this post. Both values go
  // in one dictionary under the keys the model uses.
  platform::Value::Dictionary info;
  info[kVoiceMessageRecordingSecondsKey] = platform::Value(seconds);
  info[kVoiceMessageRecordingVolumeKey] = platform::Value(volume);
  platform::NotificationCenter::defaultCenter().post(kVoiceMessageRecordingProgressNotification, nullptr,
                                                     platform::Value(std::move(info)));
}

// Makes a new programme object on each call, so a change that one case makes to a programme
// doesn't reach the next case. The days are a comma-separated list such as "1,3,5".
std::shared_ptr<NeoRecommendProgramInfo> programme(int64_t aid, const std::string& name,
                                                   const std::string& days, int64_t sub,
                                                   int64_t subscribers) {
  auto p = std::make_shared<NeoRecommendProgramInfo>();
  p->setAid(aid);
  p->setName(name);
  p->setCycleDate(days);
  p->setSub(sub);
  p->setSubNum(subscribers);
  return p;
}
// The programme of the slot row's first (or second) band.
// The programme a band shows, or the first band's when the cell shows fewer (the random test runs the
// operations in any order, after one that left a single programme).
NeoRecommendProgramInfo& programmeOf(NeoRecommendProgrammeCell& cell, size_t band) {
  // The size is tested before the element is looked at, so a band beyond the list is never
  // indexed. With one programme left, band 1 gives 1 >= 1 and falls back to band 0. The cell must
  // have a programme in its first band: at() throws on an empty list.
  const auto& items = cell.programmeItems();
  if (band >= items.size() || !items[band]->programme()) band = 0;
  return *items.at(band)->programme();
}

template <class T>
std::shared_ptr<T> loaded(const std::string& layout, Rect frame) {
  // The layout has to be registered under this name before the call, which the factories in
  // kinds() do on the line before. The object taken from it is the first one of class T, so T must
  // be the class the layout names.
  auto view = platform::Layouts::first<T>(platform::Layouts::loadNibNamed(layout, nullptr));
  EXPECT_TRUE(view) << "the layout " << layout;
  // The failure above is not fatal, so the pointer is tested again before the frame is set. The
  // frame replaces whatever the layout gave, and so fixes the place and the size for the case.
  if (view) view->setFrame(frame);
  return view;
}

// One change and the name that a failure is reported under. The change gets the plain View,
// because operations common to all views and those of one class stand in the same list; on() does
// the narrowing.
struct Operation {
  std::string name;
  std::function<void(View&)> apply;
};
// A view class, how one is made on the stage, and what changes its look.
struct Kind {
  // More than a label: the random test leaves out certain kinds by comparing this string, so
  // renaming a kind here means changing that list as well.
  std::string name;
  // Builds a new view on each call and does not put it on the stage; the tests do that. A window,
  // which stands by itself, is the exception and is shown by its own factory.
  std::function<std::shared_ptr<View>()> make;
  std::vector<Operation> operations;
};

template <class T>
std::function<void(View&)> on(std::function<void(T&)> change) {
  // The cast is to a reference, so an operation listed under a kind of another class throws
  // std::bad_cast and does not pass unnoticed. T is written out at each use because it can't be
  // deduced from a lambda.
  return [change](View& v) { change(dynamic_cast<T&>(v)); };
}

template <class T>
std::function<std::shared_ptr<View>()> made(Rect frame, std::function<void(T&)> setUp = nullptr) {
  // The frame and the set-up are captured by value, since the factory is called long after made()
  // has returned. The set-up runs on the finished view before it joins the tree, so its changes
  // are part of the first drawing. Without one the view stays as constructed.
  return [frame, setUp] {
    auto view = std::make_shared<T>(frame);
    if (setUp) setUp(*view);
    return view;
  };
}

// What every view has: place, visibility, colours, layer looks and the tree.
std::vector<Operation> viewOperations() {
  // The first test applies each of these to a new view; the random test lets them pile up on one
  // view. There the relative ones go on changing it (the frame moves by 37, 23 each time, clipping
  // flips back and forth), while those that set a fixed value, such as the alpha, change nothing
  // the second time.
  return {
      {"frame", [](View& v) { v.setFrame(v.frame().offsetBy(37, 23)); }},
      {"bounds scrolled", [](View& v) { v.setBounds(v.bounds().offsetBy(5, 9)); }},
      {"center", [](View& v) { v.setCenter(platform::Point{v.center().x - 11, v.center().y + 31}); }},
      {"transform", [](View& v) { v.setTransform(platform::AffineTransform::rotation(0.3)); }},
      {"alpha", [](View& v) { v.setAlpha(0.35f); }},
      {"hidden", [](View& v) { v.setHidden(true); }},
      {"background", [](View& v) { v.setBackgroundColor(Color::rgba(0.9f, 0.3f, 0.1f)); }},
      {"clips", [](View& v) { v.setClipsToBounds(!v.clipsToBounds()); }},
      {"corner", [](View& v) {
         // The background is painted first, because rounded corners can't be seen on a view that
         // paints nothing.
         v.setBackgroundColor(Color::rgba(0.1f, 0.6f, 0.2f));
         v.layer().cornerRadius = 12;
       }},
      {"border", [](View& v) {
         // Width and colour are set together, so that the border shows whatever the layer had
         // before.
         v.layer().borderWidth = 3;
         v.layer().borderColor = Color::rgba(0.8f, 0.1f, 0.5f);
       }},
      {"shadow", [](View& v) {
         // The shadow is drawn outside the view's frame, shifted 7 right and 9 down and blurred
         // beyond that. The area redrawn for the change must therefore reach past the frame, or
         // the page would miss the outer part.
         v.layer().shadowOpacity = 0.9f;
         v.layer().shadowRadius = 5;
         v.layer().shadowOffset = platform::Size{7, 9};
       }},
      {"contents", [](View& v) { v.layer().contents = picture(16, 16, 30, 200, 90); }},
      {"subview added", [](View& v) {
         // The subview starts at x = -10 and so sticks out 10 points to the left of its parent.
         // When the parent doesn't clip, an update that covered just the parent's bounds would
         // leave that strip out.
         auto sub = std::make_shared<View>(Rect(-10, 5, 30, 20));
         sub->setBackgroundColor(Color::rgba(0.3f, 0.3f, 0.9f));
         v.addSubview(sub);
       }},
      {"sent back", [](View& v) { v.superview()->sendSubviewToBack(&v); }},
      {"removed", [](View& v) { v.removeFromSuperview(); }},
  };
}

std::vector<Operation> with(std::vector<Operation> own) {
  // The class's own operations come before the common ones. Names may occur twice: a text field
  // has a "border" of its own, the border style, and the layer's border from the common list, and
  // the first of the two in order is its own.
  auto all = viewOperations();
  all.insert(all.begin(), own.begin(), own.end());
  return all;
}

std::vector<Kind> kinds() {
  using namespace platform;
  // The table holds factories and changes, not views, so building it draws nothing. Kinds that use
  // with() also get the common operations; those with a bare list are tried with their own changes
  // alone.
  std::vector<Kind> out;
  out.push_back({"View", made<View>(Rect(30, 80, 120, 90), [](View& v) { v.setBackgroundColor(Color::gray()); }),
                 viewOperations()});
  out.push_back({"Label", made<Label>(Rect(20, 60, 220, 40), [](Label& l) { l.setText("Label 标签"); }),
                 with({{"text", on<Label>([](Label& l) { l.setText("Other words"); })},
                       {"text colour", on<Label>([](Label& l) { l.setTextColor(Color::rgba(0.9f, 0.1f, 0.1f)); })},
                       {"font", on<Label>([](Label& l) { l.setFont(Font::boldSystemFontOfSize(24)); })},
                       {"text shadow", on<Label>([](Label& l) { l.setShadowColor(Color::rgba(0, 0.8f, 0)); })},
                       {"text shadow offset", on<Label>([](Label& l) {
                          // The offset shows nothing without a shadow to move, so this case sets
                          // the colour as well and doesn't rely on the case before, which ran on
                          // another label.
                          l.setShadowColor(Color::rgba(0, 0.8f, 0));
                          l.setShadowOffset(Size{2, 3});
                        })},
                       {"alignment", on<Label>([](Label& l) { l.setTextAlignment(TextAlignment::Right); })},
                       {"lines", on<Label>([](Label& l) {
                          // The text is longer than the label is wide, since the number of lines
                          // makes no difference to a text that fits on one.
                          l.setText("A long text that wraps onto a second line of the label");
                          l.setNumberOfLines(2);
                        })},
                       {"highlighted", on<Label>([](Label& l) {
                          // The highlighted colour comes before the state, so that turning the
                          // state on has a different look to change to.
                          l.setHighlightedTextColor(Color::rgba(0.1f, 0.1f, 0.9f));
                          l.setHighlighted(true);
                        })}})});
  // The picture is 20 by 30 and the frame 80 by 60, so width and height would scale by 4 and by 2.
  // Because the shapes differ, the content modes below give different drawings and a change of
  // mode is visible.
  out.push_back({"ImageView",
                 made<ImageView>(Rect(40, 70, 80, 60), [](ImageView& v) { v.setImage(picture(20, 30, 200, 200, 40)); }),
                 with({{"image", on<ImageView>([](ImageView& v) { v.setImage(picture(30, 20, 40, 90, 200)); })},
                       {"image gone", on<ImageView>([](ImageView& v) { v.setImage(nullptr); })},
                       {"highlighted", on<ImageView>([](ImageView& v) {
                          v.setHighlightedImage(picture(10, 10, 250, 0, 0));
                          v.setHighlighted(true);
                        })},
                       {"content mode", on<ImageView>([](ImageView& v) { v.setContentMode(ContentMode::ScaleAspectFill); })},
                       {"content mode centre", on<ImageView>([](ImageView& v) { v.setContentMode(ContentMode::Center); })},
                       {"animation", on<ImageView>([](ImageView& v) {
                          // Two pictures of different colours take turns, so the view goes on
                          // changing after the operation has returned. The comparison then depends
                          // on the page and the screen being at the same generation.
                          v.setAnimationImages({picture(8, 8, 0, 250, 0), picture(8, 8, 0, 0, 250)});
                          v.startAnimating();
                        })}})});
  out.push_back({"Button",
                 made<Button>(Rect(30, 100, 150, 44),
                              [](Button& b) {
                                // The title and the background picture are given for the normal
                                // state. The state operations below add a picture for their own
                                // state where they need one, and then switch the button to it.
                                b.setTitle("Button", ControlStateNormal);
                                b.setBackgroundImage(picture(30, 10, 90, 90, 90), ControlStateNormal);
                              }),
                 with({{"title", on<Button>([](Button& b) { b.setTitle("Pressed", ControlStateNormal); })},
                       {"title colour", on<Button>([](Button& b) { b.setTitleColor(Color::rgba(1, 0, 0), ControlStateNormal); })},
                       {"image", on<Button>([](Button& b) { b.setImage(picture(20, 20, 0, 120, 250), ControlStateNormal); })},
                       {"background image", on<Button>([](Button& b) {
                          b.setBackgroundImage(picture(30, 10, 250, 120, 0), ControlStateNormal);
                        })},
                       {"highlighted", on<Button>([](Button& b) {
                          // The picture of the state is given before the state is switched on,
                          // here and in the selected case; with no picture of its own the state
                          // might look like the normal one.
                          b.setBackgroundImage(picture(30, 10, 20, 200, 20), ControlStateHighlighted);
                          b.setHighlighted(true);
                        })},
                       {"selected", on<Button>([](Button& b) {
                          b.setBackgroundImage(picture(30, 10, 200, 20, 200), ControlStateSelected);
                          b.setSelected(true);
                        })},
                       {"disabled", on<Button>([](Button& b) {
                          // No picture is given for the disabled state. What the button shows when
                          // disabled has to come from the two normal pictures, with both a
                          // background and an image in place.
                          b.setBackgroundImage(picture(30, 10, 20, 20, 200), ControlStateNormal);
                          b.setImage(picture(20, 20, 0, 120, 250), ControlStateNormal);
                          b.setEnabled(false);
                        })}})});
  out.push_back({"Switch", made<Switch>(Rect(40, 120, 79, 27)),
                 with({{"on", on<Switch>([](Switch& s) { s.setOn(true); })},
                       {"on animated", on<Switch>([](Switch& s) { s.setOn(true, true); })},
                       {"tint", on<Switch>([](Switch& s) {
                          // The tint belongs to the switch when it is on, so the switch is turned
                          // on first. The colour is then assigned to a field, which the page has
                          // to notice just as it does a method call.
                          s.setOn(true);
                          s.onTintColor = Color::rgba(0.9f, 0.5f, 0);
                        })}})});
  out.push_back({"PageControl", made<PageControl>(Rect(20, 150, 200, 36), [](PageControl& p) { p.setNumberOfPages(4); }),
                 with({{"page", on<PageControl>([](PageControl& p) { p.setCurrentPage(2); })},
                       {"pages", on<PageControl>([](PageControl& p) { p.setNumberOfPages(6); })},
                       {"tint", on<PageControl>([](PageControl& p) { p.pageIndicatorTintColor = Color::rgba(1, 0, 0); })},
                       {"current tint", on<PageControl>([](PageControl& p) { p.currentPageIndicatorTintColor = Color::rgba(0, 1, 0); })},
                       {"single page hidden", on<PageControl>([](PageControl& p) {
                          // Hiding needs both conditions: the flag alone would change nothing
                          // while there are four pages.
                          p.setNumberOfPages(1);
                          p.hidesForSinglePage = true;
                        })}})});
  out.push_back({"ActivityIndicatorView",
                 [] {
                   // The constructor takes a style and not a frame, so made() can't be used and
                   // the view is placed by its centre.
                   auto v = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
                   v->setCenter(Point{100, 200});
                   // Without this a spinner that isn't turning would be invisible, and the "as
                   // made" comparison and the stopped case would have nothing to show.
                   v->setHidesWhenStopped(false);
                   return v;
                 },
                 with({{"spinning", on<ActivityIndicatorView>([](ActivityIndicatorView& a) { a.startAnimating(); })},
                       {"turned", on<ActivityIndicatorView>([](ActivityIndicatorView& a) {
                          // The main loop is turned for 0.3 s with the animation running, so the
                          // spinner has moved on from its first position before it is compared.
                          a.startAnimating();
                          platform::RunLoop::main().runForSeconds(0.3);
                        })},
                       {"stopped shown", on<ActivityIndicatorView>([](ActivityIndicatorView& a) {
                          // Stopping after it has turned leaves the spinner in sight, because of
                          // the flag set by the factory, so the resting look is compared after a
                          // run and not just as first drawn.
                          a.startAnimating();
                          platform::RunLoop::main().runForSeconds(0.3);
                          a.stopAnimating();
                        })},
                       {"stopped hidden", on<ActivityIndicatorView>([](ActivityIndicatorView& a) {
                          a.setHidesWhenStopped(true);
                        })}})});
  out.push_back({"ProgressHud", made<View>(Rect(0, 40, 320, 300)),
                 {{"shown", [](View& v) { ProgressHud::showHudAddedTo(&v, false); }},
                  {"label", [](View& v) { ProgressHud::showHudAddedTo(&v, false)->setLabelText("Waiting"); }},
                  {"hidden", [](View& v) {
                     // Nothing here turns the loop between showing and hiding, so the two changes
                     // are drawn together. The page must end up as if the HUD had never been
                     // there.
                     ProgressHud::showHudAddedTo(&v, false);
                     ProgressHud::hideHudForView(&v, false);
                   }}}});
  out.push_back({"PickerView", made<ListedPicker>(Rect(0, 100, 320, 216)),
                 with({{"row", on<ListedPicker>([](ListedPicker& p) { p.selectRow(3, 0, false); })},
                       {"reloaded", on<ListedPicker>([](ListedPicker& p) {
                          // The new prefix is in place before the reload, because the titles are
                          // read during it.
                          p.wheels.prefix = "Other";
                          p.reloadAllComponents();
                        })}})});
  out.push_back({"DatePicker", made<DatePicker>(Rect(0, 100, 320, 216)),
                 with({{"date", on<DatePicker>([](DatePicker& d) { d.setDate(Date::dateWithTimeIntervalSince1970(1.0e9)); })},
                       {"mode", on<DatePicker>([](DatePicker& d) { d.datePickerMode = DatePickerMode::Time; })}})});
  out.push_back({"ScrollView",
                 made<ScrollView>(Rect(20, 60, 200, 200),
                                  [](ScrollView& s) {
                                    // The content is 600 high in a view of 200, so offsets from 0
                                    // to 400 are in range. The inner view spans 150 to 250: at
                                    // offset 0 its lower 50 points are cut off, and at the case's
                                    // offset of 120 it lies at 30 to 130, wholly in sight.
                                    s.setContentSize(Size{200, 600});
                                    auto inside = std::make_shared<View>(Rect(10, 150, 100, 100));
                                    inside->setBackgroundColor(Color::rgba(0.2f, 0.7f, 0.3f));
                                    s.addSubview(inside);
                                  }),
                 with({{"scrolled", on<ScrollView>([](ScrollView& s) { s.setContentOffset(Point{0, 120}); })}})});
  out.push_back({"SurfaceView", made<ShownSurface>(Rect(30, 90, 160, 120)),
                 with({{"picture", on<ShownSurface>([](ShownSurface& s) {
                          // The surface stays and its picture changes, so no property of the view
                          // itself is touched. The update has to come from the surface.
                          s.pictureSurface()->present(picture(40, 30, 20, 60, 220));
                        })},
                       {"surface", on<ShownSurface>([](ShownSurface& s) {
                          // Here the surface itself is replaced. It already carries its picture
                          // when the view receives it, so the change has to be noticed without a
                          // further present().
                          auto other = std::make_shared<PictureSurface>();
                          other->present(picture(20, 20, 220, 220, 20));
                          s.setPictureSurface(other);
                        })}})});
  out.push_back({"TableView", made<ListedTable>(Rect(0, 40, 320, 300), [](ListedTable& t) { t.reloadData(); }),
                 with({{"reloaded", on<ListedTable>([](ListedTable& t) {
                          // Count and prefix both change before one reload: the table must add two
                          // rows and also redraw the three it already showed.
                          t.rows.count = 5;
                          t.rows.prefix = "Line";
                          t.reloadData();
                        })},
                       {"selected", on<ListedTable>([](ListedTable& t) {
                          t.selectRowAtIndexPath(IndexPath{0, 1}, false, TableViewScrollPosition::None);
                        })},
                       {"separator", on<ListedTable>([](ListedTable& t) { t.separatorColor = Color::rgba(1, 0, 0); })}})});
  out.push_back({"TextField",
                 made<TextField>(Rect(20, 60, 200, 30), [](TextField& f) { f.setPlaceholder("Type here"); }),
                 with({{"text", on<TextField>([](TextField& f) { f.setText("Typed"); })},
                       {"placeholder", on<TextField>([](TextField& f) { f.setPlaceholder("Other hint"); })},
                       {"text colour", on<TextField>([](TextField& f) {
                          // The text is set first because the colour applies to typed text; an
                          // empty field would be showing its placeholder.
                          f.setText("Typed");
                          f.textColor = Color::rgba(0.8f, 0, 0);
                        })},
                       {"font", on<TextField>([](TextField& f) { f.font = Font::boldSystemFontOfSize(18); })},
                       {"border", on<TextField>([](TextField& f) { f.borderStyle = TextBorderStyle::Line; })},
                       {"alignment", on<TextField>([](TextField& f) { f.textAlignment = TextAlignment::Center; })},
                       {"editing", on<TextField>([](TextField& f) { f.becomeFirstResponder(); })},
                       {"typed in", on<TextField>([](TextField& f) {
                          // The field takes the focus before the insertion, as it would with a
                          // user typing, so the text, the caret and the keyboard change together.
                          f.becomeFirstResponder();
                          f.insertText("Typed");
                        })},
                       {"blinking 1.5 s", on<TextField>([](TextField& f) {
                          // The loop is turned with the caret in place, here for 1.5 s and in the
                          // next case for 2 s, so that the blinking caret is compared at more than
                          // one moment.
                          f.becomeFirstResponder();
                          platform::RunLoop::main().runForSeconds(1.5);
                        })},
                       {"blinking 2 s", on<TextField>([](TextField& f) {
                          f.becomeFirstResponder();
                          platform::RunLoop::main().runForSeconds(2);
                        })},
                       {"resigned", on<TextField>([](TextField& f) {
                          // The focus is gained and given up without a turn of the loop between.
                          // Neither the caret nor the keyboard may be left behind on the page.
                          f.becomeFirstResponder();
                          f.resignFirstResponder();
                        })}})});
  // A second kind for the same class, because these operations need text in the field from the
  // start: there must be something to mask, to delete from or to clear.
  out.push_back({"TextField typed", made<TextField>(Rect(20, 60, 200, 30), [](TextField& f) { f.setText("Typed"); }),
                 with({{"secure", on<TextField>([](TextField& f) { f.secureTextEntry = true; })},
                       {"secure, a letter deleted", on<TextField>([](TextField& f) {
                          // The field is masked before the deletion, so the case covers an edit of
                          // text that is shown masked and not a change from plain to masked alone.
                          f.secureTextEntry = true;
                          f.becomeFirstResponder();
                          f.deleteBackward();
                        })},
                       {"cleared", on<TextField>([](TextField& f) {
                          f.becomeFirstResponder();
                          f.clear();
                        })}})});
  out.push_back({"TableViewCell",
                 [] {
                   // The style is chosen at construction, which made() has no way to pass on. Both
                   // labels get a text, so that an accessory that moves or narrows them has
                   // something to disturb.
                   auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Value1, "");
                   cell->setFrame(Rect(0, 80, 320, 44));
                   cell->textLabel()->setText("Name");
                   cell->detailTextLabel()->setText("Value");
                   return cell;
                 },
                 with({{"accessory", on<platform::TableViewCell>([](platform::TableViewCell& c) {
                         c.accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
                       })}})});
  out.push_back({"TextView", made<TextView>(Rect(20, 60, 220, 120), [](TextView& t) { t.setText("Some text"); }),
                 with({{"text", on<TextView>([](TextView& t) { t.setText("Other text\nand a line"); })},
                       {"text colour", on<TextView>([](TextView& t) { t.textColor = Color::rgba(0, 0.5f, 0); })},
                       {"font", on<TextView>([](TextView& t) { t.font = Font::systemFontOfSize(20); })},
                       {"inset", on<TextView>([](TextView& t) { t.textInset = EdgeInsets{20, 30, 0, 0}; })},
                       {"editing", on<TextView>([](TextView& t) { t.becomeFirstResponder(); })},
                       {"a line typed", on<TextView>([](TextView& t) {
                          // The text typed begins with a line break, so the caret moves to a new
                          // line as well as the text growing.
                          t.becomeFirstResponder();
                          t.insertText("\nand more");
                        })},
                       {"blinking 1.5 s", on<TextView>([](TextView& t) {
                          t.becomeFirstResponder();
                          platform::RunLoop::main().runForSeconds(1.5);
                        })}})});
  out.push_back({"GrowingTextView", made<GrowingTextView>(Rect(20, 300, 260, 40)),
                 {{"text", on<GrowingTextView>([](GrowingTextView& g) { g.setText("One\nTwo\nThree"); })}}});
  out.push_back({"SearchBar", made<SearchBar>(Rect(0, 40, 320, 44)),
                 {{"text", on<SearchBar>([](SearchBar& s) { s.setText("found"); })},
                  {"placeholder", on<SearchBar>([](SearchBar& s) { s.setPlaceholder("Search all"); })}}});
  out.push_back({"NavigationBar",
                 [] {
                   // The bar is constructed without a frame and placed afterwards, which is why a
                   // lambda is used here and not made().
                   auto bar = std::make_shared<NavigationBar>();
                   bar->setFrame(Rect(0, 20, 320, 44));
                   return bar;
                 },
                 with({{"tint", on<NavigationBar>([](NavigationBar& b) { b.tintColor = Color::rgba(0.7f, 0.1f, 0.1f); })},
                       {"background image", on<NavigationBar>([](NavigationBar& b) {
                          b.backgroundImage = picture(32, 11, 10, 180, 180);
                        })}})});
  out.push_back({"WebView", made<WebView>(Rect(0, 60, 320, 240)),
                 {{"page", on<WebView>([](WebView& w) { w.loadHTMLString("<p style='color:red'>Hello page</p>"); })}}});
  out.push_back({"AlertView", made<View>(Rect(0, 0, 1, 1)),
                 {{"shown", [](View&) {
                    // The alert is not part of the view that the case is given, a 1 by 1
                    // placeholder on the stage. The local pointer ends with the lambda; clearStage
                    // later finds the alert through visibleAlerts() and dismisses it.
                    auto alert = std::make_shared<AlertView>("Title", "Message", nullptr, "OK");
                    alert->show();
                  }}}});
  out.push_back({"ActionSheet", made<View>(Rect(0, 0, 1, 1)),
                 {{"shown", [](View&) {
                    // As with the alert, the sheet stands outside the stage's tree, so clearing
                    // the stage's subviews wouldn't remove it. clearStage dismisses it through
                    // visibleSheets().
                    auto sheet = std::make_shared<ActionSheet>("Choose", nullptr, "Cancel", "", std::vector<std::string>{"One"});
                    sheet->showInWindow();
                  }}}});
  out.push_back({"KeyboardKeysView",
                 made<TextField>(Rect(20, 60, 200, 30), [](TextField& f) { f.becomeFirstResponder(); }),
                 {{"numbers", [](View&) {
                    // The view of this kind is a text field, and what is tested is the keyboard
                    // that its focus brings up. The keys are looked up when the operation runs; if
                    // there are none, the operation does nothing.
                    if (auto* keys = shownKeys()) keys->setLayout(KeyboardKeysView::Layout::Numbers);
                  }},
                  {"key pressed", [](View&) {
                     // The key is found by its name and may be missing from the current layout, in
                     // which case nothing is pressed.
                     if (auto* keys = shownKeys())
                       if (auto* key = keys->keyNamed("q")) key->setHighlighted(true);
                   }},
                  {"hidden", [](View& v) { v.resignFirstResponder(); }}}});
  out.push_back({"Window",
                 [] {
                   auto w = std::make_shared<Window>(Rect(40, 100, 200, 150));
                   w->setBackgroundColor(Color::rgba(0.9f, 0.9f, 0.2f));
                   // One level above normal puts the window over those at the normal level; the
                   // last operation of this kind lowers it to one below. It also becomes the key
                   // window, which clearStage gives back to the test's own window.
                   w->setWindowLevel(kWindowLevelNormal + 1);
                   w->makeKeyAndVisible();
                   return w;
                 },
                 {{"hidden", [](View& w) { w.setHidden(true); }},
                  {"moved", [](View& w) { w.setFrame(Rect(10, 200, 200, 150)); }},
                  {"background", [](View& w) { w.setBackgroundColor(Color::rgba(0.1f, 0.2f, 0.9f)); }},
                  {"level", [](View& w) { static_cast<Window&>(w).setWindowLevel(kWindowLevelNormal - 1); }}}});

  // The views of the application's screens that draw themselves from their own state.
  out.push_back({"CircleAnimationView",
                 made<CircleAnimationView>(Rect(40, 80, 100, 100),
                                           [](CircleAnimationView& c) {
                                             // The two pictures are different, so the part that
                                             // the percentage uncovers can be told from the rest.
                                             // The "picture" case then makes the foreground the
                                             // same as the background, leaving whatever else the
                                             // view draws for its percentage.
                                             c.setBackgroundImageName("gift_default.png");
                                             c.setForegroundImageName("gift_chosed.png");
                                             c.setMPercent(30);
                                           }),
                 {{"percent", on<CircleAnimationView>([](CircleAnimationView& c) { c.setMPercent(75); })},
                  {"picture", on<CircleAnimationView>([](CircleAnimationView& c) { c.setForegroundImageName("gift_default.png"); })}}});
  out.push_back({"SegmentColorLabel",
                 made<SegmentColorLabel>(Rect(20, 80, 240, 40), [](SegmentColorLabel& l) { l.setText("分段着色的文字"); }),
                 {{"start colour", on<SegmentColorLabel>([](SegmentColorLabel& l) { l.setStartColor(Color::rgba(1, 0, 0)); })},
                  {"end colour", on<SegmentColorLabel>([](SegmentColorLabel& l) { l.setEndColor(Color::rgba(0, 0, 1)); })},
                  {"start", on<SegmentColorLabel>([](SegmentColorLabel& l) {
                     // The end colour is set first so that the two parts of the text differ. With
                     // one colour throughout, moving the start wouldn't show.
                     l.setEndColor(Color::rgba(0, 0, 1));
                     l.setStartPos(3);
                   })}}});
  out.push_back({"KivoPageControl",
                 made<KivoPageControl>(Rect(20, 200, 200, 36),
                                       [](KivoPageControl& p) {
                                         // Both dot pictures are given before the number of pages,
                                         // so the dots can be drawn with them from the start. The
                                         // "pictures" case later swaps the normal one alone and
                                         // leaves the highlighted one as it was.
                                         p.setImagePageStateNormal(picture(8, 8, 250, 250, 250));
                                         p.setImagePageStateHighlighted(picture(8, 8, 90, 90, 90));
                                         p.setNumberOfPages(4);
                                       }),
                 {{"page", on<KivoPageControl>([](KivoPageControl& p) { p.setCurrentPage(3); })},
                  {"pages", on<KivoPageControl>([](KivoPageControl& p) { p.setNumberOfPages(2); })},
                  {"pictures", on<KivoPageControl>([](KivoPageControl& p) {
                     p.setImagePageStateNormal(picture(8, 8, 250, 0, 0));
                   })}}});
  out.push_back({"SoftShadowLabel",
                 made<SoftShadowLabel>(Rect(20, 80, 200, 40), [](SoftShadowLabel& l) { l.setText("03:21"); }),
                 {{"shadow", on<SoftShadowLabel>([](SoftShadowLabel& l) {
                    l.softShadowColor = Color::black().withAlpha(0.75f);
                    l.softShadowBlur = 5;
                    l.softShadowOffset = platform::Size{0, 2};
                  })}}});
  out.push_back({"MiniRankView", made<MiniRankView>(Rect(20, 80, 120, 20)),
                 {{"rank", on<MiniRankView>([](MiniRankView& r) { r.setRank(23); })}}});
  out.push_back({"RankImagePane", made<RankImagePane>(Rect(20, 80, 200, 24)),
                 {{"rank", on<RankImagePane>([](RankImagePane& r) { r.setRank(57); })}}});
  out.push_back({"PhotoAndWorksThumbView", made<PhotoAndWorksThumbView>(Rect(20, 80, 80, 80)),
                 {{"count", on<PhotoAndWorksThumbView>([](PhotoAndWorksThumbView& t) { t.setPhotoAndWorksTotalCount(12); })}}});
  out.push_back({"Kivo2NavigationTitleView", made<Kivo2NavigationTitleView>(Rect(60, 20, 200, 44)),
                 {{"title", on<Kivo2NavigationTitleView>([](Kivo2NavigationTitleView& t) { t.setTitle("标题"); })},
                  {"subtitle", on<Kivo2NavigationTitleView>([](Kivo2NavigationTitleView& t) {
                     t.setTitle("标题");
                     t.setSubTitle("副标题");
                   })}}});
  out.push_back({"Kivo2NavigationBar",
                 [] {
                   auto bar = std::make_shared<Kivo2NavigationBar>();
                   bar->setFrame(Rect(0, 20, 320, 44));
                   return bar;
                 },
                 {{"background image", on<Kivo2NavigationBar>([](Kivo2NavigationBar& b) {
                    b.backgroundImage = picture(32, 11, 180, 20, 180);
                  })}}});
  out.push_back({"KvTextView", made<KvTextView>(Rect(20, 60, 220, 100)),
                 {{"placeholder", on<KvTextView>([](KvTextView& t) { t.setPlaceholder("说点什么"); })},
                  {"text", on<KvTextView>([](KvTextView& t) {
                     // The placeholder is set and then a text, so the case checks that the hint
                     // goes away once there is something written.
                     t.setPlaceholder("说点什么");
                     t.setText("写了");
                   })}}});
  out.push_back({"UIAudioPlayer", made<UIAudioPlayer>(Rect(20, 80, 160, 40)),
                 {{"label", on<UIAudioPlayer>([](UIAudioPlayer& a) { a.setLabel("12\""); })}}});
  out.push_back({"MarkupTextView",
                 [] {
                   auto v = std::make_shared<MarkupTextView>(40, 240, std::nullopt, std::nullopt);
                   // The text is laid out before the view is placed. No frame is given anywhere in
                   // this factory, so the centre alone settles the position.
                   v->layoutText("Some markup text", nullptr, nullptr);
                   v->setCenter(Point{140, 100});
                   return v;
                 },
                 {{"text colour", on<MarkupTextView>([](MarkupTextView& m) { m.setTextColor(Color::rgba(0.8f, 0, 0.4f)); })},
                  {"text", on<MarkupTextView>([](MarkupTextView& m) { m.layoutText("Other words", nullptr, nullptr); })}}});
  out.push_back({"ChannelGiftItem",
                 [] {
                   // This item is made alone, without the models that the gift page case builds,
                   // and gets its gift from the operation.
                   auto item = std::make_shared<ChannelGiftItem>();
                   item->setFrame(Rect(20, 80, 80, 100));
                   return item;
                 },
                 {{"gift", on<ChannelGiftItem>([](ChannelGiftItem& g) { g.loadGiftWithType(3); })},
                  {"highlighted", on<ChannelGiftItem>([](ChannelGiftItem& g) { g.setHighlighted(true); })}}});
  out.push_back({"ChannelGiftPage", made<ShownGiftPage>(Rect(0, 80, 320, 200)),
                 {{"second page", on<ShownGiftPage>([](ShownGiftPage& p) { p.loadGiftPageWithIndex(1); })},
                  {"other gifts", on<ShownGiftPage>([](ShownGiftPage& p) {
                     // Types 9 and 10, which stood on the second page, now lead the first. Setting
                     // the list changes the model; loading page 0 makes the page read it again.
                     p.ent->setGiftTypeArray(std::vector<uint32_t>{9, 10, 1});
                     p.loadGiftPageWithIndex(0);
                   })},
                  {"chosen", on<ShownGiftPage>([](ShownGiftPage& p) { p.ent->setSendGiftType(3); })},
                  {"choice moved", on<ShownGiftPage>([](ShownGiftPage& p) {
                     // Both gifts are on the first page, which holds eight. The mark must leave
                     // gift 3 as well as appear on gift 6, so two separate places change for one
                     // choice.
                     p.ent->setSendGiftType(3);
                     p.ent->setSendGiftType(6);
                   })},
                  {"gift renamed and read again", on<ShownGiftPage>([](ShownGiftPage& p) {
                     // The name is changed on the shared configuration item, and then the view is
                     // told to read it again. Items count from 0 and gift types from 1, so
                     // itemAt(1) is the one that shows type 2.
                     p.giftConfig->giftConfitItemWithGiftType(2, false)->setName("改了名字");
                     p.itemAt(1)->updateGift();
                   })},
                  {"gift icon arrived", on<ShownGiftPage>([](ShownGiftPage& p) {
                     // The icon is stored in the configuration item before the notification goes
                     // out, so that whoever hears it finds the new picture. The item travels in
                     // the dictionary as a plain Object pointer under its key.
                     auto gift = p.giftConfig->giftConfitItemWithGiftType(4, false);
                     gift->setIcon(picture(24, 24, 200, 40, 160));
                     platform::Value::Dictionary info;
                     info[kGiftConfigItemKey] = platform::Value(std::shared_ptr<platform::Object>(gift));
                     auto& center = platform::NotificationCenter::defaultCenter();
                     center.post(kDownloadGiftImageNotification, nullptr, platform::Value(std::move(info)));
                   })}}});
  out.push_back({"MarkupTextView smileys",
                 [] {
                   auto v = std::make_shared<MarkupTextView>(40, 240, std::nullopt, std::nullopt);
                   // The parser is added before the text is laid out; it is what turns a code such
                   // as /{wx into a picture.
                   v->addParser(KivoSmileyParser::sharedObject());
                   v->layoutText("笑/{wx一个", nullptr, nullptr);
                   v->setCenter(Point{140, 100});
                   return v;
                 },
                 {{"other smiley", on<MarkupTextView>([](MarkupTextView& m) {
                    m.layoutText("笑/{pz一个", nullptr, nullptr);
                  })},
                  {"smiley gone", on<MarkupTextView>([](MarkupTextView& m) {
                     m.layoutText("笑一个", nullptr, nullptr);
                   })},
                  {"smileys wrapped", on<MarkupTextView>([](MarkupTextView& m) {
                     // The text is too long for one line and has codes at both ends, so smileys
                     // are placed on more than one line and the view changes its height.
                     m.layoutText("/{se/{fd 一行放不下的很多很多的字和表情 /{dy/{ll/{hx", nullptr, nullptr);
                   })}}});
  out.push_back({"BubbleTextInternalView", made<ShownBubble>(Rect(20, 80, 240, 120)),
                 {{"text", on<ShownBubble>([](ShownBubble& b) {
                    b.bubble.setMessageText("换了一段更长的话，气泡要变宽也要变高才放得下");
                  })},
                  {"smiley", on<ShownBubble>([](ShownBubble& b) { b.bubble.setMessageText("笑/{wx"); })},
                  {"own side", on<ShownBubble>([](ShownBubble& b) { b.bubble.setBubbleOrientation(2); })},
                  {"style", on<ShownBubble>([](ShownBubble& b) {
                     b.bubble.setMessageBubble(bubbleStyle("bubble_rose"));
                   })},
                  {"style without picture", on<ShownBubble>([](ShownBubble& b) {
                     // No picture goes by this name, so the case covers a style whose picture
                     // can't be found. Page and screen must still agree on what is drawn.
                     b.bubble.setMessageBubble(bubbleStyle("no_such_bubble"));
                   })},
                  {"style by id", on<ShownBubble>([](ShownBubble& b) {
                     // The style comes back const, so it is copied to give it another id and a
                     // text colour. It must be registered with the providers before setBubbleId,
                     // which is handed nothing but the id "5". The providers object is shared, so
                     // these styles stay installed after the case.
                     MessageBubble style = *bubbleStyle("bubble_sky");
                     style.bubbleId = "5";
                     style.textColor = Color::rgba(0.1f, 0.2f, 0.9f);
                     auto styles = std::make_shared<kivotest::FakeMessageBubbles>();
                     styles->add(style);
                     RichTextProviders::sharedObject().setBubbles(styles);
                     b.bubble.setBubbleId(std::string("5"));
                   })}}});
  out.push_back({"UIRecordView", made<UIRecordView>(Rect(80, 120, 160, 140)),
                 {{"loud", [](View&) { recordingProgress(3, 0.9); }},
                  {"quiet again", [](View&) {
                     // A loud post and then a quiet one, so the level has to go down again and not
                     // only up. The seconds go from 3 to 65 and so pass a full minute.
                     recordingProgress(3, 0.9);
                     recordingProgress(65, 0.2);
                   }},
                  {"silent", [](View&) {
                     // The volume drops from 0.5 to exactly 0, the bottom end of the level.
                     recordingProgress(1, 0.5);
                     recordingProgress(2, 0);
                   }}}});
  out.push_back({"NeoRecommendProgrammeCell",
                 [] {
                   auto cell = std::make_shared<NeoRecommendProgrammeCell>();
                   // The height is computed for two programmes, the number bound next. The "other
                   // programmes" case later binds one, so the second band has to be emptied within
                   // the same height.
                   cell->setFrame(Rect(0, 60, 320, NeoRecommendProgrammeCell::heightForProgrammeCount(2)));
                   // The first programme starts unsubscribed (0) and the second subscribed (1).
                   // The two cases below that flip the value use bands 0 and 1 accordingly, so
                   // both are real changes.
                   cell->setProgrammes(
                       {programme(1, "晚间音乐", "1,3,5", 0, 12), programme(2, "夜读", "1,2,3,4,5,6,0", 1, 30)},
                       "20:30:00");
                   return cell;
                 },
                 {{"other programmes", on<NeoRecommendProgrammeCell>([](NeoRecommendProgrammeCell& c) {
                    c.setProgrammes({programme(3, "午后舞蹈", "6,0", 0, 5)}, "14:00:00");
                  })},
                  {"subscribed", on<NeoRecommendProgrammeCell>([](NeoRecommendProgrammeCell& c) {
                     // The change is made on the programme object and not on the cell. The cell
                     // has to notice it and redraw the band, as it must in the next two cases.
                     programmeOf(c, 0).setSub(1);
                   })},
                  {"unsubscribed", on<NeoRecommendProgrammeCell>([](NeoRecommendProgrammeCell& c) {
                     programmeOf(c, 1).setSub(0);
                   })},
                  {"subscribers", on<NeoRecommendProgrammeCell>([](NeoRecommendProgrammeCell& c) {
                     programmeOf(c, 0).setSubNum(4321);
                   })},
                  {"renamed and bound again", on<NeoRecommendProgrammeCell>([](NeoRecommendProgrammeCell& c) {
                     programmeOf(c, 0).setName("改名的节目");
                     c.setProgrammes({c.programmeItems()[0]->programme(), c.programmeItems()[1]->programme()},
                                     "21:00:00");
                   })},
                  {"timeline cut", on<NeoRecommendProgrammeCell>([](NeoRecommendProgrammeCell& c) {
                     c.setShouldTruncateTimeline(true);
                   })}}});
  // Narrower than the screen, so that a line drawn the screen's width would show.
  out.push_back({"PersonalCenterBaseInformationView",
                 made<PersonalCenterBaseInformationView>(Rect(20, 100, 240, 80)),
                 with({{"taller", [](View& v) { v.setFrame(Rect(20, 100, 240, 130)); }}})});
  out.push_back({"PersonalCenterChannelCell",
                 [] {
                   // Registers the layouts before one of them is loaded by name. It runs each time
                   // the cell is made, so no case depends on another having run first.
                   registerPersonalCentreLayouts();
                   return loaded<PersonalCenterChannelCell>(PersonalCenterChannelCell::kIdentifier,
                                                            Rect(0, 80, 320, 60));
                 },
                 {{"last", on<PersonalCenterChannelCell>([](PersonalCenterChannelCell& c) {
                    c.setDisplayMode(PersonalCenterChannelCell::Last);
                  })},
                  {"empty prompt", on<PersonalCenterChannelCell>([](PersonalCenterChannelCell& c) {
                     // The prompt is given before the mode that shows it.
                     c.setEmptyPrompt("还没有频道");
                     c.setDisplayMode(PersonalCenterChannelCell::EmptyPrompt);
                   })},
                  {"highlighted", on<PersonalCenterChannelCell>([](PersonalCenterChannelCell& c) {
                     c.setHighlighted(true, false);
                   })},
                  {"last highlighted", on<PersonalCenterChannelCell>([](PersonalCenterChannelCell& c) {
                     c.setDisplayMode(PersonalCenterChannelCell::Last);
                     // Forces the layout of the last-row mode before the highlight, so that the
                     // highlight is applied to a cell already laid out for that mode, not to one
                     // with both changes waiting.
                     c.layoutIfNeeded();
                     c.setHighlighted(true, false);
                   })}}});
  out.push_back({"PersonalCenterSingleLineCell",
                 [] {
                   registerMyHomepageLayouts();
                   return loaded<PersonalCenterSingleLineCell>(
                       MyPersonalCenterViewController::kVipSignCellLayout, Rect(0, 80, 320, 56));
                 },
                 {{"highlighted", on<PersonalCenterSingleLineCell>([](PersonalCenterSingleLineCell& c) {
                    c.setHighlighted(true, false);
                  })},
                  {"highlight gone", on<PersonalCenterSingleLineCell>([](PersonalCenterSingleLineCell& c) {
                     // On and off again without a turn of the loop between: nothing of the
                     // highlight may remain.
                     c.setHighlighted(true, false);
                     c.setHighlighted(false, false);
                   })}}});
  out.push_back({"RankView", made<RankView>(Rect(20, 80, 240, 30)),
                 {{"experience", on<RankView>([](RankView& r) { r.setExperience(2300); })},
                  {"a lot of experience", on<RankView>([](RankView& r) {
                     // The view is first given an ordinary value and then a very large one, so the
                     // second has to replace the pictures drawn for the first as well as draw its
                     // own.
                     r.setExperience(2300);
                     r.setExperience(50000000);
                   })}}});
  out.push_back({"TavoRefreshTableHeaderView", made<TavoRefreshTableHeaderView>(Rect(0, 40, 320, 120)),
                 {{"pulling", on<TavoRefreshTableHeaderView>([](TavoRefreshTableHeaderView& h) {
                    h.setState(TavoPullRefreshPulling);
                  })},
                  {"loading", on<TavoRefreshTableHeaderView>([](TavoRefreshTableHeaderView& h) {
                     // The header passes through the pulled state on its way to loading, so what
                     // that state changed has to be replaced too.
                     h.setState(TavoPullRefreshPulling);
                     h.setState(TavoPullRefreshLoading);
                   })},
                  {"loaded", on<TavoRefreshTableHeaderView>([](TavoRefreshTableHeaderView& h) {
                     // Going back to normal after loading must remove what loading had added to
                     // the header.
                     h.setState(TavoPullRefreshLoading);
                     h.setState(TavoPullRefreshNormal);
                   })},
                  {"at the bottom", on<TavoRefreshTableHeaderView>([](TavoRefreshTableHeaderView& h) {
                     h.setMRefeshWhenBottomBuncing(true);
                   })},
                  {"text", on<TavoRefreshTableHeaderView>([](TavoRefreshTableHeaderView& h) {
                     h.setMTextPullDownToUpdate("下拉刷新");
                   })}}});
  return out;
}

// Runs a display and a follower beside the test's window. Each check changes views on the main
// thread, turns the loop until the follower has caught up, and compares its picture with a whole
// drawing of the same screen.
class PageMatchesScreenTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Texts measured as they are drawn, as the application measures them.
    platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
    // An opaque white view over the whole window. The cases add their views to it and not to the
    // window, so clearing its subviews is enough to start afresh.
    stage = std::make_shared<View>(window->bounds());
    stage->setBackgroundColor(Color::whiteColor());
    window->addSubview(stage);
    driver.settle();
    // Port 0 lets the system choose a free port, which is then read back for the follower. If the
    // start fails, the ASSERT ends the set-up: the test body is skipped and TearDown runs with no
    // follower.
    ASSERT_TRUE(display.start(0));
    page = std::make_unique<kivotest::PageFollower>(display.port(), display.token());
  }
  void TearDown() override {
    // The follower goes first, so its reading thread has ended before the display it reads from is
    // stopped.
    page.reset();
    display.stop();
    // Puts back the fixed text measures, because the installed metrics are shared by the whole
    // process and other tests would otherwise measure with Pango.
    platform::TextMetrics::install(std::make_shared<platform::FixedTextMetrics>());
    ScreenTest::TearDown();
  }

  // Once what was marked is drawn and the page has composed it, with what went as JPEG covered exactly: the
  // pixels of the page that differ from the screen drawn whole (-1: the page never caught up).
  int64_t pageDifference() {
    // The longest animation of a case (a keyboard's, a switch's) has ended by then.
    driver.settle(1);
    // Three conditions together: nothing marked is still waiting to be drawn, the page has a
    // picture at all, and that picture is of the display's latest generation. The second is needed
    // because shown() is 0 before the first frame, which could match a display that has drawn
    // nothing.
    auto caughtUp = [&] {
      return platform::ScreenDamage::isEmpty() && page->composed() && page->shown() == display.generation();
    };
    // Waiting has to turn the main loop, since the display draws its frames there; a plain sleep
    // would never see a new one. Giving up returns -1, which fails a comparison with 0 and can't
    // be taken for a pixel count.
    if (!runUntil(caughtUp)) return -1;
    // Pictures that went as JPEG are covered once they have stood still: the display's look for the cover may
    // come after the page has drawn them, and a later change may have gone as JPEG too.
    if (display.coverOwed()) {
      driver.settle(1);
      // The cover is itself an update, so the generation moves on once it is sent. Both things are
      // waited for together: no cover owed, and the page at the new generation.
      if (!runUntil([&] { return caughtUp() && !display.coverOwed(); })) return -1;
    }
    // The picture can't be null here, because the wait above required one. The other side is drawn
    // afresh and whole from the views, without any of the partial updates that the page was built
    // from.
    return kivotest::differingPixels(*page->composed(),
                                     *platform::renderShownScreen(platform::InterfaceOrientation::Portrait));
  }
  // A fresh stage for the next case, with no alert or sheet of an earlier case over it.
  void clearStage() {
    // Loops over a copy of the list, because each removal changes the original. The copy also
    // keeps the views alive until the loop has ended.
    for (auto& sub : std::vector<std::shared_ptr<View>>(stage->subviews())) sub->removeFromSuperview();
    for (auto* alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    for (auto* sheet : platform::ActionSheet::visibleSheets()) sheet->dismissWithClickedButtonIndex(0, false);
    platform::Keyboard::shared().hide(nullptr);
    // The window case makes its own window key, so the test's window takes the role back before
    // the next view is made.
    window->makeKeyWindow();
  }

  // Declared before the follower, so that even without TearDown the members would be destroyed in
  // the right order: the follower first, then the display.
  platform::WebDisplay display;
  std::unique_ptr<kivotest::PageFollower> page;
  std::shared_ptr<View> stage;
};

TEST_F(PageMatchesScreenTest, EveryOperationOfEveryViewReachesThePage) {
  for (const Kind& kind : kinds()) {
    for (const Operation& operation : kind.operations) {
      SCOPED_TRACE(kind.name + ": " + operation.name);
      // Each operation starts from an empty stage and a newly made view, so a failure belongs to
      // the one operation named in the trace and not to those before it.
      clearStage();
      auto view = kind.make();
      // A window is shown by its factory and stands beside the test's window, so it isn't added to
      // the stage.
      if (!dynamic_cast<platform::Window*>(view.get())) stage->addSubview(view);
      // Compared before the change as well. If the page is already wrong here, the result after
      // the operation would say nothing about it, so this check ends the test, while the one after
      // the operation lets the remaining cases run.
      ASSERT_EQ(pageDifference(), 0) << "as made";
      operation.apply(*view);
      EXPECT_EQ(pageDifference(), 0);
      // clearStage removes what is on the stage, and alerts, sheets and the keyboard, but not a
      // window made by a case. It is hidden here so that it doesn't cover the next one.
      if (auto* w = dynamic_cast<platform::Window*>(view.get())) w->setHidden(true);
    }
  }
  // The page recovers from an update out of step by fetching the whole frame, after which the
  // pixels match again. Without this check a faulty stream could pass every comparison above.
  EXPECT_EQ(page->outOfStep(), 0);
}

// Random views of every kind, changed at random, one after another on one screen.
TEST_F(PageMatchesScreenTest, RandomChangesOfRandomViewsReachThePage) {
  // The seed is fixed and the engine's sequence is set by the C++ standard, so a failing step
  // comes up again on the next run. Adding a kind or an operation changes the choices made from
  // that sequence.
  std::mt19937 random(20261231);
  // Must outlive the list below, which points into it. It is const, so its elements stay where
  // they are.
  const std::vector<Kind> all = kinds();
  // Entries are added and never erased. A view taken off the screen by "removed" stays alive here
  // and still counts towards the size.
  std::vector<std::pair<const Kind*, std::shared_ptr<View>>> shown;
  // The steps count attempts: a step that draws a kind left out, or a view no longer on the
  // screen, is used up without a change.
  for (int step = 0; step < 60; ++step) {
    // The first three views are added without drawing a number, because the second half isn't
    // evaluated then. After that about one step in four adds another, and the rest change a view
    // already listed.
    const bool add = shown.size() < 3 || random() % 4 == 0;
    if (add) {
      const Kind& kind = all[random() % all.size()];
      // Screens of their own, and the gift page, whose entertainment model must not outlive the transfer
      // core it was made with (one case at a time is how the table shows it).
      if (kind.name == "Window" || kind.name == "AlertView" || kind.name == "ActionSheet" ||
          kind.name == "KeyboardKeysView" || kind.name == "ChannelGiftPage")
        continue;
      auto view = kind.make();
      // Somewhere on the screen, over what is there or inside one of the shown views.
      view->setCenter(platform::Point{float(random() % 320), float(random() % 480)});
      // Reads as (empty or random() % 3) ? stage : a shown view, so about two views in three go on
      // the stage and the rest inside another one. Testing for empty first also avoids a remainder
      // by zero.
      View* holder = shown.empty() || random() % 3 ? stage.get() : shown[random() % shown.size()].second.get();
      // The chosen holder may itself have been removed earlier. The new view is then left out of
      // the tree but still listed, and the steps that pick it later pass it over.
      if (holder->window()) holder->addSubview(view);
      shown.emplace_back(&kind, view);
      SCOPED_TRACE(std::to_string(step) + " added " + kind.name);
      // Fatal, as is the check after an operation: the screen is not cleared between steps, so one
      // difference would be reported again by the steps that follow.
      ASSERT_EQ(pageDifference(), 0);
      continue;
    }
    // At least three entries exist whenever this point is reached, since fewer would have meant
    // adding, so the remainder is never taken by zero.
    auto& [kind, view] = shown[random() % shown.size()];
    const Operation& operation = kind->operations[random() % kind->operations.size()];
    // A view that was removed, or whose holder was, has no window and nothing of it can show.
    // "sent back" also goes through the superview, so that has to exist before the operation is
    // applied.
    if (!view->window() || (operation.name == "sent back" && !view->superview())) continue;
    SCOPED_TRACE(std::to_string(step) + " " + kind->name + ": " + operation.name);
    operation.apply(*view);
    ASSERT_EQ(pageDifference(), 0);
  }
  // As in the first test, this tells a page that followed the stream from one that matched because
  // it had fetched whole frames.
  EXPECT_EQ(page->outOfStep(), 0);
}

}  // namespace
