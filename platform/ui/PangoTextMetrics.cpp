#include "platform/ui/PangoTextMetrics.h"

#include <cmath>

#include "platform/core/ThreadAnnotations.h"
#include "platform/ui/TextLayout.h"

namespace platform {

Size PangoTextMetrics::sizeOfText(const std::string& text, const Font& font) {
  platform::MutexLock guard(textlayout::lock());
  textlayout::Spec spec;
  spec.text = text;
  spec.font = font;
  spec.singleLine = true;
  auto layout = textlayout::makeLayout(nullptr, spec);
  Size s = textlayout::layoutSize(layout.get(), 0);
  return Size{std::ceil(s.width), std::ceil(s.height)};
}

Size PangoTextMetrics::sizeOfTextInBox(const std::string& text, const Font& font, Size box, LineBreakMode mode) {
  platform::MutexLock guard(textlayout::lock());
  textlayout::Spec spec;
  spec.text = text;
  spec.font = font;
  spec.width = box.width;
  spec.mode = mode;
  auto layout = textlayout::makeLayout(nullptr, spec);
  Size s = textlayout::layoutSize(layout.get(), box.height);
  if (box.width > 0) s.width = std::min(s.width, box.width);
  return Size{std::ceil(s.width), std::ceil(s.height)};
}

float PangoTextMetrics::lineHeight(const Font& font) {
  platform::MutexLock guard(textlayout::lock());
  textlayout::Spec spec;
  spec.text = "M";
  spec.font = font;
  spec.singleLine = true;
  auto layout = textlayout::makeLayout(nullptr, spec);
  return textlayout::layoutSize(layout.get(), 0).height;
}

}  // namespace platform
