#pragma once
// One notice laid out as a chat bubble with time line, portrait and status, on the service team's notices screen.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "ui/im/PortraitImageView.h"
#include "ui/widgets/richtext/RichTextParser.h"
#include "ui/widgets/richtext/RichTextView.h"

class UIMsgCell;

class UIMsgCellDelegate {
 public:
  virtual ~UIMsgCellDelegate() = default;
  virtual void msgCellDidClickedURL(UIMsgCell& /*cell*/, const std::string& /*url*/) {}
  virtual void msgCellDidClickChannelTicket(UIMsgCell& /*cell*/, const std::string& /*ticket*/) {}
  virtual void msgResendClick(std::optional<int64_t> /*msgId*/) {}
};

// One message laid out with the first text engine: an optional time line, an optional portrait, the
// bubble, and left of it the status text or the resend button. Its frame follows the layout.
class UIMsgCell : public platform::View, public RichTextViewDelegate, public PortraitImageViewDelegate {
 public:
  UIMsgCell(int minWidth, int maxWidth, bool hasPortrait, const std::vector<std::shared_ptr<RichTextParser>>& parsers);
  ~UIMsgCell() override;
  std::string className() const override { return "UIMsgCell"; }
  // The room between the bubble's edge and its text.
  static constexpr int kBubblePaddingH = 10;
  static constexpr int kBubblePaddingV = 8;

  // Lays the cell out and answers whether the bubble had the real sizes of its elements.
  bool layoutWithText(const std::string& text, const std::optional<std::string>& timeStr,
                      std::shared_ptr<platform::View> headView, const std::optional<std::string>& msgStatus,
                      bool parseUrl, bool onRightSide);
  void adjustViewWhenDeleteButtonShown(bool shown);
  void setStatusText(const std::string&) {}  // the status comes with the layout

  void richTextViewDidClickedURL(RichTextView& view, const std::string& url) override;
  void richTextViewDidClickedChannelTicket(RichTextView& view, const std::string& ticket) override;
  void didClickPortaitImage(PortraitImageView& view) override;
  void clickResendButton();

  UIMsgCellDelegate* delegate() const { return delegate_; }
  void setDelegate(UIMsgCellDelegate* delegate) { delegate_ = delegate; }
  platform::ImageView* mUnplayedAudioView() const { return mUnplayedAudioView_.get(); }
  int mSenderUid() const { return mSenderUid_; }
  void setMSenderUid(int uid) { mSenderUid_ = uid; }
  bool mShowUnplayedView() const { return mShowUnplayedView_; }
  void setMShowUnplayedView(bool show) { mShowUnplayedView_ = show; }
  std::optional<int64_t> msgId() const { return msgId_; }
  void setMsgId(std::optional<int64_t> id) { msgId_ = id; }
  PortraitImageView* portraitImageView() const { return portraitImageView_.get(); }
  RichTextView& mBubbleText() const { return *mBubbleText_; }
  platform::Label* mStatusText() const { return mStatusText_.get(); }
  platform::Label* mTimeText() const { return mTimeText_.get(); }
  platform::Button* msgFailButton() const { return msgFailButton_.get(); }

 private:
  void moveView(platform::View* view, float dx, float dy);

  std::shared_ptr<platform::Button> msgFailButton_;
  bool onRightSide_ = false;
  UIMsgCellDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::ImageView> mUnplayedAudioView_;
  int mSenderUid_ = 0;
  bool mShowUnplayedView_ = false;
  std::optional<int64_t> msgId_;
  std::shared_ptr<PortraitImageView> portraitImageView_;
  std::shared_ptr<RichTextView> mBubbleText_;
  std::shared_ptr<platform::Label> mStatusText_;
  std::shared_ptr<platform::Label> mTimeText_;
};
