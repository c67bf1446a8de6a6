#pragma once
// One line of the channel room's chat table (a chat line, the bulletin, a notice or a gift notice) whose links the
// user can tap.
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"
#include "ui/widgets/richtext/RichTextView.h"

class ChannelText;
class ChannelTextCell;
class PropsGiftInfo;

// Who is told of the links tapped in a chat line.
class ChannelTextCellDelegate {
 public:
  virtual ~ChannelTextCellDelegate() = default;
  virtual void channelTextCellDidClickedURL(ChannelTextCell& /*cell*/, const std::string& /*url*/) {}
  virtual void channelTextCellDidClickChannelTicket(ChannelTextCell& /*cell*/, const std::string& /*ticket*/) {}
};

// One line of a channel's text: a user's chat line under the sender's name, the bulletin under its title, a
// notice after its icon, or a gift notice followed by the gift's picture and count. Laid out 320 wide; its
// frame's height is the line's. Main thread only.
class ChannelTextCell : public platform::View, public RichTextViewDelegate {
 public:
  static constexpr float kWidth = 320;
  static constexpr float kGiftIconSize = 45;
  // Link parsing of users' chat lines: channel links and tickets, and long numbers; not web addresses.
  static constexpr uint32_t kChatLinkMask = 6;
  static constexpr const char* kGiftDefaultImage = "gift_default.png";

  ChannelTextCell();
  std::string className() const override { return "ChannelTextCell"; }

  void setupForMsg(const ChannelText& line);
  void layoutWithText(const std::string& text, const std::string* title, std::shared_ptr<platform::View> head,
                      int category);
  void layoutGiftText(const ChannelText& line);
  // The head icon of a notice category, or none.
  static std::shared_ptr<platform::ImageView> getIconFromTextCategory(int category);
  static const char* iconNameOfCategory(int category);
  std::shared_ptr<platform::View> getIconFromPropsInfo(const PropsGiftInfo& gift) const;

  ChannelTextCellDelegate* delegate() const { return delegate_; }
  void setDelegate(ChannelTextCellDelegate* delegate) { delegate_ = delegate; }

  // RichTextViewDelegate
  void richTextViewDidClickedURL(RichTextView& view, const std::string& url) override;
  void richTextViewDidClickedChannelTicket(RichTextView& view, const std::string& ticket) override;

  std::shared_ptr<RichTextView> text;
  std::shared_ptr<platform::Label> title;
  platform::Color titleColor = platform::Color::rgba(68 / 255.f, 68 / 255.f, 68 / 255.f, 1);
  platform::Color userTextColor = platform::Color::black();
  platform::Color systemTextColor = platform::Color::rgba(100 / 255.f, 100 / 255.f, 100 / 255.f, 1);

 private:
  ChannelTextCellDelegate* delegate_ = nullptr;
};
