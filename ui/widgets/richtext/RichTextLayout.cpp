/*
 * Breaks a sequence of text and box pieces into lines and returns positioned runs. Builder places
 * pieces from left to right and keeps the open line in current_ with only its x positions settled;
 * closing the line fixes y and moves the runs to the result. Each run carries the index of its
 * piece, and a wrapped text yields several runs with the same index. Text is cut between UTF-8
 * characters, preferably after a blank or beside a wide character.
 */
#include "ui/widgets/richtext/RichTextLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Steps over the continuation bytes (10xxxxxx), so a cut never falls inside a well-formed UTF-8
// character.
size_t nextChar(std::string_view s, size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// The lead byte gives the length and the first bits, and each further byte adds six: E4 BD A0
// becomes 0x4F60. Decoding stops at the end of the text if the character is cut short.
char32_t codePointAt(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return c;
  const size_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  char32_t v = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n && i + k < s.size(); ++k)
    v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return v;
}

// Chinese characters and kana lie in this range; they are written without blanks, so a line may
// break on either side of them.
bool isWide(char32_t c) { return c >= 0x2E80; }

class Builder {
 public:
  Builder(const platform::Font& font, float maxWidth, platform::TextMetrics& metrics)
      : font_(font),
        maxWidth_(std::max(1.0f, maxWidth)),
        metrics_(metrics),
        lineHeight_(metrics.lineHeight(font)) {
    // No line holds more characters than this (even the narrowest have some width).
    windowChars_ = static_cast<size_t>(maxWidth_ / std::max(1.0f, font.pointSize * 0.2f)) + 8;
  }

  void addBox(size_t piece, platform::Size size) {
    const float w = std::min(size.width, maxWidth_);
    // A box that does not fit moves down whole: at x 150 with a width of 60 and a maximum of 200
    // it starts a new line. At x 0 it stays, already narrowed to the maximum.
    if (x_ > 0 && x_ + w > maxWidth_) newLine();
    place(piece, {}, w, std::max(0.0f, size.height), true);
  }

  void addText(size_t piece, const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
      const size_t feed = text.find('\n', start);
      const size_t end = feed == std::string::npos ? text.size() : feed;
      addLine(piece, text.substr(start, end - start));
      if (feed == std::string::npos) break;
      // Forced, so that an empty line counts: "a\n\nb" gives three lines. A single feed at the
      // very end adds none.
      newLine(true);
      start = feed + 1;
    }
  }

  LayoutResult finish() {
    // Empty input still gives one line, so its height is that of a line of text and not 0.
    if (!current_.empty() || result_.lines == 0) closeLine();
    result_.size = platform::Size{std::ceil(widest_), std::ceil(y_)};
    return std::move(result_);
  }

 private:
  float width(const std::string& s) { return s.empty() ? 0 : metrics_.sizeOfText(s, font_).width; }

  void addLine(size_t piece, const std::string& line) {
    size_t pos = 0;  // what is left starts here
    std::vector<size_t> ends;
    // Each pass either places at least one character or opens a new line at x 0, where the next
    // pass must place one, so the loop ends.
    while (pos < line.size()) {
      const std::string_view rest = std::string_view(line).substr(pos);
      const float room = maxWidth_ - x_;
      const bool measured = rest.size() <= 4 * windowChars_;
      // A rest longer than the window at four bytes per character is not measured; the value just
      // above the maximum sends it to the cutting below.
      const float whole = measured ? width(std::string(rest)) : maxWidth_ + 1;
      if (whole <= room) {
        place(piece, std::string(rest), whole, lineHeight_, false);
        return;
      }
      // The longest prefix that fits, by characters, within the window a line can hold.
      ends.clear();
      for (size_t i = 0; i < rest.size() && ends.size() < windowChars_;) {
        i = nextChar(rest, i);
        ends.push_back(i);
      }
      // How many characters fit: first near the share of the room in the whole width, else by halving.
      auto fits = [&](size_t count) {
        return count == 0 || width(std::string(rest.substr(0, ends[count - 1]))) <= room;
      };
      size_t lo = 0;
      bool found = false;
      if (measured && whole > 0 && !ends.empty() && ends.back() == rest.size()) {
        // With 40 characters, a whole width of 300 and room for 200, the guess is 26. It is
        // accepted if 26 characters fit and 27 do not.
        size_t guess = std::min(ends.size(), static_cast<size_t>(ends.size() * room / whole));
        for (int step = 0; step < 3 && !found; ++step) {
          if (!fits(guess)) {
            if (guess == 0) break;
            --guess;
          } else if (guess == ends.size() || !fits(guess + 1)) {
            lo = guess;
            found = true;
          } else {
            ++guess;
          }
        }
      }
      if (!found) {
        // Halving relies on a longer prefix never being narrower than a shorter one.
        size_t low = 0, high = ends.size();  // ends[0..low) fit
        while (low < high) {
          const size_t mid = (low + high) / 2;
          if (width(std::string(rest.substr(0, ends[mid]))) <= room)
            low = mid + 1;
          else
            high = mid;
        }
        lo = low;
      }
      size_t cut = lo == 0 ? 0 : ends[lo - 1];
      // Prefer to break after a blank or beside a wide character.
      if (cut > 0 && cut < rest.size()) {
        size_t best = 0;
        // The last allowed break wins: if "hello wo" fits of "hello world", the cut falls after
        // the blank and "world" moves down.
        for (size_t k = 0; k < lo; ++k) {
          const size_t e = ends[k];
          const size_t b = k == 0 ? 0 : ends[k - 1];
          const char32_t c = codePointAt(rest, b);
          const char32_t next = e < rest.size() ? codePointAt(rest, e) : 0;
          if (c == ' ' || c == '\t' || isWide(c) || isWide(next)) best = e;
        }
        if (best > 0) {
          cut = best;
        } else if (x_ > 0) {
          // No break was found but the line already holds something, so the word gets a fresh line
          // before it is split.
          newLine();
          continue;
        }
      }
      if (cut == 0) {
        if (x_ > 0) {
          newLine();
          continue;
        }
        cut = ends.empty() ? rest.size() : ends[0];  // one character, even when it is wider than the line
      }
      const std::string head(rest.substr(0, cut));
      place(piece, head, std::min(width(head), maxWidth_ - x_), lineHeight_, false);
      pos += cut;
      newLine();
      while (pos < line.size() && line[pos] == ' ') ++pos;
    }
  }

  void place(size_t piece, std::string text, float w, float h, bool isBox) {
    LayoutRun run;
    run.piece = piece;
    run.text = std::move(text);
    run.frame = platform::Rect(x_, 0, w, h);
    run.isBox = isBox;
    current_.push_back(std::move(run));
    x_ += w;
  }

  void newLine(bool forced = false) {
    if (current_.empty() && !forced) return;
    closeLine();
  }

  void closeLine() {
    float height = lineHeight_;
    for (const auto& r : current_) height = std::max(height, r.frame.size.height);
    for (auto& r : current_) {
      // Runs stand on the bottom of the line: beside a box 40 high, text 20 high starts 20 lower
      // than the box.
      r.frame.origin.y = y_ + height - r.frame.size.height;
      widest_ = std::max(widest_, r.frame.origin.x + r.frame.size.width);
      result_.runs.push_back(std::move(r));
    }
    current_.clear();
    y_ += height;
    x_ = 0;
    ++result_.lines;
  }

  platform::Font font_;
  float maxWidth_;
  platform::TextMetrics& metrics_;
  float lineHeight_;
  size_t windowChars_ = 0;
  float x_ = 0;
  float y_ = 0;
  float widest_ = 0;
  std::vector<LayoutRun> current_;
  LayoutResult result_;
};

}  // namespace

LayoutResult RichTextLayout::layout(const std::vector<LayoutPiece>& pieces, const platform::Font& font,
                                    float maxWidth, platform::TextMetrics& metrics) {
  Builder b(font, maxWidth, metrics);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].box)
      b.addBox(i, *pieces[i].box);
    else
      b.addText(i, pieces[i].text);
  }
  return b.finish();
}
