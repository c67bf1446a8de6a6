/*
 * Converts smileys between their bracketed text form and their code form, using a table loaded
 * from a JSON resource in the application bundle. The table is parsed, checked and indexed once
 * when it is built, and the conversions then scan a text from left to right and look up each
 * candidate. Overloads without a table argument use the shared table, and those taking an optional
 * pass nullopt through. Separately, the opener of VIP emotion tags is replaced by the plain one
 * unless the user is a VIP, which an installed provider decides.
 */
#include "utils/smiley/SmileyUtil.h"

#include <algorithm>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"
#include "platform/text/Utf16.h"

namespace {

constexpr std::string_view kCodeMarker = "/{";

// Accepts a code only if something follows the marker, and a text only if it is one bracket pair
// with content and no inner brackets. The scan in convertSmiley relies on the latter, as it ends a
// candidate at the first "]".
bool validEntry(const Smiley& s) {
  return s.code.size() > kCodeMarker.size() && s.code.compare(0, kCodeMarker.size(), kCodeMarker) == 0 &&
         s.text.size() > 2 && s.text.front() == '[' && s.text.back() == ']' &&
         s.text.find('[', 1) == std::string::npos && s.text.find(']') == s.text.size() - 1 &&
         !s.image.empty();
}

}  // namespace

SmileyTable::SmileyTable() {
  const std::string path = platform::Bundle::mainBundle().pathForResource(kTableResource, "json");
  std::string text;
  // On failure the table stays empty, so lookups find nothing and conversions return their text
  // unchanged.
  if (path.empty() || !platform::readFile(path, &text)) {
    logError("SmileyTable", "no smiley table in the bundle");
    return;
  }
  smileys_ = parseTable(text);
  index();
}

SmileyTable::SmileyTable(std::vector<Smiley> smileys) : smileys_(std::move(smileys)) { index(); }

SmileyTable& SmileyTable::sharedObject() { return platform::SharedObject<SmileyTable>::get("SmileyTable"); }

void SmileyTable::resetSharedObject() { platform::SharedObject<SmileyTable>::reset(); }

// Bad entries are dropped one by one without rejecting the rest. When a code or a text occurs
// again, the first entry wins, so both lookups stay unambiguous.
std::vector<Smiley> SmileyTable::parseTable(const std::string& json) {
  std::vector<Smiley> out;
  auto root = platform::Value::fromJson(json);
  if (!root || !root->isDictionary()) return out;
  for (const platform::Value& entry : (*root)["smileys"].asArray()) {
    const platform::Value& code = entry["code"];
    const platform::Value& text = entry["text"];
    const platform::Value& image = entry["image"];
    if (!code.isString() || !text.isString() || !image.isString()) continue;
    Smiley smiley{code.asString(), text.asString(), image.asString()};
    if (!validEntry(smiley)) continue;
    const bool repeated = std::any_of(out.begin(), out.end(), [&](const Smiley& s) {
      return s.code == smiley.code || s.text == smiley.text;
    });
    if (!repeated) out.push_back(std::move(smiley));
  }
  return out;
}

// The maps hold positions in smileys_, so they must be rebuilt whenever that list changes.
void SmileyTable::index() {
  byCode_.clear();
  byText_.clear();
  longestCode_ = 0;
  for (size_t i = 0; i < smileys_.size(); ++i) {
    byCode_.emplace(smileys_[i].code, i);
    byText_.emplace(smileys_[i].text, i);
    longestCode_ = std::max(longestCode_, smileys_[i].code.size());
  }
}

// The result points into the table's own list and is valid only as long as the table is.
const Smiley* SmileyTable::smileyForCode(std::string_view code) const {
  auto it = byCode_.find(code);
  return it == byCode_.end() ? nullptr : &smileys_[it->second];
}

const Smiley* SmileyTable::smileyForText(std::string_view text) const {
  auto it = byText_.find(text);
  return it == byText_.end() ? nullptr : &smileys_[it->second];
}

const Smiley* SmileyTable::codeAt(std::string_view text, size_t pos) const {
  // The inner min keeps the unsigned subtraction from wrapping when pos lies past the end; the
  // length is then 0 and the loop does not run.
  const size_t most = std::min(longestCode_, text.size() - std::min(pos, text.size()));
  // Longest first, so that a code which begins another cannot hide it: with "/{a" and "/{ab" in
  // the table, "/{ab" is found whole.
  for (size_t len = most; len > 0; --len) {
    if (const Smiley* s = smileyForCode(text.substr(pos, len))) return s;
  }
  return nullptr;
}

// In "[a[b]" the first "[" sees a later opener at 2 before the "]" at 4 and is copied as it
// stands; the scan then tries "[b]" from position 2. Text that matches no smiley is kept.
std::string SmileyUtil::convertSmiley(const SmileyTable& table, std::string_view text) {
  if (text.find('[') == std::string_view::npos || text.find(']') == std::string_view::npos)
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  // The next "]" and the next "[" after the current opener, found again only once the scan has passed
  // them, so that a text full of openers is read once and not once per opener.
  size_t close = 0;
  size_t reopen = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '[') {
      if (close <= pos) close = text.find(']', pos + 1);
      // With no "]" left nothing more can match, and the remainder is appended after the loop.
      if (close == std::string_view::npos) break;
      if (reopen <= pos) reopen = text.find('[', pos + 1);
      // A "[" inside the candidate starts a later candidate instead.
      if (reopen == std::string_view::npos || reopen > close) {
        if (const Smiley* s = table.smileyForText(text.substr(pos, close - pos + 1))) {
          out += s->code;
          pos = close + 1;
          continue;
        }
      }
    }
    out += text[pos++];
  }
  out.append(text.substr(pos));
  return out;
}

std::string SmileyUtil::convertSmileyToDisplayMode(const SmileyTable& table, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t marker = text.find(kCodeMarker); marker != std::string_view::npos;
       marker = text.find(kCodeMarker, marker + 1)) {
    // The search moves on one byte at a time, so a marker inside a code just replaced turns up
    // again and has to be passed over.
    if (marker < pos) continue;
    if (const Smiley* s = table.codeAt(text, marker)) {
      out.append(text.substr(pos, marker - pos));
      out += s->text;
      pos = marker + s->code.size();
    }
  }
  out.append(text.substr(pos));
  return out;
}

// Counts UTF-16 units, with each known code counting as one. If "/{x" is a code, "a/{x" has 4
// units, less 3 - 1, which gives 2.
size_t SmileyUtil::logicalLength(const SmileyTable& table, std::string_view text) {
  size_t length = utf16Length(text);
  size_t pos = 0;
  for (size_t marker = text.find(kCodeMarker); marker != std::string_view::npos;
       marker = text.find(kCodeMarker, marker + 1)) {
    if (marker < pos) continue;
    if (const Smiley* s = table.codeAt(text, marker)) {
      length -= utf16Length(s->code) - 1;
      pos = marker + s->code.size();
    }
  }
  return length;
}

std::optional<std::string> SmileyUtil::convertSmiley(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return convertSmiley(SmileyTable::sharedObject(), *text);
}

std::optional<std::string> SmileyUtil::convertSmileyToDisplayMode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return convertSmileyToDisplayMode(SmileyTable::sharedObject(), *text);
}

size_t SmileyUtil::logicalLength(std::string_view text) {
  return logicalLength(SmileyTable::sharedObject(), text);
}

namespace {

struct VipStatusSlot {
  std::shared_ptr<VipStatusProvider> provider;
};

}  // namespace

bool VipStatus::isSignedInUserVip() {
  // The copied shared_ptr keeps the provider alive during the call; with none installed the user
  // counts as not VIP.
  auto provider = platform::SharedObject<VipStatusSlot>::get("VipStatus").provider;
  return provider && provider->isSignedInUserVip();
}

void VipStatus::install(std::shared_ptr<VipStatusProvider> provider) {
  platform::SharedObject<VipStatusSlot>::get("VipStatus").provider = std::move(provider);
}

void VipStatus::resetSharedObject() { platform::SharedObject<VipStatusSlot>::reset(); }

std::string SmileyUtil::filterOutVipEmotionTagIfNeeded(std::string_view text, bool isVip) {
  if (isVip) return std::string(text);
  const std::string_view opener = kVipEmotionTagOpener;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Only the opener is exchanged and the rest of the tag stays. Searching on from pos keeps
  // matches from overlapping.
  for (size_t at = text.find(opener); at != std::string_view::npos; at = text.find(opener, pos)) {
    out.append(text.substr(pos, at - pos));
    out += kPlainEmotionTagOpener;
    pos = at + opener.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::optional<std::string> SmileyUtil::filterOutVipEmotionTagIfNeeded(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return filterOutVipEmotionTagIfNeeded(*text, VipStatus::isSignedInUserVip());
}
