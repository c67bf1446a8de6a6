/*
 * Turns touches, taps and program calls into view state, redraws and calls to registered actions
 * for the interactive and display views of the toolkit. Control tracks a finger from touch down to
 * touch up, lets a subclass react through didTapInside, and then sends event bits to the targets
 * whose mask contains them. Flag changes end in stateDidChange, which Button uses to look up its
 * title, colours and images again and to lay itself out at once. Labels and image views work out
 * where they draw from their contents, so measuring and drawing have to agree. Bundle images are
 * shared through a locked cache for the whole process, while the views themselves hold no locks.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/GraphicsContext.h"

namespace platform {

// ---- Control ----

void Control::addTarget(const void* target, Selector action, uint32_t events) {
  // Adding the same target and action name again widens the existing entry's mask, so an event
  // runs the action once and not twice. For example, adding "save" for touch down and later for
  // touch up leaves one entry with both bits. Actions without a name cannot be told apart, so each
  // of them gets an entry of its own.
  for (auto& t : targets_) {
    if (t.target == target && t.action.name == action.name && !action.name.empty()) {
      t.events |= events;
      return;
    }
  }
  targets_.push_back(Target{target, std::move(action), events});
}

// An empty action name matches every action of the target. Only the given event bits are cleared;
// an entry leaves the list once no bit remains, so removing touch up from an entry that also
// listens for touch down keeps it registered.
void Control::removeTarget(const void* target, const std::string& actionName, uint32_t events) {
  for (auto it = targets_.begin(); it != targets_.end();) {
    if (it->target == target && (actionName.empty() || it->action.name == actionName)) {
      it->events &= ~events;
      if (it->events == 0) {
        // erase answers the iterator after the removed entry, so the loop must skip its own
        // increment here or it would step over one entry.
        it = targets_.erase(it);
        continue;
      }
    }
    ++it;
  }
}

std::vector<std::string> Control::actionsForTarget(const void* target, uint32_t event) const {
  std::vector<std::string> out;
  for (auto& t : targets_)
    if (t.target == target && (t.events & event)) out.push_back(t.action.name);
  return out;
}

void Control::sendActionsForControlEvents(uint32_t events) {
  // An action may drop the last outside reference to this control, so a strong one is held until
  // the loop ends. It also means the control must already be owned by a shared_ptr when events are
  // sent.
  auto keep = sharedFromThis();
  auto targets = targets_;  // an action may change the list
  // The loop runs over the copy, so an entry added by an action waits for the next event, and one
  // removed by an action still runs in this round. An entry runs once per call even when several
  // of its bits are set in `events`.
  for (auto& t : targets)
    if ((t.events & events) && t.action.action) t.action.action();
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is cleared directly and not through setHighlighted, so that disabling a pressed
  // control gives one stateDidChange with both changes already made.
  if (!enabled) highlighted_ = false;
  setNeedsDisplay();
  stateDidChange();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  setNeedsDisplay();
  stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  setNeedsDisplay();
  stateDidChange();
}

// The flags combine into one mask, so a selected control under a finger answers selected and
// highlighted together. Button's tables are searched with this value.
uint32_t Control::state() const {
  uint32_t s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

// A finger counts as inside within 70 points of the control's edges while it tracks, as on the phone.
bool Control::touchInside(const Touch& touch) const {
  // The margin grows the bounds on all four sides: a control 100 wide and 40 high takes x from -70
  // to 170 and y from -70 to 110.
  Point p = touch.locationInView(this);
  return bounds().insetBy(-70, -70).contains(p);
}

void Control::touchesBegan(const TouchSet& touches, const Event&) {
  if (!enabled_ || touches.empty()) return;
  tracking_ = true;
  // The finger starts inside by definition, so the first move beyond the margin is reported as an
  // exit, and no enter is sent before it.
  wasInside_ = true;
  setHighlighted(true);
  sendActionsForControlEvents(touches.front()->tapCount > 1 ? (ControlEventTouchDown | ControlEventTouchDownRepeat)
                                                             : ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&) {
  if (!tracking_ || touches.empty()) return;
  bool inside = touchInside(*touches.front());
  setHighlighted(inside);
  uint32_t events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  // Crossing the margin adds the enter or exit bit to the drag bit and sends both in one call. A
  // finger that leaves gives drag outside plus drag exit, and a target registered for both runs
  // once.
  if (inside != wasInside_) events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  wasInside_ = inside;
  sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event&) {
  if (!tracking_ || touches.empty()) return;
  // Tracking ends and the highlight is dropped before any action runs, so an action sees the
  // control at rest, and a later end or cancel for the same touch does nothing.
  tracking_ = false;
  bool inside = touchInside(*touches.front());
  setHighlighted(false);
  if (inside) {
    // The subclass changes its value before touch up inside goes out. A Switch has thus already
    // flipped and sent its value changed event when the touch up actions run.
    didTapInside(touches.front()->locationInView(this));
    sendActionsForControlEvents(ControlEventTouchUpInside);
  } else {
    sendActionsForControlEvents(ControlEventTouchUpOutside);
  }
}

void Control::touchesCancelled(const TouchSet&, const Event&) {
  // A cancelled touch never reaches didTapInside, so the control's value stays as it was and just
  // the highlight is undone.
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(ControlEventTouchCancel);
}

// A tap recogniser on a view around a control does not take the control's taps.
bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (recognizer.view() == this) return true;
  return dynamic_cast<TapGestureRecognizer*>(&recognizer) == nullptr;
}

std::string Control::stateDescription() const {
  std::string s;
  if (selected_) s += "selected ";
  if (!enabled_) s += "disabled ";
  if (highlighted_) s += "highlighted ";
  // Each word is added with a space behind it; the last space is taken off, and a control with no
  // flag set answers an empty string.
  if (!s.empty()) s.pop_back();
  return s;
}

namespace {

// Where a label draws its text in `bounds`, as the phone's label does: the block of its lines (one line
// unless numberOfLines says more, no more than fit) centred from top to bottom; lines higher than the
// bounds start at their top.
Rect labelTextRect(const std::string& text, const Font& f, int numberOfLines, LineBreakMode lineBreakMode,
                   const Rect& bounds) {
  auto& metrics = TextMetrics::current();
  const float lineHeight = metrics.lineHeight(f);
  // Measured as sizeThatFits measures, so that a label sized to fit draws its text where it did.
  float height = metrics.sizeOfText(text.substr(0, text.find('\n')), f).height;
  if (height <= 0) height = lineHeight;
  // For several lines the height comes from wrapping the text into a box. With a line height of 20
  // and three lines allowed, bounds 50 high give a box of 50 and bounds 100 high give one of 60. A
  // count of zero or less uses the full height of the bounds. The box never gets lower than one
  // line, and the truncating modes are measured as word wrap.
  if (numberOfLines != 1) {
    float box = bounds.height();
    if (numberOfLines > 0) box = std::min(box, lineHeight * static_cast<float>(numberOfLines));
    const LineBreakMode wrap = lineBreakMode == LineBreakMode::CharacterWrap ? LineBreakMode::CharacterWrap
                                                                             : LineBreakMode::WordWrap;
    height = metrics.sizeOfTextInBox(text, f, Size{bounds.width(), std::max(box, lineHeight)}, wrap).height;
  }
  // Lines higher than the label start at its top and are cut at its bottom.
  if (height >= bounds.height()) return bounds;
  // The spare height is split evenly: a block 20 high in bounds 100 high starts 40 below their
  // top.
  return Rect(bounds.x(), bounds.y() + (bounds.height() - height) / 2, bounds.width(), height);
}

}  // namespace

// ---- Label ----

Label::Label() : Label(Rect()) {}
Label::Label(const Rect& frame) : View(frame) {
  // Labels let touches through to the views behind them, and redraw when their bounds change since
  // the text's place depends on those.
  setUserInteractionEnabled(false);
  setContentMode(ContentMode::Redraw);
}

void Label::setText(std::string text) { setDrawn(text_, std::move(text)); }

void Label::setFont(const Font& font) { setDrawn(font_, font); }

float Label::effectiveFontSize() const {
  // Shrinking applies to single line labels that ask for it; otherwise the font's own size is used
  // unmeasured.
  if (!adjustsFontSize_ || numberOfLines_ != 1 || text_.empty()) return font_.pointSize;
  float size = font_.pointSize;
  const float width = bounds().width();
  const float floor = minimumFontSize_ > 0 ? minimumFontSize_ : 1;
  // Sizes are tried one point at a time until the text fits the width. From 17 with a minimum of
  // 12, the sizes 17 down to 13 are measured, and 12 is answered without measuring, so the text
  // may still be too wide there. A minimum at or above the font's size leaves the size unchanged.
  while (size > floor) {
    Font f = font_;
    f.pointSize = size;
    if (TextMetrics::current().sizeOfText(text_, f).width <= width) break;
    size = std::max(floor, size - 1);
  }
  return size;
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return Size{0, 0};
  auto& metrics = TextMetrics::current();
  // A single line answers its natural size in the label's full font, whatever the offered size is
  // and without the shrinking that effectiveFontSize does for drawing.
  if (numberOfLines_ == 1) return metrics.sizeOfText(text_, font_);
  float lh = metrics.lineHeight(font_);
  float maxH = numberOfLines_ > 0 ? lh * static_cast<float>(numberOfLines_) : 0;
  if (size.height > 0 && (maxH == 0 || size.height < maxH)) maxH = std::max(size.height, lh);
  // An offered width of zero or less means that the width is free, so a very large one stands in
  // and lines break in practice at the text's own newlines.
  float width = size.width > 0 ? size.width : 100000;
  return metrics.sizeOfTextInBox(text_, font_, Size{width, maxH}, LineBreakMode::WordWrap);
}

void Label::drawRect(GraphicsContext& context, const Rect& bounds) {
  if (text_.empty()) return;
  Font f = font_;
  f.pointSize = effectiveFontSize();
  // The block of lines sits in the label's middle. Half a point more than the lines keeps rounding from
  // dropping the last of them; it is less than another line.
  Rect rect = labelTextRect(text_, f, numberOfLines_, lineBreakMode_, bounds);
  if (rect.height() < bounds.height())
    rect = Rect(rect.x(), rect.y(), rect.width(), std::min(rect.height() + 0.5f, bounds.maxY() - rect.y()));
  // The shadow is drawn first so that the text covers it where the two overlap.
  if (!shadowColor_.isClear()) {
    context.setFillColor(shadowColor_);
    context.drawText(text_, rect.offsetBy(shadowOffset_.width, shadowOffset_.height), f, lineBreakMode_, alignment_);
  }
  context.setFillColor(highlighted_ ? highlightedTextColor_ : textColor_);
  context.drawText(text_, rect, f, lineBreakMode_, alignment_);
}

std::vector<std::string> Label::visibleTexts() const {
  if (text_.empty()) return {};
  return {text_};
}

// ---- images ----

namespace {

// Named bundle images, decoded once for the whole process and shared: images are immutable, so every
// caller may hold the same one. Keyed by the bundle's folder and the screen's scale as well, which tests
// change; emptied with the other shared objects.
class NamedImageCache {
 public:
  using Key = std::tuple<std::string, std::string, bool>;  // bundle folder, name, double scale
  // The cache is allocated once and never deleted, so it can still be used while static objects
  // are destroyed at exit.
  static NamedImageCache& shared() {
    static auto* cache = new NamedImageCache;
    return *cache;
  }
  std::shared_ptr<Image> find(const Key& key) EXCLUDES(mutex_) {
    MutexLock hold(mutex_);
    auto it = images_.find(key);
    return it == images_.end() ? nullptr : it->second;
  }
  // Keeps `image` unless another thread stored one first, and answers the one kept.
  std::shared_ptr<Image> store(const Key& key, std::shared_ptr<Image> image) EXCLUDES(mutex_) {
    bool first = false;
    {
      MutexLock hold(mutex_);
      // emplace leaves an entry that is already there untouched. When two threads decode the same
      // name at once, both therefore leave with the first image stored, and comparing pointers
      // keeps telling whether two images are the same.
      image = images_.emplace(key, std::move(image)).first->second;
      first = !registered_;
      registered_ = true;
    }
    // The clearing hook is registered after the lock is released, so the registry's code does not
    // run under mutex_. The flag lets one caller through for each filling of the cache.
    if (first) Singletons::add("platform.NamedImageCache", [] { shared().clear(); });
    return image;
  }
  void clear() EXCLUDES(mutex_) {
    // Declared before the lock, so it is destroyed after the lock is released: the images are let
    // go without holding mutex_.
    std::map<Key, std::shared_ptr<Image>> old;
    MutexLock hold(mutex_);
    old.swap(images_);
    // After a clear the next stored image has to register the hook again.
    registered_ = false;
  }

 private:
  Mutex mutex_;
  std::map<Key, std::shared_ptr<Image>> images_ GUARDED_BY(mutex_);
  bool registered_ GUARDED_BY(mutex_) = false;
};

std::shared_ptr<Image> decodeNamedImage(const Bundle& bundle, const std::string& name, bool doubleScale) {
  std::string base = name, type = "png";
  auto dot = name.rfind('.');
  // The last dot starts an extension unless a slash follows it. "button.jpg" splits into "button"
  // and "jpg", while "set.a/button" stays whole and takes the type png.
  if (dot != std::string::npos && name.find('/', dot) == std::string::npos) {
    base = name.substr(0, dot);
    type = name.substr(dot + 1);
  }
  // On a double scale screen "button" is looked for as "button@2x" first and then as "button". A
  // file that is missing or cannot be decoded passes the search on to the next candidate.
  std::vector<std::string> candidates;
  if (doubleScale) candidates.push_back(base + "@2x");
  candidates.push_back(base);
  for (auto& c : candidates) {
    std::string path = bundle.pathForResource(c, type);
    if (path.empty()) continue;
    auto data = Image::imageWithContentsOfFile(path);
    if (!data) continue;
    // The name marks the picture as having two pixels to a point. If the decoded image carries a
    // smaller scale it is rebuilt from the same pixels with scale 2, or it would be laid out at
    // twice its intended size. A caller's own name that ends in "@2x" is treated the same way.
    if (c.size() > 3 && c.compare(c.size() - 3, 3, "@2x") == 0 && data->scale() < 2) {
      return Image::imageWithPixels(data->format(), data->pixelWidth(), data->pixelHeight(), data->pixels(), 2.0,
                                    data->imageOrientation());
    }
    return data;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<Image> imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  const Bundle& bundle = Bundle::mainBundle();
  NamedImageCache::Key key{bundle.resourcePath(), name, Screen::mainScreen().scale() >= 2};
  auto& cache = NamedImageCache::shared();
  if (auto image = cache.find(key)) return image;
  // Decoded outside the lock; a missing image is looked for again next time.
  auto image = decodeNamedImage(bundle, name, std::get<2>(key));
  return image ? cache.store(key, std::move(image)) : nullptr;
}

ImageView::ImageView() : ImageView(Rect()) {}
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect()) {
  image_ = std::move(image);
  // The view takes the image's size at the origin; without an image its frame stays empty.
  if (image_) setFrame(Rect(0, 0, image_->size().width, image_->size().height));
}
ImageView::~ImageView() {
  // The timer's callback uses a raw pointer to this view, so the timer has to be stopped before
  // the view is gone.
  if (timer_) timer_->invalidate();
}

std::shared_ptr<Image> ImageView::displayedImage() const {
  // Animation frames come before the highlighted image, and that before the plain one. The
  // remainder keeps the index in range when setAnimationImages puts in a shorter list during a
  // run.
  if (isAnimating() && !animationImages_.empty()) return animationImages_[frame_ % animationImages_.size()];
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

// What it shows decides where it draws: the place it left and the one it takes are marked.
void ImageView::setImage(std::shared_ptr<Image> image) {
  if (image_ == image) return;
  setNeedsDisplay();
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  if (highlightedImage_ == image) return;
  setNeedsDisplay();
  highlightedImage_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  setNeedsDisplay();
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
  setNeedsDisplay();
  animationImages_ = std::move(images);
  setNeedsDisplay();
}

void ImageView::startAnimating() {
  // A second call during a run is ignored, so the frame and loop counts are not reset halfway.
  if (animationImages_.empty() || timer_) return;
  frame_ = 0;
  loops_ = 0;
  // The duration covers one pass through the images: 1.5 seconds with three images shows each for
  // half a second. Without a duration a frame lasts a thirtieth of a second.
  double perFrame = animationDuration > 0 ? animationDuration / static_cast<double>(animationImages_.size()) : 1.0 / 30;
  // The weak reference tells the callback whether the view still exists without keeping it alive.
  // It needs a view owned by a shared_ptr, so an animation cannot be started from the constructor.
  std::weak_ptr<View> weak = sharedFromThis();
  timer_ = Timer::scheduled(perFrame, true, [this, weak] {
    if (weak.expired()) return;
    setNeedsDisplay();
    // A loop is counted when the last frame's time is over. Three images with a repeat count of 2
    // stop on the sixth tick; a count of zero runs until stopAnimating is called.
    if (++frame_ >= animationImages_.size()) {
      frame_ = 0;
      if (animationRepeatCount > 0 && ++loops_ >= animationRepeatCount) stopAnimating();
    }
    setNeedsDisplay();
  });
  setNeedsDisplay();
}

void ImageView::stopAnimating() {
  if (!timer_) return;
  // The area is marked both before and after the switch, because the still image that comes back
  // may be drawn in another place than the last frame.
  setNeedsDisplay();
  timer_->invalidate();
  timer_.reset();
  frame_ = 0;
  setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size size) const {
  auto img = displayedImage();
  return img ? img->size() : size;
}

Rect ImageView::imageRect(const Rect& rect) const {
  auto img = displayedImage();
  if (!img) return Rect();
  Size s = img->size();
  // The size check keeps an image without width or height from being divided by; such an image
  // falls through to the cases below.
  if ((contentMode() == ContentMode::ScaleAspectFit || contentMode() == ContentMode::ScaleAspectFill) && s.width > 0 &&
      s.height > 0) {
    // Fit takes the smaller ratio and fill the larger. An image of 100 by 50 in a square of 200
    // has the ratios 2 and 4: fit draws 200 by 100, starting 50 below the top, and fill draws 400
    // by 200, reaching 100 beyond the left and right edges.
    float k = contentMode() == ContentMode::ScaleAspectFit ? std::min(rect.width() / s.width, rect.height() / s.height)
                                                           : std::max(rect.width() / s.width, rect.height() / s.height);
    return Rect(rect.midX() - s.width * k / 2, rect.midY() - s.height * k / 2, s.width * k, s.height * k);
  }
  if (contentMode() == ContentMode::Center) return Rect(rect.midX() - s.width / 2, rect.midY() - s.height / 2, s.width, s.height);
  return rect;
}

// Fill and centre may draw outside the bounds when the view does not clip. The union covers that
// overhang as well as the bounds, so the answer is never smaller than the view itself.
Rect ImageView::drawnBounds() const {
  if (clipsToBounds()) return bounds();
  return bounds().unionWith(imageRect(bounds()));
}

void ImageView::drawRect(GraphicsContext& context, const Rect& rect) {
  auto img = displayedImage();
  if (!img) return;
  context.drawImage(img, imageRect(rect));
}

std::string ImageView::stateDescription() const {
  auto img = displayedImage();
  if (!img) return "";
  return "image " + describe(img->size());
}

// ---- Button ----

namespace {

// A copy of a picture with its colours scaled by `brightness`, its opacity, size and caps kept.
std::shared_ptr<Image> darkenedCopy(const Image& image, float brightness) {
  // The pixels are copied first because the source image may be shared with other views. The
  // brightness has to lie between 0 and 1: a larger one could push a colour past 255 into the bits
  // of its neighbour.
  Bytes pixels = image.pixels();
  if (image.format() == Image::Format::Gray8) {
    for (auto& p : pixels) p = static_cast<uint8_t>(std::lround(p * brightness));
  } else {
    // Native-endian words, alpha in the top byte and the colours premultiplied by it.
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
      uint32_t word;
      std::memcpy(&word, &pixels[i], 4);
      // Alpha is carried over and the three colours are scaled, so a colour of 200 at brightness
      // 0.5 becomes 100. Premultiplied colours stay no greater than their alpha this way.
      uint32_t out = word & 0xFF000000u;
      for (int shift : {16, 8, 0})
        out |= static_cast<uint32_t>(std::lround(((word >> shift) & 0xFF) * brightness)) << shift;
      std::memcpy(&pixels[i], &out, 4);
    }
  }
  auto copy = Image::imageWithPixels(image.format(), image.pixelWidth(), image.pixelHeight(), std::move(pixels),
                                     image.scale(), image.imageOrientation());
  // imageWithPixels is given no caps, so they are put back here; otherwise a stretchable
  // background would stretch its corners while pressed.
  if (copy && (image.leftCapWidth() > 0 || image.topCapHeight() > 0))
    copy = copy->stretchableImage(image.leftCapWidth(), image.topCapHeight());
  return copy;
}

}  // namespace

// Keeps the darkened copy of the last picture asked for and makes a new one when another picture
// comes, so repeated redraws of a pressed button do not go through the pixels again. Pictures are
// compared by pointer, which relies on images not changing once made. A null picture gives a null
// copy.
const std::shared_ptr<Image>& Button::Darkened::from(const std::shared_ptr<Image>& picture) {
  if (of != picture) {
    of = picture;
    image = picture ? darkenedCopy(*picture, kHighlightedImageBrightness) : nullptr;
  }
  return image;
}

// The button's image view: it draws its image lighter or darker while its button says so.
class Button::ImageLayer : public ImageView {
 public:
  void drawRect(GraphicsContext& context, const Rect& rect) override {
    auto* button = dynamic_cast<const Button*>(superview());
    // Darkening is tested before dimming, so it wins if both apply. The button decides from its
    // table and its state, and the picture drawn is the one that refresh put into this view.
    if (button && image() && button->darkensImageFrom(button->images_)) {
      context.drawImage(button->darkImage_.from(image()), imageRect(rect));
      return;
    }
    if (!button || !button->dimsImageFrom(button->images_)) {
      ImageView::drawRect(context, rect);
      return;
    }
    // The lowered opacity is kept between save and restore, so it does not carry over to what is
    // drawn next in the same context.
    context.saveState();
    context.setAlpha(kDisabledImageAlpha);
    ImageView::drawRect(context, rect);
    context.restoreState();
  }
};

Button::Button(ButtonType type) : Button(Rect(), type) {}

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::boldSystemFontOfSize(type == ButtonType::Custom ? 18 : 15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  imageView_ = std::make_shared<ImageLayer>();
  addSubview(imageView_);
  addSubview(titleLabel_);
  titleColors_[ControlStateNormal] = type == ButtonType::Custom ? Color::whiteColor() : Color::rgba(0.2f, 0.3f, 0.5f);
  // These types have a fixed size of 22 by 22; just the origin of the given frame is used.
  if (type == ButtonType::DetailDisclosure || type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
      type == ButtonType::ContactAdd)
    setFrame(Rect(frame.x(), frame.y(), 22, 22));
  // Runs last, since it writes to the title label and the image view and reads the normal title
  // colour set above.
  refresh();
}

// Finds the table entry that applies to a state and reports through `matched` the state it was
// stored under. For a selected and highlighted button with entries for normal and highlighted, the
// highlighted one is found; with one for selected too, that one wins. When nothing is found the
// answer is null and `matched` keeps its value, so callers set it to zero first. The pointer
// refers into the table and lasts as long as the entry does.
template <class T>
const T* Button::entryForState(const std::map<uint32_t, T>& table, uint32_t state, uint32_t* matched) {
  // The exact state, then selected or highlighted or disabled alone, then normal.
  auto found = [&](typename std::map<uint32_t, T>::const_iterator it) {
    *matched = it->first;
    return &it->second;
  };
  auto it = table.find(state);
  if (it != table.end()) return found(it);
  for (uint32_t s : {ControlStateSelected, ControlStateHighlighted, ControlStateDisabled}) {
    if (!(state & s)) continue;
    it = table.find(s);
    if (it != table.end()) return found(it);
  }
  it = table.find(ControlStateNormal);
  return it != table.end() ? found(it) : nullptr;
}

template <class T>
T Button::forState(const std::map<uint32_t, T>& table, uint32_t state, T fallback) {
  uint32_t matched = 0;
  const T* entry = entryForState(table, state, &matched);
  return entry ? *entry : fallback;
}

bool Button::dimsImageFrom(const std::map<uint32_t, std::shared_ptr<Image>>& table) const {
  if (isEnabled() || !adjustsImageWhenDisabled) return false;
  // A picture given for the disabled state is drawn as it is.
  uint32_t matched = 0;
  const auto* entry = entryForState(table, state(), &matched);
  // When the picture was stored for a mask with the disabled bit it is already the disabled look.
  // Dimming is for a picture borrowed from another state, such as the normal one.
  return entry && *entry && !(matched & ControlStateDisabled);
}

bool Button::darkensImageFrom(const std::map<uint32_t, std::shared_ptr<Image>>& table) const {
  if (!isHighlighted() || !adjustsImageWhenHighlighted) return false;
  // A picture given for the highlighted state is drawn as it is.
  uint32_t matched = 0;
  const auto* entry = entryForState(table, state(), &matched);
  // The same rule as for dimming: a picture found under a mask with the highlighted bit is left
  // alone, a borrowed one is darkened.
  return entry && *entry && !(matched & ControlStateHighlighted);
}

void Button::setTitle(const std::string& title, uint32_t state) {
  titles_[state] = title;
  refresh();
}
std::string Button::titleForState(uint32_t state) const { return forState<std::string>(titles_, state, ""); }
void Button::setTitleColor(const Color& color, uint32_t state) {
  titleColors_[state] = color;
  refresh();
}
Color Button::titleColorForState(uint32_t state) const { return forState<Color>(titleColors_, state, Color::whiteColor()); }
void Button::setTitleShadowColor(const Color& color, uint32_t state) {
  shadowColors_[state] = color;
  refresh();
}
void Button::setImage(std::shared_ptr<Image> image, uint32_t state) {
  // A null image is stored as an entry of its own, so it hides the normal image in that state and
  // does not fall back to it.
  images_[state] = std::move(image);
  refresh();
}
std::shared_ptr<Image> Button::imageForState(uint32_t state) const {
  return forState<std::shared_ptr<Image>>(images_, state, nullptr);
}
void Button::setBackgroundImage(std::shared_ptr<Image> image, uint32_t state) {
  backgrounds_[state] = std::move(image);
  refresh();
}
std::shared_ptr<Image> Button::backgroundImageForState(uint32_t state) const {
  return forState<std::shared_ptr<Image>>(backgrounds_, state, nullptr);
}

void Button::stateDidChange() { refresh(); }

// Brings the label, the image view and the layout in line with the current state. The table
// setters and stateDidChange all end here, so a change to a table needs this call to show.
void Button::refresh() {
  uint32_t s = state();
  titleLabel_->setText(titleForState(s));
  titleLabel_->setTextColor(titleColorForState(s));
  titleLabel_->setShadowColor(forState<Color>(shadowColors_, s, Color::clear()));
  imageView_->setImage(imageForState(s));
  // The pictures are drawn lighter or not by the state, and the background image is the button's own.
  imageView_->setNeedsDisplay();
  setNeedsDisplay();
  setNeedsLayout();
  // Laid out at once as well as marked, so the frames of the title and image are right as soon as
  // a setter returns.
  layoutSubviews();
}

void Button::layoutSubviews() {
  Rect content = insetRect(bounds(), contentEdgeInsets);
  auto img = imageView_->image();
  Size imgSize = img ? img->size() : Size{0, 0};
  // An image larger than the button is laid into the content, never beyond it; its image view's content
  // mode then says how it is drawn there.
  imgSize.width = std::min(imgSize.width, std::max(0.0f, content.width()));
  imgSize.height = std::min(imgSize.height, std::max(0.0f, content.height()));
  Size textSize = titleLabel_->sizeThatFits(Size{0, 0});
  // The image gets its width first and the title takes what is left of the content, down to zero.
  textSize.width = std::min(textSize.width, std::max(0.0f, content.width() - imgSize.width));
  float total = imgSize.width + textSize.width;
  float x = content.midX() - total / 2;
  Rect imgRect(x, content.midY() - imgSize.height / 2, imgSize.width, imgSize.height);
  // The measured width only places the image and the title as a group. The title label itself takes the
  // room the content leaves on its sides (as its alignment draws into it), so a title set a little wider
  // than measured (other metrics installed than the drawing uses, glyphs overhanging their advance) is
  // drawn whole instead of cut with an ellipsis; a title wider than the content is still cut at its edge.
  const float slack = std::max(0.0f, x - content.x());  // the group is centred: as much room on the right
  // In a button 200 wide without insets, an image of 20 and a title of 60 form a group of 80 that
  // starts at 60, with a slack of 60. The image stays at 60 to 80. A centred title label runs from
  // 20 to 200, whose middle, 110, is also that of the measured place from 80 to 140, so widening
  // the label does not move the text.
  float textX = x + imgSize.width, textWidth = textSize.width;
  switch (titleLabel_->textAlignment()) {
    case TextAlignment::Center: textX -= slack; textWidth += 2 * slack; break;
    case TextAlignment::Left: textWidth += slack; break;
    case TextAlignment::Right: textX -= slack; textWidth += slack; break;
  }
  Rect textRect(textX, content.midY() - textSize.height / 2, textWidth, textSize.height);
  imageView_->setFrame(insetRect(imgRect, imageEdgeInsets));
  titleLabel_->setFrame(insetRect(textRect, titleEdgeInsets));
  imageView_->setHidden(!img);
  titleLabel_->setHidden(titleLabel_->text().empty());
}

Size Button::sizeThatFits(Size) const {
  auto img = currentImage();
  auto bg = currentBackgroundImage();
  Size imgSize = img ? img->size() : Size{0, 0};
  Size textSize = titleLabel_->sizeThatFits(Size{0, 0});
  float w = imgSize.width + textSize.width + contentEdgeInsets.left + contentEdgeInsets.right;
  float h = std::max(imgSize.height, textSize.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
  // A background image sets a least size and is not added to the contents. The insets of the title
  // and the image move them within the layout and do not count here.
  if (bg) {
    w = std::max(w, bg->size().width);
    h = std::max(h, bg->size().height);
  }
  return Size{w, h};
}

void Button::drawRect(GraphicsContext& context, const Rect& rect) {
  auto bg = currentBackgroundImage();
  if (!bg) return;
  // The background follows the same order as the image view: darkened, then drawn as it is, then
  // dimmed. Its own table is asked, so a background given for the highlighted state stays as it is
  // even while the button's image is darkened.
  if (darkensImageFrom(backgrounds_)) {
    context.drawImage(darkBackground_.from(bg), rect);
    return;
  }
  if (!dimsImageFrom(backgrounds_)) {
    context.drawImage(bg, rect);
    return;
  }
  context.saveState();
  context.setAlpha(kDisabledImageAlpha);
  context.drawImage(bg, rect);
  context.restoreState();
}

// ---- Switch ----

Switch::Switch() : Switch(Rect()) {}
// The size is fixed at 79 by 27; just the origin of the given frame is used.
Switch::Switch(const Rect& frame) : Control(Rect(frame.x(), frame.y(), 79, 27)) {}

void Switch::setOn(bool on, bool animated) {
  // Setting the value it already has does nothing. No event is sent from here: value changed goes
  // out from didTapInside, so a program's own change does not call the actions.
  if (on_ == on) return;
  if (animated) {
    Animations::animateWithDuration(0.2, [this, on] { on_ = on; setNeedsDisplay(); });
  }
  on_ = on;
  setNeedsDisplay();
}

// At 79 by 27 the track is 78 by 26 and the knob 24 across. It starts at x 1.5 when off and at
// 53.5 when on, one point inside the track either way.
Rect Switch::knobRect() const {
  const Rect track = bounds().insetBy(0.5f, 0.5f);
  const float d = track.height() - 2;
  return Rect(on_ ? track.maxX() - d - 1 : track.minX() + 1, track.minY() + 1, d, d);
}

// A tap anywhere on the control flips it, wherever the knob is.
void Switch::didTapInside(Point) {
  setOn(!on_, true);
  sendActionsForControlEvents(ControlEventValueChanged);
}

std::string Switch::stateDescription() const {
  std::string s = on_ ? "on" : "off";
  std::string base = Control::stateDescription();
  return base.empty() ? s : s + " " + base;
}

// ---- PageControl ----

void PageControl::setNumberOfPages(int pages) {
  setDrawn(pages_, std::max(0, pages));
  // The page count has to be set first, as the current page is fitted to it. Going from five pages
  // to three while on index 4 moves to index 2, and with no pages the index is 0.
  setDrawn(current_, std::clamp(current_, 0, std::max(0, pages_ - 1)));
}

void PageControl::setCurrentPage(int page) { setDrawn(current_, std::clamp(page, 0, std::max(0, pages_ - 1))); }

View* PageControl::hitTest(Point point, const Event* event) {
  // A hidden single page control answers no view, so it does not catch touches meant for something
  // behind it.
  if (hidesForSinglePage && pages_ <= 1) return nullptr;
  return Control::hitTest(point, event);
}

void PageControl::didTapInside(Point point) {
  int before = current_;
  float dotsWidth = sizeForNumberOfPages(pages_).width;
  // The middle of the current dot, with 16 points for each page: for index 2 it lies 40 points
  // right of where the row of dots starts. A tap at or right of it goes one page forward, and one
  // to its left goes one page back.
  float currentX = bounds().midX() - dotsWidth / 2 + 16.0f * static_cast<float>(current_) + 8;
  setCurrentPage(point.x >= currentX ? current_ + 1 : current_ - 1);
  // At the first or last page the clamped index may not change, and then no event is sent.
  if (current_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

std::string PageControl::stateDescription() const {
  return "page " + std::to_string(current_ + 1) + " of " + std::to_string(pages_);
}

// ---- ActivityIndicatorView ----

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : View(style == ActivityIndicatorStyle::WhiteLarge ? Rect(0, 0, 37, 37) : Rect(0, 0, 20, 20)), style_(style) {
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
  setDrawn(animating_, true);
  // Shown before updateTurning runs, because that starts the turning only for a view that is on
  // screen.
  setHidden(false);
  updateTurning();
}

void ActivityIndicatorView::stopAnimating() {
  setDrawn(animating_, false);
  if (hidesWhenStopped_) setHidden(true);
  updateTurning();
}

int ActivityIndicatorView::leadingSpoke() const {
  if (!animating_) return kSpokes - 1;
  // Step 0 gives the last spoke, the same one as at rest, and step 1 gives spoke 0.
  return static_cast<int>((Ticker::currentStep(kSpokes) + kSpokes - 1) % kSpokes);
}

void ActivityIndicatorView::didMoveToWindow() {
  View::didMoveToWindow();
  updateTurning();
}

// Keeps the turning in step with both conditions, animating and being shown, so an indicator that
// is off screen costs no ticks. It has to be called whenever either may have changed, as the
// start, the stop and a change of window do.
void ActivityIndicatorView::updateTurning() {
  setObservesShown(animating_);
  if (animating_ && isShownOnScreen())
    turn_.start();
  else
    turn_.stop();
  turned();
}

void ActivityIndicatorView::turned() {
  // Redraws when the leading spoke differs from the one last marked for drawing, so a call within
  // the same step costs nothing.
  if (shownLead_ == leadingSpoke()) return;
  shownLead_ = leadingSpoke();
  setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // During animation the wish is just noted, and stopAnimating applies it later.
  if (!animating_) setHidden(hides);
}

// ---- ProgressHud ----

ProgressHud::ProgressHud(const Rect& frame) : View(frame) {
  setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  panel_ = std::make_shared<View>();
  panel_->setBackgroundColor(Color::white(0, 0.8f));
  panel_->layer().cornerRadius = 10;
  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
  spinner_->startAnimating();
  label_ = std::make_shared<Label>();
  label_->setFont(Font::boldSystemFontOfSize(16));
  label_->setTextColor(Color::whiteColor());
  label_->setTextAlignment(TextAlignment::Center);
  addSubview(panel_);
  panel_->addSubview(spinner_);
  panel_->addSubview(label_);
  layoutSubviews();
}

std::shared_ptr<ProgressHud> ProgressHud::showHudAddedTo(View* view, bool animated) {
  if (!view) return nullptr;
  // A new hud is made on each call, so a view may hold several; hideHudForView hides all of them.
  auto hud = std::make_shared<ProgressHud>(view->bounds());
  view->addSubview(hud);
  hud->show(animated);
  return hud;
}

bool ProgressHud::hideHudForView(View* view, bool animated) {
  if (!view) return false;
  // Collected into a list first, since hiding without animation can remove a hud from the view's
  // subviews at once, which would upset a loop over them. The list also keeps the huds alive
  // meanwhile.
  std::vector<std::shared_ptr<ProgressHud>> huds;
  for (auto& sub : view->subviews())
    if (auto hud = std::dynamic_pointer_cast<ProgressHud>(sub)) huds.push_back(hud);
  for (auto& hud : huds) hud->hide(animated);
  return !huds.empty();
}

void ProgressHud::setLabelText(std::string text) {
  labelText_ = std::move(text);
  label_->setText(labelText_);
  layoutSubviews();
}

void ProgressHud::setYOffset(float offset) {
  yOffset_ = offset;
  layoutSubviews();
}

void ProgressHud::layoutSubviews() {
  Size text = label_->sizeThatFits(Size{0, 0});
  // Without text the panel is 120 by 77. A text of 100 by 20 makes it 140 by 97: the spinner takes
  // 20 to 57 from the top and the label 67 to 87. The width is at last held to the view's, so a
  // long text cannot push the panel past the sides.
  float w = std::max(text.width + 40, 120.0f), h = text.width > 0 ? 37 + 20 + text.height + 20 : 37 + 40;
  w = std::min(w, bounds().width());
  panel_->setFrame(Rect(bounds().midX() - w / 2, bounds().midY() - h / 2 + yOffset_, w, h));
  spinner_->setFrame(Rect(w / 2 - 18.5f, 20, 37, 37));
  label_->setFrame(Rect(10, 37 + 30, w - 20, text.height));
  label_->setHidden(labelText_.empty());
  // The field is read during layout, so a change to it shows after the next one.
  setBackgroundColor(dimBackground ? Color::white(0, 0.5f) : Color::clear());
}

void ProgressHud::show(bool animated) {
  // A hide still waiting from hideAfterDelay is called off, or it would close the hud that was
  // just asked for. Zero means that none is waiting.
  if (hideTimer_) {
    RunLoop::main().cancel(hideTimer_);
    hideTimer_ = 0;
  }
  setHidden(false);
  layoutSubviews();
  if (animated) {
    // The starting opacity is set without animation, so the fade runs from 0 to 1 even when show
    // is called inside another animation.
    Animations::performWithoutAnimation([this] { setAlpha(0); });
    Animations::animateWithDuration(0.3, [this] { setAlpha(1); });
  } else {
    setAlpha(1);
  }
}

void ProgressHud::hide(bool animated) {
  if (hideTimer_) {
    RunLoop::main().cancel(hideTimer_);
    hideTimer_ = 0;
  }
  // The completion holds a strong reference, so the hud lives until the fade is over even if its
  // owner and its parent view let go of it earlier.
  auto keep = std::static_pointer_cast<ProgressHud>(sharedFromThis());
  auto done = [keep](bool) {
    keep->setHidden(true);
    if (keep->removeFromSuperViewOnHide) keep->removeFromSuperview();
  };
  if (animated) {
    Animations::animateWithDuration(0.3, [this] { setAlpha(0.02f); }, done);
  } else {
    setAlpha(0);
    done(true);
  }
}

void ProgressHud::hideAfterDelay(bool animated, double delay) {
  // The waiting call holds the hud weakly: one that is released before the delay is over is not
  // kept alive for it, and the call then does nothing. A newer delay replaces an older one.
  std::weak_ptr<View> weak = sharedFromThis();
  if (hideTimer_) RunLoop::main().cancel(hideTimer_);
  hideTimer_ = RunLoop::main().postAfter(delay, [weak, animated] {
    if (auto v = std::static_pointer_cast<ProgressHud>(weak.lock())) {
      // Cleared before hide runs, so that hide does not try to cancel the call it is running in.
      v->hideTimer_ = 0;
      v->hide(animated);
    }
  });
}

// ---- PickerView ----

float PickerViewDelegate::widthForComponent(PickerView& picker, int) {
  // The width is shared out evenly, 160 each for two components in 320. Counting at least one
  // avoids a division by zero when there is no data source.
  int n = std::max(1, picker.numberOfComponents());
  return picker.bounds().width() / static_cast<float>(n);
}

PickerView::PickerView() : PickerView(Rect(0, 0, 320, 216)) {}
PickerView::PickerView(const Rect& frame) : View(frame) {}

int PickerView::numberOfComponents() {
  return dataSource_ ? std::max(0, dataSource_->numberOfComponentsInPickerView(*this)) : 0;
}

int PickerView::numberOfRowsInComponent(int component) {
  if (!dataSource_ || component < 0 || component >= numberOfComponents()) return 0;
  return std::max(0, dataSource_->numberOfRowsInComponent(*this, component));
}

void PickerView::reloadAllComponents() {
  int n = numberOfComponents();
  // Components that remain keep their selected row, and new ones start at row 0. The size has to
  // be set before reloadComponent, which ignores components beyond it.
  selected_.resize(static_cast<size_t>(n), 0);
  for (int c = 0; c < n; ++c) reloadComponent(c);
  setNeedsDisplay();
}

void PickerView::reloadComponent(int component) {
  if (component < 0 || static_cast<size_t>(component) >= selected_.size()) return;
  int rows = numberOfRowsInComponent(component);
  auto& s = selected_[static_cast<size_t>(component)];
  // A selection past the new end moves to the last row: row 5 with three rows left becomes row 2.
  // An empty component keeps 0, as clamp needs an upper bound no lower than the lower one.
  s = rows == 0 ? 0 : std::clamp(s, 0, rows - 1);
  setNeedsDisplay();  // its rows' titles may be others now
}

void PickerView::selectRow(int row, int component, bool) {
  int n = numberOfComponents();
  if (component < 0 || component >= n) return;
  // A row may be selected before the first reload, so the list grows to the current number of
  // components here. A component or row out of range is ignored.
  if (selected_.size() < static_cast<size_t>(n)) selected_.resize(static_cast<size_t>(n), 0);
  int rows = numberOfRowsInComponent(component);
  if (row < 0 || row >= rows) return;
  setDrawn(selected_[static_cast<size_t>(component)], row);
}

int PickerView::selectedRowInComponent(int component) const {
  // Before anything is loaded the first component answers row 0, while others that are not known
  // answer -1.
  if (component < 0 || static_cast<size_t>(component) >= selected_.size()) return component == 0 ? 0 : -1;
  return selected_[static_cast<size_t>(component)];
}

// The way to choose a row that tells the delegate; selectRow changes the selection silently.
// Answers false, without a change or a call, for a row the component does not have.
bool PickerView::pickRow(int row, int component) {
  if (row < 0 || row >= numberOfRowsInComponent(component)) return false;
  selectRow(row, component, true);
  if (delegate_) delegate_->didSelectRow(*this, row, component);
  return true;
}

std::string PickerView::titleForRow(int row, int component) {
  return delegate_ ? delegate_->titleForRow(*this, row, component) : std::string();
}

std::vector<std::string> PickerView::visibleTexts() const {
  std::vector<std::string> out;
  // The data source and delegate calls take a picker that is not const, so constness is cast away
  // for asking them; nothing in the picker is changed here.
  auto* self = const_cast<PickerView*>(this);
  int n = self->numberOfComponents();
  for (int c = 0; c < n; ++c) {
    int row = selectedRowInComponent(c);
    // The selection may be out of date against the data source, so it is checked again before a
    // title is asked for. Rows next to the selected one are not listed.
    if (row >= 0 && row < self->numberOfRowsInComponent(c)) {
      std::string t = self->titleForRow(row, c);
      if (!t.empty()) out.push_back(t);
    }
  }
  return out;
}

// ---- DatePicker ----

DatePicker::DatePicker() : DatePicker(Rect(0, 0, 320, 216)) {}
DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(Date::now()) {}

std::vector<std::string> DatePicker::visibleTexts() const {
  const char* format = datePickerMode == DatePickerMode::Date          ? "yyyy-MM-dd"
                       : datePickerMode == DatePickerMode::DateAndTime ? "yyyy-MM-dd HH:mm"
                                                                       : "HH:mm";
  return {DateFormatter(format).stringFromDate(date_)};
}

Date DatePicker::clamp(const Date& date) const {
  Date d = date;
  // The maximum is applied last, so it decides if the minimum should lie after it. A limit that is
  // not set is skipped.
  if (minimumDate && d < *minimumDate) d = *minimumDate;
  if (maximumDate && d > *maximumDate) d = *maximumDate;
  return d;
}

// Limits the date and redraws without sending an event, unlike pickDate.
void DatePicker::setDate(const Date& date, bool) { setDrawn(date_, clamp(date)); }

void DatePicker::pickDate(const Date& date) {
  setDrawn(date_, clamp(date));
  // Sent on every pick, even when limiting the date leaves it as it was. The date is stored first,
  // so an action reads the limited one.
  sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace platform
