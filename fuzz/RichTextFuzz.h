#pragma once
// What the chat-markup fuzz targets share: a small smiley table, the checks every cut must pass, and the
// line layout over the segments with fixed text widths.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/TextMetrics.h"
#include "ui/widgets/richtext/ChatMarkup.h"
#include "ui/widgets/richtext/RichTextLayout.h"
#include "utils/smiley/SmileyUtil.h"

namespace kivofuzz {

inline const SmileyTable& fuzzSmileys() {
  static const SmileyTable table(
      {{"/{wx", "[smile]", "smiley_00"}, {"/{pz", "[pout]", "smiley_01"}, {"/{wxx", "[grin]", "smiley_02"}});
  return table;
}

// Candidates lie inside the text, in order, and say what they are; a cut covers the text in order.
inline void checkCandidates(const std::string& text, const std::vector<MarkupSegment>& found) {
  size_t last = 0;
  for (const auto& s : found) {
    if (s.begin < last || s.length == 0 || s.begin + s.length > text.size()) __builtin_trap();
    if (text.compare(s.begin, s.length, s.text) != 0) __builtin_trap();
    last = s.begin;
  }
}

inline void checkCut(const std::string& text, uint32_t recognisers) {
  const auto segments = ChatMarkup::segment(text, recognisers, fuzzSmileys());
  std::string joined;
  for (const auto& s : segments) {
    if (s.begin != joined.size()) __builtin_trap();
    joined += s.text;
  }
  if (joined != text) __builtin_trap();
  std::vector<LayoutPiece> pieces;
  for (const auto& s : segments) {
    if (s.kind == MarkupKind::Text || s.kind == MarkupKind::WebLink || s.kind == MarkupKind::Number)
      pieces.push_back({s.text, std::nullopt});
    else
      pieces.push_back({{}, platform::Size{float(s.length % 90), float(s.length % 50)}});
  }
  static platform::FixedTextMetrics metrics;
  const float width = 20.0f + float(recognisers % 300);
  const LayoutResult layout =
      RichTextLayout::layout(pieces, platform::Font::systemFontOfSize(15), width, metrics);
  for (const auto& run : layout.runs)
    if (run.piece >= pieces.size() || run.frame.origin.x < 0 ||
        run.frame.origin.x + run.frame.width() > width + 0.5f)
      __builtin_trap();
}

}  // namespace kivofuzz
