/*
 * Runs a group chat screen over one conversation. messageList_ is the screen's own copy of the
 * conversation's messages: the table reads its rows from it, and the conversation's callbacks
 * extend or replace it and then update the table. Work that must wait for the current callback
 * goes through afterTurn, which drops it once the controller is gone. autoScroll_ decides whether
 * updates follow the bottom. Layout pieces are found by tag and may be absent, so methods test
 * them before use. The keyboard and the growing input move the input bar and the table together.
 */
#include "ui/im/QunConversationViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "service/types/account/UserInfo.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/KivoURLParser.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/ImageViewerController.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/WebViewController.h"
#include "ui/widgets/richtext/MarkupResources.h"
#include "ui/widgets/richtext/RichTextParser.h"
#include "utils/date/DateUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

constexpr const char* kTag = "QunConversationViewController";

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Strips ASCII blanks at both ends; text of blanks alone gives an empty string. For "  hi " the
// first kept position is 2 and the last 3, so the length is 3 - 2 + 1 = 2.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A channel id read from a text of a message: a whole number that fits a channel id, else none.
std::optional<int32_t> channelIdFromText(const std::string& text) {
  const auto id = KivoURLParser::idFromString(text);
  if (!id || *id < 0 || *id > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*id);
}

// A missing message or send time counts as 0. The result is a signed 64-bit number so that
// differences between two times can be negative instead of wrapping.
int64_t sendTimeOf(const std::shared_ptr<QunMessage>& message) {
  return message && message->sendTime() ? static_cast<int64_t>(*message->sendTime()) : 0;
}

}  // namespace

QunConversationViewController::QunConversationViewController() {
  // The list must be complete before cellFactory() first runs, because the factory is built once
  // with it. The picture parser is made for this controller with the attachments directory; the
  // others are shared objects.
  parsers_ = {KivoWebsiteURLParser::sharedObject(),
              KivoNumberURLParser::sharedObject(),
              KivoAirTicketURLParser::sharedObject(),
              KivoAudioParser::sharedObject(),
              KivoSmileyParser::sharedObject(),
              std::make_shared<KivoImageParser>(kLocalDirectoryQunAttachments),
              KivoPhoneParser::sharedObject(),
              KivoVipEmotionParser::sharedObject()};
}

// The alive flag falls first, so queued work, animations and recognizer callbacks that still hold
// it do nothing. The conversation is closed next, and the delegates are cleared because the pieces
// are shared objects that may outlive the controller and would otherwise call into freed memory.
QunConversationViewController::~QunConversationViewController() {
  *alive_ = false;
  closeQunConversation();
  if (imagePicker_) imagePicker_->setDelegate(nullptr);
  if (tableView_) {
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
  }
  if (messageInput_) messageInput_->setDelegate(nullptr);
  if (smileIconView_) smileIconView_->setDelegate(nullptr);
  if (refreshHeaderView_) refreshHeaderView_->setDelegate(nullptr);
  if (tapRecognizer_) tapRecognizer_->setDelegate(nullptr);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (currentActionSheet_) {
    // The delegate is cleared before the dismissal so that closing the sheet cannot call back into
    // a controller that is being destroyed.
    auto sheet = std::move(currentActionSheet_);
    sheet->setDelegate(nullptr);
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  }
}

// The closure holds its own reference to the alive flag, so the flag can be read even after the
// controller has gone. The work itself captures this, and the check protects it only if the
// controller is destroyed on the main thread, where the queue runs.
void QunConversationViewController::afterTurn(std::function<void()> work) {
  auto alive = alive_;
  platform::dispatchAsyncMain([alive, work = std::move(work)] {
    if (*alive) work();
  });
}

// ---- Layout resource

void QunConversationViewController::registerLayouts() {
  // A layout already registered under this name stays in force; repeated calls from loadView
  // change nothing.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    using platform::Rect;
    auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
    const float w = root->bounds().width(), h = root->bounds().height();
    constexpr float bar = 44;

    // The table takes the height above the input bar: with h = 460 it covers 0 to 416 and the bar
    // 416 to 460. The resizing masks keep the bar at the bottom when the root changes its height.
    auto table = std::make_shared<platform::TableView>(Rect(0, 0, w, h - bar));
    table->setTag(kTableTag);
    table->setBackgroundColor(platform::Color::clear());
    table->separatorColor = platform::Color::clear();
    table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->addSubview(table);

    // Added after the table so that it lies over its top edge. It starts hidden; doUpdateDlgFrame
    // shows it and moves the table's top below it.
    auto tip = std::make_shared<platform::View>(Rect(0, 0, w, kTipBarHeight));
    tip->setTag(kTipBarTag);
    tip->setBackgroundColor(platform::Color::rgba(1.0f, 0.96f, 0.8f));
    tip->setHidden(true);
    auto tipText = std::make_shared<platform::Label>(Rect(10, 0, w - 20, kTipBarHeight));
    tipText->setText(L("qun_auto_receive_off_tip"));
    tipText->setFont(platform::Font::systemFontOfSize(13));
    tipText->setTextColor(platform::Color::darkGray());
    tipText->setBackgroundColor(platform::Color::clear());
    tip->addSubview(tipText);
    root->addSubview(tip);

    auto input = std::make_shared<platform::View>(Rect(0, h - bar, w, bar));
    input->setTag(kInputBarTag);
    input->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
    input->setBackgroundColor(platform::Color::white(0.9f));
    auto background = std::make_shared<platform::Button>(Rect(0, 0, w, bar));
    background->setTag(kInputBackgroundTag);
    background->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    input->addSubview(background);
    auto smiley = std::make_shared<platform::Button>(Rect(4, 4, 36, 36));
    smiley->setTag(kSmileyButtonTag);
    smiley->setAutoresizingMask(platform::FlexibleTopMargin);
    smiley->setImage(platform::imageNamed(kSmileyImage), platform::ControlStateNormal);
    input->addSubview(smiley);
    // 44 points stay free on each side for the two buttons. With w = 320 the text runs from 44 to
    // 276, and the picture button starts at 280.
    auto text = std::make_shared<platform::GrowingTextView>(Rect(44, 4, w - 88, 36));
    text->setTag(kMessageInputTag);
    // It grows upwards keeping its bottom edge while the bar grows with it.
    text->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
    text->setBackgroundColor(platform::Color::whiteColor());
    input->addSubview(text);
    auto picture = std::make_shared<platform::Button>(Rect(w - 40, 4, 36, 36));
    picture->setTag(kPictureButtonTag);
    picture->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleTopMargin);
    picture->titleLabel()->setFont(platform::Font::systemFontOfSize(24));
    picture->setTitle("+", platform::ControlStateNormal);
    picture->titleEdgeInsets = platform::EdgeInsets{0, -8, 0, -8};
    picture->setTitleColor(platform::Color::darkGray(), platform::ControlStateNormal);
    input->addSubview(picture);
    root->addSubview(input);

    // Its place here is of no account, since handleLongTap positions it at the pressed message
    // before showing it.
    auto copy = std::make_shared<platform::Button>(Rect(0, 0, 80, 36));
    copy->setTag(kCopyButtonTag);
    copy->setTitle(L("copy"), platform::ControlStateNormal);
    copy->titleEdgeInsets = platform::EdgeInsets{0, -12, 0, -12};  // room for the glyphs' side bearings
    copy->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
    copy->setBackgroundColor(platform::Color::rgba(0.15f, 0.15f, 0.15f, 0.9f));
    copy->setHidden(true);
    root->addSubview(copy);

    auto switchButton = std::make_shared<platform::Button>(Rect(0, 0, 44, 44));
    switchButton->setTag(kSwitchTag);
    // The order matters: loadView takes the first view as the root and the first button as the
    // switch. A button is a view as well, so the root has to stand ahead of it.
    return platform::Layouts::Objects{root, switchButton};
  });
}

void QunConversationViewController::loadView() {
  platform::assertMainThread();
  registerLayouts();
  const auto objects = platform::Layouts::loadNibNamed(kLayoutName, this);
  auto root = platform::Layouts::first<platform::View>(objects);
  // Without a usable layout the screen still gets an empty root view, and the members picked below
  // stay null.
  if (!root) root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  // viewWithTag gives a plain pointer, while the members share ownership, hence sharedFromThis. An
  // unknown tag gives null, and the casts below turn a view of the wrong class into null too.
  auto pick = [&](int tag) -> std::shared_ptr<platform::View> {
    auto* v = root->viewWithTag(tag);
    return v ? v->sharedFromThis() : nullptr;
  };
  tableView_ = std::dynamic_pointer_cast<platform::TableView>(pick(kTableTag));
  inputBar_ = pick(kInputBarTag);
  messageInput_ = std::dynamic_pointer_cast<platform::GrowingTextView>(pick(kMessageInputTag));
  smileyButton_ = std::dynamic_pointer_cast<platform::Button>(pick(kSmileyButtonTag));
  pictureButton_ = std::dynamic_pointer_cast<platform::Button>(pick(kPictureButtonTag));
  inputBackground_ = std::dynamic_pointer_cast<platform::Button>(pick(kInputBackgroundTag));
  tipBar_ = pick(kTipBarTag);
  doCopyButton_ = std::dynamic_pointer_cast<platform::Button>(pick(kCopyButtonTag));
  groupMessageSwitch_ = platform::Layouts::first<platform::Button>(objects);
  setView(root);
}

// ---- Conversation and title

void QunConversationViewController::setConv(std::shared_ptr<QunConversation> conv) {
  platform::assertMainThread();
  conv_ = std::move(conv);
  // The conversation may be set before the view is loaded, so the title view is made here as well
  // as in viewDidLoad, whichever comes first. The rows are not filled here; they follow from the
  // conversation's callbacks.
  if (!titleView_) titleView_ = Kivo2NavigationTitleView::titleViewWithTitle("");
  updateTitle();
}

void QunConversationViewController::updateTitle() {
  if (!titleView_) return;
  auto qun = qunInfo();
  titleView_->setTitle(qun ? qun->name().value_or("") : "");
  // A missing number and the number 0 both leave the subtitle empty.
  const uint32_t number = qun ? qun->qunNum().value_or(0) : 0;
  titleView_->setSubTitle(number > 0 ? "群号: " + std::to_string(number) : "");
}

// ---- Lifecycle

void QunConversationViewController::registerObservers() {
  // These observers last from viewDidLoad until viewDidUnload or destruction, while the two
  // keyboard observers come and go with the screen's appearance.
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kHTTPCoreNotificationDownloadVipEmotionCompleted,
                     [this](const platform::Notification& n) {
                       // An error in the notification means that there is no new emotion picture,
                       // so rows are reloaded only when it is null.
                       if (n.userInfo[kHTTPCoreKeyError].isNull()) reloadUpdatableMessageCells();
                     });
  center.addObserver(this, kQunBeKickedOutNotification, [this](const platform::Notification& n) {
    leaveGroupScreen(n, kQunBeKickedOutQunInfoKey, true);
  });
  center.addObserver(this, kQunBeDismissedNotification, [this](const platform::Notification& n) {
    leaveGroupScreen(n, kQunBeDismissedQunInfoKey, false);
  });
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](const platform::Notification&) {
                       // The group stops counting as opened while the application is in the
                       // background; the next observer restores that on the way back.
                       if (auto qun = qunInfo()) qun->setIsOpened(false);
                     });
  center.addObserver(this, platform::kApplicationWillEnterForegroundNotification,
                     [this](const platform::Notification&) {
                       auto* nav = navigationController();
                       // On return the group is marked opened only if this screen is on top;
                       // otherwise a chat lying under another screen would count as being read.
                       if (auto qun = qunInfo(); qun && nav && nav->topViewController() == this)
                         qun->setIsOpened(true);
                     });
  center.addObserver(this, kQunSendMsgFailedNotification, [this](const platform::Notification&) {
    if (tableView_) tableView_->reloadData();
  });
}

void QunConversationViewController::viewDidLoad() {
  platform::assertMainThread();
  // Both flags are set for each newly loaded view, so the first full reload jumps to the newest
  // message without animation and later ones glide there.
  autoScroll_ = true;
  firstTimeAutoScroll_ = true;
  view()->setBackgroundColor(
      platform::Color::withPatternImage(platform::imageNamed("common_background.png")));
  if (tableView_) {
    tableView_->setContentInset(platform::EdgeInsets{0, 0, 0, 0});
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
  }
  // The input bar.
  if (messageInput_) {
    messageInput_->setDelegate(this);
    messageInput_->setMaxNumberOfLines(4);
    messageInput_->setFont(platform::Font::systemFontOfSize(16));
    messageInput_->animateHeightChange = true;
    messageInput_->animationDuration = 0.1;
    messageInput_->internalTextView()->returnKeyType = platform::ReturnKeyType::Send;
    messageInput_->setBackgroundColor(platform::Color::clear());
  }
  if (smileyButton_)
    smileyButton_->addTarget(this, platform::Selector("onSmileyPressed:", [this] { onSmileyPressed(); }),
                             platform::ControlEventTouchUpInside);
  if (pictureButton_)
    pictureButton_->addTarget(this, platform::Selector("onPicturePressed:", [this] { onPicturePressed(); }),
                              platform::ControlEventTouchUpInside);
  if (inputBackground_)
    inputBackground_->addTarget(this,
                                platform::Selector("onBackgroundTapped:", [this] { onBackgroundTapped(); }),
                                platform::ControlEventTouchUpInside);
  if (doCopyButton_)
    doCopyButton_->addTarget(this, platform::Selector("onDoCopy:", [this] { onDoCopy(); }),
                             platform::ControlEventTouchUpInside);

  tapRecognizer_ = std::make_shared<platform::TapGestureRecognizer>();
  tapRecognizer_->setDelegate(this);
  // The recognizers are shared objects, so their callbacks carry the alive flag in addition to
  // this and check it before touching the controller.
  auto alive = alive_;
  tapRecognizer_->addTarget(this, [this, alive](platform::GestureRecognizer& g) {
    if (*alive) handleTap(g);
  });
  longTagRecognizer_ = std::make_shared<platform::LongPressGestureRecognizer>();
  longTagRecognizer_->addTarget(this, [this, alive](platform::GestureRecognizer& g) {
    if (*alive) handleLongTap(g);
  });
  if (tableView_) {
    // Only the long press is attached from the start. The tap recognizer is added when the
    // keyboard or the copy button appears, and handleTap takes it off again, so that it does not
    // interfere with ordinary taps on messages.
    tableView_->addGestureRecognizer(longTagRecognizer_);
    tableView_->scrollsToTop = false;
  }
  registerObservers();
  // The header lies directly above the first row, at minus the list's height, and so comes into
  // sight only when the list is pulled down. The check on the member keeps a second header from
  // being added.
  if (!refreshHeaderView_ && tableView_) {
    const float listHeight = tableView_->frame().height();
    refreshHeaderView_ = std::make_shared<EGORefreshTableHeaderView>(
        platform::Rect(0, -listHeight, view()->bounds().width(), listHeight));
    refreshHeaderView_->setDelegate(this);
    refreshHeaderView_->setMTextPullDownToUpdate(L("drag_to_get_more"));
    refreshHeaderView_->setMTextReleaseToUpdate(L("release_to_get_more"));
    refreshHeaderView_->setMTextFetchingUpdate(L("getting_more"));
    refreshHeaderView_->setBackgroundColor(platform::Color::clear());
    tableView_->addSubview(refreshHeaderView_);
  }
  if (refreshHeaderView_) refreshHeaderView_->refreshLastUpdatedDate();
  if (auto qun = qunInfo()) qun->setIsOpened(true);
  if (groupMessageSwitch_) {
    groupMessageSwitch_->setBackgroundImage(nullptr, platform::ControlStateNormal);
    groupMessageSwitch_->setBackgroundImage(nullptr, platform::ControlStateHighlighted);
    groupMessageSwitch_->addTarget(
        this, platform::Selector("onGroupMessageSwitchPressed:", [this] { onGroupMessageSwitchPressed(); }),
        platform::ControlEventTouchUpInside);
  }
  if (!titleView_) titleView_ = Kivo2NavigationTitleView::titleViewWithTitle("");
  updateTitle();
  navigationItem().titleView = titleView_;
  if (groupMessageSwitch_)
    navigationItem().rightBarButtonItem =
        Kivo2NavigationBarButtonItem::barButtonItemWithView(groupMessageSwitch_);
  // Sets the switch picture from the group's state, and through doUpdateDlgFrame also the tip bar
  // and the table's frame, so it needs the views picked in loadView.
  refreshQunAutoReceiveModeButton();
  if (tableView_) tableView_->reloadData();
  willPopSelfAfterNextTimeAppear_ = false;
}

void QunConversationViewController::viewWillAppear(bool) {
  platform::assertMainThread();
  // popWithReason leaves this mark when the screen has to close while another one is on top. The
  // leave is made up for now, before any keyboard observer or touch handler is set up for a screen
  // that is about to go.
  if (willPopSelfAfterNextTimeAppear_) {
    popWithReason(reasonForPopSelf_);
    return;
  }
  registerKeyboardNotifications();
  buildTouchHandlers();
}

// Undoes what viewWillAppear set up. The touch handlers capture this without the alive flag, and
// dropping them here means that taps in messages find no handler while the screen is away.
void QunConversationViewController::viewWillDisappear(bool) {
  platform::assertMainThread();
  unregisiterKeyboardNotifications();
  if (auto qun = qunInfo()) qun->setIsOpened(false);
  hideAllPickersAndActionSheets();
  touchHandlerDictionary_.clear();
}

// Drops the view pieces but keeps conv_ and messageList_, so a view loaded again shows the same
// rows from viewDidLoad's reload. Removing the observers here keeps viewDidLoad from registering
// them twice.
void QunConversationViewController::viewDidUnload() {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (tableView_) {
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
  }
  if (messageInput_) messageInput_->setDelegate(nullptr);
  tableView_.reset();
  inputBar_.reset();
  smileyButton_.reset();
  pictureButton_.reset();
  inputBackground_.reset();
  doCopyButton_.reset();
  tipBar_.reset();
  refreshHeaderView_.reset();
  groupMessageSwitch_.reset();
  messageInput_.reset();
}

void QunConversationViewController::didPerformPopAction() {
  platform::assertMainThread();
  closeQunConversation();
}

// May be called more than once: conv_ is moved out first, so the destructor finds nothing left to
// close after a pop. The delegate is cleared only if it is still this controller, which leaves
// another screen's delegate on the same conversation alone.
void QunConversationViewController::closeQunConversation() {
  if (!conv_) return;
  auto conv = std::move(conv_);
  if (conv->delegate() == this) conv->setDelegate(nullptr);
  if (auto model = QunModel::sharedObject()) model->closeQunConversation(conv);
}

// ---- Rows

QunMessageCellFactory& QunConversationViewController::cellFactory() {
  // Built on first use and then kept, so heights and cells come from the same factory with the
  // same bubble widths and parsers.
  if (!cellFactory_)
    cellFactory_ =
        std::make_unique<QunMessageCellFactory>(kMinBubbleWidth, kMaxBubbleWidth, parsers_, std::nullopt);
  return *cellFactory_;
}

int QunConversationViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  return static_cast<int>(messageList_.size());
}

// A row shows its time when at least 60 seconds passed since the row before. Sent at 1050 after
// 1000 gives 50 and no text; sent at 1060 gives 60 and a text. The first row is measured against
// 0, so it shows its time. A message without a time counts as 0, and the negative difference after
// a timed one gives none.
std::optional<std::string> QunConversationViewController::timeTextForRow(int row) const {
  platform::assertMainThread();
  const int count = static_cast<int>(messageList_.size());
  if (row < 0 || row >= count) return std::nullopt;
  const int64_t time = sendTimeOf(messageList_[row]);
  const int64_t previous = row >= 1 ? sendTimeOf(messageList_[row - 1]) : 0;
  if (time - previous < 60) return std::nullopt;
  return DateUtils::getDisplayTime(static_cast<int32_t>(time), false);
}

float QunConversationViewController::heightForRowAtIndexPath(platform::TableView&,
                                                             const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  const int row = indexPath.row;
  // The table may ask for a row that the list no longer has; height 0 and a log line are the
  // answer instead of reading past the end.
  if (row < 0 || row >= static_cast<int>(messageList_.size())) {
    logError(kTag, "message list data exceed bound, %d.", row);
    return 0;
  }
  // Whether the row has a time line is decided by timeTextForRow, exactly as in
  // cellForRowAtIndexPath. If the two decided differently, the reserved height would not fit the
  // cell.
  return cellFactory().heightForCellWithMessage(messageList_[row], platform::Value(), true,
                                                timeTextForRow(row).has_value());
}

std::shared_ptr<platform::TableViewCell> QunConversationViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  const int row = indexPath.row;
  if (row < 0 || row >= static_cast<int>(messageList_.size())) {
    logError(kTag, "message list data exceed bound, %d.", row);
    return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
  }
  const auto& message = messageList_[row];
  const auto time = timeTextForRow(row);
  auto users = UserInfoModel::sharedObject();
  auto sender = users ? users->retrieveUserInfo(message->senderUid()) : nullptr;
  // When the model does not know the sender yet, a bare user carrying just the uid takes the
  // place, so that the cell always receives a user object that names the sender.
  if (!sender) {
    sender = std::make_shared<UserInfo>();
    sender->setUid(message->senderUid());
  }
  platform::Value info;
  info.set("UserInfo", platform::Value(std::static_pointer_cast<platform::Object>(sender)));
  info.set("Message", platform::Value(std::static_pointer_cast<platform::Object>(message)));
  auto cell = cellFactory().cellForMessage(message, info, true, time.has_value(), &tableView);
  // The table must be given a cell in any case, so a failed build yields an empty default one.
  if (!cell) return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
  if (time) cell->setTimeText(time);
  cell->setTitleText(message->senderName());
  cell->setDelegate(this);
  return cell;
}

// ---- Mirroring the conversation

void QunConversationViewController::applyFullReload() {
  // Replaces the screen's copy as a whole, which is needed whenever the difference to the
  // conversation cannot be told as rows added at the end. The list is replaced even without a
  // table, so a view loaded later shows the current messages.
  messageList_ = conv_ ? conv_->messageList() : std::vector<std::shared_ptr<QunMessage>>{};
  if (!tableView_) return;
  tableView_->reloadData();
  if (firstTimeAutoScroll_) {
    firstTimeAutoScroll_ = false;
    scrollToBottom(false);
  } else {
    scrollToBottom(true);
  }
}

void QunConversationViewController::reloadAllMessages() {
  // Deferred, so the list is read from the conversation when the work runs; changes made until
  // then are included.
  afterTurn([this] { applyFullReload(); });
}

// Appends just the new rows when the shown list is still the beginning of the conversation's list,
// and otherwise falls back to a full reload. With 3 rows shown and 5 in the conversation, list[2]
// must be the message shown last; then list[3] and list[4] become rows 3 and 4.
void QunConversationViewController::onConversationNewMsgAdded() {
  platform::assertMainThread();
  if (messageList_.empty() || !conv_) return reloadAllMessages();
  // One consistent copy of the conversation's list, taken under its lock.
  const auto list = conv_->messageList();
  const size_t n = messageList_.size(), m = list.size();
  // Equal lengths mean that there is nothing to add. A shorter conversation means that messages
  // were removed, which an insertion cannot express.
  if (n >= m) {
    if (m < n) reloadAllMessages();
    return;
  }
  // Compares the message objects themselves. If something was put in or taken out further up,
  // another object stands at this place and the row numbers no longer agree.
  if (list[n - 1] != messageList_[n - 1]) return reloadAllMessages();
  std::vector<platform::IndexPath> paths;
  for (size_t i = n; i < m; ++i) {
    // The path is taken before the push, when the size is still the index that the new message
    // will get.
    paths.push_back({0, static_cast<int>(messageList_.size())});
    messageList_.push_back(list[i]);
  }
  if (tableView_) tableView_->insertRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Bottom);
  // After scrolling up, the user is no longer carried along with new messages, except when the
  // newest one is their own: then following is turned on again so that they see what they sent.
  if (!autoScroll_) {
    auto im = ImModel::sharedObject();
    auto me = im ? im->myInfo() : nullptr;
    if (me && me->uid() && messageList_.back()->senderUid() == me->uid()) autoScroll_ = true;
  }
  scrollToBottom(true);
}

void QunConversationViewController::onConversationHistoryLoaded() {
  platform::assertMainThread();
  // Keeps the reader at the same message while older ones are put in above. If the content grows
  // from 1000 to 1600 with no inset, the offset becomes 600, where the former first row now
  // begins. An inset of 60 at the top gives 540. The old height has to be read before the reload.
  afterTurn([this] {
    const float before = tableView_ ? tableView_->contentSize().height : 0;
    messageList_ = conv_ ? conv_->messageList() : std::vector<std::shared_ptr<QunMessage>>{};
    if (tableView_) {
      tableView_->reloadData();
      const float after = tableView_->contentSize().height;
      tableView_->setContentOffset(
          platform::Point{0, std::floor(after - before - tableView_->contentInset().top)}, false);
    }
    // The header is told at the end, once the new rows and the offset are in place.
    doneLoadingTableViewData();
  });
}

void QunConversationViewController::onConversationLoadMsgFailed() {
  platform::assertMainThread();
  doneLoadingTableViewData();
}

void QunConversationViewController::onConversationChanged() {
  platform::assertMainThread();
  reloadUpdatableMessageCells();
}

// Collects the visible rows whose cells say they can change and reloads them after the current
// turn, leaving the others untouched. Rows off screen need nothing, as their cells are built
// afresh when they come into view.
void QunConversationViewController::reloadUpdatableMessageCells() {
  platform::assertMainThread();
  if (!tableView_) return;
  std::vector<platform::IndexPath> paths;
  for (const auto& path : tableView_->indexPathsForVisibleRows())
    if (auto* cell = dynamic_cast<MessageCell*>(tableView_->cellForRowAtIndexPath(path));
        cell && cell->canUpdate())
      paths.push_back(path);
  if (paths.empty()) return;
  afterTurn([this, paths] {
    if (!tableView_) return;
    const int rows = static_cast<int>(messageList_.size());
    std::vector<platform::IndexPath> valid;
    // The list may have become shorter between collecting the paths and this turn, so rows past
    // its end are dropped before the table is asked to reload them.
    for (const auto& p : paths)
      if (p.row < rows) valid.push_back(p);
    tableView_->beginUpdates();
    tableView_->reloadRowsAtIndexPaths(valid, platform::TableViewRowAnimation::Fade);
    tableView_->endUpdates();
    // Reloading can change row heights, so a screen that follows the bottom is brought there
    // again.
    scrollToBottom(true);
  });
}

// ---- Following the bottom

void QunConversationViewController::scrollToBottom(bool animated) {
  // Callers need not test autoScroll_ themselves: a reader who has scrolled up stays put, and an
  // empty list would give the row -1.
  if (!tableView_ || messageList_.empty() || !autoScroll_) return;
  tableView_->scrollToRowAtIndexPath({0, static_cast<int>(messageList_.size()) - 1},
                                     platform::TableViewScrollPosition::Bottom, animated);
}

// Following is on when the lower edge of the table has reached the end of the content. For content
// of 1000 and a table of 400 an offset of 600 turns it on and 599 turns it off; content shorter
// than the table counts as being at the bottom. It is judged only after drags and glides, so
// programmed scrolling does not switch it.
void QunConversationViewController::updateAutoScroll(platform::ScrollView& scrollView) {
  autoScroll_ = scrollView.contentSize().height <= scrollView.contentOffset().y + scrollView.frame().height();
}

void QunConversationViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  if (refreshHeaderView_) refreshHeaderView_->egoRefreshScrollViewDidScroll(scrollView);
}

void QunConversationViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
  platform::assertMainThread();
  hideCopyButton(true);
  if (keyboardWasShown_ && messageInput_) messageInput_->resignFirstResponder();
}

void QunConversationViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
  platform::assertMainThread();
  if (refreshHeaderView_) refreshHeaderView_->egoRefreshScrollViewDidEndDragging(scrollView);
  // The list may glide on after the finger lifts, so the value set here is set again in
  // scrollViewDidEndDecelerating, where the final position is known.
  updateAutoScroll(scrollView);
}

void QunConversationViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  updateAutoScroll(scrollView);
}

// ---- Older messages

void QunConversationViewController::egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView&) {
  platform::assertMainThread();
  // Deferred so that the header can finish its own handling of the release before loading starts.
  afterTurn([this] { loadMoreQunMsg(); });
}

bool QunConversationViewController::egoRefreshTableHeaderDataSourceIsLoading(EGORefreshTableHeaderView&) {
  platform::assertMainThread();
  return reloading_;
}

std::optional<platform::Date> QunConversationViewController::egoRefreshTableHeaderDataSourceLastUpdated(
    EGORefreshTableHeaderView&) {
  platform::assertMainThread();
  return platform::Date::now();
}

void QunConversationViewController::loadMoreQunMsg() {
  platform::assertMainThread();
  // The answer comes back through onConversationHistoryLoaded or onConversationLoadMsgFailed, and
  // both end the header's loading state through doneLoadingTableViewData.
  if (auto model = QunModel::sharedObject(); model && conv_) model->loadMessagesForConversation(conv_);
}

void QunConversationViewController::doneLoadingTableViewData() {
  platform::assertMainThread();
  reloading_ = false;
  if (refreshHeaderView_ && tableView_)
    refreshHeaderView_->egoRefreshScrollViewDataSourceDidFinishedLoading(*tableView_);
}

// ---- Copy button

void QunConversationViewController::handleLongTap(platform::GestureRecognizer& recognizer) {
  platform::assertMainThread();
  // A long press passes through several states; acting on Began alone shows the button once per
  // press.
  if (recognizer.state() != platform::GestureState::Began || !tableView_) return;
  // The point is tested twice in different coordinates: within the table to find the row, then
  // within the cell to make sure that the bubble was pressed and not the portrait or the empty
  // space beside it.
  auto path = tableView_->indexPathForRowAtPoint(recognizer.locationInView(tableView_.get()));
  if (!path) return;
  auto* cell = dynamic_cast<MessageCell*>(tableView_->cellForRowAtIndexPath(*path));
  if (!cell) return;
  const auto body = cell->messageBodyFrame();
  if (!body.contains(recognizer.locationInView(cell))) return;
  textToBeCopied_ = cell->messageText();
  if (doCopyButton_) {
    view()->addSubview(doCopyButton_);
    const auto inView = cell->convertRectToView(body, view().get());
    const auto size = doCopyButton_->frame().size;
    // Centres the button over the bubble and lets it overlap the top by 10 points. A bubble at
    // (60, 100), 120 wide, with an 80 x 36 button gives x = 60 + 60 - 40 = 80 and y = 100 - 36 +
    // 10 = 74. Near the top of the screen y is held at 1.
    doCopyButton_->setFrame(platform::Rect(inView.x() + inView.width() / 2 - size.width / 2,
                                           std::max(1.0f, inView.y() - size.height + 10), size.width,
                                           size.height));
  }
  showCopyButton(true);
  // With the recognizer attached, the next tap on the list puts the button away.
  addTapGesture();
}

void QunConversationViewController::showCopyButton(bool animated) {
  platform::assertMainThread();
  if (!doCopyButton_) return;
  if (!animated) {
    doCopyButton_->setAlpha(1);
    doCopyButton_->setHidden(false);
    return;
  }
  // A button that is already visible is not faded in again, as resetting its alpha to 0 would make
  // it blink.
  if (!doCopyButton_->isHidden()) return;
  doCopyButton_->setAlpha(0);
  doCopyButton_->setHidden(false);
  // The animation holds the button itself rather than this, so it can finish even if viewDidUnload
  // drops the member meanwhile.
  auto button = doCopyButton_;
  platform::Animations::animateWithDuration(0.3, [button] { button->setAlpha(1); });
}

void QunConversationViewController::hideCopyButton(bool animated) {
  platform::assertMainThread();
  if (!doCopyButton_) return;
  if (!animated) {
    doCopyButton_->setHidden(true);
    return;
  }
  if (doCopyButton_->isHidden()) return;
  auto button = doCopyButton_;
  // Hidden is set only after the fade, because a hidden button would vanish at once and the
  // animation would not be seen.
  platform::Animations::animateWithDuration(
      0.3, [button] { button->setAlpha(0); }, [button](bool) { button->setHidden(true); });
}

void QunConversationViewController::onDoCopy() {
  platform::assertMainThread();
  // Smiley codes are turned into their display form before copying, and blanks are trimmed
  // afterwards, so that blanks left at the ends by the conversion go as well. A failed conversion
  // copies an empty text.
  const auto display = SmileyUtil::convertSmileyToDisplayMode(textToBeCopied_).value_or("");
  platform::Pasteboard::generalPasteboard().setString(trimmed(display));
  hideCopyButton(true);
}

// ---- Taps inside messages

void QunConversationViewController::buildTouchHandlers() {
  // Maps the type of a tapped text part to its action; richTextView looks the type up, and a type
  // without an entry is ignored. The map is built anew at each appearance because
  // viewWillDisappear empties it.
  touchHandlerDictionary_.clear();
  touchHandlerDictionary_[kRichTextURLTypeWebSite] = [this](const platform::Value& info) {
    const auto& url = info[kHitTestInfoTypeURLTextUserInfoURL];
    if (!url.isString()) return;
    // A link from a message opens only in the in-app browser, which fetches only http and https pages.
    auto web = std::make_shared<WebViewController>(url.asString(), L("view_html"));
    web->setHideBottomToolBar(false);
    if (auto* shell = ShellNavigator::current()) shell->pushViewController(web, true);
  };
  touchHandlerDictionary_[kRichTextURLTypeKivoNumber] = [this](const platform::Value& info) {
    const auto& number = info[kHitTestInfoTypeURLTextUserInfoURL];
    if (!number.isString()) return;
    // The sheet answers later and carries no number of its own, so the tapped one is kept here
    // until clickedButtonAtIndex takes it.
    trackingURL_ = number.asString();
    auto sheet = std::make_shared<platform::ActionSheet>(
        number.asString() + "\n可能是一个Kivo号或频道号，你可以", this, L("cancel"), "",
        std::vector<std::string>{"复制", "添加好友", "添加群", "进入频道"});
    sheet->setTag(kNumberSheetTag);
    showSheet(sheet);
  };
}

void QunConversationViewController::richTextView(RichTextView2&, const std::string& type,
                                                 const platform::Value& userInfo) {
  platform::assertMainThread();
  auto it = touchHandlerDictionary_.find(type);
  if (it != touchHandlerDictionary_.end()) it->second(userInfo);
}

void QunConversationViewController::richTextView(RichTextView2&, platform::View*, const std::string& type,
                                                 const platform::Value& userInfo) {
  platform::assertMainThread();
  if (type == kKivoImageStubTypeImage) {
    // Only the local file that the picture parser named is opened.
    const std::string path = userInfo[kImageLocalPathKey].asString();
    // Stays null when the file cannot be read or decoded, and then no viewer is opened.
    std::shared_ptr<ImageViewerController> viewer;
    // A GIF is handed over as raw file bytes, while other pictures are decoded here into a single
    // image first.
    if (userInfo[kImageIsGifKey].asBool(false)) {
      std::string bytes;
      if (platform::readFile(path, &bytes))
        viewer = ImageViewerController::initWithGif(platform::Bytes(bytes.begin(), bytes.end()));
    } else if (auto image = platform::Image::imageWithContentsOfFile(path)) {
      viewer = ImageViewerController::initWithImage(image);
    }
    if (viewer)
      if (auto* shell = ShellNavigator::current()) shell->pushViewController(viewer, true);
  } else if (type == kAirTicketStubTypeChannel) {
    // The id comes from message text, so text that is not a number, or a number outside 0 to
    // INT32_MAX, joins nothing.
    if (auto sid = channelIdFromText(userInfo[kAirTicketChannelIdKey].asString()))
      if (auto* shell = ShellNavigator::current()) shell->joinChannel(*sid);
  }
}

void QunConversationViewController::didClickPortraitInMessageCell(MessageCell& cell) {
  platform::assertMainThread();
  if (auto* shell = ShellNavigator::current(); shell && cell.userId())
    shell->showFriendOrStrangerInfoByUid(*cell.userId());
}

// ---- Sheets

void QunConversationViewController::showSheet(std::shared_ptr<platform::ActionSheet> sheet) {
  // At most one sheet is open. The old one loses its delegate before it is dismissed, because its
  // late answer would run clickedButtonAtIndex and clear failMsgId_ or trackingURL_, which the
  // caller has just set for the new sheet.
  if (currentActionSheet_) {
    auto old = std::move(currentActionSheet_);
    old->setDelegate(nullptr);
    old->dismissWithClickedButtonIndex(old->cancelButtonIndex(), false);
  }
  currentActionSheet_ = std::move(sheet);
  currentActionSheet_->showInView(view().get());
}

void QunConversationViewController::hideAllPickersAndActionSheets() {
  if (!currentActionSheet_) return;
  // Moved out of the member first, so that code called during the dismissal finds no current
  // sheet. The delegate stays set here, unlike in showSheet, since no new sheet's values could be
  // lost.
  auto sheet = std::move(currentActionSheet_);
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

void QunConversationViewController::msgResendClick(uint64_t msgId) {
  platform::assertMainThread();
  // The id is kept rather than the message or its row, because the list may be replaced or grow
  // while the sheet is open.
  failMsgId_ = msgId;
  auto sheet =
      std::make_shared<platform::ActionSheet>("", this, "取消", "", std::vector<std::string>{"重发"});
  sheet->setTag(kResendSheetTag);
  showSheet(sheet);
}

// Answers the three kinds of sheet, told apart by tag. Buttons are recognised by title and not by
// index, since the camera button is present only on some devices. A cancelled sheet gives an empty
// title, which matches no action but still reaches the clean-up of the stored values.
void QunConversationViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  platform::assertMainThread();
  currentActionSheet_.reset();
  const bool cancelled = index == sheet.cancelButtonIndex();
  const std::string title = cancelled ? std::string() : sheet.buttonTitleAtIndex(index);
  switch (sheet.tag()) {
    case kResendSheetTag:
      if (title == "重发" && failMsgId_) {
        // Looks the message up in the current list; if it has gone in the meantime, nothing is
        // resent.
        for (const auto& m : messageList_)
          if (m->msgId() && *m->msgId() == *failMsgId_) {
            if (auto model = QunModel::sharedObject()) model->resendMessage(m);
            break;
          }
      }
      failMsgId_.reset();
      break;
    case kNumberSheetTag: {
      // Taken out before acting, so one tapped number serves one answer, cancelling included.
      const auto number = std::move(trackingURL_);
      trackingURL_.reset();
      if (!number) break;
      auto* shell = ShellNavigator::current();
      if (title == "复制") {
        platform::Pasteboard::generalPasteboard().setString(*number);
        MessageBox::show("复制成功");
      } else if (title == "添加好友") {
        if (shell) shell->switchToSearchFriendViewWithSearchID(*number);
      } else if (title == "添加群") {
        if (shell) shell->switchToSearchGroupViewWithSearchID(*number);
      } else if (title == "进入频道") {
        // The number was recognised as either a user or a channel number and may be too large for
        // a channel id; then nothing is joined.
        if (auto sid = channelIdFromText(*number); sid && shell) shell->joinChannel(*sid);
      }
      break;
    }
    case kPictureSheetTag: {
      if (cancelled) break;
      // Any title other than the camera's means the photo library, so a new button on this sheet
      // needs its own case here.
      const auto source = title == L("take_picture") ? platform::ImagePickerSourceType::Camera
                                                     : platform::ImagePickerSourceType::PhotoLibrary;
      auto picker = std::make_shared<platform::ImagePickerController>();
      // A source that the device refuses ends the action before a picker is presented.
      if (!picker->setSourceType(source)) break;
      picker->setDelegate(this);
      // Held so that the destructor can clear the picker's delegate if the controller goes first.
      imagePicker_ = picker;
      presentViewController(picker, true);
      break;
    }
    default:
      break;
  }
}

// ---- Automatic receiving

void QunConversationViewController::onGroupMessageSwitchPressed() {
  platform::assertMainThread();
  auto* shell = ShellNavigator::current();
  if (!shell || !shell->isOnline(true)) return;
  auto qun = qunInfo();
  auto model = QunModel::sharedObject();
  if (!qun || !model) return;
  // Asks for the opposite of the current mode, where an unset mode counts as off, so the first
  // press turns receiving on. The button is redrawn from the group's own value and only if the
  // model accepted the change; a refusal leaves it as it was.
  if (model->setAutoReceive(!qun->autoReceive().value_or(false), qun))
    refreshQunAutoReceiveModeButton();
  else
    MessageBox::error("切换失败");
}

void QunConversationViewController::refreshQunAutoReceiveModeButton() {
  platform::assertMainThread();
  auto qun = qunInfo();
  // Without a group, or with the mode unset, the switch shows off. doUpdateDlgFrame decides by the
  // same rule, so the tip bar is visible exactly when the switch shows off.
  const bool on = qun && qun->autoReceive().value_or(false);
  if (groupMessageSwitch_) {
    auto image = platform::imageNamed(on ? kSwitchOnImage : kSwitchOffImage);
    groupMessageSwitch_->setImage(image, platform::ControlStateNormal);
    groupMessageSwitch_->setImage(image, platform::ControlStateHighlighted);
  }
  doUpdateDlgFrame();
}

// Fits the table between the tip bar and the input bar. With the input bar at y = 416 the table
// ends there, and it begins at kTipBarHeight while the tip is shown, otherwise at 0. The input bar
// must therefore have its new frame before this is called.
void QunConversationViewController::doUpdateDlgFrame() {
  platform::assertMainThread();
  auto qun = qunInfo();
  const bool tipShown = !(qun && qun->autoReceive().value_or(false));
  if (tipBar_) tipBar_->setHidden(!tipShown);
  if (!tableView_ || !view()) return;
  const float top = tipShown ? kTipBarHeight : 0;
  const float bottom = inputBar_ ? inputBar_->frame().y() : view()->bounds().height();
  auto frame = tableView_->frame();
  // The height is held at 0 or more, for the case that the keyboard leaves no room between the two
  // bars.
  tableView_->setFrame(platform::Rect(frame.x(), top, frame.width(), std::max(0.0f, bottom - top)));
}

// ---- Leaving when removed from the group

void QunConversationViewController::leaveGroupScreen(const platform::Notification& note, const char* key,
                                                     bool kicked) {
  platform::assertMainThread();
  auto qun = qunInfo();
  auto named = std::dynamic_pointer_cast<QunInfo>(note.userInfo[key].asObject());
  // The groups are compared as objects, so a notification about another group, or one without a
  // group, leaves this screen open.
  if (!qun || named != qun) return;
  const std::string name = qun->name().value_or("");
  // The group's name follows the text when the user was removed, and precedes it when the group
  // was dissolved.
  popWithReason(kicked ? L("qun_kick") + name : name + L("qun_dismissed"));
}

// Closes the screen at once if it is on top. Otherwise the reason is stored and viewWillAppear
// calls this again when the screen is next shown, so that the warning and the pop happen where the
// user can see them.
void QunConversationViewController::popWithReason(const std::optional<std::string>& reason) {
  platform::assertMainThread();
  auto* nav = navigationController();
  if (nav && nav->topViewController() == this) {
    // viewWillAppear passes reasonForPopSelf_ itself by reference, so the text has to be used
    // before the reset below empties it.
    if (reason && !reason->empty()) MessageBox::warning(*reason);
    if (auto* shell = ShellNavigator::current()) shell->popViewController(this, true);
    willPopSelfAfterNextTimeAppear_ = false;
    reasonForPopSelf_.reset();
    return;
  }
  reasonForPopSelf_ = reason;
  willPopSelfAfterNextTimeAppear_ = true;
}

// ---- Input bar: sending

bool QunConversationViewController::maySendNow() const {
  // Besides answering, this shows the warning, so callers simply return on false. True also
  // guarantees that conv_ is set, which sendTypedText and sendVipMotion rely on.
  auto qun = qunInfo();
  if (qun && qun->isBanned().value_or(false)) {
    MessageBox::warning(L("qun_banned"));
    return false;
  }
  if (!conv_ || !conv_->canSendMessageNow()) {
    MessageBox::warning(L("send_too_frequent"));
    return false;
  }
  return true;
}

// Decides whether the user's tail text is added to a message: yes if the group has been quiet for
// longer than kTailWindowSeconds or has no last message. In a busier group it is added only when
// there are at least 10 messages and the newest 9 hold none from this user with the tail, so it is
// not repeated too closely.
bool QunConversationViewController::shouldAddTail() const {
  platform::assertMainThread();
  const auto tail = AppModel::sharedObject().getMessageTail();
  auto qun = qunInfo();
  if (!tail || tail->empty() || !qun) return false;
  const auto last = qun->lastMsgTimestamp();
  if (!last) return true;
  // Unsigned on purpose: a last-message time in the future counts as long ago.
  const uint32_t now = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  // With now = 100 and a last message at 130 the difference wraps to 4294967266, which exceeds the
  // window.
  if (static_cast<uint32_t>(now - *last) > kTailWindowSeconds) return true;
  const auto list = conv_ ? conv_->messageList() : std::vector<std::shared_ptr<QunMessage>>{};
  if (list.size() < 10) return false;
  const uint32_t me = AppModel::sharedObject().myUid();
  // Walks back from the newest message: in a list of 12 it reads the indexes 11 down to 3. The
  // size check above keeps the index from falling below 0.
  for (size_t i = 0; i < 9; ++i) {
    const auto& m = list[list.size() - 1 - i];
    if (m->senderUid() == me && m->text().value_or("").find(*tail) != std::string::npos) return false;
  }
  return true;
}

void QunConversationViewController::clearInput() {
  if (!messageInput_) return;
  messageInput_->setText("");
}

void QunConversationViewController::sendTypedText() {
  // When sending is refused the typed text stays in the input, so the user can try again.
  if (!messageInput_ || !maySendNow()) return;
  // The emptiness test comes after trimming, smiley conversion and the emotion filter, because
  // each of them can leave nothing to send. In that case no message goes out, but the input is
  // cleared all the same.
  std::string text = trimmed(messageInput_->text());
  text = SmileyUtil::convertSmiley(text).value_or("");
  text = SmileyUtil::filterOutVipEmotionTagIfNeeded(text).value_or("");
  if (!text.empty()) {
    // The tail can be dereferenced here because shouldAddTail returns true only when there is a
    // tail that is not empty.
    if (shouldAddTail()) text = text + " " + *AppModel::sharedObject().getMessageTail();
    conv_->sendMessage(text);
  }
  clearInput();
}

bool QunConversationViewController::growingTextViewShouldReturn(platform::GrowingTextView&) {
  platform::assertMainThread();
  sendTypedText();
  return true;
}

bool QunConversationViewController::shouldChangeTextInRange(platform::GrowingTextView&, platform::Range,
                                                            const std::string& text) {
  platform::assertMainThread();
  // The Send key sent the text already; its line break never enters the input.
  return text != "\n";
}

void QunConversationViewController::sendVipMotion(const std::string& key) {
  platform::assertMainThread();
  if (!maySendNow()) return;
  // The key goes out as it is, without tail or conversion, and text already typed stays in the
  // input.
  conv_->sendMessage(key);
}

// ---- Input bar: smileys and pictures

void QunConversationViewController::onSmileyPressed() {
  platform::assertMainThread();
  if (!messageInput_) return;
  // Loaded on the first press and kept afterwards, also across viewDidUnload.
  if (!smileIconView_) {
    smileIconView_ = SmileIconViewController::load();
    if (smileIconView_) smileIconView_->setDelegate(this);
  }
  auto* input = messageInput_->internalTextView();
  // The text view's present input view tells which way to switch, so no separate flag can disagree
  // with it. The button shows what the next press brings: the keyboard while smileys are open, a
  // smiley otherwise.
  if (smileIconView_ && input->inputView() == smileIconView_) {
    input->setInputView(nullptr);
    if (smileyButton_)
      smileyButton_->setImage(platform::imageNamed(kSmileyImage), platform::ControlStateNormal);
  } else {
    input->setInputView(smileIconView_);
    if (smileyButton_)
      smileyButton_->setImage(platform::imageNamed(kKeyboardImage), platform::ControlStateNormal);
  }
  // Focus brings the input up if it was closed. If it was already open, the replaced input view
  // appears only after reloadInputViews.
  messageInput_->becomeFirstResponder();
  input->reloadInputViews();
}

void QunConversationViewController::keyboardInputSmile(const std::string& text) {
  platform::assertMainThread();
  if (!messageInput_) return;
  auto* input = messageInput_->internalTextView();
  std::string current = messageInput_->text();
  const auto range = input->selectedRange();
  // Inserts at the cursor and moves the cursor behind the insertion: "ab" with the cursor at 1 and
  // the text "[x]" becomes "a[x]b" with the cursor at 1 + 3 = 4. The check is needed because
  // string insertion past the end throws; such a position appends instead.
  if (range.location <= current.size()) {
    current.insert(range.location, text);
    messageInput_->setText(current);
    input->setSelectedRange(platform::Range{static_cast<uint32_t>(range.location + text.size()), 0});
  } else {
    messageInput_->setText(current + text);
  }
  // One smiley returns the user to the normal keyboard, and the button's picture has to change
  // with it.
  input->setInputView(nullptr);
  if (smileyButton_)
    smileyButton_->setImage(platform::imageNamed(kSmileyImage), platform::ControlStateNormal);
  input->reloadInputViews();
}

void QunConversationViewController::onPicturePressed() {
  platform::assertMainThread();
  auto qun = qunInfo();
  // The ban is tested before a picture is chosen, sparing the user a useless choice. The sending
  // rate is tested later, in didFinishPickingMediaWithInfo, since time passes in between.
  if (qun && qun->isBanned().value_or(false)) {
    MessageBox::warning(L("qun_banned"));
    return;
  }
  std::vector<std::string> buttons{L("select_gallery_picture")};
  // The camera is offered only where there is one; hence the title comparison in
  // clickedButtonAtIndex.
  if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera))
    buttons.push_back(L("take_picture"));
  auto sheet = std::make_shared<platform::ActionSheet>(L("send_picture"), this, L("cancel"), "", buttons);
  sheet->setTag(kPictureSheetTag);
  showSheet(sheet);
}

void QunConversationViewController::onBackgroundTapped() {
  platform::assertMainThread();
  if (keyboardWasShown_ && messageInput_) messageInput_->resignFirstResponder();
}

void QunConversationViewController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
  platform::assertMainThread();
  imagePicker_.reset();
  picker.dismissViewControllerAnimated(true);
}

void QunConversationViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                                  const platform::Value& info) {
  platform::assertMainThread();
  auto keep = imagePicker_;  // the picker lives until this answer is done
  imagePicker_.reset();
  auto image =
      std::dynamic_pointer_cast<platform::Image>(info[platform::kImagePickerOriginalImage].asObject());
  if (conv_ && conv_->canSendMessageNow()) {
    conv_->sendImage(image);
    picker.dismissViewControllerAnimated(true);
  } else {
    MessageBox::warning(L("send_too_frequent"));
  }
}

// ---- Keyboard, focus and layout

void QunConversationViewController::registerKeyboardNotifications() {
  platform::assertMainThread();
  // Removing first makes repeated registration harmless: there is one observer per notification,
  // and a keyboard event is handled once.
  unregisiterKeyboardNotifications();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, platform::kKeyboardWillShowNotification,
                     [this](const platform::Notification& n) { keyboardWillShown(n); });
  center.addObserver(this, platform::kKeyboardWillHideNotification,
                     [this](const platform::Notification& n) { keyboardWillHidden(n); });
}

void QunConversationViewController::unregisiterKeyboardNotifications() {
  platform::assertMainThread();
  auto& center = platform::NotificationCenter::defaultCenter();
  // Removed by name, because removing by observer alone would also take away the group and
  // application observers from registerObservers.
  center.removeObserver(this, platform::kKeyboardWillShowNotification);
  center.removeObserver(this, platform::kKeyboardWillHideNotification);
}

void QunConversationViewController::keyboardWillShown(const platform::Notification& note) {
  platform::assertMainThread();
  hideCopyButton(true);
  keyboardWasShown_ = true;
  const float height =
      platform::rectFromValue(note.userInfo[platform::kKeyboardFrameEndUserInfoKey]).height();
  const double duration = note.userInfo[platform::kKeyboardAnimationDurationUserInfoKey].asDouble(0);
  const auto curve =
      static_cast<uint32_t>(note.userInfo[platform::kKeyboardAnimationCurveUserInfoKey].asInt(0));
  auto alive = alive_;
  // Moves the bar in step with the keyboard by using its duration and curve. The animation options
  // carry the curve from bit 16 upwards, so curve 2 becomes 0x20000. Beginning from the current
  // state lets a second height change take over in mid-movement without a jump.
  platform::Animations::animateWithDuration(
      duration, 0, (curve << 16) | platform::AnimationOptionBeginFromCurrentState,
      [this, alive, height] {
        // Held at 0 before the cast, because turning a negative float into an unsigned number is
        // undefined.
        if (*alive) relayoutViewWithKeyboardHeight(static_cast<unsigned>(std::max(0.0f, height)));
      },
      nullptr);
  // While the keyboard is up, a tap on the messages is to close it.
  addTapGesture();
}

void QunConversationViewController::keyboardWillHidden(const platform::Notification& note) {
  platform::assertMainThread();
  // Cleared at once, so that a drag or a tap on the bar during the animation does not resign the
  // focus again.
  keyboardWasShown_ = false;
  const double duration = note.userInfo[platform::kKeyboardAnimationDurationUserInfoKey].asDouble(0);
  const auto curve =
      static_cast<uint32_t>(note.userInfo[platform::kKeyboardAnimationCurveUserInfoKey].asInt(0));
  auto alive = alive_;
  platform::Animations::animateWithDuration(
      duration, 0, curve << 16,
      [this, alive] {
        if (*alive) relayoutViewWithKeyboardHeight(0);
      },
      nullptr);
}

// Puts the input bar on top of the keyboard and ends the table at the bar. For a view of 460, a
// keyboard of 216 and a bar of 44 the bar goes to 460 - 216 - 44 = 200. A height of 0 returns it
// to the bottom. The bar keeps its height, which may have grown with the text.
void QunConversationViewController::relayoutViewWithKeyboardHeight(unsigned keyboardHeight) {
  platform::assertMainThread();
  if (!inputBar_ || !view()) return;
  const auto bounds = view()->bounds();
  const float barHeight = inputBar_->frame().height();
  const float barTop = bounds.height() - static_cast<float>(keyboardHeight) - barHeight;
  inputBar_->setFrame(platform::Rect(0, barTop, bounds.width(), barHeight));
  if (tableView_) {
    auto frame = tableView_->frame();
    // The table is resized with its scroll position kept before doUpdateDlgFrame runs, as that
    // sets the frame alone. The bar's frame was set first because doUpdateDlgFrame reads it.
    setTableViewFrameKeepScrollPosition(
        platform::Rect(frame.x(), frame.y(), frame.width(), std::max(0.0f, barTop - frame.y())), false);
  }
  doUpdateDlgFrame();
}

void QunConversationViewController::willChangeHeight(platform::GrowingTextView&, float height) {
  platform::assertMainThread();
  if (!messageInput_ || !inputBar_) return;
  // The change in whole points. Growing from 36 to 56 gives d = 20: the bar moves from y 416 to
  // 396 and from height 44 to 64, so its lower edge stays at 460, and the table loses 20. When the
  // text shrinks d is negative and the same sums run backwards.
  const float d = std::trunc(height - messageInput_->frame().height());
  auto bar = inputBar_->frame();
  inputBar_->setFrame(platform::Rect(bar.x(), bar.y() - d, bar.width(), bar.height() + d));
  if (tableView_) {
    auto frame = tableView_->frame();
    setTableViewFrameKeepScrollPosition(
        platform::Rect(frame.x(), frame.y(), frame.width(), std::max(0.0f, frame.height() - d)), false);
  }
}

// Changes the table's height while the last visible row keeps its place at the lower edge. Take
// that row at y = 900 with height 80, an offset of 500 and a height of 416: the row starts 400
// down, so 16 points of it show. For a new height of 200 the offset becomes 16 - 200 + 900 = 716,
// and again 16 points show.
void QunConversationViewController::setTableViewFrameKeepScrollPosition(const platform::Rect& frame,
                                                                        bool animated) {
  platform::assertMainThread();
  if (!tableView_) return;
  auto& table = *tableView_;
  const auto visible = table.indexPathsForVisibleRows();
  // With no row on screen there is nothing to hold in place.
  if (visible.empty()) {
    table.setFrame(frame);
    return;
  }
  const auto cell = table.rectForRowAtIndexPath(visible.back());
  const float offset = table.contentOffset().y;
  // Measured before the new frame is set, since both the old height and the old offset enter into
  // it. The smaller value is the row's full height when the row ends above the lower edge.
  const float shown = std::min(cell.height(), table.frame().height() - (cell.y() - offset));
  table.setFrame(frame);
  // Held at 0, so that a short list in a tall table is not pushed down from the top.
  table.setContentOffset(platform::Point{0, std::max(0.0f, shown - frame.height() + cell.y())}, animated);
}

bool QunConversationViewController::isTapGestureAttached() const {
  platform::assertMainThread();
  if (!tableView_ || !tapRecognizer_) return false;
  // The table itself is asked instead of a flag being kept, so the answer is right for a newly
  // loaded table as well.
  const auto& all = tableView_->gestureRecognizers();
  return std::find(all.begin(), all.end(), tapRecognizer_) != all.end();
}

void QunConversationViewController::addTapGesture() {
  platform::assertMainThread();
  // Both the keyboard and the copy button ask for the recognizer, so a second request while it is
  // attached is ignored.
  if (!tableView_ || !tapRecognizer_ || isTapGestureAttached()) return;
  tableView_->addGestureRecognizer(tapRecognizer_);
}

void QunConversationViewController::removeTapGesture() {
  platform::assertMainThread();
  if (!tableView_ || !tapRecognizer_ || !isTapGestureAttached()) return;
  tableView_->removeGestureRecognizer(tapRecognizer_.get());
}

// Puts things away one at a time. With the copy button shown and the keyboard open, the first tap
// hides the button and returns early, keeping the recognizer so that a second tap can close the
// keyboard. Otherwise one tap finishes and the recognizer is taken off.
void QunConversationViewController::handleTap(platform::GestureRecognizer&) {
  platform::assertMainThread();
  if (doCopyButton_ && !doCopyButton_->isHidden()) {
    hideCopyButton(true);
    if (messageInput_ && messageInput_->isFirstResponder()) return;
  } else if (messageInput_) {
    messageInput_->resignFirstResponder();
  }
  removeTapGesture();
}

bool QunConversationViewController::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                                                        const platform::Touch& touch) {
  platform::assertMainThread();
  // Walks from the touched view up through its parents, so a touch on a label inside a button
  // counts as one on the button. The button then gets the tap instead of the recognizer, and the
  // copy button is still put away. A touched view that no longer exists ends the walk at once and
  // the touch is accepted.
  for (auto* v = touch.view.lock().get(); v; v = v->superview()) {
    if (dynamic_cast<platform::Button*>(v)) {
      hideCopyButton(true);
      return false;
    }
  }
  return true;
}

void QunConversationViewController::willBeginRightSlidingBack() {
  platform::assertMainThread();
  // Gives up the focus before the slide starts, so that the keyboard does not stay up over the
  // screen beneath.
  if (messageInput_) messageInput_->resignFirstResponder();
}
