#include "ui/widgets/KvTextView.h"

#include "platform/ui/GraphicsContext.h"

void KvTextView::setPlaceholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  setNeedsDisplay();
}

void KvTextView::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
  TextView::drawRect(context, rect);
  if (!isShowingPlaceholder()) return;
  context.setFillColor(placeholderColor);
  context.drawText(placeholder_, platform::insetRect(bounds(), textInset), font,
                   platform::LineBreakMode::WordWrap, textAlignment);
}

std::vector<std::string> KvTextView::visibleTexts() const {
  if (isShowingPlaceholder()) return {placeholder_};
  return TextView::visibleTexts();
}
