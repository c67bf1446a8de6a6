/*
 * Runs the one-to-one chat screen: it lists a conversation's messages and sends typed text,
 * smileys, voice and pictures to the peer. The table's rows come from messageList_, a copy of the
 * conversation's messages mixed with system rows, so a change to that list has to be matched by a
 * change to the table. loadView finds the views by tag, viewDidLoad wires them up and opens the
 * conversation, and initializeMessagesTableView fills the table once there is something to show.
 * After that, notifications about new messages, message states and downloads queue blocks on the
 * main thread, which check alive_ before they touch the controller. Sheets, the edit menu and the
 * recorder leave their subject in a member or in the menu's info, and the later answer picks it up
 * there.
 */
#include "ui/im/ImConversation2ViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/im/model/ImConversation.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImNotifications.h"
#include "service/statistics/StatisticModel.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/im/MessageBubblesViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/richtext/MarkupResources.h"
#include "ui/widgets/ImageViewerController.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/WebViewController.h"
#include "platform/foundation/Paths.h"
#include "ui/widgets/richtext/RichTextParser.h"
#include "ui/widgets/richtext/UIRecordView.h"
#include "platform/graphics/Image.h"
#include "utils/date/DateUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

// The caps the tool-bar buttons' background pictures are stretched with.
constexpr int kToolBarButtonCap = 15;

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Cuts blanks at both ends and keeps those inside, so "  a b\n" becomes "a b".
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  // A text of nothing but blanks has to leave here: first would be npos, and substr throws when
  // its start lies beyond the end.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The first `count` characters (code points) of a UTF-8 text, and whether it was longer.
std::pair<std::string, bool> prefixChars(const std::string& text, size_t count) {
  size_t chars = 0, i = 0;
  while (i < text.size() && chars < count) {
    // Steps over a lead byte and then over its continuation bytes (10xxxxxx), so the cut doesn't
    // split a character. For "é!" with count 1, i goes from 0 to 2 and the result is "é" with
    // true, because one byte is left.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  // Bytes left over decide the flag, so a text of exactly count characters reports false.
  return {text.substr(0, i), i < text.size()};
}

// A whole decimal number in the range of a channel id, or none.
std::optional<int32_t> decimalNumber(const std::string& text) {
  // INT32_MAX, 2147483647, has ten digits. The length limit keeps atoll far from overflow, but it
  // also refuses a small number padded with zeros to eleven digits.
  if (text.empty() || text.size() > 10) return std::nullopt;
  // Digits are the whole grammar: a sign, a blank or a decimal point gives none, where atoll alone
  // would accept "12a" as 12.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const long long v = std::atoll(text.c_str());
  // Ten digits can still be too large: 2147483648 is refused here, while 2147483647 passes.
  if (v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Tells the two kinds of row apart: the result is null for a system row, and callers branch on
// that.
std::shared_ptr<ImMessage> asMessage(const std::shared_ptr<platform::Object>& row) {
  return std::dynamic_pointer_cast<ImMessage>(row);
}

// The model can be null. Callers test for that, or call it right after
// shouldDisplayMessageBubblePrompt returned true, which implies a model.
std::shared_ptr<MessageBubblesModel> bubblesModel() { return AppModel::sharedObject().messageBubblesModel(); }

// Without a bubbles model a message counts as default style, so it can't trigger the bubble
// prompt. The message itself must not be null.
bool isDefaultStyle(const std::shared_ptr<ImMessage>& message) {
  auto bubbles = bubblesModel();
  return !bubbles || bubbles->isDefaultBubble(message->bubbleData());
}

}  // namespace

// ---- Construction

std::shared_ptr<ImConversation2ViewController> ImConversation2ViewController::conversationWithImConversation(
    const std::shared_ptr<ImConversation>& conversation, bool supportInput) {
  // The peer is taken from the conversation, so viewDidLoad finds the two matching and keeps this
  // conversation instead of opening another.
  if (!conversation) return nullptr;
  return std::make_shared<ImConversation2ViewController>(conversation->peerInfo(), conversation, supportInput);
}

std::shared_ptr<ImConversation2ViewController> ImConversation2ViewController::conversationWithPeerId(
    std::optional<uint32_t> uid, bool supportInput) {
  auto model = ImModel::sharedObject();
  // An id the model can't place gives no controller at all, so callers have to test the result
  // before showing it.
  auto user = model ? model->locateUser(uid) : nullptr;
  if (!user) return nullptr;
  return conversationWithPeer(user, supportInput);
}

std::shared_ptr<ImConversation2ViewController> ImConversation2ViewController::conversationWithPeer(
    const std::shared_ptr<ImUserInfo>& peer, bool supportInput) {
  if (!peer) return nullptr;
  // No conversation is passed on; viewDidLoad opens one for the peer.
  return std::make_shared<ImConversation2ViewController>(peer, nullptr, supportInput);
}

ImConversation2ViewController::ImConversation2ViewController(std::shared_ptr<ImUserInfo> peer,
                                                             std::shared_ptr<ImConversation> conversation,
                                                             bool supportInput)
    : userInfo_(std::move(peer)), imConversation_(std::move(conversation)), supportInput_(supportInput) {
  // The picture parser is bound to the attachments directory. fetchMissingPicture works out paths
  // in that same directory to find a tapped picture's attachment, so the two must keep naming the
  // same one.
  textParsers_ = {KivoWebsiteURLParser::sharedObject(),   KivoNumberURLParser::sharedObject(),
                  KivoAirTicketURLParser::sharedObject(), KivoAudioParser::sharedObject(),
                  KivoSmileyParser::sharedObject(),       std::make_shared<KivoImageParser>(kLocalDirectoryAttachments),
                  KivoPhoneParser::sharedObject(),        KivoVipEmotionParser::sharedObject()};
}

// Cuts the links through which others could still call this object. alive_ goes first, so queued
// blocks that run later see false and return, and then the timer, the delegates, the data source
// and the observers are detached.
ImConversation2ViewController::~ImConversation2ViewController() {
  *alive_ = false;
  if (recoderTimer_) recoderTimer_->invalidate();
  if (messageInput_) messageInput_->setDelegate(nullptr);
  if (smileyKeyboard_) smileyKeyboard_->setDelegate(nullptr);
  if (imagePicker_) imagePicker_->setDelegate(nullptr);
  // didPerformPopAction closes the conversation and clears this member, so a conversation closed
  // there isn't closed a second time here.
  if (imConversation_)
    if (auto model = ImModel::sharedObject()) model->closeConversation(imConversation_);
  if (messagesTableView_) {
    messagesTableView_->setDelegate(nullptr);
    messagesTableView_->setDataSource(nullptr);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (currentActionSheet_) {
    // The delegate goes before the dismissal, so closing the sheet can't call clickedButtonAtIndex
    // on an object that is being destroyed.
    currentActionSheet_->setDelegate(nullptr);
    currentActionSheet_->dismissWithClickedButtonIndex(currentActionSheet_->cancelButtonIndex(), false);
  }
  if (tenMinAlertView_) {
    tenMinAlertView_->setDelegate(nullptr);
    tenMinAlertView_->dismissWithClickedButtonIndex(0, false);
  }
}

// None when the peer or its base info is absent; the callers treat that as nothing to do.
std::optional<uint32_t> ImConversation2ViewController::peerId() const {
  return userInfo_ && userInfo_->baseInfo() ? userInfo_->baseInfo()->uid() : std::nullopt;
}

// Adds one to the message count in the heartbeat statistics. The typed text, VIP emotion, voice
// and picture paths call it after the model reported success; the call invitation isn't counted.
void ImConversation2ViewController::statisticSendMessage() {
  platform::assertMainThread();
  auto& info = StatisticModel::sharedObject().heartbeatStatisticInfo();
  // Without heartbeat info the message simply goes uncounted.
  if (info) info->setMsg(info->msg() + 1);
}

// ---- Layout resource

void ImConversation2ViewController::registerLayouts() {
  // The layout is stored under its name, so a later chat screen finds it and leaves it alone. The
  // builder captures nothing and can therefore outlive the controller that registered it.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    using platform::Rect;
    auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
    const float w = root->bounds().width(), h = root->bounds().height();
    // The 88 points left free hold two bars of 44. For a height of 460 the table takes 0 to 372,
    // the input bar 372 to 416 and the bottom bar 416 to 460.
    auto table = std::make_shared<platform::TableView>(Rect(0, 0, w, h - 88));
    table->setTag(kTableTag);
    table->setBackgroundColor(platform::Color::clear());
    table->separatorColor = platform::Color::clear();
    table->setAutoresizingMask(platform::FlexibleWidth);
    root->addSubview(table);

    auto toolBar = std::make_shared<platform::View>(Rect(0, 0, 320, 56));
    // loadView finds the views by these tags, so a view whose tag is changed or dropped here
    // leaves its member null there.
    toolBar->setTag(kMessageToolBarTag);
    // This button sits at 64 to 96, below the tool bar's height of 56. It stays hidden until
    // setShowHistoryButtonVisiable grows the bar to 104 to make room for it.
    auto history = std::make_shared<platform::Button>(Rect(10, 64, 300, 32));
    history->setTag(kShowHistoryButtonTag);
    history->setTitle(L("show_history_messages"), platform::ControlStateNormal);
    history->setHidden(true);
    auto clear = std::make_shared<platform::Button>(Rect(10, 12, 145, 32));
    clear->setTag(kClearHistoryButtonTag);
    clear->setTitle(L("delete_all_msg"), platform::ControlStateNormal);
    auto centre = std::make_shared<platform::Button>(Rect(165, 12, 145, 32));
    centre->setTag(kPersonalCenterButtonTag);
    centre->setTitle(L("personal_center"), platform::ControlStateNormal);
    for (auto& b : {clear, centre, history}) {
      // A font whose titles fit the half-width buttons in every language ("Delete all messages").
      b->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
      b->setTitleColor(platform::Color::darkGray(), platform::ControlStateNormal);
      toolBar->addSubview(b);
    }
    // The two tool-bar buttons are drawn on the light rounded button picture, stretched when the view loads.
    for (auto& b : {clear, centre}) {
      b->setBackgroundImage(platform::imageNamed("bg_common_right_btn.png"), platform::ControlStateNormal);
      b->setBackgroundImage(platform::imageNamed("bg_common_right_btn_down.png"), platform::ControlStateHighlighted);
    }
    // The tool bar becomes the table's header and scrolls with the messages. loadView looks up its
    // three buttons through the header, not through the root view.
    table->setTableHeaderView(toolBar);

    // Added after the table, so it lies over the table's top edge. When it shows and the messages
    // are few, adjustMessagesTableView starts the table below it.
    auto channelBar = std::make_shared<platform::View>(Rect(0, 0, w, 36));
    channelBar->setTag(kPeerChannelBarTag);
    channelBar->setBackgroundColor(platform::Color::rgba(1.0f, 0.96f, 0.8f));
    // Stays hidden until updatePeerChannelInfo finds the peer online in a channel.
    channelBar->setHidden(true);
    auto join = std::make_shared<platform::Button>(Rect(10, 2, w - 20, 32));
    join->setTag(kJoinChannelButtonTag);
    join->setTitleColor(platform::Color::darkGray(), platform::ControlStateNormal);
    channelBar->addSubview(join);
    root->addSubview(channelBar);

    auto input = std::make_shared<platform::View>(Rect(0, h - 88, w, 44));
    input->setTag(kInputToolBarTag);
    // The flexible top margin keeps the bar at the bottom when the root view changes height.
    input->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
    input->setBackgroundColor(platform::Color::white(0.9f));
    root->addSubview(input);
    // The smiley button and the text input keep to the bar's bottom edge while the input grows upwards.
    auto smiley = std::make_shared<platform::Button>(Rect(4, 4, 36, 36));
    smiley->setTag(kSmileyButtonTag);
    smiley->setImage(platform::imageNamed("icon_conv_smiley.png"), platform::ControlStateNormal);
    smiley->setAutoresizingMask(platform::FlexibleTopMargin);
    input->addSubview(smiley);
    auto text = std::make_shared<platform::GrowingTextView>(Rect(44, 4, w - 52, 36));
    text->setFont(platform::Font::systemFontOfSize(16));
    // Reads the height back once the font is set and puts the bottom edge at 40, which leaves 4
    // points below it in the 44 point bar. A text view of 34 points would start at 6.
    text->setFrame(Rect(44, 40 - text->frame().height(), w - 52, text->frame().height()));
    text->setTag(kMessageInputTag);
    text->setBackgroundColor(platform::Color::white(1.0f));
    text->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
    input->addSubview(text);

    auto bottom = std::make_shared<platform::View>(Rect(0, h - 44, w, 44));
    bottom->setTag(kBottomBarTag);
    bottom->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
    bottom->setBackgroundColor(platform::Color::white(0.85f));
    root->addSubview(bottom);
    auto picture = std::make_shared<platform::Button>(Rect(4, 4, 72, 36));
    picture->setTag(kImageButtonTag);
    auto record = std::make_shared<platform::Button>(Rect(84, 4, w - 92, 36));
    record->setTag(kRecordButtonTag);
    for (auto& b : {picture, record}) {
      b->setTitleColor(platform::Color::darkGray(), platform::ControlStateNormal);
      if (b->titleLabel()) b->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
      b->setBackgroundColor(platform::Color::white(0.97f));
      bottom->addSubview(b);
    }
    picture->setTitle(L("picture_button"), platform::ControlStateNormal);
    record->setTitle(L("record_button_hold"), platform::ControlStateNormal);
    return platform::Layouts::Objects{root};
  });
}

void ImConversation2ViewController::loadView() {
  platform::assertMainThread();
  registerLayouts();
  auto root = platform::Layouts::first<platform::View>(platform::Layouts::loadNibNamed(kLayoutName, this));
  // The fallback is a bare view without tags, so the lookups below find nothing and the members
  // stay null. That is why the rest of the class tests its views before using them.
  if (!root) root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  // viewWithTag gives a raw pointer; sharedFromThis turns it into a share in the ownership. An
  // absent tag gives null, and so does a view of the wrong type in the casts below.
  auto pick = [&](int tag) -> std::shared_ptr<platform::View> {
    auto* v = root->viewWithTag(tag);
    return v ? v->sharedFromThis() : nullptr;
  };
  messagesTableView_ = std::dynamic_pointer_cast<platform::TableView>(pick(kTableTag));
  inputToolBar_ = pick(kInputToolBarTag);
  bottomBar_ = pick(kBottomBarTag);
  peerChannelBar_ = pick(kPeerChannelBarTag);
  joinChannelButton_ = std::dynamic_pointer_cast<platform::Button>(pick(kJoinChannelButtonTag));
  messageInput_ = std::dynamic_pointer_cast<platform::GrowingTextView>(pick(kMessageInputTag));
  smileyButton_ = std::dynamic_pointer_cast<platform::Button>(pick(kSmileyButtonTag));
  imageButton_ = std::dynamic_pointer_cast<platform::Button>(pick(kImageButtonTag));
  recordButton_ = std::dynamic_pointer_cast<platform::Button>(pick(kRecordButtonTag));
  if (messagesTableView_ && messagesTableView_->tableHeaderView()) {
    auto* header = messagesTableView_->tableHeaderView();
    // The controller keeps its own hold on the header, because setShowHistoryButtonVisiable
    // resizes it and hands it to the table again.
    messageToolBar_ = header->sharedFromThis();
    auto button = [&](int tag) {
      auto* v = header->viewWithTag(tag);
      return v ? std::dynamic_pointer_cast<platform::Button>(v->sharedFromThis()) : nullptr;
    };
    showHistoryButton_ = button(kShowHistoryButtonTag);
    clearHistoryButton_ = button(kClearHistoryButtonTag);
    personalCenterButton_ = button(kPersonalCenterButtonTag);
  }
  setView(root);
}

// ---- Lifecycle

void ImConversation2ViewController::registerObservers() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Clears earlier registrations so a second viewDidLoad doesn't make the handlers run twice. It
  // drops the keyboard observers too, which viewWillAppear then adds.
  center.removeObserver(this);
  // These handlers capture this without the alive_ flag. That holds because the destructor and
  // viewDidUnload remove the observer.
  center.addObserver(this, kImConversationNewMsgNotification,
                     [this](const platform::Notification& n) { onNewMessage(n); });
  // A finished attachment download redraws the visible cells that say they can be updated, and so
  // does a finished VIP emotion download below.
  center.addObserver(this, kImConversationAttDownloadedNotification,
                     [this](const platform::Notification&) { reloadUpdatableMessageCells(); });
  center.addObserver(this, kImMessageStateChangeNotification,
                     [this](const platform::Notification& n) { onImMessageStateChanged(n); });
  center.addObserver(this, kHTTPCoreNotificationDownloadVipEmotionCompleted,
                     [this](const platform::Notification&) { reloadUpdatableMessageCells(); });
  for (const char* name : {kUserStatusChangedNotification, kUserLastLogoutTimeChangedNotification,
                           kUserInfoChangeNotification})
    center.addObserver(this, name, [this](const platform::Notification& n) { onUserStatusChanged(n); });
}

// Can run again after viewDidUnload, so it resets the load flags and takes the views afresh from
// loadView. The title view must exist before updateUserStatus, and the conversation is opened
// before the first appearance.
void ImConversation2ViewController::viewDidLoad() {
  platform::assertMainThread();
  registerObservers();
  autoScroll_ = true;
  // Marks the new table as unfilled, which lets viewWillAppear or the next message notification
  // call initializeMessagesTableView.
  msgEverLoaded_ = false;
  // Measured once, while both bars have their starting heights, for example 44 + 44 = 88.
  // adjustMessagesTableView uses it as a constant, so the table's full height doesn't change when
  // the input grows or the keyboard opens.
  messagesTableViewBottomPadding_ = (inputToolBar_ ? inputToolBar_->frame().height() : 0) +
                                    (bottomBar_ ? bottomBar_->frame().height() : 0);
  if (messagesTableView_) {
    messagesTableView_->scrollIndicatorInsets.top = 5;
    messagesTableView_->scrollIndicatorInsets.bottom = 5;
  }
  navigationTitle_ = Kivo2NavigationTitleView::titleViewWithTitle(userInfo_ ? userInfo_->getDispName().value_or("") : "");
  navigationItem().titleView = navigationTitle_;
  // Writes the subtitle into the title view made just above; without that view the status text
  // would be dropped.
  updateUserStatus();
  callButton_ = std::make_shared<platform::Button>(platform::Rect(0, 0, 45, 44));
  callButton_->setImage(platform::imageNamed("im_phone"), platform::ControlStateNormal);
  callButton_->setImage(platform::imageNamed("im_phone_press"), platform::ControlStateHighlighted);
  {
    // The block holds its own share of the flag, so it can still read it after the controller is
    // gone. The destructor sets it to false.
    auto alive = alive_;
    callButton_->addTarget(this, platform::Selector("onCallButtonPressed:", [this, alive] {
                             if (*alive) onCallButtonPressed();
                           }),
                           platform::ControlEventTouchUpInside);
  }
  navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(callButton_);
  view()->setBackgroundColor(platform::Color::withPatternImage(platform::imageNamed("common_background.png")));
  if (supportInput_) {
    setUpInputBar();
    // Either button can be null if the layout lacks it, hence the test inside the loop.
    for (auto* button : {clearHistoryButton_.get(), personalCenterButton_.get()}) {
      if (!button) continue;
      // Stretching is done here instead of in the layout, so it happens where the buttons are
      // really shown: the screen without input drops the whole tool bar.
      for (uint32_t state : {platform::ControlStateNormal, platform::ControlStateHighlighted})
        if (auto image = button->backgroundImageForState(state))
          button->setBackgroundImage(image->stretchableImage(kToolBarButtonCap, kToolBarButtonCap), state);
    }
    if (showHistoryButton_)
      showHistoryButton_->addTarget(this, platform::Selector("onShowHistoryButtonPressed:", [this] {
                                      onShowHistoryButtonPressed();
                                    }),
                                    platform::ControlEventTouchUpInside);
    if (clearHistoryButton_)
      clearHistoryButton_->addTarget(
          this, platform::Selector("onClearHistoryPressed:", [this] { onClearHistoryPressed(); }),
          platform::ControlEventTouchUpInside);
    if (personalCenterButton_)
      personalCenterButton_->addTarget(
          this, platform::Selector("onPersonalCenterButtonPressed:", [this] { onPersonalCenterButtonPressed(); }),
          platform::ControlEventTouchUpInside);
  } else {
    if (inputToolBar_) inputToolBar_->setHidden(true);
    if (bottomBar_) bottomBar_->setHidden(true);
    // The history, clear and personal centre buttons live in this header, so a read-only screen
    // loses them together with it.
    if (messagesTableView_) messagesTableView_->setTableHeaderView(nullptr);
    messageToolBar_.reset();
  }
  auto model = ImModel::sharedObject();
  // The peers are compared as objects, not by id. A conversation that belongs to another peer
  // object is closed and replaced, and a matching one is kept.
  if (model && (!imConversation_ || imConversation_->peerInfo() != userInfo_)) {
    msgEverLoaded_ = false;
    if (imConversation_) model->closeConversation(imConversation_);
    imConversation_ = model->openConversation(userInfo_);
  }
  // One path serves the recordings of this screen: onStartRecord deletes what is there, and
  // handleVoiceMessageRecorded sends the file from it.
  tempVoiceMessageFile_ = FileUtils::getLocalDirectory(kLocalDirectoryTemporary) + "temp.aud";
  if (auto bubbles = bubblesModel()) bubbles->synchronizeMessageBubbleForUserFromServerToLocal(peerId(), false);
  if (joinChannelButton_) {
    auto alive = alive_;
    joinChannelButton_->addTarget(this, platform::Selector("onJoinPeerChannelButtonClick:", [this, alive] {
                                    if (*alive) onJoinPeerChannelButtonClick();
                                  }),
                                  platform::ControlEventTouchUpInside);
  }
  // Runs last, because the bars and the header have reached their final state by now.
  adjustMessagesTableView();
}

// Keyboard observers exist while the screen is showing, so a keyboard opened on another screen
// doesn't move this one's bars.
void ImConversation2ViewController::viewWillAppear(bool) {
  platform::assertMainThread();
  auto& center = platform::NotificationCenter::defaultCenter();
  // Removing first keeps two appearances in a row from registering the handlers twice.
  center.removeObserver(this, platform::kKeyboardWillShowNotification);
  center.removeObserver(this, platform::kKeyboardWillHideNotification);
  center.addObserver(this, platform::kKeyboardWillShowNotification,
                     [this](const platform::Notification& n) { keyboardWillShow(n); });
  center.addObserver(this, platform::kKeyboardWillHideNotification,
                     [this](const platform::Notification& n) { keyboardWillHide(n); });
  // Fills the table on the first appearance if messages are already there. With an empty
  // conversation the first onNewMessage does it, and until then the table has neither delegate nor
  // data source.
  if (!msgEverLoaded_ && imConversation_ && !imConversation_->messageList().empty()) initializeMessagesTableView();
  touchHandlersActive_ = true;
}

// Undoes viewWillAppear: the keyboard observers go, an open sheet is cancelled, and taps inside
// messages are ignored until the next appearance.
void ImConversation2ViewController::viewWillDisappear(bool) {
  platform::assertMainThread();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.removeObserver(this, platform::kKeyboardWillShowNotification);
  center.removeObserver(this, platform::kKeyboardWillHideNotification);
  hideAllPickersAndActionSheets();
  touchHandlersActive_ = false;
}

// Lets go of the views so that loadView can pick new ones. The conversation and messageList_ stay,
// and viewDidLoad clears msgEverLoaded_, so the new table is filled again.
void ImConversation2ViewController::viewDidUnload() {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The table may be held elsewhere for a while, so its links back to this object are cut before
  // the reference is dropped.
  if (messagesTableView_) {
    messagesTableView_->setDelegate(nullptr);
    messagesTableView_->setDataSource(nullptr);
  }
  messagesTableView_.reset();
  inputToolBar_.reset();
  bottomBar_.reset();
  messageToolBar_.reset();
  showHistoryButton_.reset();
  clearHistoryButton_.reset();
  personalCenterButton_.reset();
  peerChannelBar_.reset();
  joinChannelButton_.reset();
  if (messageInput_) messageInput_->setDelegate(nullptr);
  messageInput_.reset();
  smileyButton_.reset();
  imageButton_.reset();
  recordButton_.reset();
  if (imagePicker_) imagePicker_->setDelegate(nullptr);
  imagePicker_.reset();
}

void ImConversation2ViewController::didPerformPopAction() {
  platform::assertMainThread();
  if (auto model = ImModel::sharedObject()) model->closeConversation(imConversation_);
  // With the conversation gone, onNewMessage returns early and the destructor has nothing left to
  // close.
  imConversation_.reset();
}

// ---- Rows

ImMessageCellFactory& ImConversation2ViewController::cellFactory() {
  // Built on first use and kept. Heights and cells have to come from the same factory, so that a
  // row is measured with the parsers and settings it is drawn with.
  if (!cellFactory_) cellFactory_ = std::make_unique<ImMessageCellFactory>(55, 200, textParsers_, std::nullopt);
  return *cellFactory_;
}

int ImConversation2ViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  return static_cast<int>(messageList_.size());
}

// Gives a message's send time in whole seconds. A system row has no time of its own and takes that
// of the nearest message above it; above the first row the answer is 0, which ends the recursion.
int64_t ImConversation2ViewController::getTimestampForRow(int row) const {
  platform::assertMainThread();
  if (row < 0 || row >= static_cast<int>(messageList_.size())) return 0;
  if (auto m = asMessage(messageList_[row]))
    return static_cast<int64_t>(std::floor(m->sendTime() ? m->sendTime()->timeIntervalSince1970() : 0.0));
  return getTimestampForRow(row - 1);
}

// Decides whether a row carries a time line and gives its text. Heights and cells both ask here,
// so their answers agree.
std::optional<std::string> ImConversation2ViewController::convertTimestampWhenNeededForRow(int row) const {
  platform::assertMainThread();
  // System rows show no time, though getTimestampForRow would give them one.
  if (row < 0 || row >= static_cast<int>(messageList_.size()) || !asMessage(messageList_[row])) return std::nullopt;
  const int64_t time = getTimestampForRow(row);
  // A gap of 59 seconds or less shows nothing: after a message at 1000, one at 1059 has no time
  // line and one at 1060 has. The first row is compared with 0, so a message with a real send time
  // gets one. A message older than the row above gives a negative gap and shows none.
  if (time - getTimestampForRow(row - 1) <= 59) return std::nullopt;
  return DateUtils::getDisplayTime(static_cast<int32_t>(time), false);
}

float ImConversation2ViewController::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  const int row = indexPath.row;
  if (row < 0 || row >= static_cast<int>(messageList_.size())) {
    logError("ImConversation2ViewController", "message list data exceed bound, %d.", row);
    // A row beyond the list takes no space, and the log entry tells that table and list have
    // drifted apart.
    return 0;
  }
  if (auto m = asMessage(messageList_[row])) {
    platform::Value info;
    info.set("Message", platform::Value(messageList_[row]));
    // The last argument is the same test that cellForRowAtIndexPath uses. If the two differed, the
    // cell would be laid out with a time line its height doesn't include.
    return cellFactory().heightForCellWithImMessage(m, info, false, convertTimestampWhenNeededForRow(row).has_value());
  }
  if (auto s = std::dynamic_pointer_cast<SystemMessage>(messageList_[row])) return s->viewHeight();
  return 0;
}

std::shared_ptr<platform::TableViewCell> ImConversation2ViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  const int row = indexPath.row;
  if (row < 0 || row >= static_cast<int>(messageList_.size())) {
    logError("ImConversation2ViewController", "message list data exceed bound, %d.", row);
    // The table gets a plain empty cell instead of null for a row out of range.
    return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kSystemCellReuseId);
  }
  if (auto m = asMessage(messageList_[row])) {
    // Making the cell of an unread message reads it: a voice message is read but not yet played.
    if (m->msgState() == 100) m->setMsgState(m->msgSubType() == 102 ? 101 : 102);
    platform::Value info;
    // fetchMissingPicture looks for the message under this same key in the info it receives, so
    // the name must match in both places.
    info.set("Message", platform::Value(messageList_[row]));
    const auto time = convertTimestampWhenNeededForRow(row);
    auto cell = cellFactory().cellForImMessage(m, info, false, time.has_value(), &tableView);
    cell->setDelegate(this);
    if (time) cell->setTimeText(time);
    // A reused cell may already have its long-press recognizer. Adding another would run
    // cellLongPress twice for one press.
    bool hasPress = false;
    for (const auto& g : cell->gestureRecognizers())
      if (std::dynamic_pointer_cast<platform::LongPressGestureRecognizer>(g)) hasPress = true;
    if (!hasPress) {
      auto press = std::make_shared<platform::LongPressGestureRecognizer>();
      auto alive = alive_;
      press->addTarget(this, [this, alive](platform::GestureRecognizer& g) {
        if (*alive) cellLongPress(g);
      });
      cell->addGestureRecognizer(press);
    }
    return cell;
  }
  auto cell = tableView.dequeueReusableCellWithIdentifier(kSystemCellReuseId);
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kSystemCellReuseId);
  // Empties a reused cell of its previous system view. The loop walks a copy, because removing a
  // view changes the list it would otherwise be iterating.
  for (auto& sub : std::vector<std::shared_ptr<platform::View>>(cell->contentView()->subviews())) sub->removeFromSuperview();
  if (auto s = std::dynamic_pointer_cast<SystemMessage>(messageList_[row])) {
    if (auto v = s->raiseToView()) {
      // Just the system views that report taps take a delegate; others are shown as they are.
      if (auto* p = dynamic_cast<SystemMessageViewProtocol*>(v.get())) p->setDelegate(this);
      cell->contentView()->addSubview(v);
    }
  }
  return cell;
}

// The prompt about message bubbles is for users who haven't seen it and whose own bubble is still
// the default one.
bool ImConversation2ViewController::shouldDisplayMessageBubblePrompt() const {
  auto bubbles = bubblesModel();
  if (!bubbles || bubbles->hasDisplayedMessageBubblePrompt()) return false;
  auto model = ImModel::sharedObject();
  auto me = model ? model->myInfo() : nullptr;
  return bubbles->isDefaultBubble(me ? me->bubbleData() : std::nullopt);
}

// Rebuilds the rows from the conversation, which drops the system rows. If a styled message is
// among them and the prompt is still due, one prompt row goes to the end.
void ImConversation2ViewController::reloadAllMessages() {
  platform::assertMainThread();
  messageList_.clear();
  if (imConversation_)
    for (const auto& m : imConversation_->messageList()) messageList_.push_back(m);
  if (shouldDisplayMessageBubblePrompt()) {
    const bool styled = std::any_of(messageList_.begin(), messageList_.end(), [](const auto& row) {
      auto m = asMessage(row);
      return m && !isDefaultStyle(m);
    });
    if (styled) {
      messageList_.push_back(std::make_shared<MessageBubbleSystemMessage>());
      // Marked as displayed as soon as the row is added, so the next rebuild leaves the prompt
      // out. The model can't be null here, since the check above returned true.
      bubblesModel()->setHasDisplayedMessageBubblePrompt();
    }
  }
  // Follows the list change directly, because row counts and heights are read from messageList_.
  if (messagesTableView_) messagesTableView_->reloadData();
}

// First fill of the table, in an order that matters. The delegate and data source come first, or
// the reload would find no rows. The history button changes the header's height, the reload sets
// the content height, the layout depends on both, and scrolling needs the final frame.
void ImConversation2ViewController::initializeMessagesTableView() {
  platform::assertMainThread();
  // The conversation is only changed on the main thread, where this runs, so the copy is consistent.
  if (messagesTableView_) {
    messagesTableView_->setDelegate(this);
    messagesTableView_->setDataSource(this);
  }
  setShowHistoryButtonVisiable(imConversation_ && imConversation_->hasMoreMessagesInStorage());
  reloadAllMessages();
  adjustMessagesTableView();
  scrollMessagesTableToBottomAnimated(false);
  // From here on onNewMessage appends rows instead of starting a first fill.
  msgEverLoaded_ = true;
}

// Takes one of three ways: older messages loaded from storage rebuild the list, a table never
// filled gets its first fill, and otherwise the new messages are appended as rows.
void ImConversation2ViewController::onNewMessage(const platform::Notification& note) {
  platform::assertMainThread();
  auto conversation = std::dynamic_pointer_cast<ImConversation>(note.userInfo[kImModelKeyConversation].asObject());
  // The notification isn't tied to one screen, so messages of other conversations are dropped
  // here.
  if (!conversation || !imConversation_ || !conversation->isEqual(*imConversation_)) return;
  setShowHistoryButtonVisiable(imConversation_->hasMoreMessagesInStorage());
  auto alive = alive_;
  if (note.userInfo[kImModelKeyLoadMore].asBool(false)) {
    // Older messages belong above the present rows, so the list is read again as a whole instead
    // of being appended to.
    platform::dispatchAsyncMain([this, alive] {
      if (*alive) refreshViewWithSamePosition();
    });
    return;
  }
  if (!msgEverLoaded_) {
    platform::dispatchAsyncMain([this, alive] {
      // msgEverLoaded_ is tested again because viewWillAppear or an earlier queued block may have
      // filled the table meanwhile. A second fill would scroll it to the bottom again.
      if (*alive && imConversation_ && !msgEverLoaded_) initializeMessagesTableView();
    });
    return;
  }
  std::vector<std::shared_ptr<platform::Object>> rows;
  bool hinted = false;
  for (const auto& v : note.userInfo[kImModelKeyMsgs].asArray()) {
    auto m = std::dynamic_pointer_cast<ImMessage>(v.asObject());
    if (!m) continue;
    rows.push_back(m);
    if (hinted) continue;
    if (m->msgDirection() == 1) autoScroll_ = true;
    if (!isDefaultStyle(m)) {
      hinted = true;  // the walk ends at the first styled message
      if (shouldDisplayMessageBubblePrompt()) {
        // The prompt goes directly below the styled message that caused it, whereas
        // reloadAllMessages puts it at the end.
        rows.push_back(std::make_shared<MessageBubbleSystemMessage>());
        bubblesModel()->setHasDisplayedMessageBubblePrompt();
      }
    }
  }
  // The rows are copied into the block, since the notification they came from is gone when the
  // block runs.
  platform::dispatchAsyncMain([this, alive, rows] {
    if (!*alive) return;
    std::vector<platform::IndexPath> paths;
    for (const auto& r : rows) {
      // The path is taken before the push, so it is the index the row is about to get: with 3 rows
      // present, two new ones get 3 and 4.
      paths.push_back({0, static_cast<int>(messageList_.size())});
      messageList_.push_back(r);
    }
    // The list has already grown, so the table's new row count agrees with the number of inserted
    // paths.
    if (messagesTableView_) messagesTableView_->insertRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Fade);
    adjustMessagesTableView();
    scrollMessagesTableToBottomAnimated(true);
  });
}

// Rebuilds after older messages were added on top, then scrolls down by the height gained. Growing
// from 1000 to 1600 with no top inset gives an offset of 600, which puts the row that was first at
// the top edge.
void ImConversation2ViewController::refreshViewWithSamePosition() {
  if (!messagesTableView_) return reloadAllMessages();
  const float before = messagesTableView_->contentSize().height;
  reloadAllMessages();
  adjustMessagesTableView();
  const float after = messagesTableView_->contentSize().height;
  const float y = std::floor(after - before - messagesTableView_->contentInset().top);
  // Where little or nothing was added, y can be negative, and the offset stays at 0.
  messagesTableView_->setContentOffset(platform::Point{0, std::max(0.0f, y)});
}

// ---- Older messages, tool bar

void ImConversation2ViewController::onShowHistoryButtonPressed() {
  platform::assertMainThread();
  auto model = ImModel::sharedObject();
  if (!model || !imConversation_) return;
  model->queryMoreMessagesForConversation(imConversation_);
  // Asks again right after the query, so the button goes away once storage has no more to give.
  setShowHistoryButtonVisiable(imConversation_->hasMoreMessagesInStorage());
}

// Shows or hides the button for older messages and fits the header to it. It does nothing on a
// screen without input, where the header was removed.
void ImConversation2ViewController::setShowHistoryButtonVisiable(bool visible) {
  platform::assertMainThread();
  if (!supportInput_ || !showHistoryButton_ || !messageToolBar_) return;
  // Leaves when the button is already in the wanted state, so a new message doesn't set the header
  // again each time.
  if (showHistoryButton_->isHidden() == !visible) return;
  showHistoryButton_->setHidden(!visible);
  // The button ends at 64 + 32 = 96, and 8 points of margin make 104. Without it the two lower
  // buttons need 56.
  messageToolBar_->setFrame(platform::Rect(0, 0, 320, visible ? 104 : 56));
  // The header is handed over again so that the table takes up its new height.
  if (messagesTableView_) messagesTableView_->setTableHeaderView(messageToolBar_);
}

void ImConversation2ViewController::scrollMessagesTableToBottomAnimated(bool animated) {
  platform::assertMainThread();
  // autoScroll_ is off while the user reads further up or a sheet about a message is open, and
  // then the table stays where it is. The empty test also keeps the row index below from becoming
  // -1.
  if (messageList_.empty() || !autoScroll_ || !messagesTableView_) return;
  messagesTableView_->scrollToRowAtIndexPath({0, static_cast<int>(messageList_.size()) - 1},
                                             platform::TableViewScrollPosition::Bottom, animated);
}

void ImConversation2ViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
  platform::assertMainThread();
  // Dragging the messages ends text input; the keyboard's hiding then brings the bars back through
  // keyboardWillHide.
  if (view()) view()->endEditing(true);
}

void ImConversation2ViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool decelerate) {
  platform::assertMainThread();
  // The table is still gliding. The decision waits for scrollViewDidEndDecelerating, when the
  // final offset is known.
  if (decelerate) return;
  scrollViewDidEndDecelerating(scrollView);
}

void ImConversation2ViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  // Auto scroll stays on while the end of the content is in view. With content of 1000 and a table
  // of 400, an offset of 600 keeps it on and 590 turns it off.
  autoScroll_ = scrollView.contentSize().height <= scrollView.contentOffset().y + scrollView.frame().height();
}

// Freezes the table while a sheet about a message is open. The backup is written once, because a
// second sheet opened before the first is answered would save the false set here and lose the real
// value.
void ImConversation2ViewController::saveAutoScrollState() {
  if (!autoScrollBackup_) autoScrollBackup_ = autoScroll_;
  autoScroll_ = false;
}

void ImConversation2ViewController::restoreAutoScrollState() {
  // Without a backup there is nothing to undo, so sheets that never saved a state can call this
  // too.
  if (!autoScrollBackup_) return;
  autoScroll_ = *autoScrollBackup_;
  autoScrollBackup_.reset();
}

void ImConversation2ViewController::onClearHistoryPressed() {
  platform::assertMainThread();
  // The delete title is passed as the destructive button, and clickedButtonAtIndex recognises it
  // by that index.
  auto sheet = std::make_shared<platform::ActionSheet>(L("delete_all_msg"), this, L("cancel"), L("delete"));
  sheet->setTag(kClearHistorySheetTag);
  showSheet(sheet);
}

void ImConversation2ViewController::clearHistory() {
  auto model = ImModel::sharedObject();
  if (model) model->isEverTalkInTenMinutes(userInfo_);  // keeps the peer's last message time for the call rule
  if (imConversation_) imConversation_->removeAllMessages();
  auto alive = alive_;
  platform::dispatchAsyncMain([this, alive] {
    if (!*alive) return;
    // Rebuilding from the emptied conversation also takes out the system rows. The history button
    // is then hidden directly, without asking storage.
    reloadAllMessages();
    setShowHistoryButtonVisiable(false);
  });
}

void ImConversation2ViewController::onPersonalCenterButtonPressed() {
  platform::assertMainThread();
  // The id is tested because the peer may have no base info yet; then the press does nothing.
  if (auto* shell = ShellNavigator::current(); shell && peerId()) shell->showFriendOrStrangerInfoByUid(*peerId());
}

// ---- Message states, updatable cells

MessageCell* ImConversation2ViewController::visibleCellForMessage(const ImMessage& message) const {
  const auto msgId = message.msgId();
  // A message that has no id yet can't be matched to a cell.
  if (!messagesTableView_ || !msgId) return nullptr;
  // An id is a second of its writer's clock: the peer's message and my answer may share one, and only the
  // direction tells their cells apart.
  const bool outgoing = message.msgDirection().value_or(0) == ImMessageDirectionOutgoing;
  for (const auto& c : messagesTableView_->visibleCells())
    if (auto* cell = dynamic_cast<MessageCell*>(c.get());
        cell && cell->messageId() == *msgId && cell->isOutgoingMessage() == outgoing)
      return cell;
  return nullptr;
}

// Shows a new delivery state on the bubble it belongs to. A message that isn't on screen needs
// nothing, as its cell is built from the message later.
void ImConversation2ViewController::onImMessageStateChanged(const platform::Notification& note) {
  auto m = std::dynamic_pointer_cast<ImMessage>(note.sender);
  if (!m || !m->peerId() || m->peerId() != peerId() || m->msgDirection() != 1) return;
  auto alive = alive_;
  platform::dispatchAsyncMain([this, alive, m] {
    if (!*alive) return;
    auto* cell = visibleCellForMessage(*m);
    // A delivery state is a text's: a call-log line that shares the id shows none.
    const auto shown = cell ? std::dynamic_pointer_cast<ImMessage>(cell->userInfo()) : nullptr;
    if (cell && !(shown && shown->msgType() == std::optional<int32_t>(ImMessageTypeCallLog))) {
      // Read inside the block, so the bubble gets the state that holds when the block runs, even
      // if it changed again after the notification.
      const auto state = m->msgState();
      logInfo("ImConversation2ViewController", "onImMessageStateChanged: %s, %s", m->msgText().value_or("").c_str(),
              state ? std::to_string(*state).c_str() : "(null)");
      cell->setOutgoingState(state);
    }
  });
}

// Redraws visible cells whose content may have arrived in the meantime. Rows out of sight are left
// alone, since they are built anew when they scroll in.
void ImConversation2ViewController::reloadUpdatableMessageCells() {
  platform::assertMainThread();
  auto alive = alive_;
  platform::dispatchAsyncMain([this, alive] {
    if (!*alive || !messagesTableView_) return;
    std::vector<platform::IndexPath> paths;
    for (const auto& path : messagesTableView_->indexPathsForVisibleRows())
      if (auto* cell = dynamic_cast<MessageCell*>(messagesTableView_->cellForRowAtIndexPath(path)); cell && cell->canUpdate())
        paths.push_back(path);
    if (paths.empty()) return;
    messagesTableView_->reloadRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Fade);
    // A loaded picture can make a row taller and push the end of the list out of view, so a table
    // that was at its end is brought back there.
    scrollMessagesTableToBottomAnimated(true);
  });
}

// ---- Resend

void ImConversation2ViewController::didClickReSendMessageButtonInMessageCell(MessageCell& cell) {
  platform::assertMainThread();
  auto m = std::dynamic_pointer_cast<ImMessage>(cell.userInfo());
  if (!m) return;
  // Held until the sheet is answered, because the cell may be reused for another message by then.
  trackingMessage_ = m;
  // Quotes ten characters at most: a text of twelve shows its first ten and "...", while one of
  // exactly ten is shown whole.
  auto [quoted, longer] = prefixChars(m->msgText().value_or(""), 10);
  if (longer) quoted += "...";
  // Line breaks become blanks, which keeps the quote on one line above the question.
  std::replace(quoted.begin(), quoted.end(), '\n', ' ');
  // clickedButtonAtIndex recognises the resend button by its title, so this text and the one
  // compared there must stay the same.
  auto sheet = std::make_shared<platform::ActionSheet>("\xE2\x80\x9C" + quoted + "\xE2\x80\x9D\n发送失败，是否要重新发送?",
                                                       this, "取消", "", std::vector<std::string>{"重新发送"});
  sheet->setTag(kResendSheetTag);
  // Keeps the table from scrolling away from the message in question while the user decides.
  saveAutoScrollState();
  showSheet(sheet);
}

// Clears the failure mark on the bubble if it is visible, then gives the message back to the
// model.
void ImConversation2ViewController::resendTrackingMessage() {
  if (!trackingMessage_) return;
  if (auto* cell = visibleCellForMessage(*trackingMessage_)) cell->setOutgoingState(std::nullopt);
  // Set before the model gets the message, so a state the model sets while sending isn't
  // overwritten afterwards.
  trackingMessage_->setMsgState(200);
  if (auto model = ImModel::sharedObject()) model->resendMessage(trackingMessage_);
  trackingMessage_.reset();
}

// ---- Sheets

void ImConversation2ViewController::showSheet(std::shared_ptr<platform::ActionSheet> sheet) {
  // The replaced sheet loses its delegate first, so its dismissal doesn't count as an answer. An
  // auto scroll backup made for it stays in place and is restored when the new sheet is answered.
  if (currentActionSheet_) {
    currentActionSheet_->setDelegate(nullptr);
    currentActionSheet_->dismissWithClickedButtonIndex(currentActionSheet_->cancelButtonIndex(), false);
  }
  currentActionSheet_ = std::move(sheet);
  currentActionSheet_->showInView(view().get());
}

void ImConversation2ViewController::hideAllPickersAndActionSheets() {
  if (!currentActionSheet_) return;
  // Moved out of the member first: clickedButtonAtIndex resets currentActionSheet_, and the local
  // share keeps the sheet alive if the dismissal calls back. The delegate stays, so such a call
  // can also restore auto scroll.
  auto sheet = std::move(currentActionSheet_);
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

// Receives the answers of the four sheets and tells them apart by tag.
void ImConversation2ViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  platform::assertMainThread();
  currentActionSheet_.reset();
  // Comes before the cancel test, so cancelling unfreezes the table as well.
  restoreAutoScrollState();
  if (index == sheet.cancelButtonIndex()) return;
  // The resend and number sheets compare titles, so their literals here must match those given
  // when the sheets were built. The other two go by index.
  const std::string title = sheet.buttonTitleAtIndex(index);
  switch (sheet.tag()) {
    case kResendSheetTag:
      if (title == "重新发送") resendTrackingMessage();
      break;
    case kNumberSheetTag:
      if (title == "复制") {
        if (trackingURL_) {
          platform::Pasteboard::generalPasteboard().setString(*trackingURL_);
          MessageBox::show("复制成功");
        }
      } else if (title == "添加好友") {
        if (auto* shell = ShellNavigator::current(); shell && trackingURL_)
          shell->switchToSearchFriendViewWithSearchID(*trackingURL_);
      } else if (title == "添加群") {
        if (auto* shell = ShellNavigator::current(); shell && trackingURL_)
          shell->switchToSearchGroupViewWithSearchID(*trackingURL_);
      } else if (title == "进入频道") {
        // The tapped number may be too large for a channel id; decimalNumber then gives none and
        // nothing is joined.
        if (auto sid = trackingURL_ ? decimalNumber(*trackingURL_) : std::nullopt)
          if (auto* shell = ShellNavigator::current()) shell->joinChannel(*sid);
      }
      break;
    case kClearHistorySheetTag:
      if (index == sheet.destructiveButtonIndex()) clearHistory();
      break;
    case kPictureSheetTag:
      // Cancel has already returned above, so the index stands for the gallery or the camera.
      onPictureSheetAnswer(index);
      break;
    default:
      break;
  }
}

// ---- Long press: copy and delete

void ImConversation2ViewController::cellLongPress(platform::GestureRecognizer& recognizer) {
  platform::assertMainThread();
  // One press reports several states; acting on the first keeps the menu from being opened again
  // while the finger stays down.
  if (recognizer.state() != platform::GestureState::Began || !messagesTableView_) return;
  auto path = messagesTableView_->indexPathForRowAtPoint(recognizer.locationInView(messagesTableView_.get()));
  // A press below the last row hits none.
  if (!path) return;
  auto* cell = dynamic_cast<MessageCell*>(messagesTableView_->cellForRowAtIndexPath(*path));
  if (!cell) return;
  // Only a press on the bubble itself offers the menu.
  const auto body = cell->messageBodyFrame();
  if (!body.contains(recognizer.locationInView(cell))) return;
  cell->becomeFirstResponder();
  auto& menu = platform::EditMenu::sharedMenuController();
  auto alive = alive_;
  menu.menuItems = {{"复制", platform::Selector("handleCopyCell:", [this, alive] { if (*alive) handleCopyCell(); })},
                    {"删除", platform::Selector("handleDeleteCell:", [this, alive] { if (*alive) handleDeleteCell(); })}};
  platform::Value info;
  // The menu items call back later without arguments, so the pressed row travels in the menu's
  // info under this key.
  info.set(kIndexPathKey, platform::Value(static_cast<int64_t>(path->row)));
  menu.userInfo = info;
  // The bubble's frame is in the cell's coordinates and has to be converted to the table's, as the
  // menu is placed relative to the table.
  menu.setTargetRect(cell->convertRectToView(body, messagesTableView_.get()), messagesTableView_.get());
  menu.setMenuVisible(true, true);
}

void ImConversation2ViewController::handleCopyCell() {
  platform::assertMainThread();
  auto& menu = platform::EditMenu::sharedMenuController();
  const auto row = menu.userInfo[kIndexPathKey];
  // Taken out at once, so a later call without a new press finds no row and does nothing.
  // handleDeleteCell does the same.
  menu.userInfo = platform::Value();
  if (!row.isNumber() || !messagesTableView_) return;
  auto* cell = dynamic_cast<MessageCell*>(messagesTableView_->cellForRowAtIndexPath({0, static_cast<int>(row.asInt(0))}));
  if (!cell) return;
  textToCopy_ = cell->messageText();
  // Puts the readable form of smileys on the pasteboard instead of their codes, without blanks at
  // the ends. If the conversion gives nothing, an empty text is set.
  platform::Pasteboard::generalPasteboard().setString(trimmed(SmileyUtil::convertSmileyToDisplayMode(textToCopy_).value_or("")));
}

// Removes a row from the screen and, if it holds a message, the message from the conversation. A
// system row just leaves the table.
void ImConversation2ViewController::handleDeleteCell() {
  platform::assertMainThread();
  auto& menu = platform::EditMenu::sharedMenuController();
  const auto rowValue = menu.userInfo[kIndexPathKey];
  menu.userInfo = platform::Value();
  if (!rowValue.isNumber()) return;
  // The fallback of -1 fails the range test below, so an unusable value deletes nothing.
  const int row = static_cast<int>(rowValue.asInt(-1));
  if (row < 0 || row >= static_cast<int>(messageList_.size())) return;
  // Keeps the object alive past the erase, since it is still needed to find the message in the
  // conversation.
  auto row_object = messageList_[row];
  messageList_.erase(messageList_.begin() + row);
  if (auto m = asMessage(row_object); m && imConversation_) {
    // Taking it out of the conversation has the IM model delete the stored message.
    const auto& list = imConversation_->messageList();
    // Searched by identity because a row number isn't an index into the conversation: with a
    // prompt at row 2, the message at row 3 is number 2 there.
    auto it = std::find(list.begin(), list.end(), m);
    // A message the conversation no longer lists is removed through the model instead.
    if (it != list.end()) imConversation_->removeMessageAtIndex(it - list.begin());
    else if (auto model = ImModel::sharedObject()) model->removeMessage(m);
  }
  // Comes after the erase, so the table finds one row fewer, as it expects.
  if (messagesTableView_) messagesTableView_->deleteRowsAtIndexPaths({{0, row}}, platform::TableViewRowAnimation::Fade);
}

// ---- Taps inside messages

void ImConversation2ViewController::richTextView(RichTextView2&, const std::string& type, const platform::Value& userInfo) {
  platform::assertMainThread();
  // viewWillDisappear switches taps off, so one that arrives while the screen is leaving doesn't
  // push another screen.
  if (!touchHandlersActive_) return;
  const std::string url = userInfo[kHitTestInfoTypeURLTextUserInfoURL].asString();
  if (type == kRichTextURLTypeWebSite) {
    // Only the in-app browser opens a link from a message; it fetches only http and https pages.
    auto web = std::make_shared<WebViewController>(url, L("view_html"));
    web->setHideBottomToolBar(false);
    if (auto* shell = ShellNavigator::current()) shell->pushViewController(web, true);
  } else if (type == kRichTextURLTypeKivoNumber) {
    // The sheet's answer comes later and reads the number from here, to copy it, search for it or
    // join it as a channel.
    trackingURL_ = url;
    auto sheet = std::make_shared<platform::ActionSheet>(
        url + "\n可能是一个Kivo号或频道号，你可以", this, L("cancel"), "",
        std::vector<std::string>{"复制", "添加好友", "添加群", "进入频道"});
    sheet->setTag(kNumberSheetTag);
    saveAutoScrollState();
    showSheet(sheet);
  }
}

void ImConversation2ViewController::richTextView(RichTextView2&, platform::View*, const std::string& type,
                                                 const platform::Value& userInfo) {
  platform::assertMainThread();
  if (!touchHandlersActive_) return;
  if (type == kKivoImageStubTypeImage) {
    // Only the local file that the picture parser named is opened.
    const std::string path = userInfo[kImageLocalPathKey].asString();
    std::error_code missing;
    // The overload with an error code doesn't throw; it gives false for a missing or unreadable
    // path. Such a picture is downloaded again and the tap opens no viewer.
    if (!std::filesystem::is_regular_file(path, missing)) {
      fetchMissingPicture(userInfo, path);
      return;
    }
    std::shared_ptr<ImageViewerController> viewer;
    if (userInfo[kImageIsGifKey].asBool(false)) {
      std::string bytes;
      // A GIF goes to the viewer as the file's bytes, while another picture is loaded as an image
      // first.
      if (platform::readFile(path, &bytes)) viewer = ImageViewerController::initWithGif(platform::Bytes(bytes.begin(), bytes.end()));
    } else if (auto image = platform::Image::imageWithContentsOfFile(path)) {
      viewer = ImageViewerController::initWithImage(image);
    }
    // A file that can't be read or decoded leaves the viewer null, and no screen is pushed.
    if (viewer)
      if (auto* shell = ShellNavigator::current()) shell->pushViewController(viewer, true);
  } else if (type == kAirTicketStubTypeChannel) {
    // The channel id comes as text from a message, so "12a" or 3000000000 is ignored instead of
    // being joined.
    if (auto sid = decimalNumber(userInfo[kAirTicketChannelIdKey].asString()))
      if (auto* shell = ShellNavigator::current()) shell->joinChannel(*sid);
  }
}

// Finds the attachment behind a tapped picture whose file is missing and downloads it again.
void ImConversation2ViewController::fetchMissingPicture(const platform::Value& userInfo, const std::string& path) {
  platform::assertMainThread();
  auto message = asMessage(userInfo["Message"].asObject());
  auto model = ImModel::sharedObject();
  if (!message || !model) return;
  // The picture's attachment is fetched again; the bubble draws it when the download is reported.
  for (const auto& attachment : message->attachmentList()) {
    auto file = attachment ? attachment->attachment() : nullptr;
    if (!file || attachment->type() != ImMsgAttachmentTypeImage || !file->remoteUrl()) continue;
    // A message can hold several pictures. Working out the local path of each address and
    // comparing it with the tapped one picks the right attachment.
    if (PictureResolver::localPath(kLocalDirectoryAttachments, *file->remoteUrl()) != path) continue;
    model->downloadMessageAttachment(attachment);
  }
}

void ImConversation2ViewController::lookOverMoreInformationInMessageBubbleSystemMessageView(
    MessageBubbleSystemMessageViewInternal&) {
  platform::assertMainThread();
  if (auto* shell = ShellNavigator::current()) shell->pushViewController(std::make_shared<MessageBubblesViewController>(), true);
  auto alive = alive_;
  // The call comes from the view inside the prompt row, so the row is removed after that call has
  // returned.
  platform::dispatchAsyncMain([this, alive] {
    if (!*alive) return;
    std::vector<platform::IndexPath> paths;
    std::vector<std::shared_ptr<platform::Object>> kept;
    for (size_t i = 0; i < messageList_.size(); ++i) {
      // Paths hold the row numbers from before the removal, as the table expects them: for a,
      // prompt, b the path is 1 and a, b are kept.
      if (std::dynamic_pointer_cast<MessageBubbleSystemMessage>(messageList_[i])) paths.push_back({0, static_cast<int>(i)});
      else kept.push_back(messageList_[i]);
    }
    messageList_ = std::move(kept);
    // An empty list of paths means an earlier tap already removed the prompt.
    if (messagesTableView_ && !paths.empty())
      messagesTableView_->deleteRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Fade);
  });
}

// ---- Keyboard layout

void ImConversation2ViewController::keyboardWillShow(const platform::Notification& note) {
  platform::assertMainThread();
  // The keyboard takes the bottom bar's place, so the input bar can sit directly on top of it.
  if (bottomBar_) bottomBar_->setHidden(true);
  const float height = platform::rectFromValue(note.userInfo[platform::kKeyboardFrameEndUserInfoKey]).height();
  const double duration = note.userInfo[platform::kKeyboardAnimationDurationUserInfoKey].asDouble(0);
  const auto curve = static_cast<uint32_t>(note.userInfo[platform::kKeyboardAnimationCurveUserInfoKey].asInt(0));
  auto alive = alive_;
  // The keyboard's curve number is shifted into the bits where the animation options hold a curve:
  // curve 2 becomes 131072. The bars then move in step with the keyboard.
  platform::Animations::animateWithDuration(duration, 0, (curve << 16) | platform::AnimationOptionBeginFromCurrentState,
                                            [this, alive, height] { if (*alive) relayoutViewWithKeyboardHeight(height); },
                                            nullptr);
  keyboardShown_ = true;
}

void ImConversation2ViewController::keyboardWillHide(const platform::Notification& note) {
  platform::assertMainThread();
  if (bottomBar_) bottomBar_->setHidden(false);
  const double duration = note.userInfo[platform::kKeyboardAnimationDurationUserInfoKey].asDouble(0);
  const auto curve = static_cast<uint32_t>(note.userInfo[platform::kKeyboardAnimationCurveUserInfoKey].asInt(0));
  auto alive = alive_;
  platform::Animations::animateWithDuration(duration, 0, (curve << 16) | platform::AnimationOptionBeginFromCurrentState,
                                            [this, alive] { if (*alive) relayoutViewWithKeyboardHeight(0); }, nullptr);
  // Cleared before the switch below, so switchToTextKeyboard swaps the input view without
  // reloading it. The next opening then starts with the text keyboard.
  keyboardShown_ = false;
  switchToTextKeyboard();
}

// Puts the input bar above the keyboard or the bottom bar, then fits the table to it.
void ImConversation2ViewController::relayoutViewWithKeyboardHeight(float keyboardHeight) {
  platform::assertMainThread();
  if (!inputToolBar_ || !view()) return;
  const auto bounds = view()->bounds();
  const float barHeight = inputToolBar_->frame().height();
  // The keyboard covers the bottom bar instead of stacking on it, so the larger height counts.
  // With a view of 460 and an input bar of 44, a keyboard of 216 puts the bar at 200, and no
  // keyboard puts it at 372.
  const float below = std::max(bottomBar_ ? bottomBar_->frame().height() : 0.0f, keyboardHeight);
  inputToolBar_->setFrame(platform::Rect(0, bounds.height() - barHeight - below, bounds.width(), barHeight));
  adjustMessagesTableView();
}

void ImConversation2ViewController::viewWillLayoutSubviews() {
  platform::assertMainThread();
  // Layout runs often, so the table is fitted again just for a new size. Changes of the keyboard,
  // the input height or the channel bar call adjustMessagesTableView themselves.
  if (view() && !(view()->bounds().size == tableLaidOutForSize_)) adjustMessagesTableView();
}

// Fits the table between the top of the view and the input bar, in one of two ways depending on
// how much it holds.
void ImConversation2ViewController::adjustMessagesTableView() {
  platform::assertMainThread();
  if (!messagesTableView_ || !view()) return;
  const auto bounds = view()->bounds();
  tableLaidOutForSize_ = bounds.size;
  const float available = bounds.height() - messagesTableViewBottomPadding_;
  const float inputTop = inputToolBar_ ? inputToolBar_->frame().y() : bounds.height();
  // Long content: the table keeps its full height and moves as a whole. With 460 - 88 = 372
  // available and the input bar at 200 above a keyboard, it starts at -172, so its lower end meets
  // the bar.
  if (messagesTableView_->contentSize().height >= available) {
    setMessagesTableViewFrameKeepScrollPosition(platform::Rect(0, inputTop - available, bounds.width(), available));
    return;
  }
  // Short content: the table shrinks instead, since moving it up would push its few rows out of
  // view. It starts below a visible channel bar and ends at the input bar, or at the view's bottom
  // edge on a screen without input.
  const float top = peerChannelBar_ && !peerChannelBar_->isHidden() ? peerChannelBar_->frame().height() : 0;
  const float bottom = supportInput_ ? bounds.height() - inputTop : 0;
  setMessagesTableViewFrameKeepScrollPosition(platform::Rect(0, top, bounds.width(), bounds.height() - top - bottom));
}

// Changes the frame but keeps the last visible row at the bottom edge. The table must exist;
// adjustMessagesTableView has tested that.
void ImConversation2ViewController::setMessagesTableViewFrameKeepScrollPosition(const platform::Rect& frame) {
  auto& table = *messagesTableView_;
  const auto visible = table.indexPathsForVisibleRows();
  // Without visible rows there is no position to keep.
  if (visible.empty()) {
    table.setFrame(frame);
    return;
  }
  const auto cell = table.rectForRowAtIndexPath(visible.back());
  const float offset = table.contentOffset().y;
  // How much of the last visible row shows, at most the whole row plus the bottom inset. With a
  // table of 372 at offset 600 and a row at 900 of height 100, that is 372 - 300 = 72.
  const float d = std::min(table.frame().height() - (cell.y() - offset), cell.height() + table.contentInset().bottom);
  table.setFrame(frame);
  // Brings back the same part of that row: for a new height of 200 the offset is 900 + 72 - 200 =
  // 772. The old values had to be read before setFrame changed the table.
  table.setContentOffset(platform::Point{0, std::max(0.0f, cell.y() + d - frame.height())}, false);
}

// ---- Input bar

void ImConversation2ViewController::setUpInputBar() {
  if (messageInput_) {
    messageInput_->setDelegate(this);
    messageInput_->setMaxNumberOfLines(4);
    messageInput_->setFont(platform::Font::systemFontOfSize(16));
    messageInput_->animateHeightChange = true;
    messageInput_->animationDuration = 0.1;
    messageInput_->setBackgroundColor(platform::Color::clear());
    auto* text = messageInput_->internalTextView();
    text->returnKeyType = platform::ReturnKeyType::Send;
    text->scrollIndicatorInsets = platform::EdgeInsets{5, 0, 5, 1};
  }
  auto alive = alive_;
  if (smileyButton_)
    smileyButton_->addTarget(this, platform::Selector("onSmileyButtonPressed:", [this, alive] {
                               if (*alive) onSmileyButtonPressed();
                             }),
                             platform::ControlEventTouchUpInside);
  if (imageButton_)
    imageButton_->addTarget(this, platform::Selector("onImageButtonPressed:", [this, alive] {
                              if (*alive) onImageButtonPressed();
                            }),
                            platform::ControlEventTouchUpInside);
  // A press starts a recording; every way the touch can end stops it.
  if (recordButton_) {
    recordButton_->addTarget(this, platform::Selector("onStartRecord:", [this, alive] {
                               if (*alive) onStartRecord();
                             }),
                             platform::ControlEventTouchDown);
    recordButton_->addTarget(this, platform::Selector("onStopRecord:", [this, alive] {
                               if (*alive) onStopRecord();
                             }),
                             platform::ControlEventTouchUpInside | platform::ControlEventTouchUpOutside |
                                 platform::ControlEventTouchCancel);
  }
}

bool ImConversation2ViewController::growingTextViewShouldReturn(platform::GrowingTextView&) {
  platform::assertMainThread();
  sendInputText();
  return false;  // the send key never puts a line break into the text
}

void ImConversation2ViewController::sendInputText() {
  if (!messageInput_) return;
  const std::string typed = messageInput_->text();
  // Trimming serves the test alone: blanks by themselves aren't sent, but a real text goes out
  // with its blanks as typed.
  if (trimmed(typed).empty() || !canSendMessage()) return;
  // Also within the second after the one before: the model shows and stores it at once and sends it in
  // its second.
  if (sendTypedText(typed)) messageInput_->setText("");
}

// Prepares a typed text and hands it to the model. On false, sendInputText leaves the input as it
// is, so the user can try again.
bool ImConversation2ViewController::sendTypedText(const std::string& typed) {
  // When a conversion returns none, the text goes on unchanged.
  std::string text = SmileyUtil::convertSmiley(typed).value_or(typed);
  text = SmileyUtil::filterOutVipEmotionTagIfNeeded(text).value_or(text);
  // The tail is added after the smiley steps, so they don't alter it, and a blank separates it
  // from the text.
  if (shouldAddMsgTailText())
    if (auto tail = AppModel::sharedObject().getMessageTail()) text += " " + *tail;
  auto model = ImModel::sharedObject();
  const auto peer = imConversation_ ? imConversation_->peerInfo() : userInfo_;
  if (!model || !model->sendTextMessageInItsSecond(text, peer)) return false;
  statisticSendMessage();
  return true;
}

// Decides whether the tail is due, so that it doesn't follow each message in a lively chat.
bool ImConversation2ViewController::shouldAddMsgTailText() const {
  platform::assertMainThread();
  const auto tail = AppModel::sharedObject().getMessageTail();
  if (!tail || tail->empty()) return false;
  if (!imConversation_) return true;
  const auto now = static_cast<int64_t>(std::floor(platform::Date::now().timeIntervalSince1970()));
  const auto& list = imConversation_->messageList();
  int looked = 0;
  bool ownSeen = false;
  // Walks from the newest message backwards and stops after kMessageTailLookBack entries; an empty
  // entry uses up one of them.
  for (auto it = list.rbegin(); it != list.rend() && looked < kMessageTailLookBack; ++it, ++looked) {
    const auto& m = *it;
    if (!m) continue;
    // Just my newest message is measured against the interval. If it is older, the tail is due
    // again at once, even if that message carried it. One without a send time counts as sent at 0
    // and so as old.
    if (!ownSeen && m->msgDirection() == 1) {
      ownSeen = true;
      const auto sent = m->sendTime() ? static_cast<int64_t>(std::floor(m->sendTime()->timeIntervalSince1970())) : 0;
      if (now - sent > kMessageTailIntervalSeconds) return true;
    }
    // Looks at both sides' messages: a recent one from the peer that contains the tail also holds
    // it back.
    if (m->msgText() && m->msgText()->find(*tail) != std::string::npos) return false;
  }
  return true;
}

// Called while the text view still has its old frame, so the difference to the new height can be
// measured here.
void ImConversation2ViewController::willChangeHeight(platform::GrowingTextView&, float height) {
  platform::assertMainThread();
  if (!messageInput_ || !inputToolBar_) return;
  // Growing from 36 to 55 gives 19: the bar starts 19 points higher and is 19 taller, so its
  // bottom edge stays put. The fraction is cut off to move by whole points.
  const float diff = std::trunc(height - messageInput_->frame().height());
  auto frame = inputToolBar_->frame();
  frame.origin.y -= diff;
  frame.size.height += diff;
  inputToolBar_->setFrame(frame);
  adjustMessagesTableView();
}

// Loads the smiley keyboard when it is first wanted and keeps it for later. The result is null if
// loading failed, and the next call then tries again.
const std::shared_ptr<SmileIconViewController>& ImConversation2ViewController::smileyKeyboard() {
  platform::assertMainThread();
  if (!smileyKeyboard_) {
    smileyKeyboard_ = SmileIconViewController::load();
    if (smileyKeyboard_) smileyKeyboard_->setDelegate(this);
  }
  return smileyKeyboard_;
}

void ImConversation2ViewController::onSmileyButtonPressed() {
  platform::assertMainThread();
  if (!messageInput_) return;
  auto* text = messageInput_->internalTextView();
  // The first test matters: without a smiley keyboard both sides would be null and would compare
  // as equal, although the text keyboard is in use.
  if (smileyKeyboard_ && text->inputView() == smileyKeyboard_) switchToTextKeyboard();
  else switchToSmileyKeyboard();
  messageInput_->becomeFirstResponder();
  // Covers the case where the switch didn't reload because the keyboard was still down.
  text->reloadInputViews();
}

void ImConversation2ViewController::switchToSmileyKeyboard() {
  platform::assertMainThread();
  // The button shows what the next press brings, so the smiley keyboard comes with the keyboard
  // icon, and the other way round in switchToTextKeyboard.
  if (smileyButton_) smileyButton_->setImage(platform::imageNamed("icon_conv_keyboard.png"), platform::ControlStateNormal);
  if (!messageInput_) return;
  auto* text = messageInput_->internalTextView();
  text->setInputView(smileyKeyboard());
  // A hidden keyboard needs no reload, as the input view is taken up when it opens.
  if (keyboardShown_) text->reloadInputViews();
}

void ImConversation2ViewController::switchToTextKeyboard() {
  platform::assertMainThread();
  if (smileyButton_) smileyButton_->setImage(platform::imageNamed("icon_conv_smiley.png"), platform::ControlStateNormal);
  if (!messageInput_) return;
  auto* text = messageInput_->internalTextView();
  // No input view means that the text keyboard is already in place. Stopping here avoids a
  // needless reload when the keyboard is hidden or a smiley is put in.
  if (!text->inputView()) return;
  text->setInputView(nullptr);
  if (keyboardShown_) text->reloadInputViews();
}

void ImConversation2ViewController::keyboardInputSmile(const std::string& smiley) {
  platform::assertMainThread();
  if (!messageInput_) return;
  auto* text = messageInput_->internalTextView();
  const std::string current = messageInput_->text();
  // At the start of the selection while the input is being edited, else at the end.
  const platform::Range at = text->isEditing() ? platform::Range{text->selectedRange().location, 0}
                                               : platform::Range{platform::utf16Count(current), 0};
  // Positions count UTF-16 units, not bytes: the end of "a😀" is 3. The range has length 0, so a
  // smiley is inserted and selected text isn't replaced.
  messageInput_->setText(platform::replaceRange(current, at, smiley));
  switchToTextKeyboard();
}

// Sends an emotion directly, without the tail and without touching what is in the input.
void ImConversation2ViewController::sendVipMotion(const std::string& text) {
  platform::assertMainThread();
  if (!canSendMessage()) return;
  auto model = ImModel::sharedObject();
  if (model && model->sendTextMessage(text, imConversation_ ? imConversation_->peerInfo() : userInfo_))
    statisticSendMessage();
}

// ---- Voice messages

void ImConversation2ViewController::onStartRecord() {
  platform::assertMainThread();
  if (!canSendMessage() || isRecordingVoice_) return;
  auto model = ImModel::sharedObject();
  if (!model) return;
  // What a recording too short to send left behind goes now.
  std::error_code ignored;
  std::filesystem::remove(tempVoiceMessageFile_, ignored);
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryTemporary));
  // On failure no timer has been started, so the release that follows finds nothing to stop in
  // onStopRecord.
  if (!model->startRecordingVoiceMsg(tempVoiceMessageFile_)) {
    MessageBox::warning(L("record_failed"));
    return;
  }
  isRecordingVoice_ = true;
  auto& center = platform::NotificationCenter::defaultCenter();
  // An earlier recording whose notification never came may have left its observer behind. Two of
  // them would send the next recording twice.
  center.removeObserver(this, kVoiceMessageRecordedNotification);
  center.addObserver(this, kVoiceMessageRecordedNotification,
                     [this](const platform::Notification& n) { handleVoiceMessageRecorded(n); });
  if (recordView_) recordView_->removeFromSuperview();
  recordView_ = std::make_shared<UIRecordView>(platform::Rect(45, 82, 230, 260));
  if (view()) {
    const auto bounds = view()->bounds();
    recordView_->setCenter(platform::Point{bounds.midX(), bounds.midY()});
    view()->addSubview(recordView_);
  }
  if (recoderTimer_) recoderTimer_->invalidate();
  auto alive = alive_;
  // Runs once and ends a recording that reaches the limit while the button is still held.
  recoderTimer_ = platform::Timer::scheduled(kMaxRecordSeconds, false, [this, alive] {
    if (*alive) doStopRecord();
  });
}

void ImConversation2ViewController::onStopRecord() {
  platform::assertMainThread();
  // After the limit stopped the recording there is no timer and the release changes nothing.
  if (!recoderTimer_) return;
  // Firing runs the same stop code as the time limit. doStopRecord clears recoderTimer_ on the
  // way, so this local copy keeps the timer alive until fire has returned.
  auto timer = recoderTimer_;
  timer->fire();
  recoderTimer_.reset();
}

// Ends the recording and takes the overlay away. Nothing is sent here; that waits for the model's
// notification that the voice message was recorded.
void ImConversation2ViewController::doStopRecord() {
  platform::assertMainThread();
  if (auto model = ImModel::sharedObject()) model->stopRecordingVoiceMsg();
  if (recordView_) recordView_->removeFromSuperview();
  recordView_.reset();
  recoderTimer_.reset();
  isRecordingVoice_ = false;
}

void ImConversation2ViewController::handleVoiceMessageRecorded(const platform::Notification& note) {
  platform::assertMainThread();
  // One notification belongs to one recording, and onStartRecord registers again for the next.
  platform::NotificationCenter::defaultCenter().removeObserver(this, kVoiceMessageRecordedNotification);
  const auto seconds = static_cast<float>(note.userInfo[kImModelKeyTotalSeconds].asDouble(0));
  // A tap shorter than a second sends nothing. The file stays until the next recording deletes it.
  // A missing duration reads as 0 and ends here as well.
  if (seconds < 1) {
    MessageBox::warning(L("record_too_short"));
    return;
  }
  // The fraction is cut off, so 75.9 seconds becomes 75 and the label "01:15".
  const int whole = static_cast<int>(seconds);
  char label[16];
  std::snprintf(label, sizeof label, "%.2d:%.2d", whole / 60, whole % 60);
  auto model = ImModel::sharedObject();
  if (model && model->sendVoiceMessage(std::string(label), tempVoiceMessageFile_,
                                       imConversation_ ? imConversation_->peerInfo() : userInfo_))
    statisticSendMessage();
}

// ---- Pictures

void ImConversation2ViewController::onImageButtonPressed() {
  platform::assertMainThread();
  // The gallery has to stay first, because onPictureSheetAnswer takes index 0 for it and a later
  // index for the camera.
  std::vector<std::string> buttons{L("select_gallery_picture")};
  if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera))
    buttons.push_back(L("take_picture"));
  auto sheet = std::make_shared<platform::ActionSheet>(L("send_picture"), this, L("cancel"), "", buttons);
  sheet->setTag(kPictureSheetTag);
  showSheet(sheet);
}

void ImConversation2ViewController::onPictureSheetAnswer(int index) {
  platform::assertMainThread();
  // Held in a member while it is on screen; the finish and cancel handlers move it out.
  imagePicker_ = std::make_shared<platform::ImagePickerController>();
  imagePicker_->setDelegate(this);
  imagePicker_->setSourceType(index == 0 ? platform::ImagePickerSourceType::PhotoLibrary
                                         : platform::ImagePickerSourceType::Camera);
  presentViewController(imagePicker_, true);
}

void ImConversation2ViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController&,
                                                                  const platform::Value& info) {
  platform::assertMainThread();
  // Empties the member but keeps the picker alive until this method returns, after the dismissal.
  auto picker = std::move(imagePicker_);
  auto image = std::dynamic_pointer_cast<platform::Image>(info[platform::kImagePickerOriginalImage].asObject());
  auto model = ImModel::sharedObject();
  // Without a usable image nothing is sent or counted, and the picker closes either way.
  if (image && model && model->sendImageMessage(image, userInfo_)) statisticSendMessage();
  dismissViewControllerAnimated(true);
}

void ImConversation2ViewController::imagePickerControllerDidCancel(platform::ImagePickerController&) {
  platform::assertMainThread();
  auto picker = std::move(imagePicker_);
  dismissViewControllerAnimated(true);
}

// ---- Presence, the peer's channel, the call button

std::shared_ptr<UserInfo> ImConversation2ViewController::peerBaseInfo() const {
  return userInfo_ ? userInfo_->baseInfo() : nullptr;
}

// Writes the line under the peer's name: platform, network and state while online, otherwise when
// the peer was last seen.
void ImConversation2ViewController::updateUserStatus() {
  platform::assertMainThread();
  auto peer = peerBaseInfo();
  auto status = peer ? peer->status() : nullptr;
  std::string line;
  if (status && status->isOnline()) {
    const auto text = [](const std::string& key) {
      return platform::Bundle::mainBundle().localizedStringForKey(key, "");
    };
    const int32_t platformCode = status->platform(), network = status->network();
    const std::string platformText = text("PlatformType_" + std::to_string(platformCode));
    // Network 2 has a text of its own on platform 3. Platform 3, network 2 and state 0 join the
    // texts of PlatformType_3, NetworkType_2g3g and UserState_0.
    std::string networkText =
        network == 2 && platformCode == 3 ? text("NetworkType_2g3g") : text("NetworkType_" + std::to_string(network));
    // On platform 1 the network is left out.
    if (platformCode == 1) networkText.clear();
    line = platformText + networkText + text("UserState_" + std::to_string(status->state()));
  } else {
    // An unknown logout time becomes 0 and shows the plain offline text instead of a date.
    const int64_t logout = peer ? peer->lastLogoutTimestamp().value_or(0) : 0;
    line = logout < 1 ? L("offline") : L("last_online") + DateUtils::getDisplayTime(static_cast<int32_t>(logout), true);
  }
  if (navigationTitle_) navigationTitle_->setSubTitle(line);
  // The channel bar depends on the same online status, so it is brought up to date along with the
  // line.
  updatePeerChannelInfo();
}

void ImConversation2ViewController::onUserStatusChanged(const platform::Notification& note) {
  platform::assertMainThread();
  const auto uid = peerId();
  if (!uid) return;
  for (const auto& v : note.userInfo[kUserInfoKeyUserList].asArray()) {
    auto user = std::dynamic_pointer_cast<UserInfo>(v.asObject());
    // The note can list many users; one match is enough, because the update reads the peer held by
    // this screen and not the entry in the list.
    if (user && user->uid() == uid) {
      updateUserStatus();
      return;
    }
  }
}

void ImConversation2ViewController::updatePeerChannelInfo() {
  platform::assertMainThread();
  auto peer = peerBaseInfo();
  // The order of the tests protects the later ones from a missing peer or status, and inChannel
  // being true allows the channel to be dereferenced below.
  const bool inChannel = peer && peer->status() && peer->status()->isOnline() && peer->currentChannel();
  if (peerChannelBar_) peerChannelBar_->setHidden(!inChannel);
  if (inChannel && joinChannelButton_) {
    const std::string title = "正在频道" + std::to_string(*peer->currentChannel()) + "里Happy!";
    joinChannelButton_->setTitle(title, platform::ControlStateNormal);
    joinChannelButton_->setTitle(title, platform::ControlStateHighlighted);
  }
  // The bar's visibility shifts the top edge of a table with few messages, so the table is fitted
  // again.
  adjustMessagesTableView();
}

void ImConversation2ViewController::onJoinPeerChannelButtonClick() {
  platform::assertMainThread();
  auto peer = peerBaseInfo();
  // Tested again at the press, since the peer may have left the channel after the bar was drawn.
  if (!peer || !peer->currentChannel() || !peer->uid()) return;
  // The source is recorded before the join, so it is in place when the join begins.
  StatisticModel::sharedObject().setChannelStatForJoinSource(kPeerChannelJoinSource);
  if (auto* shell = ShellNavigator::current())
    shell->joinChannelWithSid(static_cast<int32_t>(*peer->currentChannel()), static_cast<int32_t>(*peer->uid()));
}

// Calls the peer directly after a recent talk; otherwise an alert offers to send a message first.
void ImConversation2ViewController::onCallButtonPressed() {
  platform::assertMainThread();
  auto peer = peerBaseInfo();
  auto status = peer ? peer->status() : nullptr;
  // A missing status counts as state 2 and so ends in the branch below. That is what allows status
  // to be dereferenced after it.
  const int32_t state = status ? status->state() : 2;
  if (state == 1 || state == 2) {
    MessageBox::error(L("call_peer_is_not_online"));
    return;
  }
  if (status->platform() == 4) {
    MessageBox::error(L("call_peer_version_too_old"));
    return;
  }
  auto model = ImModel::sharedObject();
  if (model && model->isEverTalkInTenMinutes(userInfo_)) {
    if (const auto uid = peerId()) {
      StatisticModel::sharedObject().statTrigger1v1Call(static_cast<int32_t>(*uid));
      if (auto* shell = ShellNavigator::current()) shell->call(*uid);
    }
    // Returns even when the peer has no id and no call was made, so the alert stays reserved for
    // peers without a recent talk.
    return;
  }
  // Index 0 is the cancel button, which the alert handler ignores, so closing the previous alert
  // sends nothing.
  if (tenMinAlertView_) tenMinAlertView_->dismissWithClickedButtonIndex(0, false);
  tenMinAlertView_ = std::make_shared<platform::AlertView>(L("call_not_disturb_mode_title"), L("call_not_disturb_mode_tip"),
                                                           this, L("cancel"),
                                                           std::vector<std::string>{L("call_send_message")});
  tenMinAlertView_->show();
}

void ImConversation2ViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  platform::assertMainThread();
  // Answers from an alert that has been replaced are ignored. Index 1 is the send button, which
  // follows cancel at 0.
  if (&alert != tenMinAlertView_.get() || index != 1) return;
  if (auto model = ImModel::sharedObject()) model->sendTextMessage(std::string(kCallInvitationText), userInfo_);
  if (const auto uid = peerId()) StatisticModel::sharedObject().statOnTouchDNDMode(static_cast<int32_t>(*uid));
}
