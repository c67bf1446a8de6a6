/*
 * Keeps a list of drawing operations instead of painting. Every recorded call goes through make(),
 * which copies the line width and transform in force from state_, so later state changes leave
 * earlier entries as they were. Colour, line width and transform live in state_, and saving and
 * restoring moves whole copies of it on and off a stack.
 */
#include "platform/ui/GraphicsContext.h"

namespace platform {

RecordingGraphicsContext::Operation RecordingGraphicsContext::make(Kind kind, const Rect& r, const Color& c) const {
  Operation op;
  op.kind = kind;
  op.rect = r;
  op.color = c;
  op.lineWidth = state_.lineWidth;
  op.transform = state_.ctm;
  return op;
}

void RecordingGraphicsContext::saveState() {
  stack_.push_back(state_);
  ops_.push_back(make(Kind::Save, Rect(), Color()));
}

void RecordingGraphicsContext::restoreState() {
  if (!stack_.empty()) {
    state_ = stack_.back();
    stack_.pop_back();
  }
  // Recorded even when nothing was saved; the state then stays as it is. Coming after the pop, the
  // entry carries the restored transform.
  ops_.push_back(make(Kind::Restore, Rect(), Color()));
}

void RecordingGraphicsContext::concatTransform(const AffineTransform& t) {
  state_.ctm = t.concat(state_.ctm);
  // Recorded after the change, so the entry holds the combined transform.
  ops_.push_back(make(Kind::Transform, Rect(), Color()));
}

void RecordingGraphicsContext::clipToRect(const Rect& r) { ops_.push_back(make(Kind::Clip, r, Color())); }
void RecordingGraphicsContext::fillRect(const Rect& r) { ops_.push_back(make(Kind::FillRect, r, state_.fill)); }
void RecordingGraphicsContext::strokeRect(const Rect& r) {
  ops_.push_back(make(Kind::StrokeRect, r, state_.stroke));
}
void RecordingGraphicsContext::fillEllipse(const Rect& r) {
  ops_.push_back(make(Kind::FillEllipse, r, state_.fill));
}
void RecordingGraphicsContext::strokeLine(Point from, Point to) {
  // The size is signed: a line from (10, 10) to (4, 10) has width -6.
  ops_.push_back(make(Kind::Line, Rect(from.x, from.y, to.x - from.x, to.y - from.y), state_.stroke));
}
void RecordingGraphicsContext::drawImage(const std::shared_ptr<Image>& image, const Rect& r) {
  Operation op = make(Kind::Image, r, Color());
  op.image = image;
  ops_.push_back(op);
}
// The line break mode and alignment are not kept.
void RecordingGraphicsContext::drawText(const std::string& text, const Rect& r, const Font& font, LineBreakMode,
                                        TextAlignment) {
  Operation op = make(Kind::Text, r, state_.fill);
  op.text = text;
  op.font = font;
  ops_.push_back(op);
}

std::vector<std::string> RecordingGraphicsContext::texts() const {
  std::vector<std::string> out;
  for (const auto& op : ops_)
    if (op.kind == Kind::Text) out.push_back(op.text);
  return out;
}

}  // namespace platform
