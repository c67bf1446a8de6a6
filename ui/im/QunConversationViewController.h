#pragma once
// The group chat screen: the user reads and sends texts, smileys, VIP faces and pictures in one group and switches
// the group's automatic receiving.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/picker/ImagePickerController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/types/im/QunConversation.h"
#include "ui/im/MessageCell.h"
#include "ui/im/QunMessageCellFactory.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"
#include "ui/widgets/EGORefreshTableHeaderView.h"
#include "ui/widgets/richtext/RichTextView2.h"
#include "ui/widgets/richtext/SmileIconViewController.h"

class Kivo2NavigationTitleView;

// The chat screen of one group: the open conversation's messages oldest first in one table, older pages
// from a pull header, a copy button over a pressed bubble, the group's name and number, the switch of the
// group's automatic receiving with its tip bar, and an input bar for texts, smileys, VIP faces and
// pictures. It leaves by itself when the user is removed from the group or the group is dismissed. The
// opener makes it, opens the conversation with it as delegate, hands it over with setConv and pushes it.
// From the layout resource "QunConversationViewController". Main thread only.
class QunConversationViewController : public platform::ViewController,
                                      public QunConversationDelegate,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate,
                                      public platform::ActionSheetDelegate,
                                      public platform::GestureRecognizerDelegate,
                                      public platform::GrowingTextViewDelegate,
                                      public platform::ImagePickerControllerDelegate,
                                      public MessageCellDelegate,
                                      public RichTextView2Delegate,
                                      public EGORefreshTableHeaderDelegate,
                                      public SmileIconViewControllerDelegate,
                                      public Kivo2NavigationHooks {
 public:
  static constexpr const char* kLayoutName = "QunConversationViewController";
  // Tags of the layout's views.
  static constexpr int kTableTag = 1, kInputBarTag = 2, kMessageInputTag = 3, kSmileyButtonTag = 4,
                       kPictureButtonTag = 5, kTipBarTag = 6, kCopyButtonTag = 7, kSwitchTag = 8,
                       kInputBackgroundTag = 9;
  // Sheet tags.
  static constexpr int kResendSheetTag = 1, kNumberSheetTag = 2, kPictureSheetTag = 3;
  // The list's top while the tip bar shows.
  static constexpr float kTipBarHeight = 33;
  static constexpr float kMinBubbleWidth = 55, kMaxBubbleWidth = 200;
  // A tail is added again once the group's last message is this old.
  static constexpr uint32_t kTailWindowSeconds = 3600;
  static constexpr const char* kSwitchOnImage = "icon_conv_qun_kaiqi.png";
  static constexpr const char* kSwitchOffImage = "icon_conv_qun_guanbi.png";
  static constexpr const char* kSmileyImage = "icon_conv_smiley.png";
  static constexpr const char* kKeyboardImage = "icon_conv_keyboard.png";

  QunConversationViewController();
  ~QunConversationViewController() override;
  std::string className() const override { return "QunConversationViewController"; }
  static void registerLayouts();

  void setConv(std::shared_ptr<QunConversation> conv);
  const std::shared_ptr<QunConversation>& conv() const { return conv_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;
  void didPerformPopAction() override;
  void willBeginRightSlidingBack() override;

  // QunConversationDelegate
  void onConversationChanged() override;
  void onConversationNewMsgAdded() override;
  void onConversationHistoryLoaded() override;
  void onConversationLoadMsgFailed() override;

  // Table.
  int numberOfSectionsInTableView(platform::TableView&) override { return 1; }
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  float heightForRowAtIndexPath(platform::TableView& tableView,
                                const platform::IndexPath& indexPath) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  // The time text of a row, when it has a time line.
  std::optional<std::string> timeTextForRow(int row) const;

  // Pull header.
  void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView& view) override;
  bool egoRefreshTableHeaderDataSourceIsLoading(EGORefreshTableHeaderView& view) override;
  std::optional<platform::Date> egoRefreshTableHeaderDataSourceLastUpdated(
      EGORefreshTableHeaderView& view) override;
  void loadMoreQunMsg();
  void doneLoadingTableViewData();

  // Cells and taps inside messages.
  void didClickPortraitInMessageCell(MessageCell& cell) override;
  void richTextView(RichTextView2& view, const std::string& type, const platform::Value& userInfo) override;
  void richTextView(RichTextView2& view, platform::View* customView, const std::string& type,
                    const platform::Value& userInfo) override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  // A resend question for a message of the list; no group cell offers it, as group cells show no failed mark.
  void msgResendClick(uint64_t msgId);

  // Copy button.
  void handleLongTap(platform::GestureRecognizer& recognizer);
  void onDoCopy();
  void showCopyButton(bool animated);
  void hideCopyButton(bool animated);

  // Automatic receiving.
  void onGroupMessageSwitchPressed();
  void refreshQunAutoReceiveModeButton();
  void doUpdateDlgFrame();

  // Leaving when removed from the group.
  void popWithReason(const std::optional<std::string>& reason);

  // Input bar.
  bool growingTextViewShouldReturn(platform::GrowingTextView& view) override;
  bool shouldChangeTextInRange(platform::GrowingTextView& view, platform::Range range,
                               const std::string& text) override;
  void willChangeHeight(platform::GrowingTextView& view, float height) override;
  void onSmileyPressed();
  void onPicturePressed();
  void onBackgroundTapped();
  void keyboardInputSmile(const std::string& text) override;
  void sendVipMotion(const std::string& key) override;
  bool shouldAddTail() const;
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                     const platform::Value& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

  // Keyboard, focus and layout.
  void handleTap(platform::GestureRecognizer& recognizer);
  bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                           const platform::Touch& touch) override;
  void addTapGesture();
  void removeTapGesture();
  void relayoutViewWithKeyboardHeight(unsigned keyboardHeight);
  void setTableViewFrameKeepScrollPosition(const platform::Rect& frame, bool animated);

  // Views and state, for the screen's own use and for tests.
  platform::TableView* tableView() const { return tableView_.get(); }
  platform::View* inputBar() const { return inputBar_.get(); }
  platform::GrowingTextView* messageInput() const { return messageInput_.get(); }
  platform::Button* smileyButton() const { return smileyButton_.get(); }
  platform::Button* pictureButton() const { return pictureButton_.get(); }
  platform::View* tipBar() const { return tipBar_.get(); }
  platform::Button* doCopyButton() const { return doCopyButton_.get(); }
  platform::Button* groupMessageSwitch() const { return groupMessageSwitch_.get(); }
  EGORefreshTableHeaderView* refreshHeaderView() const { return refreshHeaderView_.get(); }
  SmileIconViewController* smileIconView() const { return smileIconView_.get(); }
  Kivo2NavigationTitleView* titleView() const { return titleView_.get(); }
  const std::vector<std::shared_ptr<QunMessage>>& messageList() const { return messageList_; }
  platform::ActionSheet* currentActionSheet() const { return currentActionSheet_.get(); }
  const std::string& textToBeCopied() const { return textToBeCopied_; }
  bool autoScroll() const { return autoScroll_; }
  bool keyboardWasShown() const { return keyboardWasShown_; }
  bool willPopSelfAfterNextTimeAppear() const { return willPopSelfAfterNextTimeAppear_; }
  bool isTapGestureAttached() const;

 private:
  using TouchHandler = std::function<void(const platform::Value&)>;

  QunMessageCellFactory& cellFactory();
  std::shared_ptr<QunInfo> qunInfo() const { return conv_ ? conv_->qunInfo() : nullptr; }
  void updateTitle();
  void registerObservers();
  void registerKeyboardNotifications();
  void unregisiterKeyboardNotifications();
  void keyboardWillShown(const platform::Notification& note);
  void keyboardWillHidden(const platform::Notification& note);
  void buildTouchHandlers();
  void reloadAllMessages();
  void applyFullReload();
  void reloadUpdatableMessageCells();
  void scrollToBottom(bool animated);
  void updateAutoScroll(platform::ScrollView& scrollView);
  void showSheet(std::shared_ptr<platform::ActionSheet> sheet);
  void hideAllPickersAndActionSheets();
  void closeQunConversation();
  void leaveGroupScreen(const platform::Notification& note, const char* key, bool kicked);
  // Both checks of every send, with their toasts; true when sending may go on.
  bool maySendNow() const;
  void sendTypedText();
  void clearInput();
  void afterTurn(std::function<void()> work);

  std::vector<std::shared_ptr<QunMessage>> messageList_;
  bool keyboardWasShown_ = false;
  bool reloading_ = false;
  QunMessageCellFactory::Parsers parsers_;
  std::shared_ptr<SmileIconViewController> smileIconView_;
  std::shared_ptr<platform::TapGestureRecognizer> tapRecognizer_;
  std::shared_ptr<platform::LongPressGestureRecognizer> longTagRecognizer_;
  std::string textToBeCopied_;
  std::shared_ptr<EGORefreshTableHeaderView> refreshHeaderView_;
  std::optional<std::string> trackingURL_;
  std::shared_ptr<platform::ImagePickerController> imagePicker_;
  std::shared_ptr<platform::ActionSheet> currentActionSheet_;
  std::shared_ptr<platform::Button> groupMessageSwitch_;
  bool willPopSelfAfterNextTimeAppear_ = false;
  std::optional<std::string> reasonForPopSelf_;
  std::optional<uint64_t> failMsgId_;
  bool firstTimeAutoScroll_ = true;
  bool autoScroll_ = true;
  std::shared_ptr<Kivo2NavigationTitleView> titleView_;
  std::map<std::string, TouchHandler> touchHandlerDictionary_;
  std::shared_ptr<platform::View> inputBar_;
  std::shared_ptr<platform::GrowingTextView> messageInput_;
  std::shared_ptr<platform::Button> smileyButton_;
  std::shared_ptr<platform::Button> pictureButton_;
  std::shared_ptr<platform::Button> inputBackground_;
  std::shared_ptr<platform::Button> doCopyButton_;
  std::shared_ptr<QunConversation> conv_;
  std::shared_ptr<platform::View> tipBar_;
  std::shared_ptr<platform::TableView> tableView_;
  std::unique_ptr<QunMessageCellFactory> cellFactory_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
