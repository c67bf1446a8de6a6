#pragma once
// The one-to-one chat screen: the user reads and sends texts, smileys, VIP faces, voice messages and pictures to one
// peer, and calls him or opens his personal centre.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/device/picker/ImagePickerController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "ui/im/ImMessageCellFactory.h"
#include "ui/im/MessageCell.h"
#include "ui/im/SystemMessage.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"
#include "ui/widgets/richtext/RichTextView2.h"
#include "ui/widgets/richtext/SmileIconViewController.h"

class ImConversation;
class ImMessage;
class ImUserInfo;
class Kivo2NavigationTitleView;
class UIRecordView;
class UserInfo;

// The chat screen between the signed-in user and one peer: the conversation's messages oldest first in one
// table, time lines a minute apart, a one-time bubble-style hint, a tool bar with older messages, clearing
// and the peer's personal centre, copy and delete by a long press, and resending a failed message; the input
// bar (a growing text input, smileys and VIP faces, voice messages held on a button, pictures); the peer's
// presence under the title, the bar of the channel he is in, and the call button. From the layout resource
// "ImConversation2ViewController". Main thread only, except peerId() and the message-state handler: a
// message's state is announced on the thread that sets it, the IM storage queue among them as it reads rows.
class ImConversation2ViewController : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate,
                                      public platform::ActionSheetDelegate,
                                      public platform::AlertViewDelegate,
                                      public MessageCellDelegate,
                                      public RichTextView2Delegate,
                                      public MessageBubbleSystemMessageViewDelegate,
                                      public platform::GrowingTextViewDelegate,
                                      public SmileIconViewControllerDelegate,
                                      public platform::ImagePickerControllerDelegate,
                                      public Kivo2NavigationHooks {
 public:
  static constexpr const char* kLayoutName = "ImConversation2ViewController";
  static constexpr const char* kSystemCellReuseId = "Cell";
  static constexpr const char* kIndexPathKey = "kIndexPathKey";
  // Tags of the layout's views.
  static constexpr int kTableTag = 1, kInputToolBarTag = 2, kBottomBarTag = 3, kMessageToolBarTag = 4,
                       kShowHistoryButtonTag = 5, kClearHistoryButtonTag = 6, kPersonalCenterButtonTag = 7,
                       kPeerChannelBarTag = 8, kJoinChannelButtonTag = 9, kMessageInputTag = 10,
                       kSmileyButtonTag = 11, kImageButtonTag = 12, kRecordButtonTag = 13;
  // The longest voice message, in seconds.
  static constexpr double kMaxRecordSeconds = 60;
  // A text gets the message tail again when the user's newest own message is older than this.
  static constexpr int64_t kMessageTailIntervalSeconds = 3600;
  static constexpr int kMessageTailLookBack = 9;
  // Sheet tags.
  static constexpr int kResendSheetTag = 1, kNumberSheetTag = 2, kClearHistorySheetTag = 3, kPictureSheetTag = 4;

  // conversationWithImConversation:supportInput:
  static std::shared_ptr<ImConversation2ViewController> conversationWithImConversation(
      const std::shared_ptr<ImConversation>& conversation, bool supportInput);
  // conversationWithPeerId:supportInput: none for a user the IM model does not know.
  static std::shared_ptr<ImConversation2ViewController> conversationWithPeerId(std::optional<uint32_t> uid,
                                                                              bool supportInput);
  static std::shared_ptr<ImConversation2ViewController> conversationWithPeer(const std::shared_ptr<ImUserInfo>& peer,
                                                                            bool supportInput);
  ImConversation2ViewController(std::shared_ptr<ImUserInfo> peer, std::shared_ptr<ImConversation> conversation,
                                bool supportInput);
  ~ImConversation2ViewController() override;
  std::string className() const override { return "ImConversation2ViewController"; }
  static void registerLayouts();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The view took another size (it is given its place on the screen after it appeared and was filled):
  // the table is laid out again, keeping the row it ends with in place.
  void viewWillLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;
  void didPerformPopAction() override;

  // The peer's uid, from the peer fixed at construction; any thread.
  std::optional<uint32_t> peerId() const;
  bool canSendMessage() const { return true; }
  void statisticSendMessage();

  // Table.
  int numberOfSectionsInTableView(platform::TableView&) override { return 1; }
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  // The time text of a row, when it has a time line.
  std::optional<std::string> convertTimestampWhenNeededForRow(int row) const;
  int64_t getTimestampForRow(int row) const;

  // Older messages and the tool bar.
  void onShowHistoryButtonPressed();
  void setShowHistoryButtonVisiable(bool visible);
  void onClearHistoryPressed();
  void onPersonalCenterButtonPressed();

  void scrollMessagesTableToBottomAnimated(bool animated);
  void reloadAllMessages();
  void initializeMessagesTableView();

  // Cells and taps.
  void didClickReSendMessageButtonInMessageCell(MessageCell& cell) override;
  void cellLongPress(platform::GestureRecognizer& recognizer);
  void handleCopyCell();
  void handleDeleteCell();
  void richTextView(RichTextView2& view, const std::string& type, const platform::Value& userInfo) override;
  void richTextView(RichTextView2& view, platform::View* customView, const std::string& type,
                    const platform::Value& userInfo) override;
  // A tapped picture whose file is missing: its attachment is downloaded again through the IM model.
  void fetchMissingPicture(const platform::Value& userInfo, const std::string& path);
  void lookOverMoreInformationInMessageBubbleSystemMessageView(MessageBubbleSystemMessageViewInternal& view) override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

  // Keyboard layout.
  void relayoutViewWithKeyboardHeight(float keyboardHeight);
  void adjustMessagesTableView();

  // The input bar: the send key (answers false, which keeps the line break out of the text), the height
  // of the growing input, the keyboards, smileys and VIP faces, voice messages and pictures.
  bool growingTextViewShouldReturn(platform::GrowingTextView& view) override;
  void willChangeHeight(platform::GrowingTextView& view, float height) override;
  void onSmileyButtonPressed();
  void switchToTextKeyboard();
  void switchToSmileyKeyboard();
  const std::shared_ptr<SmileIconViewController>& smileyKeyboard();
  void keyboardInputSmile(const std::string& text) override;
  void sendVipMotion(const std::string& text) override;
  bool shouldAddMsgTailText() const;
  void onStartRecord();
  void onStopRecord();
  void doStopRecord();
  void onImageButtonPressed();
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::Value& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

  // The peer's presence, his channel and the call button.
  void updateUserStatus();
  void updatePeerChannelInfo();
  void onJoinPeerChannelButtonClick();
  void onCallButtonPressed();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  static constexpr const char* kCallInvitationText = "Kivo电话聊?";
  static constexpr int32_t kPeerChannelJoinSource = 108;

  // Views and state, for the screen's own use and for tests.
  platform::TableView* messagesTableView() const { return messagesTableView_.get(); }
  platform::View* inputToolBar() const { return inputToolBar_.get(); }
  platform::View* bottomBar() const { return bottomBar_.get(); }
  platform::View* messageToolBar() const { return messageToolBar_.get(); }
  platform::Button* showHistoryButton() const { return showHistoryButton_.get(); }
  platform::View* peerChannelBar() const { return peerChannelBar_.get(); }
  const std::vector<std::shared_ptr<platform::Object>>& messageList() const { return messageList_; }
  const std::shared_ptr<ImConversation>& imConversation() const { return imConversation_; }
  bool autoScroll() const { return autoScroll_; }
  bool msgEverLoaded() const { return msgEverLoaded_; }
  platform::ActionSheet* currentActionSheet() const { return currentActionSheet_.get(); }
  const std::string& textToCopy() const { return textToCopy_; }
  platform::GrowingTextView* messageInput() const { return messageInput_.get(); }
  platform::Button* smileyButton() const { return smileyButton_.get(); }
  platform::Button* imageButton() const { return imageButton_.get(); }
  platform::Button* recordButton() const { return recordButton_.get(); }
  bool isRecordingVoice() const { return isRecordingVoice_; }
  UIRecordView* recordView() const { return recordView_.get(); }
  bool keyboardShown() const { return keyboardShown_; }
  const std::string& tempVoiceMessageFile() const { return tempVoiceMessageFile_; }
  platform::ImagePickerController* imagePicker() const { return imagePicker_.get(); }
  Kivo2NavigationTitleView* navigationTitle() const { return navigationTitle_.get(); }
  platform::Button* joinChannelButton() const { return joinChannelButton_.get(); }
  platform::Button* callButton() const { return callButton_.get(); }
  platform::AlertView* tenMinAlertView() const { return tenMinAlertView_.get(); }

 private:
  void registerObservers();
  void onNewMessage(const platform::Notification& note);
  // Any thread: reads only the message and the peer, and updates the cell on the main queue.
  void onImMessageStateChanged(const platform::Notification& note);
  void reloadUpdatableMessageCells();
  void refreshViewWithSamePosition();
  bool shouldDisplayMessageBubblePrompt() const;
  ImMessageCellFactory& cellFactory();
  // The first visible cell showing the message: the same id and direction.
  MessageCell* visibleCellForMessage(const ImMessage& message) const;
  void showSheet(std::shared_ptr<platform::ActionSheet> sheet);
  void hideAllPickersAndActionSheets();
  void saveAutoScrollState();
  void restoreAutoScrollState();
  void resendTrackingMessage();
  void clearHistory();
  void setMessagesTableViewFrameKeepScrollPosition(const platform::Rect& frame);
  void keyboardWillShow(const platform::Notification& note);
  void keyboardWillHide(const platform::Notification& note);
  void setUpInputBar();
  void sendInputText();
  // Sends a typed text as the send key does (smiley codes, VIP filter, tail); false when the model took
  // no message.
  bool sendTypedText(const std::string& typed);
  void handleVoiceMessageRecorded(const platform::Notification& note);
  void onPictureSheetAnswer(int index);
  void onUserStatusChanged(const platform::Notification& note);
  std::shared_ptr<UserInfo> peerBaseInfo() const;

  std::vector<std::shared_ptr<platform::Object>> messageList_;
  ImMessageCellFactory::Parsers textParsers_;
  std::shared_ptr<ImUserInfo> userInfo_;
  std::shared_ptr<ImConversation> imConversation_;
  std::shared_ptr<platform::ActionSheet> currentActionSheet_;
  bool keyboardShown_ = false;
  bool msgEverLoaded_ = false;
  bool supportInput_ = true;
  bool isRecordingVoice_ = false;
  std::shared_ptr<platform::Timer> recoderTimer_;
  std::shared_ptr<UIRecordView> recordView_;
  std::shared_ptr<SmileIconViewController> smileyKeyboard_;
  std::string tempVoiceMessageFile_;
  std::shared_ptr<platform::ImagePickerController> imagePicker_;
  std::shared_ptr<platform::AlertView> tenMinAlertView_;
  std::shared_ptr<platform::Button> callButton_;
  bool autoScroll_ = true;
  std::optional<bool> autoScrollBackup_;
  std::unique_ptr<ImMessageCellFactory> cellFactory_;
  std::shared_ptr<Kivo2NavigationTitleView> navigationTitle_;
  std::string textToCopy_;
  std::optional<std::string> trackingURL_;
  std::shared_ptr<ImMessage> trackingMessage_;
  float messagesTableViewBottomPadding_ = 0;
  // The view's size when the table was last laid out for it.
  platform::Size tableLaidOutForSize_;
  bool touchHandlersActive_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::shared_ptr<platform::TableView> messagesTableView_;
  std::shared_ptr<platform::View> inputToolBar_;
  std::shared_ptr<platform::View> bottomBar_;
  std::shared_ptr<platform::View> messageToolBar_;
  std::shared_ptr<platform::Button> showHistoryButton_;
  std::shared_ptr<platform::Button> clearHistoryButton_;
  std::shared_ptr<platform::Button> personalCenterButton_;
  std::shared_ptr<platform::View> peerChannelBar_;
  std::shared_ptr<platform::Button> joinChannelButton_;
  std::shared_ptr<platform::GrowingTextView> messageInput_;
  std::shared_ptr<platform::Button> smileyButton_;
  std::shared_ptr<platform::Button> imageButton_;
  std::shared_ptr<platform::Button> recordButton_;
};
