/*
 * Turns a tapped segment into a delegate call that carries a type and a Value with the details.
 * Web links, numbers, pictures and channel tickets are reported; other kinds are dropped.
 */
#include "ui/widgets/richtext/RichTextView2.h"

RichTextView2::RichTextView2(float minWidth, float maxWidth, std::optional<platform::Font> font)
    : MarkupTextView(minWidth, maxWidth, std::move(font), std::nullopt) {}

void RichTextView2::didTapSegment(size_t index) {
  if (!delegate_ || index >= segments().size()) return;
  const MarkupSegment& s = segments()[index];
  platform::Value info;
  switch (s.kind) {
    case MarkupKind::WebLink:
    case MarkupKind::Number:
      // Links and numbers share this key, so the type alone tells them apart.
      info.set(kHitTestInfoTypeURLTextUserInfoURL, s.value);
      delegate_->richTextView(
          *this, s.kind == MarkupKind::WebLink ? kRichTextURLTypeWebSite : kRichTextURLTypeKivoNumber, info);
      break;
    case MarkupKind::Picture: {
      const ElementPicture picture = pictureOfSegment(index);
      if (picture.path.empty()) return;  // an address that names no safe local file
      info.set(kImageLocalPathKey, picture.path);
      info.set(kImageIsGifKey, picture.isGif);
      delegate_->richTextView(*this, elementViewOfSegment(index), kKivoImageStubTypeImage, info);
      break;
    }
    case MarkupKind::ChannelTicket:
      info.set(kAirTicketChannelIdKey, s.label);
      // The text view itself goes as the custom view, where a picture passes its own element view.
      delegate_->richTextView(*this, this, kAirTicketStubTypeChannel, info);
      break;
    default:
      break;
  }
}
