#pragma once
// The smiley table from the bundle's "SmileyTable.json" (code in sent texts, bracketed display text,
// picture), read by the chat markup, the smiley panel and the IM models.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One smiley: the short code carried in sent texts (it always starts with "/{"), the bracketed text shown and
// typed in its place, and the name of its picture.
struct Smiley {
  std::string code;
  std::string text;
  std::string image;
};

// The smiley table, read once from the bundle's "SmileyTable.json":
//   {"smileys": [{"code": "/{wx", "text": "[微笑]", "image": "smiley_00"}, ...]}
// Entries without three texts, with a code not starting with "/{", with a display text not in brackets, or
// repeating an earlier code or display text are skipped.
class SmileyTable {
 public:
  SmileyTable();
  explicit SmileyTable(std::vector<Smiley> smileys);
  static SmileyTable& sharedObject();
  static void resetSharedObject();

  static std::vector<Smiley> parseTable(const std::string& json);
  static constexpr const char* kTableResource = "SmileyTable";

  const std::vector<Smiley>& smileys() const { return smileys_; }
  const Smiley* smileyForCode(std::string_view code) const;
  const Smiley* smileyForText(std::string_view text) const;
  // The longest code that starts at `pos` of `text`, or nullptr.
  const Smiley* codeAt(std::string_view text, size_t pos) const;

 private:
  void index();

  std::vector<Smiley> smileys_;
  std::map<std::string, size_t, std::less<>> byCode_;
  std::map<std::string, size_t, std::less<>> byText_;
  size_t longestCode_ = 0;
};

// The VIP emotion tag opener: the common prefix of the VIP face catalogue's keys ("[vf101]").
inline constexpr const char* kVipEmotionTagOpener = "[vf";
// The plain tag opener that texts of users who are not VIP carry instead (the smiley code marker).
inline constexpr const char* kPlainEmotionTagOpener = "/{";

// Whether the signed-in user is a VIP member. The user-information model answers it once the application
// has installed it; until then nobody is.
class VipStatusProvider {
 public:
  virtual ~VipStatusProvider() = default;
  virtual bool isSignedInUserVip() = 0;
};

class VipStatus {
 public:
  static bool isSignedInUserVip();
  // nullptr restores the default (not VIP).
  static void install(std::shared_ptr<VipStatusProvider> provider);
  static void resetSharedObject();
};

// The conversions between sent texts (short codes) and shown texts (display texts).
class SmileyUtil {
 public:
  // The text with every display text of the table replaced by its short code (before sending). A text
  // without "[" and "]" comes back unchanged; nil gives nil.
  static std::optional<std::string> convertSmiley(const std::optional<std::string>& text);
  // The text with every short code replaced by its display text (for showing and copying); nil gives nil.
  static std::optional<std::string> convertSmileyToDisplayMode(const std::optional<std::string>& text);
  // The text's length in UTF-16 units with every short code of the table counted as one character.
  static size_t logicalLength(std::string_view text);
  // For a signed-in user who is not a VIP member, the text with every VIP emotion tag opener replaced by the
  // plain tag opener; for a VIP member the text unchanged. nil gives nil.
  static std::optional<std::string> filterOutVipEmotionTagIfNeeded(const std::optional<std::string>& text);
  static std::string filterOutVipEmotionTagIfNeeded(std::string_view text, bool isVip);

  // The same against a given table.
  static std::string convertSmiley(const SmileyTable& table, std::string_view text);
  static std::string convertSmileyToDisplayMode(const SmileyTable& table, std::string_view text);
  static size_t logicalLength(const SmileyTable& table, std::string_view text);
};
