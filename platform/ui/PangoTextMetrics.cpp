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

Point PangoTextMetrics::caretPoint(const std::string& text, const Font& font, float width, LineBreakMode mode,
                                   TextAlignment alignment, uint32_t index) {
  // The text as the layout holds it (on one line without its line feeds), and the caret's byte in it.
  std::string set;
  int byte = -1;
  uint32_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (byte < 0 && units >= index) byte = static_cast<int>(set.size());
    units += n == 4 ? 2 : 1;
    if (!(width <= 0 && (text[i] == '\n' || text[i] == '\r'))) set.append(text, i, n);
    i += n;
  }
  if (byte < 0) byte = static_cast<int>(set.size());
  platform::MutexLock guard(textlayout::lock());
  textlayout::Spec spec;
  spec.text = set;
  spec.font = font;
  spec.width = width;
  spec.mode = mode;
  spec.alignment = alignment;
  spec.singleLine = width <= 0;
  auto layout = textlayout::makeLayout(nullptr, spec);
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout.get(), byte, &strong, nullptr);
  return Point{static_cast<float>(strong.x) / PANGO_SCALE, static_cast<float>(strong.y) / PANGO_SCALE};
}

}  // namespace platform
