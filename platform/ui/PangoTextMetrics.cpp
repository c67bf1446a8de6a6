#include "platform/ui/PangoTextMetrics.h"

#include <cmath>
#include <cstring>

#include "platform/core/ThreadAnnotations.h"
#include "platform/ui/TextLayout.h"

namespace platform {

std::string PangoTextMetrics::keyOf(char kind, const Font& font, Size box, LineBreakMode mode, const std::string& text) {
  std::string key(1, kind);
  const float numbers[] = {font.pointSize, box.width, box.height};
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  key.push_back(font.bold ? 'b' : 'r');
  key.push_back(char(int(mode)));
  key += font.name;
  key.push_back('\0');
  key += text;
  return key;
}

template <class Measure>
Size PangoTextMetrics::kept(std::string key, Measure measure) {
  auto found = sizes_.find(key);
  if (found != sizes_.end()) return found->second;
  if (sizes_.size() >= kKeptSizes) sizes_.clear();
  const Size size = measure();
  sizes_.emplace(std::move(key), size);
  return size;
}

Size PangoTextMetrics::sizeOfText(const std::string& text, const Font& font) {
  platform::MutexLock guard(textlayout::lock());
  return kept(keyOf('s', font, Size{0, 0}, LineBreakMode::WordWrap, text), [&] {
    textlayout::Spec spec;
    spec.text = text;
    spec.font = font;
    spec.singleLine = true;
    auto layout = textlayout::makeLayout(nullptr, spec);
    Size s = textlayout::layoutSize(layout.get(), 0);
    return Size{std::ceil(s.width), std::ceil(s.height)};
  });
}

Size PangoTextMetrics::sizeOfTextInBox(const std::string& text, const Font& font, Size box, LineBreakMode mode) {
  platform::MutexLock guard(textlayout::lock());
  return kept(keyOf('b', font, box, mode, text), [&] {
    textlayout::Spec spec;
    spec.text = text;
    spec.font = font;
    spec.width = box.width;
    spec.mode = mode;
    auto layout = textlayout::makeLayout(nullptr, spec);
    Size s = textlayout::layoutSize(layout.get(), box.height);
    if (box.width > 0) s.width = std::min(s.width, box.width);
    return Size{std::ceil(s.width), std::ceil(s.height)};
  });
}

float PangoTextMetrics::lineHeight(const Font& font) {
  platform::MutexLock guard(textlayout::lock());
  return kept(keyOf('l', font, Size{0, 0}, LineBreakMode::WordWrap, ""), [&] {
           textlayout::Spec spec;
           spec.text = "M";
           spec.font = font;
           spec.singleLine = true;
           auto layout = textlayout::makeLayout(nullptr, spec);
           return Size{0, textlayout::layoutSize(layout.get(), 0).height};
         })
      .height;
}

}  // namespace platform
