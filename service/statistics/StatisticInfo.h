#pragma once
// One statistics report (an act and its named number or text parameters) that the statistics model fills
// and sends on the link, the report host or the spooled collector.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// One statistics report: the act and its named parameters, each a number or a text, kept in the order
// they were first set. Made empty, filled by one caller, then only read. The HTTP forms sign the act with
// the configured salt and the current time.
class StatisticInfo : public platform::Object {
 public:
  using Entries = std::vector<std::pair<std::string, platform::Value>>;

  StatisticInfo() = default;
  std::string className() const override { return "StatisticInfo"; }

  // Stores the number unless it is 0 or the key is empty; a 0 leaves an earlier value in place.
  void setIntegerParam(int32_t value, const std::string& key);
  // Stores the text (an empty one too) unless it is absent or the key is empty.
  void setStringParam(const std::optional<std::string>& text, const std::string& key);

  platform::Value paramForKey(const std::string& key) const;
  bool containsKey(const std::string& key) const;
  // A text as it is, a number as its decimal text, anything else the empty text.
  std::string stringValueForKey(const std::string& key) const;
  // A stored number, else 0.
  int64_t numberValueForKey(const std::string& key) const;
  std::string urlEncodeValueForKey(const std::string& key) const;

  // The query text: "act=..", the other pairs, then the common parameters (sys, ver, and for a record
  // with an act, key and time).
  std::string getUrlGetParams() const;
  std::string getUrlCommonParams() const;
  std::string toPembaParams() const { return getUrlGetParams(); }
  // The report host's "p.php" address with the query text.
  std::string toStatisticUrl() const;

  const Entries& dict() const { return entries_; }

  // The signing key of an act at a time: MD5 hex of act, decimal time and salt.
  static std::string signingKey(const std::string& act, int32_t time, const std::string& salt);
  // Percent-escaping of a report value: spaces, characters a URL may not hold and every non-ASCII byte are
  // escaped; letters, digits, "-._~" and the URL's own delimiters stay as they are.
  static std::string urlEscape(const std::string& text);
  // The decimal text of a number; a whole number has no fraction ("900"), others keep it ("12.5").
  static std::string decimalText(double value);

 protected:
  void setValue(const std::string& key, platform::Value value);
  const platform::Value* find(const std::string& key) const;

 private:
  Entries entries_;
};
