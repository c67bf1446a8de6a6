// The chat markup recognisers, the segments each engine cuts from a text with its parsers and settings,
// and hostile markup from other users.
#include "ui/widgets/richtext/ChatMarkup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/Utf16.h"
#include "testing/fixture/KivoTest.h"
#include "ui/widgets/richtext/BubbleTextView.h"
#include "ui/widgets/richtext/MarkupResources.h"
#include "ui/widgets/richtext/RichTextView.h"
#include "utils/files/FileUtils.h"

namespace {

// Checks the chat markup at two levels: ChatMarkup's static functions directly, and the same
// cutting reached through RichTextView and BubbleTextView with their parsers and settings. Segment
// lists are flattened into one string, so a single comparison covers order, kind and value, while
// joining the segment texts shows that nothing was lost or repeated. Malformed and oversized texts
// are sanitised before they are segmented directly, but go to the engines raw. The last test
// follows picture addresses to local files. Smiley expectations rely on the shared table
// containing "/{wx" and not "/{zz".
const char* kindName(MarkupKind k) {
  switch (k) {
    case MarkupKind::Text:
      return "Text";
    case MarkupKind::Smiley:
      return "Smiley";
    case MarkupKind::VipEmotion:
      return "Vip";
    case MarkupKind::Picture:
      return "Picture";
    case MarkupKind::Voice:
      return "Voice";
    case MarkupKind::CallRecord:
      return "Call";
    case MarkupKind::CommunityLink:
      return "Community";
    case MarkupKind::ChannelTicket:
      return "Ticket";
    case MarkupKind::WebLink:
      return "Web";
    case MarkupKind::Number:
      return "Number";
  }
  return "?";
}

// "Kind(value)" per segment ("Kind(value;label)" where a label is given), joined by "|".
std::string describe(const std::vector<MarkupSegment>& segments) {
  // Values are not escaped, so a text that itself contains "|" or ")" would make the description
  // ambiguous.
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += "|";
    out += std::string(kindName(s.kind)) + "(" + (s.kind == MarkupKind::Text ? s.text : s.value);
    if (s.kind == MarkupKind::Voice || s.kind == MarkupKind::ChannelTicket) out += ";" + s.label;
    out += ")";
  }
  return out;
}

// Equality with the input rules out gaps, overlaps and wrong order at once, because each segment
// carries its text as written.
std::string joined(const std::vector<MarkupSegment>& segments) {
  std::string out;
  for (const auto& s : segments) out += s.text;
  return out;
}

// All nine recogniser bits, 1u << 0 to 1u << 8. A recogniser added at bit 9 stays off in these
// tests until this value grows.
constexpr uint32_t kAll = 0x1FF;

class ChatMarkupTest : public kivotest::KivoTest {
 protected:
  std::string cut(const std::string& text, uint32_t recognisers = kAll) {
    const auto segments = ChatMarkup::segment(text, recognisers, SmileyTable::sharedObject());
    // Non-fatal, so the description is still returned and a coverage failure appears beside the
    // caller's own mismatch.
    EXPECT_EQ(joined(segments), text) << "segments must cover the text";
    return describe(segments);
  }
};

TEST_F(ChatMarkupTest, EachElementIsCutAsItsFormSays) {
  const std::string voice = "[zqimg][zqsnd]http://v.kv/a.amr[/zqsnd][/zqimg]";
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"  3''  " + voice, "Voice(http://v.kv/a.amr;3'')"},
      {"    " + voice, "Voice(http://v.kv/a.amr;)"},
      {"hey  " + voice + "!", "Text(hey  )|Voice(http://v.kv/a.amr;)|Text(!)"},
      {"[zqimg][zqsnd][/zqsnd][/zqimg]", "Text([zqimg][zqsnd][/zqsnd][/zqimg])"},
      {"look[zqimg]http://p.kv/1.jpg[/zqimg]!", "Text(look)|Picture(http://p.kv/1.jpg)|Text(!)"},
      {"[zqimg]a b[/zqimg]", "Text([zqimg]a b[/zqimg])"},
      {"[zqimg][/zqimg]", "Text([zqimg][/zqimg])"},
      {"[zqphone]7:65[/zqphone]", "Call(7:65)"},
      {"[zqphone]12:0[/zqphone]x", "Call(12:0)|Text(x)"},
      {"[zqphone]0:5[/zqphone]", "Text([zqphone]0:5[/zqphone])"},
      {"[zqphone]7:[/zqphone]", "Text([zqphone]7:[/zqphone])"},
      {"[zqphone]7:5[/zqphone", "Text([zqphone]7:5[/zqphone)"},
      {"[zqphone]7 :5[/zqphone]", "Text([zqphone]7 :5[/zqphone])"},
      {"go kivo://pd-[12345]/[lobby] now", "Text(go )|Ticket(kivo://pd-[12345]/[lobby];12345)|Text( now)"},
      {"KIVO://PD-[777]", "Ticket(KIVO://PD-[777];777)"},
      {"Kivo://Pd-[88]/[]", "Ticket(Kivo://Pd-[88];88)|Text(/[])"},
      {"kivo://4242x", "Ticket(kivo://4242;4242)|Text(x)"},
      {"kivo://4", "Text(kivo://4)"},
      {"kivo://pd-[a.b]", "Text(kivo://pd-[a.b])"},
      {"call 12345 or 1234", "Text(call )|Number(12345)|Text( or 1234)"},
      {"see http://a.com/x?y=1.", "Text(see )|Web(http://a.com/x?y=1)|Text(.)"},
      {"看www.kivo.tv吧", "Text(看)|Web(www.kivo.tv)|Text(吧)"},
      {"mail me at kivo.com, ok", "Text(mail me at )|Web(kivo.com)|Text(, ok)"},
      {"end.Next and v1.2", "Text(end.Next and v1.2)"},
      {"[zqurl]http://c.kv/n[/zqurl]", "Community(http://c.kv/n)"},
      {"hi/{wx/{zz", "Text(hi)|Smiley(/{wx)|Text(/{zz)"},
      {"a[vf101]b[vf]c[vf 1]", "Text(a)|Vip([vf101])|Text(b[vf]c[vf 1])"},
      {"[zqimg]http://p.kv/[vf1].jpg[/zqimg]",
       "Text([zqimg])|Web(http://p.kv/)|Vip([vf1])|Text(.jpg[/zqimg])"},
  };
  for (const Case& c : cases) EXPECT_EQ(cut(c.text), c.expected) << c.text;
}

// One text holds several kinds of element, and each mask must leave the others as plain text. With
// web addresses alone, "x.kv" inside the tag is not cut, although a bare "kivo.com" is in the test
// above.
TEST_F(ChatMarkupTest, RecognisersOnlyFindWhatTheyAreSwitchedOnFor) {
  const std::string text = "www.kivo.tv 123456 kivo://99 [zqurl]x.kv[/zqurl] /{wx [vf1]";
  EXPECT_EQ(cut(text, kMarkupWebLinks),
            "Web(www.kivo.tv)|Text( 123456 kivo://99 [zqurl]x.kv[/zqurl] /{wx [vf1])");
  EXPECT_EQ(cut(text, kMarkupNumbers),
            "Text(www.kivo.tv )|Number(123456)|Text( kivo://99 [zqurl]x.kv[/zqurl] /{wx [vf1])");
  EXPECT_EQ(cut(text, kMarkupChannelLinks),
            "Text(www.kivo.tv 123456 )|Ticket(kivo://99;99)|Text( [zqurl]x.kv[/zqurl] /{wx [vf1])");
  EXPECT_EQ(cut(text, kMarkupCommunityLinks),
            "Text(www.kivo.tv 123456 kivo://99 )|Community(x.kv)|Text( /{wx [vf1])");
  EXPECT_EQ(cut(text, kMarkupSmileys | kMarkupVipEmotions),
            "Text(www.kivo.tv 123456 kivo://99 [zqurl]x.kv[/zqurl] )|Smiley(/{wx)|Text( )|Vip([vf1])");
  // With no recogniser on, adjacent plain text must come back as one segment, not in pieces.
  EXPECT_EQ(cut(text, 0), "Text(" + text + ")");
}

// The same room view is reused, so each step inherits the parsers and settings of the steps before
// it; reordering them changes what is expected. The text is set again after every change, so
// nothing here shows whether a setting alone cuts it anew.
TEST_F(ChatMarkupTest, EachEngineCutsWithTheRecognisersOfItsParsersAndSettings) {
  const std::string text =
      "www.a.com 12345 kivo://77 [zqurl]http://c.kv[/zqurl] /{wx [vf1] [zqphone]7:3[/zqphone]";
  // The room's chat line: VIP emotions, community pictures, channel links and numbers (mask 6); smileys
  // always.
  RichTextView room(10, 310);
  room.addParser(VipEmotionParser::sharedObject());
  room.addParser(std::make_shared<ImageParser>(kLocalDirectoryCommunityMsg));
  room.setParseUrl(true);
  room.setUrlParsingMask(6);
  room.setText(text);
  EXPECT_EQ(describe(room.segments()),
            "Text(www.a.com )|Number(12345)|Text( )|Ticket(kivo://77;77)|Text( [zqurl]http://c.kv[/zqurl] )|"
            "Smiley(/{wx)|Text( )|Vip([vf1])|Text( [zqphone]7:3[/zqphone])");
  // Web addresses only with mask 1; "[zqurl]" links only in community mode, where they replace web addresses.
  room.setUrlParsingMask(1);
  room.setText(text);
  // With community mode still off, the tag is plain text and the web address inside it ends at the
  // bracket of "[/zqurl]".
  EXPECT_EQ(
      describe(room.segments()),
      "Web(www.a.com)|Text( 12345 kivo://77 [zqurl])|Web(http://c.kv)|Text([/zqurl] )|Smiley(/{wx)|Text( )|"
      "Vip([vf1])|Text( [zqphone]7:3[/zqphone])");
  room.setParseCommunityMessage(true);
  room.setText(text);
  EXPECT_EQ(describe(room.segments()),
            "Text(www.a.com 12345 kivo://77 )|Community(http://c.kv)|Text( )|Smiley(/{wx)|Text( )|Vip([vf1])|"
            "Text( [zqphone]7:3[/zqphone])");
  // A community notice is laid out with link parsing off: its tagged links stay, no other link kind is cut.
  room.setParseUrl(false);
  // All three mask bits are set on purpose: with link parsing off they must have no effect.
  room.setUrlParsingMask(7);
  room.setText(text);
  EXPECT_EQ(describe(room.segments()),
            "Text(www.a.com 12345 kivo://77 )|Community(http://c.kv)|Text( )|Smiley(/{wx)|Text( )|Vip([vf1])|"
            "Text( [zqphone]7:3[/zqphone])");
  room.setParseCommunityMessage(false);
  room.setText(text);
  // Only the absence of community links is checked, now that both link parsing and community mode
  // are off.
  EXPECT_EQ(describe(room.segments()).find("Community"), std::string::npos);

  // A group bubble's parsers.
  BubbleTextView bubble(55, 200, std::nullopt,
                        {KivoWebsiteURLParser::sharedObject(), KivoNumberURLParser::sharedObject(),
                         KivoAirTicketURLParser::sharedObject(), KivoAudioParser::sharedObject(),
                         KivoSmileyParser::sharedObject(), std::make_shared<KivoImageParser>(4),
                         KivoPhoneParser::sharedObject(), KivoVipEmotionParser::sharedObject()});
  // Unlike the room, this bubble has a phone parser and so cuts the call record; it has no parser
  // for community links, so that tag stays text around a web address.
  bubble.setMessageText(text);
  EXPECT_EQ(
      describe(bubble.textView().segments()),
      "Web(www.a.com)|Text( )|Number(12345)|Text( )|Ticket(kivo://77;77)|Text( [zqurl])|Web(http://c.kv)|"
      "Text([/zqurl] )|Smiley(/{wx)|Text( )|Vip([vf1])|Text( )|Call(7:3)");
  // Without parsers, a bubble shows plain text.
  BubbleTextView bare(55, 200, std::nullopt, {});
  bare.setMessageText(text);
  EXPECT_EQ(describe(bare.textView().segments()), "Text(" + text + ")");
}

// Hostile markup: truncated, unbalanced, nested, oversized, malformed and invalid text. Each is cut and laid
// out by both engines without a crash; the segments cover the sanitised text; what does not parse is text.
TEST_F(ChatMarkupTest, HostileMarkupIsCutAndLaidOutSafely) {
  // The string with embedded NULs needs its explicit length, since construction from a plain
  // literal would stop at the first one; 22 also counts the literal's terminator. The long runs
  // exceed the address, label, key or whole-text limits.
  std::vector<std::string> texts = {
      "[zqimg]",
      "[/zqimg][zqimg]",
      "[zqimg][zqimg]a[/zqimg]",
      "[zqimg][zqsnd]x[/zqimg][/zqsnd]",
      "  [zqimg][zqsnd]a[zqsnd]b[/zqsnd][/zqsnd][/zqimg]",
      "[zqphone]99999999999999999999999:99999999999999999999[/zqphone]",
      "kivo://pd-[" + std::string(5000, 'a') + "]",
      "kivo://pd-[x]/[" + std::string(5000, 'b'),
      "[vf" + std::string(100, '1') + "]",
      std::string("\xff\xfe\xc0\x80\xed\xa0\x80 [zqimg]\xed\xb0\x80[/zqimg]"),
      std::string("a\0b[zqimg]c\0d[/zqimg]", 22),
      "http://" + std::string(3000, 'a') + ".com/" + std::string(3000, 'p'),
      std::string(70000, '9'),
  };
  // Each opener is 7 bytes, so the 16384-byte cut keeps 2340 of them plus 4 bytes; the "x" at byte
  // 35000 is never reached.
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "[zqimg]";
  texts.push_back(nested + "x" + nested);
  // Dense valid markup: 35 bytes a round, so 468 full rounds of five elements survive the cut,
  // which exercises many candidates at once.
  std::string many;
  for (int i = 0; i < 4000; ++i) many += "/{wx[vf1]kivo://12 www.a.com 12345 ";
  texts.push_back(many);
  // Openers without any closing tag. Searching to the end of the text anew from each opener would
  // take quadratic time.
  std::string unclosed;
  for (int i = 0; i < 3000; ++i) unclosed += "[zqphone]1:2[zqurl][zqimg]  ";
  texts.push_back(unclosed);

  // The index decides the engine, so inserting a text in the middle moves every later one to the
  // other engine. As listed, the nested and unclosed texts reach the bubble and the dense one the
  // room.
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& raw = texts[i];
    // segment expects sanitised text, so coverage is compared with this copy and not with the raw
    // bytes.
    const std::string text = ChatMarkup::sanitize(raw);
    EXPECT_LE(text.size(), ChatMarkup::kMaxTextBytes);
    const auto segments = ChatMarkup::segment(text, kAll, SmileyTable::sharedObject());
    EXPECT_EQ(joined(segments), text);
    // The engines share the line layout: each text goes through one of them.
    if (i % 2 == 0) {
      RichTextView room(10, 310);
      room.addParser(VipEmotionParser::sharedObject());
      room.addParser(std::make_shared<ImageParser>(kLocalDirectoryCommunityMsg));
      room.setParseUrl(true);
      room.setUrlParsingMask(7);
      // The raw text goes in, so the view has to cope with invalid bytes and excess length itself.
      room.setText(raw);
      EXPECT_GT(room.frame().height(), 0);
      EXPECT_LE(room.frame().width(), 310);
    } else {
      BubbleTextView bubble(55, 200, std::nullopt,
                            {KivoAudioParser::sharedObject(), std::make_shared<KivoImageParser>(7),
                             KivoPhoneParser::sharedObject(), KivoWebsiteURLParser::sharedObject(),
                             KivoSmileyParser::sharedObject(), KivoVipEmotionParser::sharedObject()});
      bubble.setMessageText(raw);
      EXPECT_LE(bubble.preferredSize().width, 200);
    }
  }
  // Invalid UTF-8, unpaired surrogates and control characters become U+FFFD; line feeds and tabs stay.
  const std::string clean = ChatMarkup::sanitize(std::string("a\xff\x01\n\t\xed\xa0\x80", 8));
  // The nine bytes are "a", two replacement characters of three bytes each for 0xFF and 0x01, then
  // the line feed and the tab.
  EXPECT_EQ(clean.substr(0, 9), "a\xEF\xBF\xBD\xEF\xBF\xBD\n\t");
  // The search treats its argument as a set of bytes, so it accepts one replacement character for
  // the whole surrogate or one for each of its bytes.
  EXPECT_EQ(clean.substr(9).find_first_not_of("\xEF\xBF\xBD"), std::string::npos);
  // An unchanged round trip through UTF-16 shows that no unpaired surrogate is left.
  EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(clean)), clean);
}

// Addresses inside markup name local files: names that would leave their directory are refused, and the
// element shows as not loaded.
TEST_F(ChatMarkupTest, PictureAddressesThatNameNoSafeFileAreRefused) {
  for (const std::string address : {"..", "http://x/..", "http://x/%2e%2e", "http://x/a%2fb",
                                    "http://x/a%5cb", "http://x/a%00b", "http://x/", "."}) {
    EXPECT_EQ(PictureResolver::localPath(kLocalDirectoryAttachments, address), "") << address;
    EXPECT_EQ(PictureResolver::resolve(kLocalDirectoryQunAttachments, address).state, ElementState::Refused)
        << address;
  }
  // Only the last part of the address names the file: "p" is dropped and "1.jpg" is appended
  // directly, so the directory string has to bring its own trailing separator.
  const std::string path = PictureResolver::localPath(kLocalDirectoryQunAttachments, "http://x/p/1.jpg");
  EXPECT_EQ(path, FileUtils::getLocalDirectory(kLocalDirectoryQunAttachments) + "1.jpg");
  // Missing, as opposed to Refused, means the name was acceptable but no file is there; the
  // expectation depends on the directory holding no "1.jpg".
  EXPECT_EQ(PictureResolver::resolve(kLocalDirectoryQunAttachments, "http://x/p/1.jpg").state,
            ElementState::Missing);
}

}  // namespace
