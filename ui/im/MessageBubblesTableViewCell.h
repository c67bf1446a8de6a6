#pragma once
// A row of the chat-bubble style chooser: two styles side by side, each with its preview, badge, mark or lock; the
// user taps one to choose it.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "ui/widgets/richtext/RichTextProviders.h"

class MessageBubblesItemView;
class MessageBubblesModel;
class MessageBubblesTableViewCell;

class MessageBubblesItemViewDelegate {
 public:
  virtual ~MessageBubblesItemViewDelegate() = default;
  virtual void onBubbleViewClicked(platform::Object& /*sender*/) {}
};

class MessageBubblesTableViewCellDelegate {
 public:
  virtual ~MessageBubblesTableViewCellDelegate() = default;
  virtual void messageBubblesTableViewCell(MessageBubblesTableViewCell& /*cell*/, const std::string& /*bubbleId*/) {}
};

// One style of the chooser: its preview, the corner badge of free and VIP-only styles, the mark of the
// user's current style and the lock over a style the user may not choose. From the layout resource
// "MessageBubblesItemView".
class MessageBubblesItemView : public platform::View {
 public:
  static constexpr const char* kLayoutName = "MessageBubblesItemView";
  std::string className() const override { return "MessageBubblesItemView"; }
  static std::shared_ptr<MessageBubblesItemView> loadFromNib();
  static void registerLayouts();

  void lock();
  void unlock();
  void onButtonClicked();

  platform::ImageView* cornerImageView() const { return cornerImageView_.get(); }
  platform::ImageView* choosedImageView() const { return choosedImageView_.get(); }
  platform::View* lockerView() const { return lockerView_.get(); }
  platform::ImageView* messageBubbleImageView() const { return messageBubbleImageView_.get(); }
  platform::Button* button() const { return button_.get(); }
  const std::string& bubbleId() const { return bubbleId_; }
  void setBubbleId(std::string id) { bubbleId_ = std::move(id); }
  MessageBubblesItemViewDelegate* delegate() const { return delegate_; }
  void setDelegate(MessageBubblesItemViewDelegate* delegate) { delegate_ = delegate; }

 private:
  friend struct MessageBubblesItemViewLayout;
  std::shared_ptr<platform::ImageView> cornerImageView_;
  std::shared_ptr<platform::ImageView> choosedImageView_;
  std::shared_ptr<platform::View> lockerView_;
  std::shared_ptr<platform::ImageView> messageBubbleImageView_;
  std::shared_ptr<platform::Button> button_;
  MessageBubblesItemViewDelegate* delegate_ = nullptr;
  std::string bubbleId_;
};

// A row of the chooser: two styles side by side. From the layout resource "MessageBubblesTableViewCell".
class MessageBubblesTableViewCell : public platform::TableViewCell, public MessageBubblesItemViewDelegate {
 public:
  static constexpr const char* kLayoutName = "MessageBubblesTableViewCell";
  static constexpr const char* kReuseIdentifier = "kMessageBubblesTableViewCellIdentifier";
  MessageBubblesTableViewCell();
  ~MessageBubblesTableViewCell() override;
  std::string className() const override { return "MessageBubblesTableViewCell"; }
  static std::shared_ptr<MessageBubblesTableViewCell> loadFromNib();
  static void registerLayouts();

  void setUp();
  void reset();
  // One or two styles, locked by the permissions of the style model.
  void setMessageBubbles(const std::vector<std::shared_ptr<const MessageBubble>>& bubbles,
                         const MessageBubblesModel& model);
  void onBubbleViewClicked(platform::Object& sender) override;

  const std::vector<std::shared_ptr<MessageBubblesItemView>>& messageBubbleItemViewArray() const { return items_; }
  MessageBubblesTableViewCellDelegate* delegate() const { return delegate_; }
  void setDelegate(MessageBubblesTableViewCellDelegate* delegate) { delegate_ = delegate; }

 private:
  std::vector<std::shared_ptr<MessageBubblesItemView>> items_;
  MessageBubblesTableViewCellDelegate* delegate_ = nullptr;
};
