#pragma once
// The chat markup every chat text may carry (links, numbers, smileys, faces, pictures, tickets) and its recognisers,
// shared by both text engines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/smiley/SmileyUtil.h"

// The chat markup every chat text may carry, and its recognisers. Both text engines cut a text into the same
// segments here; they differ only in which recognisers their parsers switch on and in how they lay out and
// draw the segments. The markup comes from other users, so every recogniser takes any bytes: it runs in time
// linear in the text (up to sorting the candidates), allocates in proportion to it, and whatever does not
// parse stays plain text.
enum class MarkupKind {
  Text,           // plain text
  Smiley,         // a short code of the smiley table; value = the code
  VipEmotion,     // a VIP face key; value = the key
  Picture,        // "[zqimg]" address "[/zqimg]"; value = the address
  Voice,          // "  " label "  " "[zqimg][zqsnd]" address "[/zqsnd][/zqimg]"; value = address, label
  CallRecord,     // "[zqphone]" type ":" seconds "[/zqphone]"; value = "type:seconds"
  CommunityLink,  // "[zqurl]" link "[/zqurl]"; value = the link
  ChannelTicket,  // the application's channel link or ticket; value = the link, label = the channel id text
  WebLink,        // a web address; value = the address as written
  Number,         // a run of five or more digits; value = the digits
};

// Which recognisers run. The first three are the link mask of the chat lines (1 web addresses, 2 channel
// links and tickets, 4 runs of five or more digits).
enum MarkupRecognisers : uint32_t {
  kMarkupWebLinks = 1u << 0,
  kMarkupChannelLinks = 1u << 1,
  kMarkupNumbers = 1u << 2,
  kMarkupPictures = 1u << 3,
  kMarkupVoice = 1u << 4,
  kMarkupCallRecords = 1u << 5,
  kMarkupCommunityLinks = 1u << 6,
  kMarkupSmileys = 1u << 7,
  kMarkupVipEmotions = 1u << 8,
  kMarkupLinkMask = kMarkupWebLinks | kMarkupChannelLinks | kMarkupNumbers,
};

struct MarkupSegment {
  MarkupKind kind = MarkupKind::Text;
  size_t begin = 0;   // byte offset in the sanitised text
  size_t length = 0;  // bytes
  std::string text;   // the segment as written
  std::string value;
  std::string label;
  bool operator==(const MarkupSegment&) const = default;
};

class ChatMarkup {
 public:
  // Texts are cut at this many bytes (a chat line is far shorter), addresses and names at these.
  static constexpr size_t kMaxTextBytes = 16 * 1024;
  static constexpr size_t kMaxAddressBytes = 2048;
  static constexpr size_t kMaxLabelBytes = 256;
  static constexpr size_t kMaxVipKeyBytes = 64;
  static constexpr size_t kMaxChannelNameBytes = 256;

  // Valid UTF-8 of at most kMaxTextBytes: malformed bytes (and unpaired surrogates) become U+FFFD, control
  // characters other than line feed and tab become U+FFFD, and the text is cut at a character boundary.
  static std::string sanitize(std::string_view text);

  // The segments of a sanitised text in order, covering it without gaps; adjacent plain text is one segment.
  // Where two elements overlap the one that starts first wins; at the same start, tag elements win over
  // emotions, emotions over channel links, channel links over web addresses and those over numbers.
  static std::vector<MarkupSegment> segment(std::string_view text, uint32_t recognisers,
                                            const SmileyTable& smileys);

  // The recogniser families, each answering its candidates (which may overlap one another) in text order.
  // Tags: pictures, voice messages, call records and community links.
  static std::vector<MarkupSegment> findTagElements(std::string_view text, uint32_t recognisers);
  // Links: web addresses, channel links and tickets, long numbers.
  static std::vector<MarkupSegment> findLinks(std::string_view text, uint32_t recognisers);
  // Emotions: smiley codes of the table and VIP emotion keys.
  static std::vector<MarkupSegment> findEmotions(std::string_view text, uint32_t recognisers,
                                                 const SmileyTable& smileys);

  // An address that can name an element: not empty, not too long, without blanks, controls or brackets.
  static bool isPlausibleAddress(std::string_view address);
};
