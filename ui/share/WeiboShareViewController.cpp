/*
 * Runs a share screen that posts one text and one picture to up to four social networks and sums
 * up their answers in one message. buildShareScreen makes the views and stores them in the
 * controller, viewDidLoad fills them, and addTarget sets up a button, two icons and the selected
 * and unbound flags for each network, indexed by its engine number. A tap either flips the
 * selection or starts binding an account with WeiboShareEngine. Publishing counts the selected
 * networks, hands each post to the engine and then counts the answers down to zero, where the
 * screen reports the failures or closes itself. Notifications bring in the keyboard frame, text
 * changes, the downloaded picture and the public info that lets publishing start without a delay.
 */
#include "ui/share/WeiboShareViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Dispatch.h"
#include "platform/core/MainThread.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "service/share/SinaWeiboClient.h"
#include "service/share/WeiboShareModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "utils/files/FileUtils.h"

using platform::Rect;

// One network of the target bar.
struct WeiboShareViewController::Target {
  // Index into the per-network arrays, tag of the button and the number the engine uses in its
  // calls and answers.
  int engineNumber;
  int accountType;
  const char* normalImage;
  // Shown in the normal state while the network is deselected or unbound, and in the other button
  // states at all times.
  const char* offImage;
  const char* handler;
  // The method the button runs; handler is just the selector name registered with it.
  void (WeiboShareViewController::*tap)();
  const char* name;  // in the failure summary
};

namespace {

// Sizes of the layout, in points, under the navigation bar of the 320-point screen.
constexpr float kWidth = 320;
// 480 less the 20-point status bar and the 44-point navigation bar leaves 416.
constexpr float kRootHeight = 480 - 20 - 44;
constexpr float kTextTop = 8;
constexpr float kTextHeight = 280;
// The text panel ends at 8 + 280 = 288, so the bar starts 12 points below it until the keyboard
// moves both.
constexpr float kBarTop = 300;
constexpr float kBarHeight = 40;
constexpr float kTargetsHeight = 28;
constexpr float kCounterTop = 8;
constexpr float kCounterHeight = 24;
// With the keyboard up the bar sits this far above it, and the text panel ends this far above the bar.
constexpr float kAboveKeyboard = 40;
constexpr float kPanelGap = 8;

// Null when the owner is of another class; buildShareScreen then makes the views without
// connecting them.
WeiboShareViewController* ownerOf(platform::Object* owner) { return dynamic_cast<WeiboShareViewController*>(owner); }

std::shared_ptr<platform::Button> barButton(float width) {
  auto button = std::make_shared<platform::Button>(Rect(0, 0, width, 30));
  button->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(14));
  return button;
}

std::shared_ptr<platform::Button> panelButton(const Rect& frame, const std::string& title) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTitle(title, platform::ControlStateNormal);
  button->setTitleColor(platform::Color::rgba(0.2f, 0.45f, 0.75f), platform::ControlStateNormal);
  button->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  button->setBackgroundColor(platform::Color::white(1, 0.85f));
  button->layer().cornerRadius = 4;
  return button;
}

// viewDidLoad uses the views stored here without null checks, so a view added to the screen has to
// be assigned to its owner field here too. The button handlers hold a plain pointer to the owner
// and do not keep it alive.
platform::Layouts::Objects buildShareScreen(platform::Object* o) {
  auto* owner = ownerOf(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kRootHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);

  auto textPanel = std::make_shared<platform::View>(Rect(8, kTextTop, kWidth - 16, kTextHeight));
  textPanel->setBackgroundColor(platform::Color::whiteColor());
  textPanel->layer().cornerRadius = 6;
  // The panel is 304 wide: the editor takes the left 224, and the column from 232 to 296 holds the
  // photo and the two small buttons. The flexible height lets the editor shrink with the panel
  // when keyboardWillShow shortens it.
  auto input = std::make_shared<platform::TextView>(Rect(0, 0, 224, kTextHeight));
  input->setAutoresizingMask(platform::FlexibleHeight);
  input->font = platform::Font::systemFontOfSize(15);
  textPanel->addSubview(input);
  auto photo = std::make_shared<platform::ImageView>(Rect(236, 6, 56, 40));
  photo->setContentMode(platform::ContentMode::ScaleAspectFit);
  textPanel->addSubview(photo);
  auto copy = panelButton(Rect(232, 50, 64, 22), "复制");
  textPanel->addSubview(copy);
  auto accounts = panelButton(Rect(232, 76, 64, 22), "账号");
  textPanel->addSubview(accounts);
  root->addSubview(textPanel);

  auto bar = std::make_shared<platform::View>(Rect(0, kBarTop, kWidth, kBarHeight));
  bar->setBackgroundColor(platform::Color::white(0.93f, 0.9f));
  // The y of 0 is provisional, as viewWillAppear centres the strip on the counter. The strip ends
  // at 144, 8 points before the counter begins.
  auto targets = std::make_shared<platform::ScrollView>(Rect(8, 0, 136, kTargetsHeight));
  targets->showsHorizontalScrollIndicator = false;
  bar->addSubview(targets);
  auto counter = std::make_shared<platform::Label>(Rect(152, kCounterTop, kWidth - 160, kCounterHeight));
  counter->setFont(platform::Font::systemFontOfSize(12));
  counter->setTextAlignment(platform::TextAlignment::Right);
  counter->setTextColor(platform::Color::white(0.4f));
  counter->setBackgroundColor(platform::Color::clear());
  bar->addSubview(counter);
  root->addSubview(bar);

  auto share = barButton(60);
  auto close = barButton(60);
  if (owner) {
    owner->shareTextContainer = textPanel;
    owner->inputText = input;
    owner->photoImage = photo;
    owner->copyButton = copy;
    owner->bindingListButton = accounts;
    owner->shareSelectionBar = bar;
    owner->weiboBtnContainer = targets;
    owner->remainTextNum = counter;
    owner->shareButton = share;
    owner->closeButton = close;
    share->addTarget(owner, platform::Selector("shareButtonPressed:", [owner] { owner->shareButtonPressed(); }),
                     platform::ControlEventTouchUpInside);
    close->addTarget(owner, platform::Selector("closeButtonPressed:", [owner] { owner->closeButtonPressed(); }),
                     platform::ControlEventTouchUpInside);
    copy->addTarget(owner, platform::Selector("onCopyButtonPressed:", [owner] { owner->onCopyButtonPressed(); }),
                    platform::ControlEventTouchUpInside);
    accounts->addTarget(owner, platform::Selector("unBondingPressed:", [owner] { owner->unBondingPressed(); }),
                        platform::ControlEventTouchUpInside);
  }
  return {root};
}

std::string localized(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// The text without its last character (one code point).
std::string dropLastCharacter(std::string text) {
  // Without this check size() - 1 would wrap around on an empty text.
  if (text.empty()) return text;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte. The separator "、" is E3
  // 80 81: the loop passes 81 and 80, stops at E3, and the erase removes all three bytes.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
  return text;
}

}  // namespace

// Built once, on the first call. A position in this table is a place in the bar, not an engine
// number, so look a network up with targetOf instead of indexing.
const std::array<WeiboShareViewController::Target, 4>& WeiboShareViewController::targets() {
  // In the order of the bar, left to right.
  static const std::array<Target, 4> kTargets = {{
      {kShareTargetSinaWeibo, 1, "icon_huiyin_fx_sina", "icon_huiyin_fx_sina1", "onSelectShareDestButtonClicked:",
       &WeiboShareViewController::onSelectShareDestButtonClicked, "新浪"},
      {kShareTargetTencentWeibo, 2, "icon_huiyin_fx_tx", "icon_huiyin_fx_tx1", "onSelecQQweiboShareButtonClicked:",
       &WeiboShareViewController::onSelecQQweiboShareButtonClicked, "腾讯"},
      {kShareTargetRenren, 3, "icon_huiyin_fx_renren", "icon_huiyin_fx_renren1", "onSelectRenrenShareButtonClicked:",
       &WeiboShareViewController::onSelectRenrenShareButtonClicked, "人人"},
      {kShareTargetQZone, 4, "icon_huiyin_fx_qqzone", "icon_huiyin_fx_qqzone1", "onSelectTencentShareButtonClicked:",
       &WeiboShareViewController::onSelectTencentShareButtonClicked, "QQ空间"},
  }};
  return kTargets;
}

// Null for a number outside the table. LogInFinished relies on that to turn such a number away
// before it indexes selected_.
const WeiboShareViewController::Target* WeiboShareViewController::targetOf(int engineNumber) {
  for (const auto& t : targets())
    if (t.engineNumber == engineNumber) return &t;
  return nullptr;
}

void WeiboShareViewController::registerLayouts() {
  // Each new controller calls this, so a layout that is already there is left alone.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, buildShareScreen);
}

// The base gets just the layout name and the registration follows in the body, so the view must
// not be built before this constructor has run.
WeiboShareViewController::WeiboShareViewController() : ViewController(kLayoutName) {
  registerLayouts();
  auto& center = platform::NotificationCenter::defaultCenter();
  // Either of two notifications raises this flag, and shareButtonPressed then sends at once
  // instead of waiting.
  auto obtained = [this](const platform::Notification&) { obtainedPublicStr_ = true; };
  // The two observer members serve as keys: createdObserver_ groups what is heard from
  // construction on, loadedObserver_ what is heard once the view is loaded. Each group is removed
  // with one call.
  center.addObserver(&createdObserver_, kSinaWeiboUIDispearedNotification, obtained);
  center.addObserver(&createdObserver_, kWeiboShareGetPublicInfoNotification, obtained);
  center.addObserver(&createdObserver_, kWeiboShareThumbDownloadedNotification,
                     [this](const platform::Notification&) { showMyImag(); });
}

// The notification handlers capture a plain this, and the text view and the engine have it as
// their delegate, so each of these ties is cut before the object goes.
WeiboShareViewController::~WeiboShareViewController() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.removeObserver(&createdObserver_);
  center.removeObserver(&loadedObserver_);
  if (inputText) inputText->setDelegate(nullptr);
  WeiboShareEngine::shareEngine().clearDelegate(this);
}

// A strong reference for delayed blocks, which keeps the screen alive until they have run.
std::shared_ptr<WeiboShareViewController> WeiboShareViewController::self() {
  return std::static_pointer_cast<WeiboShareViewController>(sharedController());
}

platform::Button* WeiboShareViewController::targetButton(int target) const {
  platform::assertMainThread();
  // Null for a number outside 0 to 3, and also before the view is loaded and after it is unloaded.
  return target >= 0 && target < 4 ? buttons_[target].get() : nullptr;
}

void WeiboShareViewController::viewDidLoad() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle("分享");
  shareButton->setBackgroundImage(platform::imageNamed("pindaoleibiao_btn.png"), platform::ControlStateNormal);
  shareButton->setBackgroundImage(platform::imageNamed("pindaoleibiao_btn.png"), platform::ControlStateHighlighted);
  shareButton->setTitle("分享", platform::ControlStateNormal);
  shareButton->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  // Has to come before the addTarget loop, which enables the button again when it reaches the Sina
  // entry.
  shareButton->setEnabled(false);
  const std::string closeTitle = localized("closebuttontitle");
  closeButton->setTitle(closeTitle, platform::ControlStateNormal);
  closeButton->setTitle(closeTitle, platform::ControlStateHighlighted);
  closeButton->setBackgroundImage(platform::imageNamed("bg_common_right_btn.png"), platform::ControlStateNormal);
  closeButton->setBackgroundImage(platform::imageNamed("bg_common_right_btn_down.png"),
                                  platform::ControlStateHighlighted);
  closeButton->setTitleColor(platform::Color::rgba(0.2f, 0.2f, 0.2f), platform::ControlStateNormal);
  navigationItem().leftBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(closeButton);
  navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(shareButton);
  // Set before the delegate and the counter are in use, since both work from this limit.
  maxInputLength_ = kMaxInputLength;
  for (const auto& t : targets()) addTarget(t);
  inputText->setDelegate(this);
  inputText->setText(inputTextString_);
  // The text-change observer is registered further down, so the first count is shown by hand.
  updateCounter();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(&loadedObserver_, platform::kKeyboardWillShowNotification,
                     [this](const platform::Notification& n) { keyboardWillShow(n); });
  center.addObserver(&loadedObserver_, platform::kTextViewTextDidChangeNotification,
                     [this](const platform::Notification& n) {
                       // The notification is heard from any text view, so the sender is compared
                       // with the editor.
                       if (n.sender.get() == inputText.get()) updateCounter();
                     });
  // The view reaches the window when it is shown; the keyboard comes up then (see viewWillAppear).
  inputText->becomeFirstResponder();
  view()->setBackgroundColor(platform::Color::withPatternImage(platform::imageNamed("bg_huiyin_fx_boxbg.png")));
  showMyImag();
  // Puts the cursor ahead of the prefilled text, so the user's own words go first.
  inputText->setSelectedRange(platform::Range{0, 0});
  // The constructor also listens to this notification, under the other key: that handler marks the
  // public info as obtained, this one gives the editor back its cursor and keyboard.
  center.addObserver(&loadedObserver_, kSinaWeiboUIDispearedNotification,
                     [this](const platform::Notification&) { restoreEditor(); });
  // Cleared before the query is queued, so an answer to it cannot be wiped out by this line.
  obtainedPublicStr_ = false;
  // A weak reference here, unlike the other delayed calls: if the screen is gone by then, the
  // query is simply dropped.
  std::weak_ptr<WeiboShareViewController> weak = self();
  platform::dispatchAfterMain(0, [weak] {
    if (auto screen = weak.lock()) screen->queryPublicInfo();
  });
  tipString_.clear();
}

void WeiboShareViewController::viewWillAppear(bool) {
  platform::assertMainThread();
  // The target bar centred on the counter.
  const Rect label = remainTextNum->frame();
  Rect bar = weiboBtnContainer->frame();
  // Both frames are in the coordinates of the bar. For a counter at 8 with height 24 the middle is
  // 20, and a strip 28 high goes to 20 - 14 = 6.
  bar.origin.y = std::floor(label.y() + label.height() / 2) - bar.height() / 2;
  weiboBtnContainer->setFrame(bar);
}

void WeiboShareViewController::viewDidAppear(bool) {
  platform::assertMainThread();
  // The first showing brings the keyboard up for the editor (it had no window when the view loaded).
  if (!keyboardRaised_) {
    // Later appearances skip this, so the cursor and a dismissed keyboard stay as the user left
    // them.
    keyboardRaised_ = true;
    if (!inputText->isFirstResponder()) {
      inputText->becomeFirstResponder();
      inputText->setSelectedRange(platform::Range{0, 0});
    }
  }
}

// Releases the views, icons and texts but leaves the send counter and the selection alone, so
// answers still on their way are counted. Methods that can run after this point, such as
// updateCounter, showImage and showMyImag, check for null views for that reason.
void WeiboShareViewController::viewDidUnload() {
  platform::assertMainThread();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.removeObserver(&loadedObserver_);
  center.removeObserver(&createdObserver_);
  if (inputText) inputText->setDelegate(nullptr);
  inputText.reset();
  remainTextNum.reset();
  weiboBtnContainer.reset();
  photoImage.reset();
  shareTextContainer.reset();
  shareSelectionBar.reset();
  shareButton.reset();
  closeButton.reset();
  copyButton.reset();
  bindingListButton.reset();
  buttons_ = {};
  normalIcons_ = {};
  offIcons_ = {};
  myImage_.reset();
  inputTextString_.clear();
  tipString_.clear();
}

// Needs weiboBtnContainer and shareButton in place. Each call appends one button to the right end
// of the strip, so the call order is the visible order.
void WeiboShareViewController::addTarget(const Target& target) {
  const int n = target.engineNumber;
  auto stretched = [](const char* name) {
    auto image = platform::imageNamed(name);
    return image ? image->stretchableImage(kCapWidth, kCapWidth) : nullptr;
  };
  normalIcons_[n] = stretched(target.normalImage);
  offIcons_[n] = stretched(target.offImage);
  auto button = std::make_shared<platform::Button>(platform::ButtonType::Custom);
  button->setBackgroundImage(normalIcons_[n], platform::ControlStateNormal);
  // These states keep the off icon for good; showImage changes the normal state alone, and that is
  // where the selection is seen.
  for (uint32_t state : {platform::ControlStateHighlighted, platform::ControlStateDisabled,
                         platform::ControlStateSelected})
    button->setBackgroundImage(offIcons_[n], state);
  button->setTag(n);
  auto tap = target.tap;
  button->addTarget(this, platform::Selector(target.handler, [this, tap] { (this->*tap)(); }),
                    platform::ControlEventTouchUpInside);
  platform::Size content = weiboBtnContainer->contentSize();
  // The content width so far is the right edge of the last button. The first button sits at 0
  // without a gap; the second starts at one button width plus one gap.
  const float gap = content.width > 0 ? kTargetButtonGap : 0;
  button->setFrame(Rect(content.width + gap, 0, kTargetButtonWidth, weiboBtnContainer->frame().height()));
  content.width += kTargetButtonWidth + gap;
  weiboBtnContainer->setContentSize(content);
  weiboBtnContainer->addSubview(button);
  buttons_[n] = button;
  // A network starts out selected when an account is bound. Otherwise it is marked unbound,
  // deselected and given the off icon in the normal state as well.
  selected_[n] = true;
  unbound_[n] = false;
  if (!WeiboShareEngine::shareEngine().isBonding(n)) {
    unbound_[n] = true;
    selected_[n] = false;
    button->setBackgroundImage(offIcons_[n], platform::ControlStateNormal);
  }
  // The Sina entry enables sharing whether or not it is bound; shareButtonPressed checks the
  // bindings itself.
  if (n == kShareTargetSinaWeibo) shareButton->setEnabled(true);
}

void WeiboShareViewController::showImage(int n, bool on) {
  // The button can be missing, because boundNotice runs after a delay and the view may have been
  // unloaded meanwhile.
  if (buttons_[n]) buttons_[n]->setBackgroundImage(on ? normalIcons_[n] : offIcons_[n], platform::ControlStateNormal);
}

void WeiboShareViewController::queryPublicInfo() {
  // Without a model no query goes out; unless a notification raises the flag anyway, publishing
  // takes the delayed path.
  if (auto* model = ShareShell::shareModel())
    model->queryWeiboPublicInfo(std::nullopt, std::vector<int>{1, 2, 4, 3});
}

// ---------------------------------------------------------------------------------------------------------
// Targets and bindings.

void WeiboShareViewController::onSelectShareDestButtonClicked() {
  platform::assertMainThread();
  tapTarget(kShareTargetSinaWeibo);
}
void WeiboShareViewController::onSelecQQweiboShareButtonClicked() {
  platform::assertMainThread();
  tapTarget(kShareTargetTencentWeibo);
}
void WeiboShareViewController::onSelectRenrenShareButtonClicked() {
  platform::assertMainThread();
  tapTarget(kShareTargetRenren);
}
void WeiboShareViewController::onSelectTencentShareButtonClicked() {
  platform::assertMainThread();
  tapTarget(kShareTargetQZone);
}

// For an unbound network the tap starts binding and leaves the selection as it is; LogInFinished
// selects the network if that succeeds. For a bound one the tap flips the selection and its icon.
void WeiboShareViewController::tapTarget(int n) {
  if (unbound_[n]) {
    // Saved before the keyboard is dismissed, so that restoreEditor can put the cursor back once
    // the login screen has gone.
    inputTextCurRange_ = inputText->selectedRange();
    inputText->resignFirstResponder();
    WeiboShareEngine::shareEngine().Bonding(n, this);
    return;
  }
  selected_[n] = !selected_[n];
  showImage(n, selected_[n]);
}

void WeiboShareViewController::LogInFinished(int target) {
  platform::assertMainThread();
  MessageBox::show("绑定成功");
  if (!targetOf(target)) return;
  // The selection is set at once, while the icon and unbound_ wait for boundNotice. A tap in
  // between still goes to binding.
  selected_[target] = true;
  auto keep = self();
  platform::dispatchAfterMain(kBoundNoticeDelay, [keep, target] { keep->boundNotice(target); });
}

// BondingSInaWeiboNotify:, BondingQQWeiboNotify:, BondingRenrenWebNotify:, BondingQQZoneNotify:.
void WeiboShareViewController::boundNotice(int target) {
  // The binding is asked for again after the delay; if the engine does not confirm it, the network
  // stays unbound with its off icon.
  if (!WeiboShareEngine::shareEngine().isBonding(target)) return;
  unbound_[target] = false;
  showImage(target, true);
}

void WeiboShareViewController::LoginErrWithReuslt(const std::optional<platform::Error>&, int target) {
  platform::assertMainThread();
  // No flags change here, so the network stays unbound and the next tap starts binding again.
  if (targetOf(target)) MessageBox::show("绑定失败");
}

void WeiboShareViewController::restoreEditor() {
  platform::assertMainThread();
  if (!inputText) return;
  inputText->setSelectedRange(inputTextCurRange_);
  inputText->becomeFirstResponder();
}

// ---------------------------------------------------------------------------------------------------------
// Publishing.

void WeiboShareViewController::shareButtonPressed() {
  platform::assertMainThread();
  auto& engine = WeiboShareEngine::shareEngine();
  // One network that is both bound and selected is enough to go on. With Sina selected but unbound
  // and Renren bound but deselected, the user gets the message instead.
  bool any = false;
  for (int n : {kShareTargetSinaWeibo, kShareTargetRenren, kShareTargetQZone, kShareTargetTencentWeibo}) {
    if (engine.isBonding(n) && selected_[n]) {
      any = true;
      break;
    }
  }
  if (!any) {
    MessageBox::show("请选择要分享的社交网络");
    return;
  }
  // Stays up until reportResult sees the last answer.
  if (auto* navigator = ShellNavigator::current()) navigator->switchToWaitingView("发布中...");
  // If the public info has not come yet, sending waits kPublishDelay once and then goes ahead with
  // or without it.
  if (obtainedPublicStr_) {
    sendWeibo();
    return;
  }
  auto keep = self();
  platform::dispatchAfterMain(kPublishDelay, [keep] { keep->sendWeibo(); });
}

void WeiboShareViewController::sendWeibo() {
  // The full count is fixed before the first post is handed over. Counting inside the sending loop
  // would let an early answer reach zero while other posts were still to be sent.
  sendWeiboCount_ = 0;
  for (bool s : selected_) sendWeiboCount_ += s ? 1 : 0;
  std::optional<platform::Bytes> picture;
  // myImage_ can be null once the view is unloaded; the default picture then takes its place. If
  // that cannot be loaded either, the post goes out with an empty picture value.
  auto image = myImage_ ? myImage_ : platform::imageNamed(kDefaultShareImage);
  if (image) picture = image->jpegRepresentation(0.9);
  for (int n : {kShareTargetSinaWeibo, kShareTargetRenren, kShareTargetTencentWeibo, kShareTargetQZone}) {
    if (!selected_[n]) continue;
    // Takes the editor's current text; without an editor the stored string is used.
    if (inputText) inputTextString_ = inputText->text();
    // This screen is passed as the delegate, so each post should be answered through
    // SendWeibFinished or SendWeiboWithResult, which count it off.
    WeiboShareEngine::shareEngine().SetText(inputTextString_, sharedImage_, picture, n, this, titleText_, sharedUrl_);
  }
}

void WeiboShareViewController::SendWeibFinished(int) {
  platform::assertMainThread();
  reportResult(true);
}

// Any call here counts as a failed post, even with an empty result; the error is read just to tell
// Sina's duplicate-content case apart. A number outside the table adds no name to the summary but
// is still counted off.
void WeiboShareViewController::SendWeiboWithResult(const std::optional<platform::Error>& result, int target) {
  platform::assertMainThread();
  const Target* t = targetOf(target);
  // The summary grows before the count is looked at.
  std::string part;
  if (target == kShareTargetSinaWeibo) {
    const bool duplicate =
        result && result->domain == kWeiBoSDKErrorDomain && result->code == kSinaDuplicateContentCode;
    part = duplicate ? std::string("新浪(重复内容)、") : std::string("新浪、");
  } else if (t) {
    part = std::string(t->name) + "、";
  }
  if (!part.empty()) {
    // The first failure opens the summary. Sina and then Renren failing gives "分享新浪、人人、", which
    // reportResult turns into "分享新浪、人人失败".
    if (tipString_.empty()) tipString_ = "分享";
    tipString_ += part;
  }
  reportResult(false);
}

// Called once per answer. With three posts the count goes 3, 2, 1, 0, and just the last step shows
// a message. One failure among them is enough to show the summary and keep the screen open.
void WeiboShareViewController::reportResult(bool succeeded) {
  // Taken before the decrement, so the waiting view is hidden exactly when the count goes from 1
  // to 0.
  const bool last = sendWeiboCount_ == 1;
  --sendWeiboCount_;
  if (last)
    if (auto* navigator = ShellNavigator::current()) navigator->hideWaitingView();
  if (sendWeiboCount_ != 0) return;
  if (!tipString_.empty()) {
    MessageBox::warning(dropLastCharacter(tipString_) + "失败");
    tipString_.clear();
    return;
  }
  // Reached when the last answer was a failure that added no name: no success is claimed and the
  // screen stays open.
  if (!succeeded) return;
  MessageBox::show("分享成功");
  auto keep = self();
  // Leaves the success message visible for a while before the screen is popped; the strong
  // reference keeps the screen alive until then.
  platform::dispatchAfterMain(kCloseDelay, [keep] { keep->cancelButtonPressed(); });
}

// ---------------------------------------------------------------------------------------------------------
// The other actions.

void WeiboShareViewController::closeButtonPressed() {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewControllerFromBottom(this);
}

// The automatic close after a successful share, scheduled by reportResult; the close button leaves
// through popViewControllerFromBottom instead.
void WeiboShareViewController::cancelButtonPressed() {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

void WeiboShareViewController::onCopyButtonPressed() {
  platform::assertMainThread();
  platform::Pasteboard::generalPasteboard().setString(inputText ? inputText->text() : std::string());
  MessageBox::show("复制成功，你可以粘贴给你的Kv友／Kv群");
}

void WeiboShareViewController::unBondingPressed() {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current()) navigator->switchToBondWeiboController(true);
}

// ---------------------------------------------------------------------------------------------------------
// The picture, the keyboard and the text limit.

void WeiboShareViewController::showMyImag() {
  // Tries sharedImage_ as a local file, then its copy in the temporary directory, and last falls
  // back to the placeholder while a download is requested. The thumbnail notification calls this
  // method again, and the copy is then found in the second step.
  platform::assertMainThread();
  myImage_ = sharedImage_.empty() ? nullptr : platform::Image::imageWithContentsOfFile(sharedImage_);
  if (!myImage_) {
    // A web address: its copy in the temporary directory, under a name that passed the file-name check
    // (an address without a safe name has no copy and is never downloaded).
    const std::string cachePath = FileUtils::getLocalFileName(kLocalDirectoryTemporary, sharedImage_);
    if (!cachePath.empty()) myImage_ = platform::Image::imageWithContentsOfFile(cachePath);
    if (!myImage_) {
      if (!sharedImage_.empty() && !cachePath.empty())
        if (auto* model = ShareShell::shareModel()) model->downloadLiveImage(sharedImage_);
      // myImage_ is also what sendWeibo encodes, so the picture sent is the one on display at that
      // moment.
      myImage_ = platform::imageNamed(kPlaceholderImage);
    }
  }
  // The thumbnail notification can arrive before the view is loaded; the image is kept, and
  // viewDidLoad calls this method again.
  if (photoImage) photoImage->setImage(myImage_);
}

void WeiboShareViewController::keyboardWillShow(const platform::Notification& notification) {
  platform::assertMainThread();
  // A keyboard raised for some other field must not move this bar. The superview is needed for the
  // coordinate conversion below.
  if (!inputText || !inputText->isFirstResponder() || !shareSelectionBar->superview()) return;
  const platform::Value& info = notification.userInfo;
  // The keyboard's end frame comes in screen coordinates; the bar and the text panel are laid out in the
  // screen's view, below the navigation bar, so its top is taken there.
  const Rect keyboard = platform::rectFromValue(info[platform::kKeyboardFrameEndUserInfoKey]);
  const float keyboardTop = shareSelectionBar->superview()->convertPointFromScreen(keyboard.origin).y;
  const double duration = info[platform::kKeyboardAnimationDurationUserInfoKey].asDouble(0);
  // The curve number goes into the animation options shifted left by 16 bits, where UIKit-style
  // options keep the curve, so the bar moves in step with the keyboard.
  const int curve = static_cast<int>(info[platform::kKeyboardAnimationCurveUserInfoKey].asInt(0));
  const Rect bar = shareSelectionBar->frame();
  // For a keyboard top at 200 and a bar 40 high this gives 200 - 40 - 40 = 120: the bar covers 120
  // to 160 and stays 40 clear of the keyboard.
  const float top = keyboardTop - bar.height() - kAboveKeyboard;
  // The bar moves upward only. A repeated notification with the same frame finds it already at top
  // and changes nothing.
  if (!(bar.y() > top)) return;
  platform::Animations::animateWithDuration(
      duration, 0, static_cast<uint32_t>(curve) << 16,
      [this, bar, top] {
        shareSelectionBar->setFrame(Rect(bar.x(), top, bar.width(), bar.height()));
        Rect text = shareTextContainer->frame();
        // With top at 120 and the panel at 8 the height becomes 120 - 8 - 8 = 104, so the panel
        // ends 8 points above the bar. The lower bound of 0 prevents a negative height when the
        // keyboard leaves too little room.
        text.size.height = std::max(0.0f, top - kPanelGap - text.y());
        shareTextContainer->setFrame(text);
      },
      nullptr);
}

void WeiboShareViewController::updateCounter() {
  if (!remainTextNum || !inputText) return;
  // Counts UTF-16 units, as the limit check does, so a character outside the basic plane, such as
  // most emoji, costs two. The signed arithmetic lets a prefilled text above the limit show a
  // negative number: 103 units against a limit of 100 give -3.
  const int64_t left = static_cast<int64_t>(maxInputLength_) - static_cast<int64_t>(utf16Length(inputText->text()));
  // In UTF-8 the fixed words take 24 bytes and an int at most 11, so 64 leaves room to spare.
  char text[64];
  std::snprintf(text, sizeof text, "你还可以输入%d个字", static_cast<int>(left));
  remainTextNum->setText(text);
}

// Works out the length the text would have after the edit: the old length less the replaced units
// plus the new ones. With a limit of 100, a text of 98 and 2 units selected, pasting 4 gives 100
// and is accepted, while pasting 5 gives 101 and is refused.
bool WeiboShareViewController::shouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                                       const std::string& replacement) {
  platform::assertMainThread();
  // Unsigned, as the limit always was: an edit is taken whole or not at all.
  const uint32_t length = static_cast<uint32_t>(utf16Length(view.text())) - range.length +
                          static_cast<uint32_t>(utf16Length(replacement));
  return length <= maxInputLength_;
}
