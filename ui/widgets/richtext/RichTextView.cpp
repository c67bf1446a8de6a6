#include "ui/widgets/richtext/RichTextView.h"

#include "platform/ui/GraphicsContext.h"

RichTextView::RichTextView(int minWidth, int maxWidth, std::optional<platform::Font> font,
                           std::optional<platform::Color> textColor)
    : MarkupTextView(static_cast<float>(minWidth), static_cast<float>(maxWidth), std::move(font),
                     std::move(textColor)) {}

uint32_t RichTextView::recognisers() const {
  uint32_t links = parseUrl_ ? urlParsingMask_ : 0;
  // A community message's links are its tagged ones, whether or not other links are parsed.
  if (parseCommunityMessage_) links = (links & ~static_cast<uint32_t>(kMarkupWebLinks)) | kMarkupCommunityLinks;
  return MarkupTextView::recognisers() | kMarkupSmileys | links;
}

void RichTextView::setText(const std::string& text, std::shared_ptr<platform::View> headView,
                           std::shared_ptr<platform::View> tailView) {
  layoutText(text, std::move(headView), std::move(tailView));
}

platform::Point RichTextView::contentOrigin() const {
  return {onRightSide_ ? rightPadding_ : leftPadding_, topPadding_};
}

void RichTextView::didTapSegment(size_t index) {
  if (!delegate_ || index >= segments().size()) return;
  const MarkupSegment& s = segments()[index];
  switch (s.kind) {
    // A long number is offered to the owner as a link (to copy it or to look the user or group up); only
    // the application's own channel links and tickets are channel jumps.
    case MarkupKind::WebLink:
    case MarkupKind::CommunityLink:
    case MarkupKind::Number:
      delegate_->richTextViewDidClickedURL(*this, s.value);
      break;
    case MarkupKind::ChannelTicket:
      delegate_->richTextViewDidClickedChannelTicket(*this, s.label);
      break;
    default:
      break;
  }
}

void RichTextView::drawBackground(platform::GraphicsContext& context) {
  if (noDefaultBackgroundImage_) return;
  // The default bubble: white with a light edge, so that it stands out on the light grey of a chat list.
  const platform::Rect bubble = bounds().insetBy(0.5f, 0.5f);
  context.setFillColor(platform::Color::whiteColor());
  context.setStrokeColor(platform::Color::white(0.78f));
  context.setLineWidth(1);
  context.beginPath();
  context.addRoundedRect(bubble, 8);
  context.fillPath();
  context.beginPath();
  context.addRoundedRect(bubble, 8);
  context.strokePath();
}
