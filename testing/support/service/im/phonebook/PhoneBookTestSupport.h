/*
 * Turns delegate callbacks into strings so a test can check them by text instead of by argument.
 * Each callback builds one line, starting with a short word for its kind and then the arguments in
 * order, and hands it to a single append function. The lookups then scan those lines by prefix, so
 * the word and field order are what tests match on.
 */
#pragma once
// Test support of the phone-book tests: a delegate that records every answer as a line of text.
// Included by *_test.cpp only.
#include <string>
#include <vector>

#include "service/im/phonebook/PhoneBookCoreDelegate.h"

namespace phonebooktest {

// Two entries give "[a:1 b:2]" and an empty list gives "[]". Entries are dereferenced unchecked,
// so none may be null.
inline std::string matches(const PhoneBookRelationshipList& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i)
    out += (i ? " " : "") + list[i]->tag() + ":" + std::to_string(list[i]->uid());
  return out + "]";
}

class Recorder : public PhoneBookCoreDelegate {
 public:
  void onQueryBindMobileAck(int32_t result, const std::string& user, const std::string& password,
                            const std::string& mobile) override {
    // The quotes keep an empty string visible as ''.
    add("bind " + std::to_string(result) + " '" + user + "' '" + password + "' '" + mobile + "'");
  }
  void onStartVerifyPhoneAck(int32_t result, int32_t isNew, const std::string& oldOwner) override {
    add("verify " + std::to_string(result) + " " + std::to_string(isNew) + " '" + oldOwner + "'");
  }
  void onVerifySMSCodeAck(int32_t result, const std::string& mobile) override {
    add("sms " + std::to_string(result) + " '" + mobile + "'");
  }
  void onUpdateContactAck(int32_t result, int32_t seq) override {
    add("update " + std::to_string(result) + " " + std::to_string(seq));
  }
  void onSearchContactAck(int32_t result, const PhoneBookRelationshipList& list,
                          int32_t isAutoSearch) override {
    add("search " + std::to_string(result) + " " + matches(list) + " " + std::to_string(isAutoSearch));
  }

  void add(std::string line) { calls.push_back(std::move(line)); }
  // Numbers match by prefix too: "update 1" also finds "update 12 7", so end the prefix with a
  // space to pin a value.
  bool has(const std::string& prefix) const {
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  // Scans from the newest line back; "" means that no line matched.
  std::string last(const std::string& prefix) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return "";
  }

  std::vector<std::string> calls;
};

}  // namespace phonebooktest
