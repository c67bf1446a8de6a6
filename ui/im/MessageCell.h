#pragma once
// The table cell of one chat message (time line, portrait, name and bubble, sending state) on the chat screens,
// whose bubble the user taps for its links and pictures.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "ui/im/PortraitImageView.h"
#include "ui/widgets/richtext/BubbleTextView.h"

class MessageCell;

// What the screen hosting message cells hears from them. Taps inside a bubble (links, numbers, pictures,
// channel tickets) reach it when it also is a RichTextView2Delegate; otherwise they are dropped.
class MessageCellDelegate {
 public:
  virtual ~MessageCellDelegate() = default;
  virtual void didClickPortraitInMessageCell(MessageCell& /*cell*/) {}
  virtual void didClickReSendMessageButtonInMessageCell(MessageCell& /*cell*/) {}
};

// The table cell of one chat message: an optional time line, then a body area with the sender's portrait
// at the side, an optional title line (the sender's name) and the bubble; an outgoing message shows its
// sending state left of the bubble, or the failed mark. Made from the layout resource "MessageCell".
class MessageCell : public platform::TableViewCell,
                    public BubbleTextViewDelegate,
                    public RichTextView2Delegate,
                    public PortraitImageViewDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "MessageCell";
  static constexpr const char* kLayoutName = "MessageCell";
  static constexpr float fixedPortraitSize() { return 50; }
  static constexpr float fixedTimeHeight() { return 40; }
  static constexpr float extraVerticalPadding() { return 10; }

  MessageCell();
  ~MessageCell() override;
  std::string className() const override { return "MessageCell"; }

  // The first top-level object of the layout resource when it is a MessageCell, else nullptr.
  static std::shared_ptr<MessageCell> loadFromNib();
  static void registerLayouts();
  // Connects the layout's parts (called by the layout builder).
  void awakeFromNib(std::shared_ptr<platform::Label> timeLabel, std::shared_ptr<platform::Label> titleLabel,
                    std::shared_ptr<platform::View> body);

  void setHasPortrait(bool hasPortrait);
  void setHasTime(bool hasTime);
  void setHasTitle(bool hasTitle);
  void setTitleHeight(float height);
  // A change of direction resets the state shown to 0, as a new id does.
  void setIsOutgoingMessage(bool outgoing);
  // A new id resets the state shown to 0.
  void setMessageId(std::optional<uint64_t> messageId);
  // Ignored when it would lower the state shown; nullopt clears it.
  void setOutgoingState(std::optional<int32_t> state);
  void setTimeText(const std::optional<std::string>& text);
  void setTitleText(const std::optional<std::string>& text);
  void setMessageBody(const std::shared_ptr<BubbleTextView>& bubble);
  const std::shared_ptr<BubbleTextView>& messageBody() const { return messageBodyView_; }
  bool canUpdate() const { return messageBodyView_ && messageBodyView_->canUpdate(); }
  std::string messageText() const { return messageBodyView_ ? messageBodyView_->messageText() : std::string(); }
  platform::Rect messageBodyFrame() const;
  // Made on first use: 50 x 50, greying of offline users off.
  PortraitImageView& portraitImageView();
  void setPortraitImageView(std::shared_ptr<PortraitImageView> view);

  MessageCellDelegate* delegate() const { return delegate_; }
  void setDelegate(MessageCellDelegate* delegate) { delegate_ = delegate; }
  const std::shared_ptr<platform::Object>& userInfo() const { return userInfo_; }
  void setUserInfo(std::shared_ptr<platform::Object> info) { userInfo_ = std::move(info); }
  std::optional<uint32_t> userId() const { return userId_; }
  void setUserId(std::optional<uint32_t> uid) { userId_ = uid; }
  bool isOutgoingMessage() const { return isOutgoingMessage_; }
  bool hasTitle() const { return hasTitle_; }
  bool hasPortrait() const { return hasPortrait_; }
  bool hasTime() const { return hasTime_; }
  float titleHeight() const { return titleHeight_; }
  std::optional<uint64_t> messageId() const { return messageId_; }
  std::optional<int32_t> outgoingState() const { return outgoingState_; }

  platform::Label* timeLabel() const { return timeLabel_.get(); }
  platform::Label* titleLabel() const { return titleLabel_.get(); }
  platform::View* messageBodyContainer() const { return messageBodyContainer_.get(); }
  platform::Label* outgoingStatusLabel() const { return outgoingStatusLabel_.get(); }
  platform::Button* messageSendFailedButton() const { return messageSendFailedButton_.get(); }

  bool canBecomeFirstResponder() const override { return true; }
  void layoutSubviews() override;
  void onSendFailedButtonPressed();

  // BubbleTextViewDelegate
  void bubbleTextView(BubbleTextView& bubble, platform::Size newSize) override;
  // RichTextView2Delegate: the bubble's taps, passed on to the delegate when it answers them.
  void richTextView(RichTextView2& view, const std::string& type, const platform::Value& userInfo) override;
  void richTextView(RichTextView2& view, platform::View* customView, const std::string& type,
                    const platform::Value& userInfo) override;
  // PortraitImageViewDelegate
  void didClickPortaitImage(PortraitImageView& view) override;

 private:
  std::shared_ptr<platform::Label> timeLabel_;
  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::View> messageBodyContainer_;
  std::shared_ptr<platform::Label> outgoingStatusLabel_;
  std::shared_ptr<platform::Button> messageSendFailedButton_;
  std::shared_ptr<BubbleTextView> messageBodyView_;
  float titleHeight_ = 0;
  bool isOutgoingMessage_ = false;
  MessageCellDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::Object> userInfo_;
  bool hasTitle_ = false;
  std::optional<uint32_t> userId_;
  bool hasPortrait_ = false;
  bool hasTime_ = false;
  std::shared_ptr<PortraitImageView> portraitImageView_;
  std::optional<uint64_t> messageId_;
  std::optional<int32_t> outgoingState_;
  std::string stateText_;
};
