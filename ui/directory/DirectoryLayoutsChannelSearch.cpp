// The layouts of the channel search and its my-channel page: the screen with its two tabs, the keyword and
// result rows, the channel rows of the visit history and the user's channels, and their section header.
#include "platform/ui/Layouts.h"
#include "platform/ui/TextInput.h"
#include "ui/directory/ChannelCategoryController.h"
#include "ui/directory/ChannelSearchViewController.h"
#include "ui/directory/DirectoryLayouts.h"

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr float kWidth = 320;
// Covers the tab buttons, 40 high, and the 4 point indicator beneath them. Both pages start below
// this height.
constexpr float kTabHeight = 44;

// The unnamed namespace keeps this helper private, so it does not clash with the function of the
// same name and signature in DirectoryLayouts.cpp.
std::shared_ptr<platform::Label> label(const Rect& frame, float size, const Color& color = Color::black()) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(Font::systemFontOfSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  return l;
}

// Owner is deduced from both the pointer and the method, and the two must agree. A method
// inherited from a base class would be deduced as the base and fail to compile. The closure keeps
// a plain pointer, so the owner has to outlive the control's use.
template <class Owner>
void connect(platform::Control& control, Owner* owner, const char* name, void (Owner::*action)()) {
  control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                    platform::ControlEventTouchUpInside);
}

// The screen's height below the status bar and the navigation bar.
float contentHeight() { return platform::Screen::mainScreen().bounds().size.height - 64; }

// The title turns from grey to blue through the selected state, so switching tabs needs no new
// colours. Neither tab is selected here.
std::shared_ptr<platform::Button> tabButton(const Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::white(0.35f), platform::ControlStateNormal);
  b->setTitleColor(channelRowBlue(), platform::ControlStateSelected);
  b->setBackgroundColor(Color::white(0.98f));
  return b;
}

// The two pages share one frame under the tabs, and the screen switches between them. On a screen
// 480 high the content height is 416 and each page gets 372.
platform::Layouts::Objects buildSearchScreen(platform::Object* owner) {
  auto* screen = dynamic_cast<ChannelSearchViewController*>(owner);
  const float height = contentHeight();
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.98f));

  auto searchTab = tabButton(Rect(0, 0, kWidth / 2, kTabHeight - 4), "查找");
  auto mineTab = tabButton(Rect(kWidth / 2, 0, kWidth / 2, kTabHeight - 4), "我的频道");
  root->addSubview(searchTab);
  root->addSubview(mineTab);
  // The indicator starts under the search tab and fills the 4 points left below the buttons. To
  // follow the other tab it has to be moved.
  auto arrow = std::make_shared<platform::ImageView>(Rect(ChannelSearchViewController::kSearchTabArrowX, kTabHeight - 4, 80, 4));
  arrow->setBackgroundColor(channelRowBlue());
  root->addSubview(arrow);

  const float paneHeight = height - kTabHeight;
  auto pane = std::make_shared<platform::View>(Rect(0, kTabHeight, kWidth, paneHeight));
  pane->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(pane);
  // This view just draws the rounded border. The text field is inset by 10 at the sides and 4
  // above and below, and is added afterwards so that it lies on top.
  auto frame = std::make_shared<platform::ImageView>(Rect(10, 8, 300, 36));
  frame->setBackgroundColor(Color::whiteColor());
  frame->layer().cornerRadius = 6;
  frame->layer().borderWidth = 1;
  frame->layer().borderColor = Color::white(0.8f);
  pane->addSubview(frame);
  auto field = std::make_shared<platform::TextField>(Rect(20, 12, 280, 28));
  field->font = Font::systemFontOfSize(15);
  field->setPlaceholder("频道号或频道名称");
  field->setAccessibilityLabel("ChannelSearchField");
  pane->addSubview(field);
  auto header = std::make_shared<platform::View>(Rect(0, ChannelSearchViewController::kSearchBarHeight, kWidth, 30));
  header->setBackgroundColor(Color::white(0.93f));
  // While hidden the header takes no room, because the table starts at the same y. The table is
  // also added later, so a visible header would lie beneath it unless one of them is moved.
  header->setHidden(true);
  auto count = label(Rect(12, 0, 296, 30), 13, Color::white(0.4f));
  header->addSubview(count);
  pane->addSubview(header);
  auto table = std::make_shared<platform::TableView>(
      Rect(0, ChannelSearchViewController::kSearchBarHeight, kWidth, paneHeight - ChannelSearchViewController::kSearchBarHeight));
  table->setBackgroundColor(Color::clear());
  pane->addSubview(table);

  // The page is left empty here and added last, so it covers the search page whenever both are
  // visible. Its height equals the one buildMyChannelPage computes for its root.
  auto mine = std::make_shared<platform::View>(Rect(0, kTabHeight, kWidth, paneHeight));
  mine->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(mine);

  // Only a matching owner is wired. Its fields and tab actions are set before setView, so code run
  // by that call can already use them.
  if (screen) {
    screen->mainPane = pane;
    screen->searchTextField = field;
    screen->textFiledFrameView = frame;
    screen->contentTableView = table;
    screen->tableHeaderView = header;
    screen->contentLabel = count;
    screen->searchChannelButton = searchTab;
    screen->myChannelButton = mineTab;
    screen->tabIndicatorArrow = arrow;
    screen->myChannelView = mine;
    connect(*searchTab, screen, "onSwitchToSearch", &ChannelSearchViewController::onSwitchToSearch);
    connect(*mineTab, screen, "onSwitchToMine", &ChannelSearchViewController::onSwitchToMine);
    screen->setView(root);
  }
  return {root};
}

// The icon spans y 10 to 26 and the label 8 to 28, so both are centred on 18. The icon's picture
// is left for the cell to set.
platform::Layouts::Objects buildKeywordRow(platform::Object*) {
  auto cell = std::make_shared<ChannelHistoryCell>();
  cell->setFrame(Rect(0, 0, kWidth, ChannelSearchViewController::kKeywordRowHeight));
  cell->setBackgroundColor(Color::clear());
  cell->icon = std::make_shared<platform::ImageView>(Rect(14, 10, 16, 16));
  cell->contentView()->addSubview(cell->icon);
  cell->asidLabel = label(Rect(40, 8, 260, 20), 15, Color::white(0.25f));
  cell->contentView()->addSubview(cell->asidLabel);
  return {cell};
}

// The logo ends at x 60 and the text column starts at 70. The count on the right ends at 258 + 52
// = 310, which mirrors the left margin of 10.
platform::Layouts::Objects buildResultRow(platform::Object*) {
  auto cell = std::make_shared<ChannelSearchCell>();
  cell->setFrame(Rect(0, 0, kWidth, ChannelSearchViewController::kResultRowHeight));
  cell->setBackgroundColor(Color::clear());
  auto* c = cell->contentView();
  cell->channelIcon = std::make_shared<platform::ImageView>(Rect(10, 7, 50, 50));
  c->addSubview(cell->channelIcon);
  cell->listeningIcon = std::make_shared<platform::ImageView>(Rect(70, 11, 16, 16));
  cell->listeningIcon->setImage(platform::imageNamed(ChannelItemContentView::kListeningImage));
  c->addSubview(cell->listeningIcon);
  // The name starts at the same x as the listening icon, so the two overlap as built. When the
  // icon is shown the name has to move right, and when it is hidden this position already fits.
  cell->descriptionLabel = label(Rect(70, 8, ChannelSearchCell::kNameWidth, 22), 15);
  c->addSubview(cell->descriptionLabel);
  // Starts hidden and with no width, at the name's own origin, font size and height. It needs both
  // a width and a position before it can be shown over part of the name.
  cell->keywordsLabel = label(Rect(70, 8, 0, 22), 15);
  cell->keywordsLabel->setHidden(true);
  c->addSubview(cell->keywordsLabel);
  cell->asidLabel = label(Rect(70, 36, 120, 18), 13);
  c->addSubview(cell->asidLabel);
  cell->onlineCountImg = std::make_shared<platform::ImageView>(Rect(240, 38, 14, 14));
  cell->onlineCountImg->setImage(platform::imageNamed("icon_channel_online_count.png"));
  c->addSubview(cell->onlineCountImg);
  cell->onlineCountLabel = label(Rect(258, 36, 52, 18), 13);
  c->addSubview(cell->onlineCountLabel);
  return {cell};
}

// Returns two separate objects: the page's root and a cell that stands in for the rows when there
// are no channels. The cell is not inside the root, so something must hold on to it, which the
// page's field does.
platform::Layouts::Objects buildMyChannelPage(platform::Object* owner) {
  auto* page = dynamic_cast<ChannelCategoryController*>(owner);
  // The tabs belong to the enclosing search screen, so their height is taken off here as well.
  const float height = contentHeight() - kTabHeight;
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, height));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, kWidth, height));
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table->separatorColor = Color::white(0.85f);
  root->addSubview(table);
  auto placeholder = std::make_shared<platform::TableViewCell>();
  placeholder->setFrame(Rect(0, 0, kWidth, ChannelCategoryController::kPlaceholderHeight));
  placeholder->setBackgroundColor(Color::clear());
  auto note = label(Rect(20, 90, 280, 60), 15, Color::white(0.45f));
  // The text contains a line break, so a limit of one line would lose its second half.
  note->setNumberOfLines(2);
  note->setTextAlignment(platform::TextAlignment::Center);
  note->setText("还没有访问过的频道，\n也还没有加入或收藏频道");
  placeholder->contentView()->addSubview(note);
  if (page) {
    page->myTableView = table;
    page->meNoChannelTableCell = placeholder;
    page->setView(root);
  }
  return {root, placeholder};
}

platform::Layouts::Objects buildSectionHeader(platform::Object*) {
  auto header = std::make_shared<HistoryHeaderView>(Rect(0, 0, kWidth, ChannelCategoryController::kHeaderHeight));
  // The background fills the header and is added before the title, which would otherwise be
  // covered. Its picture is not set here.
  header->bgImage = std::make_shared<platform::ImageView>(Rect(0, 0, kWidth, ChannelCategoryController::kHeaderHeight));
  header->addSubview(header->bgImage);
  header->typeTitle = label(Rect(14, 20, 290, 28), 15, Color::white(0.3f));
  header->addSubview(header->typeTitle);
  return {header};
}

// The owner is a ChannelItemContentView rather than a cell, and it receives the finished tree in
// its contentView field. The views stay in local variables until the end, so the row can also be
// built without an owner.
platform::Layouts::Objects buildChannelRow(platform::Object* owner) {
  auto* item = dynamic_cast<ChannelItemContentView*>(owner);
  auto content = std::make_shared<platform::View>(Rect(0, 0, kWidth, 64));
  content->setBackgroundColor(Color::clear());
  auto logo = std::make_shared<platform::ImageView>(Rect(10, 7, 50, 50));
  content->addSubview(logo);
  // Unlike the result row, this icon gets no image here. It is centred on the name's line, since 9
  // + 10 and 8 + 11 both give 19, and it also starts at the name's x.
  auto icon = std::make_shared<platform::ImageView>(Rect(70, 9, 20, 20));
  content->addSubview(icon);
  auto name = label(Rect(70, 8, ChannelItemContentView::kNameAreaWidth, 22), 15);
  content->addSubview(name);
  auto id = label(Rect(70, 36, 120, 18), 13);
  content->addSubview(id);
  auto countImg = std::make_shared<platform::ImageView>(Rect(240, 38, 14, 14));
  countImg->setImage(platform::imageNamed("icon_channel_online_count.png"));
  content->addSubview(countImg);
  auto count = label(Rect(258, 36, 52, 18), 13);
  content->addSubview(count);
  // Each field has to be paired with the view built for its place. The three labels share one
  // type, so the compiler would not notice if two of them were swapped.
  if (item) {
    item->contentView = content;
    item->imageView = logo;
    item->listeningIcon = icon;
    item->descriptionLabel = name;
    item->idLabel = id;
    item->countImg = countImg;
    item->countLabel = count;
  }
  return {content};
}

}  // namespace

void registerChannelSearchLayouts() {
  using platform::Layouts;
  // The key tested is the first one registered below and stands for the group. A second call,
  // direct or through registerDirectoryLayouts, therefore returns at once.
  if (Layouts::has("ChannelSearchViewController")) return;
  Layouts::registerLayout("ChannelSearchViewController", buildSearchScreen);
  Layouts::registerLayout(ChannelHistoryCell::kIdentifier, buildKeywordRow);
  Layouts::registerLayout(ChannelSearchCell::kIdentifier, buildResultRow);
  Layouts::registerLayout("ChannelCategoryController", buildMyChannelPage);
  Layouts::registerLayout(kHistoryHeaderLayout, buildSectionHeader);
  Layouts::registerLayout(kChannelItemLayout, buildChannelRow);
}
