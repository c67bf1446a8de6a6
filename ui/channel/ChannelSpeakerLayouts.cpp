// The layouts of the room's speaker widgets: what each shows and where, with outlets and actions connected
// to the owner.
#include "ui/channel/ChannelSpeakerLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "ui/channel/ChannelMicqueueCell.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerListCell.h"
#include "ui/channel/ChannelSpeakerListViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;

template <class Owner>
void connect(platform::Control& control, Owner* owner, const char* name, void (Owner::*action)()) {
  control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                    platform::ControlEventTouchUpInside);
}

std::shared_ptr<platform::Label> label(const Rect& frame, float size, const Color& color) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  l->setUserInteractionEnabled(false);
  return l;
}

std::shared_ptr<platform::ImageView> image(const Rect& frame, const char* name) {
  auto v = std::make_shared<platform::ImageView>(frame);
  if (name) v->setImage(platform::imageNamed(name));
  v->setUserInteractionEnabled(false);
  return v;
}

// The panel's own view: folded to no height below the open video (not clipping), its row still takes the
// touches where it is drawn.
class SpeakerPanelView : public platform::View {
 public:
  using platform::View::View;
  bool pointInside(platform::Point point, const platform::Event* event) const override {
    if (platform::View::pointInside(point, event)) return true;
    if (clipsToBounds()) return false;
    for (const auto& child : subviews())
      if (!child->isHidden() && child->frame().contains(point)) return true;
    return false;
  }
};

// The current-speaker panel: the round picture with the speaking mask over it, the name, the flowers and
// time below it with the chorus mark after them, the follow button and the queue arrow at the right; the
// status line takes the whole width when nobody is shown.
platform::Layouts::Objects buildSpeakerPanel(platform::Object* owner) {
  auto root = std::make_shared<SpeakerPanelView>(Rect(0, 0, kWidth, 60));
  root->setBackgroundColor(Color::clear());
  // The room folds the panel to no height while its title bar is away and says whether the row then
  // still shows (below the open video, on its own ground) or nothing of it does.
  root->setClipsToBounds(true);
  auto ground = std::make_shared<platform::View>(Rect(0, 0, kWidth, 60));
  ground->setBackgroundColor(Color::rgba(0.07f, 0.09f, 0.13f, 0.6f));
  ground->setUserInteractionEnabled(false);
  root->addSubview(ground);
  auto group = std::make_shared<platform::View>(Rect(10, 5, 50, 50));
  group->setBackgroundColor(Color::clear());
  auto picture = image(Rect(0, 0, 50, 50), nullptr);
  group->addSubview(picture);
  auto mask = std::make_shared<platform::Button>(Rect(-2, -2, 54, 54));
  mask->setUserInteractionEnabled(false);
  mask->setHidden(true);
  group->addSubview(mask);
  root->addSubview(group);
  auto detail = std::make_shared<platform::Button>(Rect(0, 0, 200, 60));
  detail->setAccessibilityLabel("SpeakerDetail");
  root->addSubview(detail);
  auto name = label(Rect(70, 8, 160, 20), 15, Color::whiteColor());
  auto status = label(Rect(10, 20, 260, 20), 14, Color::whiteColor());
  status->setTextAlignment(platform::TextAlignment::Center);
  status->setHidden(true);
  auto flower = image(Rect(70, 36, 14, 14), "icon_pindao_flower.png");
  auto flowers = label(Rect(88, 35, 30, 16), 12, Color::whiteColor());
  auto clock = image(Rect(128, 36, 14, 14), "icon_pindao_time.png");
  auto time = label(Rect(143, 35, 40, 16), 12, Color::whiteColor());
  auto chorus = label(Rect(190, 35, 50, 16), 12, Color::rgba(1, 0.8f, 0.3f));
  chorus->setText("连麦中");
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{name, status, flower, flowers, clock,
                                                                              time, chorus})
    root->addSubview(v);
  auto follow = std::make_shared<platform::Button>(Rect(222, 15, 50, 30));
  follow->setTitle("关注", platform::ControlStateNormal);
  follow->setTitle("已关注", platform::ControlStateSelected);
  follow->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  follow->titleLabel()->setFont(platform::Font::systemFontOfSize(13));  // "已关注" fits the button
  follow->setBackgroundImage(platform::imageNamed("btn_pindao_follow.png"), platform::ControlStateNormal);
  root->addSubview(follow);
  auto arrow = image(Rect(292, 22, 16, 16), nullptr);
  root->addSubview(arrow);
  auto queue = std::make_shared<platform::Button>(Rect(276, 0, 44, 60));
  queue->setAccessibilityLabel("SpeakerQueue");
  root->addSubview(queue);
  if (auto* panel = dynamic_cast<ChannelSpeakerViewController*>(owner)) {
    panel->iconViewGroup = group;
    panel->iconImage = picture;
    panel->speakingBtn = mask;
    panel->nameLabel = name;
    panel->statusLabel = status;
    panel->flowerImage = flower;
    panel->flowerLabel = flowers;
    panel->timeImage = clock;
    panel->timeLabel = time;
    panel->multiMicLabel = chorus;
    panel->btnImage = arrow;
    panel->micqueueBtn = queue;
    panel->followSpeakerButton = follow;
    connect(*follow, panel, "followSpeakerPressed:", &ChannelSpeakerViewController::followSpeakerPressed);
    connect(*detail, panel, "showSpeakerDetail:", &ChannelSpeakerViewController::showSpeakerDetail);
    connect(*queue, panel, "showMicqueuPressed:", &ChannelSpeakerViewController::showMicqueuPressed);
    panel->setView(root);
  }
  return {root};
}

// The free-talk speaker list: a clear view with the table, which the controller sizes to its rows.
platform::Layouts::Objects buildSpeakerList(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, 164));
  root->setBackgroundColor(Color::clear());
  auto table = std::make_shared<platform::TableView>(Rect(0, 164, kWidth, 0));
  table->setBackgroundColor(Color::rgba(0, 0, 0, 0.3f));
  table->rowHeight = ChannelSpeakerListViewController::kRowHeight;
  root->addSubview(table);
  if (auto* list = dynamic_cast<ChannelSpeakerListViewController*>(owner)) {
    list->speakerTableView = table;
    list->setView(root);
  }
  return {root};
}

// A speaker row: the portrait with its speaking frame, a tap on which opens the profile, and the name.
platform::Layouts::Objects buildSpeakerListCell(platform::Object*) {
  auto cell = std::make_shared<ChannelSpeakerListCell>();
  cell->setFrame(Rect(0, 0, kWidth, ChannelSpeakerListViewController::kRowHeight));
  cell->setBackgroundColor(Color::clear());
  auto* content = cell->contentView();
  cell->iconImage = image(Rect(12, 4, 33, 33), nullptr);
  cell->iconMaskImageView = std::make_shared<platform::Button>(Rect(9, 1, 39, 39));
  cell->iconMaskImageView->setBackgroundImage(platform::imageNamed("icon_pindao_speaker_mask.png"),
                                              platform::ControlStateNormal);
  cell->iconMaskImageView->setUserInteractionEnabled(false);
  auto portraitButton = std::make_shared<platform::Button>(Rect(9, 1, 39, 39));
  portraitButton->setAccessibilityLabel("SpeakerPortrait");
  cell->nameLabel = label(Rect(56, 10, 220, 20), 14, Color::whiteColor());
  content->addSubview(cell->iconImage);
  content->addSubview(cell->iconMaskImageView);
  content->addSubview(cell->nameLabel);
  content->addSubview(portraitButton);
  connect(*portraitButton, cell.get(), "iconButtonPressed:", &ChannelSpeakerListCell::iconButtonPressed);
  return {cell};
}

// The speaker queue: the table over the join and leave button with the microphone mark on it. Placed 240
// points down the room, over the input bar it hides, it reaches the bottom of the room's 460 points.
platform::Layouts::Objects buildMicqueue(platform::Object* owner) {
  constexpr float kHeight = 220;
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  root->setBackgroundColor(Color::rgba(0.05f, 0.08f, 0.12f, 1));
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, kWidth, kHeight - 48));
  table->setAutoresizingMask(platform::FlexibleHeight);
  table->setBackgroundColor(Color::clear());
  table->rowHeight = 44;
  root->addSubview(table);
  auto background = std::make_shared<platform::View>(Rect(0, kHeight - 48, kWidth, 48));
  background->setAutoresizingMask(platform::FlexibleTopMargin);
  background->setBackgroundColor(Color::rgba(0, 0, 0, 0.4f));
  root->addSubview(background);
  auto button = std::make_shared<platform::Button>(Rect(60, 6, 200, 36));
  button->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  // A refusal (no guests, queue closed) is read in light grey letters on the dimmed button, which the dark
  // ground under it makes a dark blue.
  button->setTitleColor(Color::white(0.8f), platform::ControlStateDisabled);
  button->setBackgroundImage(platform::imageNamed("btn_pindao_maixu.png"), platform::ControlStateNormal);
  background->addSubview(button);
  auto icon = image(Rect(12, 8, 20, 20), "icon_pindao_maixu_join.png");
  button->addSubview(icon);
  if (auto* queue = dynamic_cast<ChannelMicqueueViewController*>(owner)) {
    queue->micqueueTableView = table;
    queue->micButton = button;
    queue->micIconOnButton = icon;
    queue->btnBackgroundView = background;
    connect(*button, queue, "micButtonPressed:", &ChannelMicqueueViewController::micButtonPressed);
    queue->setView(root);
  }
  return {root};
}

// A queue row: the portrait, the numbered name, the speaking and shared-microphone marks.
platform::Layouts::Objects buildMicqueueCell(platform::Object*) {
  auto cell = std::make_shared<ChannelMicqueueCell>();
  cell->setFrame(Rect(0, 0, kWidth, 44));
  cell->setBackgroundColor(Color::clear());
  auto* content = cell->contentView();
  cell->iconImage = image(Rect(10, 4, 36, 36), nullptr);
  cell->nameLabel = std::make_shared<SegmentColorLabel>(Rect(56, 12, 200, 20));
  cell->nameLabel->setFont(platform::Font::systemFontOfSize(14));
  cell->nameLabel->setBackgroundColor(Color::clear());
  cell->speakingTipIcon = image(Rect(262, 14, 16, 16), "icon_pindao_maixu_speaking.png");
  cell->speakingTipIcon->setHidden(true);
  cell->multiMicImage = image(Rect(288, 14, 16, 16), nullptr);
  for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
           cell->iconImage, cell->nameLabel, cell->speakingTipIcon, cell->multiMicImage})
    content->addSubview(v);
  return {cell};
}

}  // namespace

void registerChannelSpeakerLayouts() {
  if (platform::Layouts::has("ChannelSpeakerViewController")) return;
  platform::Layouts::registerLayout("ChannelSpeakerViewController", buildSpeakerPanel);
  platform::Layouts::registerLayout("ChannelSpeakerListViewController", buildSpeakerList);
  platform::Layouts::registerLayout("ChannelSpeakerListCell", buildSpeakerListCell);
  platform::Layouts::registerLayout("ChannelMicqueueViewController", buildMicqueue);
  platform::Layouts::registerLayout("ChannelMicqueueCell", buildMicqueueCell);
}
