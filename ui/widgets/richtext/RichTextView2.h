#pragma once
// The second text engine, drawing the text inside chat bubbles, and the keys of the taps it reports.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "ui/widgets/richtext/MarkupTextView.h"

class RichTextView2;

// The type texts and user-info keys of taps inside the second engine.
inline constexpr const char* kRichTextURLTypeWebSite = "___RichTextURLTypeWebSite";
inline constexpr const char* kRichTextURLTypeKivoNumber = "___RichTextURLTypeKivoNumber";
inline constexpr const char* kHitTestInfoTypeURLTextUserInfoURL = "HitTestInfoTypeURLTextUserInfo_URL";
inline constexpr const char* kKivoImageStubTypeImage = "___KivoImageStubTypeImage";
inline constexpr const char* kImageLocalPathKey = "ImageLocalPath";
inline constexpr const char* kImageIsGifKey = "ImageIsGif";
inline constexpr const char* kAirTicketStubTypeChannel = "AirTicketStubTypeChannel";
inline constexpr const char* kAirTicketChannelIdKey = "AirTicketChannelId";

class RichTextView2Delegate {
 public:
  virtual ~RichTextView2Delegate() = default;
  // richTextView:didClickedURLWithType:UserInfo: (web links and long numbers)
  virtual void richTextView(RichTextView2& /*view*/, const std::string& /*type*/,
                            const platform::Value& /*userInfo*/) {}
  // richTextView:didClickedCustomView:type:userInfo: (pictures and channel tickets)
  virtual void richTextView(RichTextView2& /*view*/, platform::View* /*customView*/,
                            const std::string& /*type*/, const platform::Value& /*userInfo*/) {}
};

// The second text engine, inside chat bubbles: its parsers alone say which elements it recognises.
class RichTextView2 : public MarkupTextView {
 public:
  RichTextView2(float minWidth, float maxWidth, std::optional<platform::Font> font = std::nullopt);
  std::string className() const override { return "RichTextView2"; }

  void setDelegate(RichTextView2Delegate* delegate) { delegate_ = delegate; }
  void setText(const std::string& text) { layoutText(text, nullptr, nullptr); }

 protected:
  void didTapSegment(size_t segment) override;

 private:
  RichTextView2Delegate* delegate_ = nullptr;
};
