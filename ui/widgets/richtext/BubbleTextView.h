#pragma once
// A chat bubble of the chat screens, drawn by the second text engine, whose links, numbers, pictures and channel
// tickets the user taps.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "ui/widgets/richtext/RichTextView2.h"

class BubbleTextView;

class BubbleTextViewDelegate {
 public:
  virtual ~BubbleTextViewDelegate() = default;
  // bubbleTextView:preferredSizeChangedWithNewSize:
  virtual void bubbleTextView(BubbleTextView& /*bubble*/, platform::Size /*newSize*/) {}
};

// The bubble's view: the style's background picture for the side, stretched, with the text view inside.
class BubbleTextInternalView : public platform::View {
 public:
  explicit BubbleTextInternalView(BubbleTextView& bubble);
  std::string className() const override { return "BubbleTextInternalView"; }
  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  void layoutSubviews() override;
  // The background picture as drawn: the side's file, with the side's caps; nullptr when the file is absent.
  std::shared_ptr<platform::Image> backgroundImage() const;
  // Where the text view sits.
  platform::Point textOrigin() const;

 private:
  BubbleTextView& bubble_;
};

// A chat bubble over the second text engine. Taps on its links, numbers, pictures and channel tickets reach
// its delegate when the delegate also is a RichTextView2Delegate, with the bubble's user info and the tap's
// own keys (which win on a clash); otherwise they are dropped.
class BubbleTextView : public platform::Object, private RichTextView2Delegate {
 public:
  static constexpr float kTextGap = 8;  // between the tail of the bubble and its text

  // initWithMinWidth:maxWidth:font:Parsers:
  BubbleTextView(float minWidth, float maxWidth, std::optional<platform::Font> font,
                 const std::vector<std::shared_ptr<RichTextParser>>& parsers);
  ~BubbleTextView() override;
  std::string className() const override { return "BubbleTextView"; }

  void setDelegate(BubbleTextViewDelegate* delegate) { delegate_ = delegate; }
  void setUserInfo(platform::Value userInfo) { userInfo_ = std::move(userInfo); }
  const platform::Value& userInfo() const { return userInfo_; }
  // Lays the text out when it changed and reports the new preferred size to the delegate.
  void setMessageText(const std::string& text);
  const std::string& messageText() const { return messageText_; }
  // The style of the id (none is "0"), or the default style for an unknown id.
  void setBubbleId(const std::optional<std::string>& bubbleId);
  const std::string& bubbleId() const { return bubbleId_; }
  void setMessageBubble(std::shared_ptr<const MessageBubble> bubble);
  const MessageBubble& messageBubble() const { return *bubble_; }
  // 1 the peer's side, 2 the own side.
  void setBubbleOrientation(int orientation);
  int bubbleOrientation() const { return orientation_; }
  void setImMsgSubType(int subType) { imMsgSubType_ = subType; }
  int imMsgSubType() const { return imMsgSubType_; }

  platform::Size preferredSize() const;
  bool isRealSize() const { return textView_->hasRealSize(); }
  bool canUpdate() const { return textView_->hasUpdate(); }
  // Lays the text out again when an element became available.
  void update();

  std::shared_ptr<BubbleTextInternalView> view();
  RichTextView2& textView() { return *textView_; }

 private:
  void richTextView(RichTextView2& view, const std::string& type, const platform::Value& userInfo) override;
  void richTextView(RichTextView2& view, platform::View* customView, const std::string& type,
                    const platform::Value& userInfo) override;
  platform::Value merged(const platform::Value& tapInfo) const;
  void layoutText();
  void sizeView();

  float minWidth_;
  float maxWidth_;
  std::shared_ptr<RichTextView2> textView_;
  std::shared_ptr<BubbleTextInternalView> view_;
  BubbleTextViewDelegate* delegate_ = nullptr;
  platform::Value userInfo_;
  std::string messageText_;
  bool hasText_ = false;
  std::string bubbleId_ = "0";
  std::shared_ptr<const MessageBubble> bubble_;
  int orientation_ = 1;
  int imMsgSubType_ = 0;
};
