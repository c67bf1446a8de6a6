// The layouts of the sub-channel list: what each shows and where, with outlets and actions connected to the
// owner.
#include "ui/channel/SubChannelLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "ui/channel/SubChannelViewController.h"
#include "ui/channel/SubChannelViews.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

using platform::Color;
using platform::Rect;

namespace {

// The screen, header and row are all laid out at this width, and their x positions are literals
// chosen for it: the header's portrait ends at 270 + 36 = 306, 14 points short of the right edge.
constexpr float kWidth = 320;

// The closure keeps the owner as a plain pointer and so does not extend its life. A section header
// owns the buttons that call it back; a shared pointer captured here would make the two keep each
// other alive.
template <class Owner>
void connect(platform::Control& control, Owner* owner, const char* name, void (Owner::*action)(),
             uint32_t events = platform::ControlEventTouchUpInside) {
  control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }), events);
}

// A null name leaves the view without a picture, as for portraits, which are filled in later.
// Interaction is off so that a touch on the picture goes to what lies beneath it.
std::shared_ptr<platform::ImageView> image(const Rect& frame, const char* name) {
  auto v = std::make_shared<platform::ImageView>(frame);
  if (name) v->setImage(platform::imageNamed(name));
  v->setUserInteractionEnabled(false);
  return v;
}

std::shared_ptr<platform::Label> label(const Rect& frame, float size) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setBackgroundColor(Color::clear());
  l->setUserInteractionEnabled(false);
  return l;
}

// The list: the table under the navigation bar and the close button for the bar's left item.
platform::Layouts::Objects buildList(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, 416));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::whiteColor());
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, kWidth, 416));
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table->rowHeight = 44;
  root->addSubview(table);
  // The button is not a subview of the root. It is handed over through the outlet and as the
  // second returned object.
  auto close = Kivo2NavigationBarButtonItem::textButton("关闭", 50);
  // With another owner, or none, the views are still built and returned, but no outlet is set and
  // the button has no action.
  if (auto* list = dynamic_cast<SubChannelViewController*>(owner)) {
    list->subChannelList = table;
    list->closeButton = close;
    connect(*close, list, "onCloseButtonPressed:", &SubChannelViewController::onCloseButtonPressed);
    list->setView(root);
  }
  return {root, close};
}

// A section header: the open or closed indicator with the extend button over it at the left, the marker,
// the name and count, the portrait or the lock at the right; a tap anywhere else enters the channel.
platform::Layouts::Objects buildSection(platform::Object*) {
  auto header = std::make_shared<SubViewSectionView>(Rect(0, 0, kWidth, 48));
  // Added before the other subviews, so it lies beneath them and gets the touches that the
  // pictures and labels let through.
  auto tap = std::make_shared<platform::Button>(Rect(0, 0, kWidth, 48));
  tap->setAccessibilityLabel("SectionHeader");
  header->addSubview(tap);
  // The three indicators share one frame and none is hidden here, so whoever fills the header must
  // show at most one.
  header->sectionOpen = image(Rect(12, 17, 14, 14), "subchannel_section_open.png");
  header->sectionClose = image(Rect(12, 17, 14, 14), "subchannel_section_close.png");
  header->sectionCloseRed = image(Rect(12, 17, 14, 14), "subchannel_section_close_red.png");
  header->weizhiImg = image(Rect(47, 9, 14, 14), "subchannel_weizhi.png");  // on the name's line
  // Name and marker both start at x 47, so the name has to move right whenever the marker shows.
  // In a row, which starts at 46, the marked name begins at 46 + 14 + 8 = 68.
  header->subChannelName = label(Rect(47, 6, 200, 20), 16);
  header->subChannelNum = label(Rect(47, 28, 200, 14), 11);
  header->touxiang = image(Rect(270, 6, 36, 36), nullptr);
  header->touxiang->setClipsToBounds(true);
  // Half of the 36-point side, which together with the clipping makes the portrait round; a new
  // size needs a new radius.
  header->touxiang->layer().cornerRadius = 18;
  // Lies within the portrait's frame (282 to 298 inside 270 to 306), so the two are alternatives.
  header->lockImg = image(Rect(282, 16, 16, 16), "subchannel_lock.png");
  header->extendButton = std::make_shared<platform::Button>(Rect(0, 0, 40, 48));
  header->extendButton->setAccessibilityLabel("SectionExtend");
  // The order is the stacking order: the extend button comes last and covers the indicators.
  for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
           header->sectionOpen, header->sectionClose, header->sectionCloseRed, header->weizhiImg,
           header->subChannelName, header->subChannelNum, header->touxiang, header->lockImg, header->extendButton})
    header->addSubview(v);
  auto* h = header.get();
  connect(*header->extendButton, h, "onOpenCloseBtn:", &SubViewSectionView::onOpenCloseBtn);
  connect(*tap, h, "onSectionView:", &SubViewSectionView::onSectionView);
  // A press reported here ends in onSectionView when lifted inside, or in onSectionViewCancell
  // when lifted outside or cancelled.
  connect(*tap, h, "onSectionViewDown:", &SubViewSectionView::onSectionViewDown, platform::ControlEventTouchDown);
  connect(*tap, h, "onSectionViewCancell:", &SubViewSectionView::onSectionViewCancell,
          platform::ControlEventTouchUpOutside | platform::ControlEventTouchCancel);
  return {header};
}

// A row: the marker, the name and count indented below the header's, the portrait or the lock at the right.
platform::Layouts::Objects buildCell(platform::Object*) {
  auto cell = std::make_shared<SubChannelCell>();
  cell->setFrame(Rect(0, 0, kWidth, 44));
  auto* content = cell->contentView();
  cell->weizhiImg = image(Rect(46, 8, 14, 14), "subchannel_weizhi.png");  // on the name's line
  cell->subChannelName = label(Rect(46, 5, 200, 20), 15);
  cell->subChannelNum = label(Rect(46, 26, 200, 14), 11);
  cell->touxiang = image(Rect(252, 5, 34, 34), nullptr);
  cell->touxiang->setClipsToBounds(true);
  cell->touxiang->layer().cornerRadius = 17;
  cell->lockImg = image(Rect(268, 14, 16, 16), "subchannel_lock.png");
  for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
           cell->weizhiImg, cell->subChannelName, cell->subChannelNum, cell->touxiang, cell->lockImg})
    content->addSubview(v);
  return {cell};
}

// Builds a half-transparent black strip with white text, inset 4 points at the sides and 2 above
// and below. The owner receives both as outlets, but adding the strip to a view is left to the
// caller.
platform::Layouts::Objects buildRemainTime(platform::Object* owner) {
  auto content = std::make_shared<platform::View>(Rect(0, 0, 80, 20));
  content->setBackgroundColor(Color::rgba(0, 0, 0, 0.5f));
  auto text = label(Rect(4, 2, 72, 16), 12);
  text->setTextColor(Color::whiteColor());
  content->addSubview(text);
  if (auto* view = dynamic_cast<RemainTimeView*>(owner)) {
    view->contentView = content;
    view->timeLabel = text;
  }
  return {content};
}

}  // namespace

void registerSubChannelLayouts() {
  // The four layouts are registered together, so the first name answers for all of them.
  if (platform::Layouts::has("SubChannelViewController")) return;
  platform::Layouts::registerLayout("SubChannelViewController", buildList);
  platform::Layouts::registerLayout("SubViewSectionView", buildSection);
  platform::Layouts::registerLayout("SubChannelCell", buildCell);
  platform::Layouts::registerLayout("RemainTimeView", buildRemainTime);
}
