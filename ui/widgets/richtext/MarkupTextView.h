#pragma once
// What both text engines of the chat lines and bubbles share: a chat text's segments, their layout, embedded views,
// drawing and tap finding.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "ui/widgets/richtext/ChatMarkup.h"
#include "ui/widgets/richtext/MarkupResources.h"
#include "ui/widgets/richtext/RichTextLayout.h"
#include "ui/widgets/richtext/RichTextParser.h"

class UIAudioPlayer;

// What both text engines share: the segments of a chat text, their layout within the widths, the views of
// the embedded elements, the drawing of the text runs and the finding of the segment under a tap.
class MarkupTextView : public platform::View {
 public:
  static constexpr float kDefaultFontSize = 15;
  static constexpr float kVipEmotionMaxSide = 80;
  static constexpr float kVipEmotionPlaceholderSide = 40;

  MarkupTextView(float minWidth, float maxWidth, std::optional<platform::Font> font,
                 std::optional<platform::Color> textColor);
  ~MarkupTextView() override;

  void addParser(std::shared_ptr<RichTextParser> parser);
  const std::vector<std::shared_ptr<RichTextParser>>& parsers() const { return parsers_; }
  void setLeftPadding(int v) { leftPadding_ = static_cast<float>(v); }
  void setRightPadding(int v) { rightPadding_ = static_cast<float>(v); }
  void setTopPadding(int v) { topPadding_ = static_cast<float>(v); }
  void setBottomPadding(int v) { bottomPadding_ = static_cast<float>(v); }
  void setTextColor(const platform::Color& color);
  const platform::Color& textColor() const { return textColor_; }
  const platform::Font& font() const { return font_; }
  // Measures without building the views of the elements.
  void setOnlyCalcuateHeight(bool only) { onlyCalculateHeight_ = only; }
  float minWidth() const { return minWidth_; }
  float maxWidth() const { return maxWidth_; }
  void setMaxWidth(float width) { maxWidth_ = std::max(minWidth_, width); }

  // Lays a text in chat markup out with optional views before and after it, and sizes the view.
  void layoutText(const std::string& text, std::shared_ptr<platform::View> headView,
                  std::shared_ptr<platform::View> tailView);
  // Lays the same text out again (after an element became available).
  void relayout();

  const std::string& text() const { return text_; }
  const std::vector<MarkupSegment>& segments() const { return segments_; }
  // The size of the laid-out text and elements, without paddings.
  platform::Size contentSize() const { return layout_.size; }
  const LayoutResult& layoutResult() const { return layout_; }
  // Whether every picture and emotion was laid out with its real size.
  bool hasRealSize() const;
  // Whether an element laid out without its real size is available now.
  bool hasUpdate() const;
  // The voice views of the text, in order.
  std::vector<UIAudioPlayer*> audioPlayers() const;
  // The segment at a point of the view, or nullopt.
  std::optional<size_t> segmentAtPoint(platform::Point p) const;
  // The frame (in this view) of a segment's first run.
  std::optional<platform::Rect> frameOfSegment(size_t segment) const;
  // The view drawn for an element segment, or nullptr.
  platform::View* elementViewOfSegment(size_t segment) const;
  // The local file and the GIF mark of a picture segment.
  ElementPicture pictureOfSegment(size_t segment) const;

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  std::vector<std::string> visibleTexts() const override;
  void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
  void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;

 protected:
  // The recognisers of this engine for the current settings.
  virtual uint32_t recognisers() const;
  // Called with the segment tapped.
  virtual void didTapSegment(size_t /*segment*/) {}
  // The total size for a content size (paddings, minimum width).
  virtual platform::Size sizeForContent(platform::Size content) const;
  // Where the content starts inside the view.
  virtual platform::Point contentOrigin() const { return {leftPadding_, topPadding_}; }
  virtual void drawBackground(platform::GraphicsContext& /*context*/) {}
  int pictureKind() const;

  float leftPadding_ = 0;
  float rightPadding_ = 0;
  float topPadding_ = 0;
  float bottomPadding_ = 0;

 private:
  enum class Pending { None, Picture, VipEmotion };
  platform::Color colorOf(const MarkupSegment& s) const;
  std::string shownText(const MarkupSegment& s) const;
  void buildElementViews();

  float minWidth_;
  float maxWidth_;
  platform::Font font_;
  platform::Color textColor_;
  bool onlyCalculateHeight_ = false;
  std::vector<std::shared_ptr<RichTextParser>> parsers_;

  std::string text_;
  std::shared_ptr<platform::View> headView_;
  std::shared_ptr<platform::View> tailView_;
  std::vector<MarkupSegment> segments_;
  std::vector<LayoutPiece> pieces_;
  std::vector<std::optional<size_t>> pieceSegment_;  // nullopt: the head or tail view, or a call-record icon
  std::vector<Pending> pending_;                     // per segment: laid out without its real size
  LayoutResult layout_;
  std::vector<std::shared_ptr<platform::View>> elementViews_;
  std::vector<std::optional<size_t>> elementSegment_;
  std::optional<size_t> touchedSegment_;
};
