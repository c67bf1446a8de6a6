#pragma once
// The line layout of text pieces and boxes (smileys, pictures, voice views) both text engines of the chat texts use.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMetrics.h"

// The line layout both text engines use: pieces of text and boxes (smileys, emotions, pictures, voice views,
// the head and tail views) set left to right into lines of a maximum width. Text wraps after blanks and
// between wide (CJK) characters, and between any characters when a word is wider than a line; a line feed
// ends a line. Items on a line share its bottom.
struct LayoutPiece {
  std::string text;                   // the text shown, for a text piece
  std::optional<platform::Size> box;  // the size of a box piece
};

struct LayoutRun {
  size_t piece = 0;  // which piece the run shows (a text piece may give several runs)
  std::string text;  // its text, for a text run
  platform::Rect frame;
  bool isBox = false;
};

struct LayoutResult {
  std::vector<LayoutRun> runs;
  platform::Size size;  // the widest line and the height of all lines
  size_t lines = 0;
};

class RichTextLayout {
 public:
  static LayoutResult layout(const std::vector<LayoutPiece>& pieces, const platform::Font& font,
                             float maxWidth, platform::TextMetrics& metrics);
};
