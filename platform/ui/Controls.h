#pragma once
// The phone's standard controls that screens are built of: labels, image views (and bundle images by name),
// buttons, switches, page dots, spinners, the waiting overlay, and the wheel and date pickers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/Selector.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Ticker.h"
#include "platform/ui/View.h"

namespace platform {

enum ControlEvents : uint32_t {
  ControlEventTouchDown = 1 << 0,
  ControlEventTouchDownRepeat = 1 << 1,
  ControlEventTouchDragInside = 1 << 2,
  ControlEventTouchDragOutside = 1 << 3,
  ControlEventTouchDragEnter = 1 << 4,
  ControlEventTouchDragExit = 1 << 5,
  ControlEventTouchUpInside = 1 << 6,
  ControlEventTouchUpOutside = 1 << 7,
  ControlEventTouchCancel = 1 << 8,
  ControlEventValueChanged = 1 << 12,
  ControlEventEditingDidBegin = 1 << 16,
  ControlEventEditingChanged = 1 << 17,
  ControlEventEditingDidEnd = 1 << 18,
  ControlEventEditingDidEndOnExit = 1 << 19,
  ControlEventAllTouchEvents = 0x00000FFF,
  ControlEventAllEvents = 0xFFFFFFFF,
};

enum ControlState : uint32_t {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1 << 0,
  ControlStateDisabled = 1 << 1,
  ControlStateSelected = 1 << 2,
};

// A view that tracks touches and sends actions for its events. Actions are kept with their target and a
// name, so that a target can remove its own (all, or one by name).
class Control : public View {
 public:
  using View::View;
  std::string className() const override { return "Control"; }

  void addTarget(const void* target, Selector action, uint32_t events);
  // An empty name removes every action of the target for those events.
  void removeTarget(const void* target, const std::string& actionName = "", uint32_t events = ControlEventAllEvents);
  std::vector<std::string> actionsForTarget(const void* target, uint32_t event) const;
  size_t targetCount() const { return targets_.size(); }
  void sendActionsForControlEvents(uint32_t events);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  uint32_t state() const;
  bool isTracking() const { return tracking_; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  std::string stateDescription() const override;

 protected:
  // A finished tap inside; controls with a value change it here.
  virtual void didTapInside(Point /*point*/) {}
  virtual void stateDidChange() {}

 private:
  bool touchInside(const Touch& touch) const;
  struct Target {
    const void* target;
    Selector action;
    uint32_t events;
  };
  std::vector<Target> targets_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool wasInside_ = false;
};

class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);
  std::string className() const override { return "Label"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color) { setDrawn(textColor_, color); }
  const Color& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(const Color& color) { setDrawn(highlightedTextColor_, color); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { setDrawn(highlighted_, highlighted); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { setDrawn(alignment_, alignment); }
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode) { setDrawn(lineBreakMode_, mode); }
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines) { setDrawn(numberOfLines_, lines); }
  const Color& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& color) { setDrawn(shadowColor_, color); }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset) { setDrawn(shadowOffset_, offset); }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { setDrawn(adjustsFontSize_, adjusts); }
  float minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(float size) { setDrawn(minimumFontSize_, size); }
  // The size the text is drawn at: smaller than the font's when it must fit the width.
  float effectiveFontSize() const;

  Size sizeThatFits(Size size) const override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;
  std::vector<std::string> visibleTexts() const override;

 private:
  std::string text_;
  Font font_ = Font::systemFontOfSize(17);
  Color textColor_ = Color::black();
  Color highlightedTextColor_ = Color::whiteColor();
  bool highlighted_ = false;
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
  int numberOfLines_ = 1;
  Color shadowColor_ = Color::clear();
  Size shadowOffset_{0, -1};
  bool adjustsFontSize_ = false;
  float minimumFontSize_ = 0;
};

// An image from the bundle by name ("name", "name.png", the "@2x" variant on the double-scale screen), or
// nullptr. Decoded once and kept for the process: every caller, on any thread, shares the same image.
std::shared_ptr<Image> imageNamed(const std::string& name);

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  explicit ImageView(std::shared_ptr<Image> image);  // sized to the image
  std::string className() const override { return "ImageView"; }

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // The image drawn now: an animation frame, the highlighted image or the image.
  std::shared_ptr<Image> displayedImage() const;

  // Frame animation on the main loop: each frame shows for duration / frames; 0 repeats forever.
  const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
  double animationDuration = 0;  // 0: 1/30 s a frame
  int animationRepeatCount = 0;
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return timer_ != nullptr; }
  size_t currentAnimationFrame() const { return frame_; }

  Size sizeThatFits(Size size) const override;
  // Where the displayed image is drawn in `rect` by the content mode (it can reach past it); empty without
  // an image.
  Rect imageRect(const Rect& rect) const;
  Rect drawnBounds() const override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;
  std::string stateDescription() const override;
  ~ImageView() override;

 private:
  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<Image>> animationImages_;
  std::shared_ptr<Timer> timer_;
  size_t frame_ = 0;
  int loops_ = 0;
};

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

// A button with a title, title colour, image and background image per state (normal, highlighted,
// selected, disabled, falling back to normal), drawn by its title label and image view subviews. A disabled
// button draws its image and background image lighter, unless it has them for the disabled state or is told
// not to (`adjustsImageWhenDisabled`); a held (highlighted) one draws them darker, unless it has them for
// the highlighted state or is told not to (`adjustsImageWhenHighlighted`).
class Button : public Control {
 public:
  explicit Button(ButtonType type = ButtonType::Custom);
  explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> buttonWithType(ButtonType type) { return std::make_shared<Button>(type); }
  std::string className() const override { return "Button"; }
  ButtonType buttonType() const { return type_; }

  void setTitle(const std::string& title, uint32_t state);
  std::string titleForState(uint32_t state) const;
  void setTitleColor(const Color& color, uint32_t state);
  Color titleColorForState(uint32_t state) const;
  void setTitleShadowColor(const Color& color, uint32_t state);
  void setImage(std::shared_ptr<Image> image, uint32_t state);
  std::shared_ptr<Image> imageForState(uint32_t state) const;
  void setBackgroundImage(std::shared_ptr<Image> image, uint32_t state);
  std::shared_ptr<Image> backgroundImageForState(uint32_t state) const;
  std::string currentTitle() const { return titleForState(state()); }
  std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
  std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

  Label* titleLabel() const { return titleLabel_.get(); }
  ImageView* imageView() const { return imageView_.get(); }
  EdgeInsets contentEdgeInsets;
  EdgeInsets titleEdgeInsets;
  EdgeInsets imageEdgeInsets;
  bool adjustsImageWhenHighlighted = true;
  bool adjustsImageWhenDisabled = true;
  bool showsTouchWhenHighlighted = false;
  // The opacity of a picture drawn lighter because its button is disabled.
  static constexpr float kDisabledImageAlpha = 0.4f;
  // What is left of the colours of a picture drawn darker because its button is held.
  static constexpr float kHighlightedImageBrightness = 0.7f;

  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 protected:
  void stateDidChange() override;

 private:
  class ImageLayer;
  template <class T>
  static const T* entryForState(const std::map<uint32_t, T>& table, uint32_t state, uint32_t* matched);
  template <class T>
  static T forState(const std::map<uint32_t, T>& table, uint32_t state, T fallback);
  // Whether the picture taken from `table` for the current state is drawn lighter, or darker.
  bool dimsImageFrom(const std::map<uint32_t, std::shared_ptr<Image>>& table) const;
  bool darkensImageFrom(const std::map<uint32_t, std::shared_ptr<Image>>& table) const;
  // A picture drawn darker, made once for the picture last drawn so.
  struct Darkened {
    std::shared_ptr<Image> of;
    std::shared_ptr<Image> image;
    const std::shared_ptr<Image>& from(const std::shared_ptr<Image>& picture);
  };
  void refresh();
  ButtonType type_;
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, Color> titleColors_;
  std::map<uint32_t, Color> shadowColors_;
  std::map<uint32_t, std::shared_ptr<Image>> images_;
  std::map<uint32_t, std::shared_ptr<Image>> backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  mutable Darkened darkImage_;
  mutable Darkened darkBackground_;
};

// An on/off switch: a tap flips it and sends value-changed. It shows no words: a track with a round knob.
class Switch : public Control {
 public:
  Switch();
  explicit Switch(const Rect& frame);
  std::string className() const override { return "Switch"; }
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  Look<Color> onTintColor{*this, Color::rgba(0, 0.5f, 1)};
  static Color offTrackColor() { return Color::white(0.9f); }
  // Where the knob is drawn: at the right end of the track when on, at the left when off.
  Rect knobRect() const;
  Size sizeThatFits(Size) const override { return Size{79, 27}; }
  std::string stateDescription() const override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 protected:
  void didTapInside(Point point) override;

 private:
  bool on_ = false;
};

// Dots for pages: a tap on the right of the current dot goes a page on, on the left a page back.
class PageControl : public Control {
 public:
  using Control::Control;
  std::string className() const override { return "PageControl"; }
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int pages);
  int currentPage() const { return current_; }
  void setCurrentPage(int page);
  Look<bool> hidesForSinglePage{*this, false};
  Look<Color> pageIndicatorTintColor{*this, Color::white(1, 0.3f)};
  Look<Color> currentPageIndicatorTintColor{*this, Color::whiteColor()};
  static Size sizeForNumberOfPages(int pages) { return Size{pages > 0 ? 16.0f * static_cast<float>(pages) : 0, 36}; }
  Size sizeThatFits(Size) const override { return sizeForNumberOfPages(pages_); }
  View* hitTest(Point point, const Event* event) override;
  std::string stateDescription() const override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 protected:
  void didTapInside(Point point) override;

 private:
  int pages_ = 0;
  int current_ = 0;
};

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// Twelve spokes whose brightness steps round once a second while it animates (a step every twelfth of a
// second of the platform clock, and only while it can be seen: a hidden one costs nothing).
class ActivityIndicatorView : public View {
 public:
  static constexpr int kSpokes = 12;
  explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  std::string className() const override { return "ActivityIndicatorView"; }
  ActivityIndicatorStyle style() const { return style_; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);
  std::string stateDescription() const override { return animating_ ? "spinning" : ""; }
  // The spoke drawn brightest now (0: the one at the top, counted clockwise).
  int leadingSpoke() const;
  void drawRect(GraphicsContext& context, const Rect& rect) override;
  void didMoveToWindow() override;

 protected:
  void shownMayHaveChanged() override { updateTurning(); }

 private:
  void updateTurning();
  void turned();
  ActivityIndicatorStyle style_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  int shownLead_ = kSpokes - 1;  // the leading spoke when the spinner was last marked
  Ticker turn_{kSpokes, [this] { turned(); }};
};

// A waiting overlay over a view: a spinner and a label on a rounded panel, moved by a vertical offset,
// optionally dimming what is behind; it takes the touches of the view it covers.
class ProgressHud : public View {
 public:
  explicit ProgressHud(const Rect& frame);
  static std::shared_ptr<ProgressHud> showHudAddedTo(View* view, bool animated);
  // Hides and removes the overlays of a view; answers whether there was one.
  static bool hideHudForView(View* view, bool animated);
  std::string className() const override { return "ProgressHud"; }

  const std::string& labelText() const { return labelText_; }
  void setLabelText(std::string text);
  float yOffset() const { return yOffset_; }
  void setYOffset(float offset);
  bool dimBackground = false;
  bool removeFromSuperViewOnHide = true;
  void show(bool animated);
  void hide(bool animated);
  void hideAfterDelay(bool animated, double delay);
  Rect panelFrame() const { return panel_->frame(); }
  void layoutSubviews() override;

 private:
  std::string labelText_;
  float yOffset_ = 0;
  std::shared_ptr<View> panel_;
  std::shared_ptr<ActivityIndicatorView> spinner_;
  std::shared_ptr<Label> label_;
  RunLoop::Id hideTimer_ = 0;
};

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponentsInPickerView(PickerView& picker) = 0;
  virtual int numberOfRowsInComponent(PickerView& picker, int component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::string titleForRow(PickerView& /*picker*/, int /*row*/, int /*component*/) { return {}; }
  virtual void didSelectRow(PickerView& /*picker*/, int /*row*/, int /*component*/) {}
  virtual float widthForComponent(PickerView& picker, int component);
  virtual float rowHeightForComponent(PickerView& /*picker*/, int /*component*/) { return 44; }
};

// Wheels of rows; a user picks a row (pickRow) and the delegate is told.
class PickerView : public View {
 public:
  PickerView();
  explicit PickerView(const Rect& frame);
  std::string className() const override { return "PickerView"; }
  void setDataSource(PickerViewDataSource* source) { dataSource_ = source; }
  void setDelegate(PickerViewDelegate* delegate) { delegate_ = delegate; }
  PickerViewDelegate* delegate() const { return delegate_; }
  Look<bool> showsSelectionIndicator{*this, false};

  int numberOfComponents();
  int numberOfRowsInComponent(int component);
  void reloadAllComponents();
  void reloadComponent(int component);
  void selectRow(int row, int component, bool animated);
  int selectedRowInComponent(int component) const;
  // What a user does: turns a wheel to a row, which tells the delegate.
  bool pickRow(int row, int component);
  std::string titleForRow(int row, int component);
  Size sizeThatFits(Size) const override { return Size{320, 216}; }
  std::vector<std::string> visibleTexts() const override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 private:
  PickerViewDataSource* dataSource_ = nullptr;
  PickerViewDelegate* delegate_ = nullptr;
  std::vector<int> selected_;
};

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
 public:
  DatePicker();
  explicit DatePicker(const Rect& frame);
  std::string className() const override { return "DatePicker"; }
  Look<DatePickerMode> datePickerMode{*this, DatePickerMode::DateAndTime};
  std::optional<Date> minimumDate;
  std::optional<Date> maximumDate;
  int minuteInterval = 1;
  const Date& date() const { return date_; }
  void setDate(const Date& date, bool animated = false);
  // What a user does: turns the wheels to a date (kept within the limits), then value-changed is sent.
  void pickDate(const Date& date);
  Size sizeThatFits(Size) const override { return Size{320, 216}; }
  // The wheels show the date in the default time zone as the mode has it: "yyyy-MM-dd", "HH:mm", or both.
  std::vector<std::string> visibleTexts() const override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 private:
  Date clamp(const Date& date) const;
  Date date_;
};

}  // namespace platform
