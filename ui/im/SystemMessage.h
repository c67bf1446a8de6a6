#pragma once
// The rows of a conversation that are no message, such as the chat-bubble hint whose button opens the style chooser.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

// A row of a conversation's list that is no message: a panel of the client's own with its own height.
class SystemMessage : public platform::Object {
 public:
  std::string className() const override { return "SystemMessage"; }
  // The view that shows the prompt; none for the plain prompt.
  virtual std::shared_ptr<platform::View> raiseToView() { return nullptr; }
  float viewHeight() const { return viewHeight_; }
  void setViewHeight(float height) { viewHeight_ = height; }

 private:
  float viewHeight_ = 0;
};

class MessageBubbleSystemMessageViewInternal;

// What the host of a bubble hint answers: the hint's button was pressed.
class MessageBubbleSystemMessageViewDelegate {
 public:
  virtual ~MessageBubbleSystemMessageViewDelegate() = default;
  virtual void lookOverMoreInformationInMessageBubbleSystemMessageView(MessageBubbleSystemMessageViewInternal& view) = 0;
};

// The view of a prompt row; the host sets itself as its delegate (any object; the view asks it for the
// operations it answers).
class SystemMessageViewProtocol {
 public:
  virtual ~SystemMessageViewProtocol() = default;
  virtual platform::Object* delegate() const = 0;
  virtual void setDelegate(platform::Object* delegate) = 0;
};

// The bubble hint: chat bubbles can be styled, with a button that opens the style chooser. 50 points high.
class MessageBubbleSystemMessage : public SystemMessage {
 public:
  static constexpr float kViewHeight = 50;
  MessageBubbleSystemMessage() { setViewHeight(kViewHeight); }
  std::string className() const override { return "MessageBubbleSystemMessage"; }
  // A new view each time.
  std::shared_ptr<platform::View> raiseToView() override;
};

// The panel of the bubble hint, from the layout resource "MessageBubbleSystemMessageView".
class MessageBubbleSystemMessageViewInternal : public platform::View, public SystemMessageViewProtocol {
 public:
  static constexpr const char* kLayoutName = "MessageBubbleSystemMessageView";
  static constexpr int kOpenUpButtonTag = 1;
  std::string className() const override { return "MessageBubbleSystemMessageViewInternal"; }

  // The first top-level object of the layout when it is this view, else nullptr (and an error line).
  static std::shared_ptr<MessageBubbleSystemMessageViewInternal> loadFromNib();
  static void registerLayouts();
  void awakeFromNib(std::shared_ptr<platform::View> backgroundView);

  platform::Object* delegate() const override { return delegate_; }
  void setDelegate(platform::Object* delegate) override { delegate_ = delegate; }
  platform::View* backgroundView() const { return backgroundView_.get(); }
  void openUpButtonPressed();

 private:
  std::shared_ptr<platform::View> backgroundView_;
  platform::Object* delegate_ = nullptr;
};
