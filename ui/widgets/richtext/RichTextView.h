#pragma once
// The first text engine, drawing the channel room's chat lines and the community messages with their smileys and
// links.
#include <memory>
#include <optional>
#include <string>

#include "ui/widgets/richtext/MarkupTextView.h"

class RichTextView;

class RichTextViewDelegate {
 public:
  virtual ~RichTextViewDelegate() = default;
  // richTextView:didClickedURL: (a web or community link)
  virtual void richTextViewDidClickedURL(RichTextView& /*view*/, const std::string& /*url*/) {}
  // richTextView:didClickedChannelTicket: (the channel id of a channel link or ticket, or a long number)
  virtual void richTextViewDidClickedChannelTicket(RichTextView& /*view*/, const std::string& /*ticket*/) {}
};

// The first text engine: chat lines of the channel room and community messages. Smiley codes are always
// drawn as smileys; the parsers add VIP emotions and pictures; links follow the link settings.
class RichTextView : public MarkupTextView {
 public:
  // initMinWidth:maxWidth:font:textColor:
  RichTextView(int minWidth, int maxWidth, std::optional<platform::Font> font = std::nullopt,
               std::optional<platform::Color> textColor = std::nullopt);
  std::string className() const override { return "RichTextView"; }

  void setDelegate(RichTextViewDelegate* delegate) { delegate_ = delegate; }
  void setNoDefaultBackgroundImage(bool none) { noDefaultBackgroundImage_ = none; }
  void setParseUrl(bool parse) { parseUrl_ = parse; }
  // 1 web addresses, 2 the application's channel links and tickets, 4 runs of five or more digits.
  void setUrlParsingMask(uint32_t mask) { urlParsingMask_ = mask & kMarkupLinkMask; }
  // Links come from "[zqurl]" tags instead of web addresses, with or without the other link kinds.
  void setParseCommunityMessage(bool parse) { parseCommunityMessage_ = parse; }
  // On the right side the left and right paddings change places.
  void setOnRightSide(bool right) { onRightSide_ = right; }

  // setText:headView:tailView:
  void setText(const std::string& text, std::shared_ptr<platform::View> headView = nullptr,
               std::shared_ptr<platform::View> tailView = nullptr);
  bool isRealHeight() const { return hasRealSize(); }

 protected:
  uint32_t recognisers() const override;
  void didTapSegment(size_t segment) override;
  platform::Point contentOrigin() const override;
  void drawBackground(platform::GraphicsContext& context) override;

 private:
  RichTextViewDelegate* delegate_ = nullptr;
  bool noDefaultBackgroundImage_ = false;
  bool parseUrl_ = false;
  uint32_t urlParsingMask_ = kMarkupLinkMask;
  bool parseCommunityMessage_ = false;
  bool onRightSide_ = false;
};
