/*
 * Turns a chat text into segments, the segments into layout pieces, and the pieces into positioned
 * runs, which are then drawn as text or covered by element views. layoutText stores the text and
 * relayout does the whole pass, so it can be repeated when a picture arrives. Runs name their
 * piece and pieceSegment_ maps a piece back to its segment; drawing, tap finding and frame lookup
 * all rest on that mapping. Elements without their real size get a placeholder box and a mark in
 * pending_, which hasUpdate checks later.
 */
#include "ui/widgets/richtext/MarkupTextView.h"

#include <algorithm>
#include <map>

#include "platform/core/Singletons.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "ui/widgets/richtext/UIAudioPlayer.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

const platform::Color kLinkColor = platform::Color::rgba(0.10f, 0.40f, 0.85f);

// An embedded picture (smiley, emotion, picture, icon), or a placeholder while it is not at hand.
class MarkupElementView : public platform::View {
 public:
  MarkupElementView(const platform::Rect& frame, std::shared_ptr<platform::Image> image, std::string name)
      : View(frame), image_(std::move(image)) {
    // With interaction off the element does not take the touch; the text view finds the segment
    // from the point itself.
    setUserInteractionEnabled(false);
    setOpaque(false);
    setAccessibilityLabel(std::move(name));
  }
  std::string className() const override { return "MarkupElementView"; }
  void drawRect(platform::GraphicsContext& context, const platform::Rect&) override {
    if (image_) {
      context.drawImage(image_, bounds());
      return;
    }
    context.setFillColor(platform::Color::white(0.88f));
    context.beginPath();
    context.addRoundedRect(bounds().insetBy(1, 1), 4);
    context.fillPath();
    context.setStrokeColor(platform::Color::white(0.7f));
    context.strokeRect(bounds().insetBy(1, 1));
  }
  std::string stateDescription() const override { return image_ ? "loaded" : "not loaded"; }

 private:
  std::shared_ptr<platform::Image> image_;
};

// The smiley pictures, read once: every chat line shows them again.
class SmileyImages {
 public:
  static std::shared_ptr<platform::Image> named(const std::string& name) {
    auto& cache = platform::SharedObject<SmileyImages>::get("SmileyImages").images_;
    auto it = cache.find(name);
    // The result is stored whatever it is, so a name without a picture is not looked up again
    // either.
    if (it == cache.end()) it = cache.emplace(name, platform::imageNamed(name)).first;
    return it->second;
  }

 private:
  std::map<std::string, std::shared_ptr<platform::Image>> images_;
};

// Decides the colour only. Taps are reported for other kinds of segment as well.
bool isLink(MarkupKind k) {
  return k == MarkupKind::WebLink || k == MarkupKind::Number || k == MarkupKind::ChannelTicket ||
         k == MarkupKind::CommunityLink;
}

// Shrinks to the side but never enlarges: 160x100 with side 80 gives 80x50, while 40x20 stays as
// it is. The 1.0f in the divisor keeps an empty size from dividing by zero.
platform::Size fitted(platform::Size s, float side) {
  const float scale = std::min(1.0f, side / std::max({s.width, s.height, 1.0f}));
  return platform::Size{std::max(1.0f, std::floor(s.width * scale)),
                        std::max(1.0f, std::floor(s.height * scale))};
}

}  // namespace

// A negative minimum becomes 0 and the maximum is raised to the minimum if it is smaller, so
// minWidth_ <= maxWidth_ holds from the start; a minimum of 100 with a maximum of 50 gives 100 for
// both.
MarkupTextView::MarkupTextView(float minWidth, float maxWidth, std::optional<platform::Font> font,
                               std::optional<platform::Color> textColor)
    : minWidth_(std::max(0.0f, minWidth)),
      maxWidth_(std::max(std::max(0.0f, minWidth), maxWidth)),
      font_(font.value_or(platform::Font::systemFontOfSize(kDefaultFontSize))),
      textColor_(textColor.value_or(platform::Color::white(0.2f))) {
  setOpaque(false);
  setBackgroundColor(platform::Color::clear());
}

MarkupTextView::~MarkupTextView() = default;

// A null parser is ignored. The parsers are read during relayout, so one added later has no effect
// on a text already laid out.
void MarkupTextView::addParser(std::shared_ptr<RichTextParser> parser) {
  if (parser) parsers_.push_back(std::move(parser));
}

void MarkupTextView::setTextColor(const platform::Color& color) {
  textColor_ = color;
  // Colours are looked up while drawing, so a redraw is enough and the layout stays valid.
  setNeedsDisplay();
}

uint32_t MarkupTextView::recognisers() const {
  uint32_t r = 0;
  for (const auto& p : parsers_) r |= p->recognisers();
  // Without a directory kind there is no place to look for picture files, so picture markup is not
  // recognised at all.
  if (pictureKind() == 0) r &= ~static_cast<uint32_t>(kMarkupPictures);
  return r;
}

// The first parser with a non-zero kind decides, so the order of the addParser calls matters; 0
// means that none has one.
int MarkupTextView::pictureKind() const {
  for (const auto& p : parsers_)
    if (p->localDirectoryKind() != 0) return p->localDirectoryKind();
  return 0;
}

// The minimum applies to the width including paddings: content 60 with paddings 10 and 10 and a
// minimum of 100 gives 100. The height has no minimum.
platform::Size MarkupTextView::sizeForContent(platform::Size content) const {
  return platform::Size{std::max(minWidth_, content.width + leftPadding_ + rightPadding_),
                        content.height + topPadding_ + bottomPadding_};
}

std::string MarkupTextView::shownText(const MarkupSegment& s) const {
  switch (s.kind) {
    case MarkupKind::CommunityLink:
      return s.value;
    case MarkupKind::CallRecord:
      // The raw segment text stands in when the provider has no display text for the record.
      return RichTextProviders::sharedObject().callRecords().displayText(s.text).value_or(s.text);
    default:
      return s.text;
  }
}

platform::Color MarkupTextView::colorOf(const MarkupSegment& s) const {
  return isLink(s.kind) ? kLinkColor : textColor_;
}

void MarkupTextView::layoutText(const std::string& text, std::shared_ptr<platform::View> headView,
                                std::shared_ptr<platform::View> tailView) {
  // The sanitised text is what is kept, so text() may differ from the string passed in and
  // relayout need not sanitise again.
  text_ = ChatMarkup::sanitize(text);
  headView_ = std::move(headView);
  tailView_ = std::move(tailView);
  relayout();
}

// Rebuilds everything derived from text_ with the current parsers, font, paddings and widths.
// Segments come first, then pieces, layout, frame and finally views, since each step reads the
// result of the one before.
void MarkupTextView::relayout() {
  segments_ = ChatMarkup::segment(text_, recognisers(), SmileyTable::sharedObject());
  pieces_.clear();
  pieceSegment_.clear();
  pending_.assign(segments_.size(), Pending::None);
  // pieces_ and pieceSegment_ must grow in step, as both are indexed by run.piece. pending_ is
  // indexed by segment instead.
  auto addBox = [&](std::optional<size_t> segment, platform::Size size) {
    pieces_.push_back({{}, size});
    pieceSegment_.push_back(segment);
  };
  if (headView_) addBox(std::nullopt, headView_->frame().size);
  const float line = platform::TextMetrics::current().lineHeight(font_);
  const int kind = pictureKind();
  for (size_t i = 0; i < segments_.size(); ++i) {
    const MarkupSegment& s = segments_[i];
    switch (s.kind) {
      case MarkupKind::Smiley:
        addBox(i, platform::Size{line, line});
        break;
      case MarkupKind::VipEmotion: {
        // Measuring alone starts the download too: lists measure their lines again once it arrives.
        const ElementPicture e = VipEmotionResolver::sharedObject().resolve(s.value);
        if (e.state == ElementState::Ready) {
          addBox(i, fitted(e.size, kVipEmotionMaxSide));
        } else {
          // Failed and Refused emotions are marked too, so hasRealSize stays false for them, not
          // just for those still loading.
          pending_[i] = Pending::VipEmotion;
          addBox(i, platform::Size{kVipEmotionPlaceholderSide, kVipEmotionPlaceholderSide});
        }
        break;
      }
      case MarkupKind::Picture: {
        const ElementPicture e = PictureResolver::resolve(kind, s.value);
        if (e.state == ElementState::Ready) {
          // This size is already fitted into kMaxSide by displaySize.
          addBox(i, e.size);
        } else {
          pending_[i] = Pending::Picture;
          addBox(i, platform::Size{PictureResolver::kPlaceholderSide, PictureResolver::kPlaceholderSide});
        }
        break;
      }
      case MarkupKind::Voice:
        addBox(i, platform::Size{UIAudioPlayer::kWidth, UIAudioPlayer::kHeight});
        break;
      case MarkupKind::CallRecord: {
        // The icon carries no segment, so a tap on it finds none. It must stand directly before
        // its text piece, because buildElementViews reads the record from the piece that follows.
        if (auto icon = RichTextProviders::sharedObject().callRecords().icon(s.text))
          addBox(std::nullopt, fitted(icon->size(), line));
        pieces_.push_back({shownText(s), std::nullopt});
        pieceSegment_.push_back(i);
        break;
      }
      default:
        pieces_.push_back({shownText(s), std::nullopt});
        pieceSegment_.push_back(i);
        break;
    }
  }
  if (tailView_) addBox(std::nullopt, tailView_->frame().size);
  // Wrapping uses the width inside the paddings, for example 200 - 10 - 10 = 180, and at least 1
  // when the paddings use up everything.
  const float room = std::max(1.0f, maxWidth_ - leftPadding_ - rightPadding_);
  layout_ = RichTextLayout::layout(pieces_, font_, room, platform::TextMetrics::current());
  // Only the size changes; the origin set by the owner is kept.
  platform::Rect f = frame();
  f.size = sizeForContent(layout_.size);
  setFrame(f);
  if (!onlyCalculateHeight_) buildElementViews();
  setNeedsDisplay();
}

void MarkupTextView::buildElementViews() {
  // Old views go first, or a second layout would stack new ones on top of them. Head and tail
  // views are among them and are added again below.
  for (auto& v : elementViews_) v->removeFromSuperview();
  elementViews_.clear();
  elementSegment_.clear();
  const platform::Point o = contentOrigin();
  const int kind = pictureKind();
  // A box piece yields exactly one run, so each box gets one view.
  for (const LayoutRun& run : layout_.runs) {
    if (!run.isBox) continue;
    const platform::Rect frame(run.frame.origin.x + o.x, run.frame.origin.y + o.y, run.frame.width(),
                               run.frame.height());
    std::shared_ptr<platform::View> view;
    const auto segment = pieceSegment_[run.piece];
    if (!segment) {
      // Pieces without a segment are told apart by position: the head is the first piece and the
      // tail the last. An icon is never last, since its text follows it.
      if (run.piece == 0 && headView_) {
        view = headView_;
      } else if (run.piece == pieces_.size() - 1 && tailView_) {
        view = tailView_;
      } else {
        // A call-record icon: the next piece is its text.
        const auto& s = segments_[pieceSegment_[run.piece + 1].value_or(0)];
        view = std::make_shared<MarkupElementView>(
            frame, RichTextProviders::sharedObject().callRecords().icon(s.text), "call record");
      }
      view->setFrame(frame);
    } else {
      const MarkupSegment& s = segments_[*segment];
      std::shared_ptr<platform::Image> image;
      switch (s.kind) {
        case MarkupKind::Smiley:
          if (const Smiley* smiley = SmileyTable::sharedObject().smileyForCode(s.value))
            image = SmileyImages::named(smiley->image);
          break;
        case MarkupKind::VipEmotion:
          // No download is started here, because relayout has already asked for it. A null image
          // makes the element draw its placeholder.
          image = VipEmotionResolver::sharedObject().resolve(s.value, false).image;
          break;
        case MarkupKind::Picture: {
          const ElementPicture e = PictureResolver::resolve(kind, s.value);
          // Measuring needed only the size; the file is read and decoded here, when a view is
          // really built.
          if (e.state == ElementState::Ready) {
            std::string data;
            if (platform::readFile(e.path, &data))
              image = decodePicture(platform::Bytes(data.begin(), data.end()));
          }
          break;
        }
        case MarkupKind::Voice: {
          auto player = std::make_shared<UIAudioPlayer>(frame);
          player->setLabel(s.label);
          player->setVoiceAddress(s.value);
          view = player;
          break;
        }
        default:
          break;
      }
      // Voice segments have brought their own player view; the other kinds are shown by a
      // MarkupElementView, with or without an image.
      if (!view) view = std::make_shared<MarkupElementView>(frame, image, s.text);
    }
    addSubview(view);
    // elementViews_ and elementSegment_ stay parallel, which elementViewOfSegment relies on.
    elementViews_.push_back(view);
    elementSegment_.push_back(segment);
  }
}

// True as well for a text without any segments.
bool MarkupTextView::hasRealSize() const {
  return std::all_of(pending_.begin(), pending_.end(), [](Pending p) { return p == Pending::None; });
}

// Asks again only about the marked segments and starts no download. A true answer means that
// relayout would now give at least one element its real size.
bool MarkupTextView::hasUpdate() const {
  const int kind = pictureKind();
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i] == Pending::VipEmotion &&
        VipEmotionResolver::sharedObject().resolve(segments_[i].value, false).state == ElementState::Ready)
      return true;
    if (pending_[i] == Pending::Picture &&
        PictureResolver::resolve(kind, segments_[i].value).state == ElementState::Ready)
      return true;
  }
  return false;
}

std::vector<UIAudioPlayer*> MarkupTextView::audioPlayers() const {
  std::vector<UIAudioPlayer*> out;
  for (const auto& v : elementViews_)
    if (auto* p = dynamic_cast<UIAudioPlayer*>(v.get())) out.push_back(p);
  return out;
}

// Layout runs are relative to the content, so the origin is taken off first. Empty space, the head
// and tail views and call-record icons all give nullopt.
std::optional<size_t> MarkupTextView::segmentAtPoint(platform::Point p) const {
  const platform::Point o = contentOrigin();
  const platform::Point local{p.x - o.x, p.y - o.y};
  for (const LayoutRun& run : layout_.runs)
    if (run.frame.contains(local)) return pieceSegment_[run.piece];
  return std::nullopt;
}

std::optional<platform::Rect> MarkupTextView::frameOfSegment(size_t segment) const {
  const platform::Point o = contentOrigin();
  // An empty entry never equals a segment number, so for a call record this finds the text and not
  // the icon. A wrapped segment answers with its first line only.
  for (const LayoutRun& run : layout_.runs)
    if (pieceSegment_[run.piece] == segment)
      return platform::Rect(run.frame.origin.x + o.x, run.frame.origin.y + o.y, run.frame.width(),
                            run.frame.height());
  return std::nullopt;
}

// Segments shown as text have no view and give nullptr. The views are replaced by the next layout
// that builds them, so the pointer should not be kept across it.
platform::View* MarkupTextView::elementViewOfSegment(size_t segment) const {
  for (size_t i = 0; i < elementViews_.size(); ++i)
    if (elementSegment_[i] == segment) return elementViews_[i].get();
  return nullptr;
}

ElementPicture MarkupTextView::pictureOfSegment(size_t segment) const {
  // A bad index or another kind of segment gives the default value, whose state is Missing and
  // whose path is empty.
  if (segment >= segments_.size() || segments_[segment].kind != MarkupKind::Picture) return {};
  return PictureResolver::resolve(pictureKind(), segments_[segment].value);
}

void MarkupTextView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  drawBackground(context);
  const platform::Point o = contentOrigin();
  for (const LayoutRun& run : layout_.runs) {
    if (run.isBox || run.text.empty()) continue;
    const auto segment = pieceSegment_[run.piece];
    // Text runs come from pieces made for a segment; textColor_ covers a run without one.
    context.setFillColor(segment ? colorOf(segments_[*segment]) : textColor_);
    // One line per run, as it was measured: the layout has already broken the lines.
    context.drawTextAtPoint(run.text, platform::Point{run.frame.origin.x + o.x, run.frame.origin.y + o.y},
                            font_);
  }
}

std::vector<std::string> MarkupTextView::visibleTexts() const {
  std::vector<std::string> out;
  for (const LayoutRun& run : layout_.runs)
    if (!run.isBox && !run.text.empty()) out.push_back(run.text);
  return out;
}

void MarkupTextView::touchesBegan(const platform::TouchSet& touches, const platform::Event&) {
  // A touch that begins outside the segments leaves this empty, and touchesEnded then does
  // nothing.
  touchedSegment_.reset();
  if (!touches.empty()) touchedSegment_ = segmentAtPoint(touches.front()->locationInView(this));
}

void MarkupTextView::touchesEnded(const platform::TouchSet& touches, const platform::Event&) {
  if (touches.empty() || !touchedSegment_) return;
  const auto segment = segmentAtPoint(touches.front()->locationInView(this));
  const auto began = touchedSegment_;
  touchedSegment_.reset();
  // A tap counts only if it ends on the segment where it began. began is known to hold a value
  // here, so equality also guarantees that segment can be dereferenced.
  if (segment == began) didTapSegment(*segment);
}
