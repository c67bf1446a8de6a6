/*
 * Cuts a chat text into plain stretches and recognised forms such as pictures, voice pieces, call
 * records, links, emotions and long numbers. The finders scan the whole text independently, as the
 * recogniser bits allow, and may report overlapping ranges. segment collects their candidates,
 * orders them by start and family, and keeps those that do not run into one already kept, filling
 * the gaps with plain text. Positions are byte offsets into UTF-8 text, and the segments hold
 * their own copies of the strings. Cleaning a text with sanitize is a separate step that segment
 * does not perform.
 */
#include "ui/widgets/richtext/ChatMarkup.h"

#include <algorithm>
#include <cctype>

#include "platform/text/Utf16.h"
#include "utils/device/CoreUtils.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

constexpr std::string_view kImageOpen = "[zqimg]";
constexpr std::string_view kImageClose = "[/zqimg]";
constexpr std::string_view kSoundOpen = "[zqsnd]";
constexpr std::string_view kSoundClose = "[/zqsnd]";
constexpr std::string_view kPhoneOpen = "[zqphone]";
constexpr std::string_view kPhoneClose = "[/zqphone]";
constexpr std::string_view kUrlOpen = "[zqurl]";
constexpr std::string_view kUrlClose = "[/zqurl]";
constexpr std::string_view kVoiceGap = "  ";

// Ties at one start go to the earlier family.
int priority(MarkupKind kind) {
  // The lower number wins. In "10086.com" a web link and a number both start at 0, and the link
  // (5) comes before the number (6).
  switch (kind) {
    case MarkupKind::Voice:
      return 0;
    case MarkupKind::Picture:
    case MarkupKind::CallRecord:
    case MarkupKind::CommunityLink:
      return 1;
    case MarkupKind::VipEmotion:
      return 2;
    case MarkupKind::Smiley:
      return 3;
    case MarkupKind::ChannelTicket:
      return 4;
    case MarkupKind::WebLink:
      return 5;
    case MarkupKind::Number:
      return 6;
    case MarkupKind::Text:
      break;
  }
  return 7;
}

// Takes a half-open byte range [begin, end) and stores it as begin and length. value is the part a
// caller acts on, while text is the full source form, tags included.
MarkupSegment make(MarkupKind kind, std::string_view text, size_t begin, size_t end, std::string value,
                   std::string label = {}) {
  MarkupSegment s;
  s.kind = kind;
  s.begin = begin;
  s.length = end - begin;
  s.text = std::string(text.substr(begin, end - begin));
  s.value = std::move(value);
  s.label = std::move(label);
  return s;
}

// Plain comparisons keep the locale out, and the bytes of multi-byte characters count as neither
// digit nor letter. An address written directly against Chinese text therefore ends, or starts, at
// the boundary.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isDigit(c) || isAlpha(c); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is folded to lower case, so the prefix must be passed in lower case. A position
// past the end answers false instead of wrapping the subtraction.
bool startsWithNoCase(std::string_view text, size_t pos, std::string_view prefix) {
  if (text.size() - std::min(pos, text.size()) < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[pos + i]) != prefix[i]) return false;
  return true;
}

// The byte offset of each UTF-16 unit of a valid UTF-8 text (and of its end), for the tag reader's ranges.
std::vector<uint32_t> utf16Offsets(std::string_view text) {
  // For "a", a four-byte emoji and "b" the table is 0, 1, 1, 5, 6: the emoji takes two units that
  // share one offset, and the last entry is the end of the text.
  std::vector<uint32_t> offsets;
  offsets.reserve(text.size() + 1);
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    offsets.push_back(static_cast<uint32_t>(i));
    if (n == 4) offsets.push_back(static_cast<uint32_t>(i));  // the low surrogate
    i += n;
  }
  offsets.push_back(static_cast<uint32_t>(text.size()));
  return offsets;
}

// The pieces between balanced tag pairs as byte ranges [begin, end) of the whole piece, tags included.
struct Piece {
  size_t begin;
  size_t end;
  std::string content;
};
// The tag reader answers ranges in UTF-16 units, which offsets turns into byte positions. offsets
// must have been built from the same text.
std::vector<Piece> pieces(std::string_view text, std::string_view open, std::string_view close,
                          const std::vector<uint32_t>& offsets) {
  std::vector<Piece> out;
  // Spares the copies and the tag reader's work for texts without the opening tag.
  if (text.find(open) == std::string_view::npos) return out;
  const auto found =
      CoreUtils::extractContentsBetweenTags(std::string(text), std::string(open), std::string(close));
  if (!found) return out;
  for (const auto& p : *found) {
    const TagRange r = p->range();
    // The table has one entry more than there are units, so an end equal to the unit count is
    // still valid; a range beyond it is dropped rather than read out of bounds.
    if (static_cast<size_t>(r.location) + r.length >= offsets.size()) continue;
    out.push_back({offsets[r.location], offsets[r.location + r.length], p->content()});
  }
  return out;
}

bool isInner(std::string_view s, std::string_view open, std::string_view close) {
  // The size must exceed both tags together, so an empty content between them does not count, and
  // the two tags cannot overlap.
  return s.size() > open.size() + close.size() && s.substr(0, open.size()) == open &&
         s.substr(s.size() - close.size()) == close;
}

// The label before a voice piece at `at`: "  " label "  " right before it, the label without brackets or
// line breaks. Answers the start of the whole voice form (at itself when there is no such label).
size_t voiceStart(std::string_view text, size_t at, std::string* label) {
  // In "  Ann  [zqimg]..." the piece is at 7 and the label ends at 5. The search steps back until
  // it meets the gap at 0, giving the label "Ann" and the start 0.
  label->clear();
  if (at < kVoiceGap.size() || text.substr(at - kVoiceGap.size(), kVoiceGap.size()) != kVoiceGap) return at;
  const size_t labelEnd = at - kVoiceGap.size();
  // Bounds the backward search to the longest label plus its leading gap, so a long text before a
  // voice piece is not scanned whole.
  const size_t lowest = labelEnd > ChatMarkup::kMaxLabelBytes + kVoiceGap.size()
                            ? labelEnd - ChatMarkup::kMaxLabelBytes - kVoiceGap.size()
                            : 0;
  // The nearest double space ends the search, so a label cannot itself contain one. p stays at
  // least as large as the gap, which keeps the subtraction below from wrapping.
  for (size_t p = labelEnd; p >= lowest + kVoiceGap.size(); --p) {
    const size_t gap = p - kVoiceGap.size();
    if (text.substr(gap, kVoiceGap.size()) == kVoiceGap) {
      *label = std::string(text.substr(p, labelEnd - p));
      return gap;
    }
    // This is the character the label would take in next, so a bracket or line break stops the
    // search before it is included.
    const char c = text[p - 1];
    if (c == '[' || c == ']' || c == '\n') break;
  }
  return at;
}

// Accepts a type number without a leading zero, a colon and at least one digit of seconds:
// "[zqphone]2:35[/zqphone]" gives the value "2:35". "[zqphone]0:35[/zqphone]" is left as text.
void findCallRecords(std::string_view text, std::vector<MarkupSegment>& out) {
  for (size_t at = text.find(kPhoneOpen); at != std::string_view::npos; at = text.find(kPhoneOpen, at + 1)) {
    size_t p = at + kPhoneOpen.size();
    const size_t typeStart = p;
    if (p >= text.size() || text[p] < '1' || text[p] > '9') continue;
    while (p < text.size() && isDigit(text[p])) ++p;
    const size_t typeEnd = p;
    if (p >= text.size() || text[p] != ':') continue;
    const size_t secondsStart = ++p;
    while (p < text.size() && isDigit(text[p])) ++p;
    if (p == secondsStart || text.substr(p, kPhoneClose.size()) != kPhoneClose) continue;
    const size_t end = p + kPhoneClose.size();
    out.push_back(make(MarkupKind::CallRecord, text, at, end,
                       std::string(text.substr(typeStart, typeEnd - typeStart)) + ":" +
                           std::string(text.substr(secondsStart, p - secondsStart))));
    // The loop searches from at + 1, so the next search begins exactly behind this record.
    at = end - 1;
  }
}

// Web addresses: "http://" or "https://" and what follows, "www." forms, and host names whose last label is
// a known top-level name, each with an optional path.
bool isUrlChar(char c) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case '/':
    case '?':
    case '#':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case '%':
      return true;
    default:
      return false;
  }
}
bool isHostChar(char c) { return isAlnum(c) || c == '-' || c == '.'; }

// Punctuation that ends a sentence or closes a bracket is legal in an address but more likely
// belongs to the text around it: "kivo.com/a)." becomes "kivo.com/a".
size_t trimUrlEnd(std::string_view text, size_t begin, size_t end) {
  while (end > begin) {
    const char c = text[end - 1];
    if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == ')' ||
        c == '(')
      --end;
    else
      break;
  }
  return end;
}

bool knownTopLevel(std::string_view name) {
  static const char* const kNames[] = {"com", "net", "org", "cn", "io", "tv", "me", "info", "edu", "gov",
                                       "biz", "cc",  "hk",  "tw", "uk", "jp", "de", "fr",   "us",  "mobi"};
  for (const char* n : kNames) {
    // Lengths must match first, which keeps "community" from passing as "com" and bounds the
    // comparison below.
    if (name.size() != std::char_traits<char>::length(n)) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i) same = same && lower(name[i]) == n[i];
    if (same) return true;
  }
  return false;
}

void findWebLinks(std::string_view text, std::vector<MarkupSegment>& out) {
  size_t p = 0;
  while (p < text.size()) {
    const char c = text[p];
    if (!isAlnum(c) || (p > 0 && (isUrlChar(text[p - 1]) || text[p - 1] == '{'))) {
      ++p;
      continue;
    }
    size_t bodyStart = p;
    bool explicitForm = false;
    if (startsWithNoCase(text, p, "http://")) {
      bodyStart = p + 7;
      explicitForm = true;
    } else if (startsWithNoCase(text, p, "https://")) {
      bodyStart = p + 8;
      explicitForm = true;
    } else if (startsWithNoCase(text, p, "www.")) {
      explicitForm = true;
    }
    // The host: labels of letters, digits and hyphens between dots.
    size_t h = bodyStart;
    while (h < text.size() && isHostChar(text[h])) ++h;
    // Dots at the end belong to the sentence, not the host, and would otherwise leave an empty
    // last label.
    size_t hostEnd = h;
    while (hostEnd > bodyStart && text[hostEnd - 1] == '.') --hostEnd;
    const std::string_view host = text.substr(bodyStart, hostEnd - bodyStart);
    const size_t lastDot = host.rfind('.');
    bool ok = false;
    if (explicitForm) {
      ok = !host.empty() && (bodyStart != p || lastDot != std::string_view::npos);
      if (bodyStart == p) ok = ok && host.size() > 4 && lastDot > 3;  // "www." needs a name after it
    } else {
      ok = lastDot != std::string_view::npos && lastDot > 0 && knownTopLevel(host.substr(lastDot + 1)) &&
           host.find("..") == std::string_view::npos;
    }
    if (!ok) {
      // Steps over the whole rejected host; a start inside it would be refused anyway because of
      // the character before it.
      p = std::max(h, p + 1);
      continue;
    }
    size_t e = hostEnd;
    // The link goes on past the host only at a port, path, query or fragment. In "kivo.com,then"
    // it ends at "com".
    if (e < text.size() && (text[e] == ':' || text[e] == '/' || text[e] == '?' || text[e] == '#')) {
      while (e < text.size() && isUrlChar(text[e])) ++e;
    }
    e = trimUrlEnd(text, p, e);
    if (e <= bodyStart) {
      p = std::max(h, p + 1);
      continue;
    }
    out.push_back(make(MarkupKind::WebLink, text, p, e, std::string(text.substr(p, e - p))));
    p = e;
  }
}

// Channel links and tickets, without case: "kivo://pd-[name]" with an optional "/[sub]" (the name without
// "]" or ".", the sub name without "]"), or "kivo://" and two or more digits.
void findChannelLinks(std::string_view text, std::vector<MarkupSegment>& out) {
  constexpr std::string_view kScheme = "kivo://";
  size_t p = 0;
  while (p + kScheme.size() <= text.size()) {
    if (!startsWithNoCase(text, p, kScheme)) {
      ++p;
      continue;
    }
    const size_t begin = p;
    size_t q = p + kScheme.size();
    if (startsWithNoCase(text, q, "pd-[")) {
      const size_t nameStart = q + 4;
      size_t n = nameStart;
      // The length limit stops the scan for an unclosed bracket from running through the whole
      // text.
      while (n < text.size() && text[n] != ']' && text[n] != '.' &&
             n - nameStart <= ChatMarkup::kMaxChannelNameBytes)
        ++n;
      if (n < text.size() && text[n] == ']' && n > nameStart) {
        std::string id(text.substr(nameStart, n - nameStart));
        size_t end = n + 1;
        // The sub name is optional: if it is empty or unclosed, the link still counts and ends
        // after the first "]".
        if (end + 1 < text.size() && text[end] == '/' && text[end + 1] == '[') {
          const size_t subStart = end + 2;
          size_t s = subStart;
          while (s < text.size() && text[s] != ']' && s - subStart <= ChatMarkup::kMaxChannelNameBytes) ++s;
          if (s < text.size() && text[s] == ']' && s > subStart) end = s + 1;
        }
        out.push_back(make(MarkupKind::ChannelTicket, text, begin, end,
                           std::string(text.substr(begin, end - begin)), std::move(id)));
        p = end;
        continue;
      }
    } else {
      size_t d = q;
      while (d < text.size() && isDigit(text[d])) ++d;
      if (d - q >= 2) {
        out.push_back(make(MarkupKind::ChannelTicket, text, begin, d,
                           std::string(text.substr(begin, d - begin)), std::string(text.substr(q, d - q))));
        p = d;
        continue;
      }
    }
    // Nothing usable followed the scheme, so the scan resumes right behind it.
    p = q;
  }
}

void findNumbers(std::string_view text, std::vector<MarkupSegment>& out) {
  size_t p = 0;
  while (p < text.size()) {
    if (!isDigit(text[p])) {
      ++p;
      continue;
    }
    size_t e = p;
    while (e < text.size() && isDigit(text[e])) ++e;
    // Runs shorter than five digits stay plain text. Digits inside a link or ticket are reported
    // here as well; segment drops them as overlapping.
    if (e - p >= 5) out.push_back(make(MarkupKind::Number, text, p, e, std::string(text.substr(p, e - p))));
    p = e;
  }
}

bool isVipKeyChar(char c) { return isAlnum(c) || c == '_' || c == '-'; }

}  // namespace

// Checks the form only: not empty, within the length limit, no blanks, control characters or
// square brackets. Refusing brackets keeps nested tags from being taken for an address. Bytes
// above 0x7F pass.
bool ChatMarkup::isPlausibleAddress(std::string_view address) {
  if (address.empty() || address.size() > kMaxAddressBytes) return false;
  for (char c : address) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '[' || c == ']') return false;
  }
  return true;
}

std::string ChatMarkup::sanitize(std::string_view text) {
  std::u16string units = utf16FromUtf8(text);
  // Line feeds and tabs survive; other control characters, the carriage return among them, turn
  // into the replacement character.
  for (char16_t& u : units)
    if ((u < 0x20 && u != '\n' && u != '\t') || u == 0x7F) u = 0xFFFD;
  std::string out = utf8FromUtf16(units);
  // The limit is checked after the replacement, because a one-byte control character grows to
  // three bytes in UTF-8.
  if (out.size() > kMaxTextBytes) {
    // out[cut] is the first byte to be dropped. While it is a continuation byte the cut moves
    // back, so a character lying across the limit is removed whole.
    size_t cut = kMaxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

std::vector<MarkupSegment> ChatMarkup::findTagElements(std::string_view text, uint32_t recognisers) {
  std::vector<MarkupSegment> out;
  // All the forms sought here begin with a bracket, so most work is spared for ordinary text.
  if (text.find('[') == std::string_view::npos) return out;
  const bool wantTags = recognisers & (kMarkupPictures | kMarkupVoice | kMarkupCommunityLinks);
  const std::vector<uint32_t> offsets = wantTags ? utf16Offsets(text) : std::vector<uint32_t>();
  if (recognisers & (kMarkupPictures | kMarkupVoice)) {
    for (const Piece& p : pieces(text, kImageOpen, kImageClose, offsets)) {
      // A voice piece is a sound tag nested in an image tag, so pictures and voice share one scan
      // and are told apart by the content.
      if (isInner(p.content, kSoundOpen, kSoundClose)) {
        const std::string_view inner = std::string_view(p.content).substr(
            kSoundOpen.size(), p.content.size() - kSoundOpen.size() - kSoundClose.size());
        // With voice switched off the piece is skipped, not offered as a picture.
        if (!(recognisers & kMarkupVoice) || !isPlausibleAddress(inner)) continue;
        std::string label;
        // The voice segment may begin before the tag, so its label and gaps do not appear again as
        // plain text.
        const size_t start = voiceStart(text, p.begin, &label);
        out.push_back(make(MarkupKind::Voice, text, start, p.end, std::string(inner), std::move(label)));
      } else if ((recognisers & kMarkupPictures) && isPlausibleAddress(p.content)) {
        out.push_back(make(MarkupKind::Picture, text, p.begin, p.end, p.content));
      }
    }
  }
  if (recognisers & kMarkupCallRecords) findCallRecords(text, out);
  if (recognisers & kMarkupCommunityLinks) {
    for (const Piece& p : pieces(text, kUrlOpen, kUrlClose, offsets))
      if (isPlausibleAddress(p.content))
        out.push_back(make(MarkupKind::CommunityLink, text, p.begin, p.end, p.content));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  return out;
}

std::vector<MarkupSegment> ChatMarkup::findLinks(std::string_view text, uint32_t recognisers) {
  std::vector<MarkupSegment> out;
  if (recognisers & kMarkupChannelLinks) findChannelLinks(text, out);
  if (recognisers & kMarkupWebLinks) findWebLinks(text, out);
  if (recognisers & kMarkupNumbers) findNumbers(text, out);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  return out;
}

std::vector<MarkupSegment> ChatMarkup::findEmotions(std::string_view text, uint32_t recognisers,
                                                    const SmileyTable& smileys) {
  std::vector<MarkupSegment> out;
  if (recognisers & kMarkupSmileys) {
    const std::string_view marker = kPlainEmotionTagOpener;
    for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
      if (const Smiley* s = smileys.codeAt(text, at)) {
        out.push_back(make(MarkupKind::Smiley, text, at, at + s->code.size(), s->code));
        // Together with the at + 1 of the loop this continues right behind the code, so its
        // characters are not matched twice.
        at += s->code.size() - 1;
      }
    }
  }
  if (recognisers & kMarkupVipEmotions) {
    const std::string_view opener = kVipEmotionTagOpener;
    for (size_t at = text.find(opener); at != std::string_view::npos; at = text.find(opener, at + 1)) {
      size_t e = at + opener.size();
      while (e < text.size() && isVipKeyChar(text[e]) && e - at <= kMaxVipKeyBytes) ++e;
      // The key needs at least one character and a closing bracket; a key cut off by the length
      // limit fails here, since the next character is not "]".
      if (e == at + opener.size() || e >= text.size() || text[e] != ']') continue;
      out.push_back(make(MarkupKind::VipEmotion, text, at, e + 1, std::string(text.substr(at, e + 1 - at))));
      at = e;
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  return out;
}

std::vector<MarkupSegment> ChatMarkup::segment(std::string_view text, uint32_t recognisers,
                                               const SmileyTable& smileys) {
  std::vector<MarkupSegment> candidates = findTagElements(text, recognisers);
  // Moves the found segments over instead of copying their strings.
  auto add = [&](std::vector<MarkupSegment>&& more) {
    candidates.insert(candidates.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
  };
  add(findEmotions(text, recognisers, smileys));
  add(findLinks(text, recognisers));
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    // The walk below keeps the first candidate at a position, so this order alone settles which
    // family wins.
    return a.begin != b.begin ? a.begin < b.begin : priority(a.kind) < priority(b.kind);
  });
  std::vector<MarkupSegment> out;
  size_t pos = 0;
  // Emits the unclaimed text from pos up to end, and nothing when two segments touch.
  auto plain = [&](size_t end) {
    if (end <= pos) return;
    out.push_back(make(MarkupKind::Text, text, pos, end, std::string(text.substr(pos, end - pos))));
  };
  for (auto& c : candidates) {
    // An overlapping candidate is dropped whole, even if it reaches further than the kept one. A
    // web address inside a picture tag is lost this way, because the picture starts earlier.
    if (c.begin < pos || c.length == 0) continue;
    plain(c.begin);
    // Read before the move below hands the candidate over.
    pos = c.begin + c.length;
    out.push_back(std::move(c));
  }
  // The rest behind the last segment, so the segments' texts joined together give the input back.
  // "hi 10086.com" becomes the text "hi " and a link from 3 to 12; the number at 3 is dropped.
  plain(text.size());
  return out;
}
