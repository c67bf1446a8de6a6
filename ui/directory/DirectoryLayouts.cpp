/*
 * Builds the view trees of the live lists, the subscriptions screen and the category list in code,
 * and registers each builder under a key. The row builders ignore their owner and create a fresh
 * cell whose fields point at the subviews, so the cell can fill them later. The two screen
 * builders cast the owner, store the views in its fields and hand it the root view last. Row
 * heights are set twice, on the table in a screen builder and on the cell's frame in a row
 * builder, and the two must agree. Registration runs through one entry point, which also calls the
 * registrars of the other directory layouts and may be called repeatedly.
 */
#include "ui/directory/DirectoryLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "ui/directory/LiveCategoryViewController.h"
#include "ui/directory/MySubscribeViewController.h"
#include "ui/directory/RecommendChannelTableView.h"
#include "ui/directory/RecommendChannelTableViewCell.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// The frames are worked out by hand for this width. A text column at 112 that is 200 wide ends at
// 312, which leaves the same margin of 8 as on the left.
constexpr float kWidth = 320;
const Color kGrey = Color::white(0.45f);
const Color kBlue = Color::rgba(0.16f, 0.5f, 0.86f);

// The clear background lets the row's own colour, or its selection colour, show behind the text.
// The caller still has to add the label to a parent.
std::shared_ptr<platform::Label> label(const Rect& frame, float size, const Color& color = Color::black()) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(Font::systemFontOfSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  return l;
}

// The screen's height below the status bar and the navigation bar.
float contentHeight() { return platform::Screen::mainScreen().bounds().size.height - 64; }

// The spinner ends at 116 and the text starts at 124, so the pair sits near the middle with a gap
// of 8. Both are 20 high in a 44 high strip, hence the y of 12. The spinner is not started here.
platform::Layouts::Objects buildLoadMore(platform::Object*) {
  auto view = std::make_shared<RecommendChannelTableViewLoadMoreView>(Rect(0, 0, kWidth, 44));
  view->setBackgroundColor(Color::white(0.97f));
  view->spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  view->spinner->setFrame(Rect(96, 12, 20, 20));
  view->addSubview(view->spinner);
  view->desc = label(Rect(124, 12, 120, 20), 14, kGrey);
  view->desc->setText("正在加载…");
  view->addSubview(view->desc);
  return {view};
}

// The picture takes x 8 to 104 and y 8 to 80, which gives the row its height of 88 with equal
// margins. The text column starts at 112.
platform::Layouts::Objects buildLiveRow(platform::Object*) {
  auto cell = std::make_shared<RecommendChannelTableViewCell>();
  cell->setFrame(Rect(0, 0, kWidth, 88));
  auto* content = cell->contentView();
  cell->httpImageView = std::make_shared<HttpImageView>(Rect(8, 8, 96, 72));
  cell->httpImageView->setBackgroundColor(Color::white(0.85f));
  content->addSubview(cell->httpImageView);
  // This shares the picture's corner, so it has to be added after the picture to be drawn over it.
  cell->recommendView = std::make_shared<platform::ImageView>(Rect(8, 8, 18, 18));
  cell->recommendView->setImage(platform::imageNamed("recommendchannelcell_recommended.png"));
  content->addSubview(cell->recommendView);
  cell->anchorName = label(Rect(112, 8, 200, 20), RecommendChannelTableViewCell::kNameFontSize);
  // A second line of text needs more than this frame's 20 points, and the category line starts at
  // y 34. Showing both lines means enlarging the label and moving what lies below it.
  cell->anchorName->setNumberOfLines(2);
  content->addSubview(cell->anchorName);
  // The labels are placed relative to this container, so moving the container carries its text
  // along. The count and time line below is built the same way.
  cell->catView = std::make_shared<platform::View>(Rect(112, 34, 200, 16));
  cell->catName = label(Rect(0, 0, 200, 16), 12, kBlue);
  cell->catView->addSubview(cell->catName);
  content->addSubview(cell->catView);
  cell->userCountAndLiveTimeView = std::make_shared<platform::View>(Rect(112, 54, 200, 16));
  cell->onlineUserCount = label(Rect(0, 0, 90, 16), 12, kGrey);
  cell->liveTime = label(Rect(100, 0, 100, 16), 12, kGrey);
  cell->userCountAndLiveTimeView->addSubview(cell->onlineUserCount);
  cell->userCountAndLiveTimeView->addSubview(cell->liveTime);
  content->addSubview(cell->userCountAndLiveTimeView);
  return {cell};
}

// The full-width picture ends at y 150. Below it the texts stay left of x 232 and the button takes
// 240 to 312, while the description runs across the whole width from y 196.
platform::Layouts::Objects buildPreviewRow(platform::Object*) {
  auto cell = std::make_shared<RecommendChannelTableViewPreviewCell>();
  cell->setFrame(Rect(0, 0, kWidth, RecommendChannelTableViewPreviewCell::kPreviewViewCellHeight));
  auto* content = cell->contentView();
  cell->httpImageView = std::make_shared<HttpImageView>(Rect(0, 0, kWidth, 150));
  cell->httpImageView->setBackgroundColor(Color::white(0.85f));
  content->addSubview(cell->httpImageView);
  cell->liveName = label(Rect(8, 154, 224, 20), 15);
  content->addSubview(cell->liveName);
  cell->liveDate = label(Rect(8, 176, 70, 16), 12, kGrey);
  cell->liveTime = label(Rect(80, 176, 50, 16), 12, kGrey);
  cell->subscribeCount = label(Rect(136, 176, 90, 16), 12, kGrey);
  content->addSubview(cell->liveDate);
  content->addSubview(cell->liveTime);
  content->addSubview(cell->subscribeCount);
  // The button's contents are subviews placed in its own coordinates. Their order matters: the
  // background image goes in first, or it would cover the captions and the spinner.
  cell->subscribeButton = std::make_shared<platform::Button>(Rect(240, 156, 72, 34));
  cell->subscribeStatusBg = std::make_shared<platform::ImageView>(Rect(0, 0, 72, 34));
  cell->subscribeButton->addSubview(cell->subscribeStatusBg);
  cell->subscribeTip = label(Rect(0, 0, 72, 34), 14, Color::whiteColor());
  cell->subscribeTip->setTextAlignment(platform::TextAlignment::Center);
  cell->subscribeButton->addSubview(cell->subscribeTip);
  // This caption has the same frame as subscribeTip and both are visible as built, so the cell has
  // to show one and hide the other. The text here is fixed, while the other caption is left empty.
  cell->subscribeTipEnter = label(Rect(0, 0, 72, 34), 13, Color::whiteColor());
  cell->subscribeTipEnter->setTextAlignment(platform::TextAlignment::Center);
  cell->subscribeTipEnter->setText("进入直播");
  cell->subscribeButton->addSubview(cell->subscribeTipEnter);
  cell->spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  // Centred in the button: (72 - 20) / 2 = 26 and (34 - 20) / 2 = 7.
  cell->spinner->setFrame(Rect(26, 7, 20, 20));
  cell->subscribeButton->addSubview(cell->spinner);
  // The closure takes a plain pointer because the cell owns the button. A shared pointer held by
  // the button would make a cycle, and neither would be freed. The button must therefore not be
  // used after its cell is gone.
  auto* raw = cell.get();
  cell->subscribeButton->addTarget(raw, platform::Selector("onSubscribeButtonClicked:", [raw] { raw->onSubscribeButtonClicked(); }),
                                   platform::ControlEventTouchUpInside);
  content->addSubview(cell->subscribeButton);
  cell->description = label(Rect(8, 196, 304, 15), RecommendChannelTableViewPreviewCell::kDescriptionFontSize, kGrey);
  // Zero follows the UIKit convention of no line limit. The frame starts at 15 points, so longer
  // text needs a taller frame.
  cell->description->setNumberOfLines(0);
  content->addSubview(cell->description);
  return {cell};
}

// The text is centred in the 180 high view: (180 - 20) / 2 = 80. No image is set, so the grey
// background is what shows.
platform::Layouts::Objects buildEmpty(platform::Object*) {
  auto view = std::make_shared<platform::ImageView>(Rect(0, 0, kWidth, 180));
  view->setBackgroundColor(Color::white(0.96f));
  auto text = label(Rect(0, 80, kWidth, 20), 15, kGrey);
  text->setTextAlignment(platform::TextAlignment::Center);
  text->setText("这里还没有直播");
  view->addSubview(text);
  return {view};
}

// The edit button is not part of the root view. It reaches the screen through its editButton field
// alone, so a caller that looks just at the returned objects will not find it.
platform::Layouts::Objects buildMySubscribe(platform::Object* owner) {
  auto* screen = dynamic_cast<MySubscribeViewController*>(owner);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, contentHeight()));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::whiteColor());
  auto edit = Kivo2NavigationBarButtonItem::textButton("编辑", 50);
  // An owner of another type, or none, gets the bare root. The return must come before the lines
  // below, which call the screen for its action and its model.
  if (!screen) return {root};
  edit->addTarget(screen, platform::Selector("onEditButtonPressed:", [screen] { screen->onEditButtonPressed(); }),
                  platform::ControlEventTouchUpInside);
  // The list takes its size from the root's bounds, so the root has to be created with its frame
  // first. It works on the screen's own live model.
  auto list = RecommendChannelTableView::create<RecommendChannelTableSubscribeView>(root->bounds(), screen->liveModel());
  list->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  // Matches the height of both cells made by buildSubscribeRows. Change the three together.
  list->tableView()->rowHeight = 88;
  auto none = std::make_shared<platform::View>(Rect(0, 0, kWidth, 120));
  auto text = label(Rect(0, 50, kWidth, 20), 15, kGrey);
  text->setTextAlignment(platform::TextAlignment::Center);
  text->setText("你关注的主播都还没有开播");
  none->addSubview(text);
  // The view is handed to the list and is not added to the root here.
  list->setNoPlayingLive(none);
  root->addSubview(list);
  // The fields are filled before setView, so code that runs when the view is set finds them ready.
  screen->editButton = edit;
  screen->tableViewSubscribe = list;
  screen->setView(root);
  return {root};
}

// One layout yields two kinds of cell, the live row first and the programme row second. Code that
// picks a cell by position depends on that order.
platform::Layouts::Objects buildSubscribeRows(platform::Object*) {
  auto liveRow = std::make_shared<RecommendChannelTableViewSubscribeLiveCell>();
  liveRow->setFrame(Rect(0, 0, kWidth, 88));
  auto* c = liveRow->contentView();
  liveRow->httpImageView = std::make_shared<HttpImageView>(Rect(8, 8, 96, 72));
  liveRow->httpImageView->setBackgroundColor(Color::white(0.85f));
  c->addSubview(liveRow->httpImageView);
  liveRow->anchorName = label(Rect(112, 8, 200, 20), 15);
  liveRow->catName = label(Rect(112, 32, 200, 16), 12, kBlue);
  liveRow->onlineUserCount = label(Rect(112, 54, 90, 16), 12, kGrey);
  liveRow->liveTime = label(Rect(212, 54, 90, 16), 12, kGrey);
  // The braces work without a named type because all four fields have the same pointer type. The
  // programme row mixes images and labels, so its loop has to spell out the base type.
  for (auto& l : {liveRow->anchorName, liveRow->catName, liveRow->onlineUserCount, liveRow->liveTime}) c->addSubview(l);
  // The spinner is centred in height, (88 - 20) / 2 = 34, and overlaps the right end of the
  // category label. Being added last keeps it on top.
  liveRow->spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  liveRow->spinner->setFrame(Rect(290, 34, 20, 20));
  c->addSubview(liveRow->spinner);

  auto programRow = std::make_shared<RecommendChannelTableViewSubscribeProgramCell>();
  programRow->setFrame(Rect(0, 0, kWidth, 88));
  auto* p = programRow->contentView();
  programRow->httpImageView = std::make_shared<HttpImageView>(Rect(8, 8, 96, 72));
  programRow->httpImageView->setBackgroundColor(Color::white(0.85f));
  p->addSubview(programRow->httpImageView);
  programRow->live = std::make_shared<platform::ImageView>(Rect(8, 8, 36, 16));
  p->addSubview(programRow->live);
  programRow->liveName = label(Rect(112, 8, 200, 20), 15);
  p->addSubview(programRow->liveName);
  // The strip holds two lines, at y 0 and y 20, in its own coordinates. Each 12 point mark sits 2
  // below the top of its 16 high label, and the text starts 4 after the mark.
  programRow->userCountAndLiveTimeView = std::make_shared<platform::View>(Rect(112, 40, 200, 40));
  auto* strip = programRow->userCountAndLiveTimeView.get();
  // The marks beside the counts: viewers and start time on air, subscribers for a programme to come.
  programRow->subcCount = std::make_shared<platform::ImageView>(Rect(0, 2, 12, 12));
  programRow->subcCount->setImage(platform::imageNamed("subscribecell_viewers.png"));
  programRow->clock = std::make_shared<platform::ImageView>(Rect(0, 22, 12, 12));
  programRow->clock->setImage(platform::imageNamed("subscribecell_clock.png"));
  // This mark lies exactly over subcCount. Both are visible as built, so the cell must hide the
  // one that does not apply.
  programRow->subcCount2 = std::make_shared<platform::ImageView>(Rect(0, 2, 12, 12));
  programRow->subcCount2->setImage(platform::imageNamed("subscribecell_subscribers.png"));
  programRow->onlineUserCount = label(Rect(16, 0, 180, 16), 12, kGrey);
  programRow->liveTime = label(Rect(16, 20, 180, 16), 12, kGrey);
  for (auto v : std::initializer_list<std::shared_ptr<platform::View>>{programRow->subcCount, programRow->clock,
                                                                        programRow->subcCount2, programRow->onlineUserCount,
                                                                        programRow->liveTime})
    strip->addSubview(v);
  p->addSubview(programRow->userCountAndLiveTimeView);
  programRow->spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  programRow->spinner->setFrame(Rect(290, 34, 20, 20));
  p->addSubview(programRow->spinner);
  return {liveRow, programRow};
}

// The total sits in a strip 44 high and the table takes the rest. On a screen 568 high the content
// height is 504, so the table gets 460.
platform::Layouts::Objects buildCategoryList(platform::Object* owner) {
  auto* panel = dynamic_cast<LiveCategoryViewController*>(owner);
  auto root = std::make_shared<platform::View>(Rect(0, 0, 260, contentHeight()));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.16f));
  auto total = label(Rect(20, 10, 220, 24), 15, Color::white(0.9f));
  root->addSubview(total);
  auto table = std::make_shared<platform::TableView>(Rect(0, 44, 260, contentHeight() - 44));
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table->setBackgroundColor(Color::white(0.16f));
  // Must equal the height of the cell and of its selection view in buildCategoryRow.
  table->rowHeight = 50;
  root->addSubview(table);
  // Without a matching owner the tree is still complete and returned, but nothing is wired to it.
  if (panel) {
    panel->userCountLabel = total;
    panel->tableView = table;
    panel->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildCategoryRow(platform::Object*) {
  auto cell = std::make_shared<LiveCategoryTableViewCell>();
  cell->setFrame(Rect(0, 0, 260, 50));
  cell->setBackgroundColor(Color::white(0.16f));
  // The grey selection that marks the category shown.
  auto selected = std::make_shared<platform::View>(Rect(0, 0, 260, 50));
  selected->setBackgroundColor(Color::white(0.32f));
  // The cell displays this view itself while selected, so it is not added to the content view.
  cell->setSelectedBackgroundView(selected);
  auto* c = cell->contentView();
  // The name's label runs the row's height, its text drawn in the middle.
  cell->categoryNameLabel =
      label(Rect(20, 0, 150, 50), LiveCategoryTableViewCell::kNameFontSize, Color::white(0.95f));
  c->addSubview(cell->categoryNameLabel);
  // The count and the arrow end inside the 230 points the hall opens its side to.
  cell->countBackground = std::make_shared<platform::ImageView>(Rect(160, 14, 40, 22));
  cell->countBackground->setBackgroundColor(Color::white(0.3f));
  // Half of the height of 22, which makes the ends fully round.
  cell->countBackground->layer().cornerRadius = 11;
  c->addSubview(cell->countBackground);
  cell->countLabel = label(Rect(160, 14, 40, 22), 13, Color::white(0.95f));
  cell->countLabel->setTextAlignment(platform::TextAlignment::Center);
  c->addSubview(cell->countLabel);
  cell->arrow = std::make_shared<platform::ImageView>(Rect(210, 20, 8, 10));
  cell->arrow->setImage(platform::imageNamed("livecategorycell_arrow.png"));
  c->addSubview(cell->arrow);
  return {cell};
}

}  // namespace

// The first two calls come before the check, so they run on each call and must tolerate repetition
// themselves. The channel search registrar does so with a check of its own.
void registerDirectoryLayouts() {
  using platform::Layouts;
  registerLiveHallLayouts();
  registerChannelSearchLayouts();
  // This one key stands for the whole group below. If it is already registered, none of the later
  // lines run, so a new layout belongs after this check.
  if (Layouts::has(RecommendChannelTableView::kLoadMoreLayout)) return;
  Layouts::registerLayout(RecommendChannelTableView::kLoadMoreLayout, buildLoadMore);
  Layouts::registerLayout(RecommendChannelTableViewCell::kIdentifier, buildLiveRow);
  Layouts::registerLayout(RecommendChannelTableViewPreviewCell::kIdentifier, buildPreviewRow);
  Layouts::registerLayout("EmptyLiveView", buildEmpty);
  Layouts::registerLayout("MySubscribeViewController", buildMySubscribe);
  // A single key covers both subscription rows, since their builder returns the two cells
  // together.
  Layouts::registerLayout(kSubscribeCellLayout, buildSubscribeRows);
  Layouts::registerLayout("LiveCategoryViewController", buildCategoryList);
  Layouts::registerLayout(LiveCategoryTableViewCell::kIdentifier, buildCategoryRow);
  registerTimelineLayouts();
}
