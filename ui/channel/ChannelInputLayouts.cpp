// The layouts of the room's input bar and its text entry: what each shows and where, with outlets and
// actions connected to the owner.
#include "ui/channel/ChannelInputLayouts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextInput.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/InputChannelMessageView.h"
#include "ui/widgets/CircleAnimationView.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kButton = 44;
// Centres a button in the bar: (56 - 44) / 2 = 6. The bar takes the message button's width and y
// for the other slots too, so this sets the row for all four.
constexpr float kButtonY = 6;

// Owner is deduced from both the pointer and the method, so the method must be declared in that
// very class and not in a base. The lambda keeps the owner as a raw pointer, so the control must
// not fire once the owner is gone.
template <class Owner>
void connect(platform::Control& control, Owner* owner, const char* name, void (Owner::*action)(),
             uint32_t events = platform::ControlEventTouchUpInside) {
  control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }), events);
}

std::shared_ptr<platform::Button> iconButton(const Rect& frame, const char* image, const char* label) {
  auto b = std::make_shared<platform::Button>(frame);
  if (image) b->setBackgroundImage(platform::imageNamed(image), platform::ControlStateNormal);
  b->setAccessibilityLabel(label);
  return b;
}

// The bar: four square slots that the bar places itself; inside the flower group the send button and the
// growing pie share the square with the count in its lower right corner, inside the speak group the
// microphone, its blinking light and the waiting pie.
platform::Layouts::Objects buildInputBar(platform::Object* owner) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, ChannelInputViewController::kBarHeight));
  root->setBackgroundColor(Color::rgba(0.13f, 0.15f, 0.19f, 0.94f));
  // The x values 264, 208, 152 and 96 are only starting places, 56 apart; relayoutViewButtons()
  // moves the groups as others hide or show.
  auto message =
      iconButton(Rect(264, kButtonY, kButton, kButton), "icon_pindao_gp_xiaoxi.png", "ChannelInputMessage");

  auto flowers = std::make_shared<platform::View>(Rect(208, kButtonY, kButton, kButton));
  flowers->setAccessibilityLabel("ChannelInputFlowers");
  auto sendFlower = iconButton(Rect(0, 0, kButton, kButton), ChannelInputViewController::kFlowerImage,
                               "ChannelInputSendFlower");
  auto pie = std::make_shared<CircleAnimationView>(Rect(4, 4, 36, 36));
  // The pie lies over the send button's square, so touches have to pass through it to the group
  // below, which takes the drag.
  pie->setUserInteractionEnabled(false);
  // Ends at x = 26 + 18 = 44, the group's right edge, so with right alignment a longer number
  // grows to the left.
  auto count = std::make_shared<platform::Label>(Rect(26, 28, 18, 14));
  count->setFont(platform::Font::boldSystemFontOfSize(11));
  count->setTextColor(Color::whiteColor());
  count->setBackgroundColor(Color::clear());
  count->setTextAlignment(platform::TextAlignment::Right);
  count->setUserInteractionEnabled(false);
  // Added from back to front: the count goes last so that it stays readable over the button or the
  // pie.
  flowers->addSubview(sendFlower);
  flowers->addSubview(pie);
  flowers->addSubview(count);

  auto gift =
      iconButton(Rect(152, kButtonY, kButton, kButton), "icon_pindao_gp_liwu.png", "ChannelInputGift");

  auto speak = std::make_shared<platform::View>(Rect(96, kButtonY, kButton, kButton));
  speak->setAccessibilityLabel("ChannelInputSpeak");
  auto mic =
      iconButton(Rect(0, 0, kButton, kButton), ChannelInputViewController::kMicImage, "ChannelInputMic");
  auto light = std::make_shared<platform::ImageView>(Rect(32, 2, 10, 10));
  light->setImage(platform::imageNamed("icon_pindao_gp_deng.png"));
  light->setUserInteractionEnabled(false);
  auto micPie = std::make_shared<CircleAnimationView>(Rect(4, 4, 36, 36));
  micPie->setUserInteractionEnabled(false);
  speak->addSubview(mic);
  speak->addSubview(light);
  speak->addSubview(micPie);

  // The casts give the braced list one element type; with buttons and plain views mixed it could
  // not be deduced.
  for (const std::shared_ptr<platform::View>& v : {std::static_pointer_cast<platform::View>(message), flowers,
                                                   std::static_pointer_cast<platform::View>(gift), speak})
    root->addSubview(v);

  // An owner of another class gets the views back but no outlets or actions.
  if (auto* bar = dynamic_cast<ChannelInputViewController*>(owner)) {
    bar->inputMessageButton = message;
    bar->flowerView = flowers;
    bar->sendFlowerButton = sendFlower;
    bar->flowerAnimationView = pie;
    bar->flowerCountLabel = count;
    bar->giftButton = gift;
    bar->speakView = speak;
    bar->speakButton = mic;
    bar->speakLight = light;
    bar->micAnimationView = micPie;
    connect(*message, bar, "inputMessagePressed", &ChannelInputViewController::inputMessagePressed);
    connect(*sendFlower, bar, "sendFlowerButtonPressed",
            &ChannelInputViewController::sendFlowerButtonPressed);
    connect(*gift, bar, "giftButtonPressed", &ChannelInputViewController::giftButtonPressed);
    connect(*mic, bar, "speakButtonPressed", &ChannelInputViewController::speakButtonPressed);
    // Handed over once the outlets are set, because viewDidLoad() and the layout methods work
    // through them.
    bar->setView(root);
  }
  return {root};
}

// The text entry: the smiley switch at the left, the field over its rounded background and the send
// button at the right; the guest's cover lies over the field.
platform::Layouts::Objects buildMessageView(platform::Object* owner) {
  auto content = std::make_shared<platform::View>(Rect(0, 0, kWidth, 44));
  content->setBackgroundColor(Color::white(0.93f));
  auto smile = iconButton(Rect(4, 4, 36, 36), InputChannelMessageView::kSmileyImage, "ChannelInputSmiley");
  auto background = std::make_shared<platform::ImageView>(Rect(44, 6, 212, 32));
  // Starts 10 in from the background's left end and stops 8 short of its right, with 2 above and
  // below, so the text keeps off the rounded ends.
  auto field = std::make_shared<platform::TextField>(Rect(54, 8, 194, 28));
  field->font = platform::Font::systemFontOfSize(14);
  field->setAccessibilityLabel("ChannelInputField");
  // Has the same rectangle as the background and is added after the field, so while it shows, a
  // tap there goes to guestClickButton() instead of the field.
  auto guestCover = std::make_shared<platform::Button>(Rect(44, 6, 212, 32));
  auto send = std::make_shared<platform::Button>(Rect(262, 6, 54, 32));
  send->setTitle("发送", platform::ControlStateNormal);
  send->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  // Darker while there is nothing to send, yet still readable: the tests want the title to stand
  // out from the button by more than 0.4 in both states.
  send->setTitleColor(Color::white(0.3f), platform::ControlStateDisabled);
  for (const std::shared_ptr<platform::View>& v :
       {std::static_pointer_cast<platform::View>(smile), std::static_pointer_cast<platform::View>(background),
        std::static_pointer_cast<platform::View>(field), std::static_pointer_cast<platform::View>(guestCover),
        std::static_pointer_cast<platform::View>(send)})
    content->addSubview(v);
  if (auto* entry = dynamic_cast<InputChannelMessageView*>(owner)) {
    entry->contentView = content;
    entry->roundBgView = background;
    entry->myTextField = field;
    entry->sendButton = send;
    entry->buttonChangeSmileAndKeyboard = smile;
    entry->guestBgButton = guestCover;
    connect(*smile, entry, "clickSmileButton", &InputChannelMessageView::clickSmileButton);
    connect(*send, entry, "clickSend", &InputChannelMessageView::clickSend);
    connect(*guestCover, entry, "guestClickButton", &InputChannelMessageView::guestClickButton);
    // Listens for edits instead of the default touch, so the send button can follow the text as it
    // is typed or emptied.
    connect(*field, entry, "valueChanged", &InputChannelMessageView::valueChanged,
            platform::ControlEventEditingChanged);
  }
  return {content};
}

}  // namespace

void registerChannelInputLayouts() {
  // Only the first name is checked, as both layouts are registered together; a further layout
  // belongs below this line too.
  if (platform::Layouts::has("ChannelInputViewController")) return;
  platform::Layouts::registerLayout("ChannelInputViewController", buildInputBar);
  platform::Layouts::registerLayout("InputChannelMessageView", buildMessageView);
}
