#pragma once
// The front of the process's contact search engine (names and remarks by text and pinyin) that the buddy list's
// search uses.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DispatchQueue;
}

// The class-level front of the one contact search engine of the process (names and remarks by text and by
// pinyin). The engine has no lock of its own: every operation runs on queue(), a serial queue (called from
// another thread it waits there), so an index rebuild and a search never use the engine together.
class SearchUtils {
 public:
  // The sentence flag of buddy names: matches may start at any word; no keypad matching.
  static constexpr uint32_t kNameSentenceFlag = 1024;
  // The search mode of the buddy search: substring, then spellings.
  static constexpr unsigned kNameSearchMode = 3;

  // addSentence:flag:token: a missing text adds nothing.
  static void addSentence(const std::optional<std::string>& text, uint32_t flag, int32_t token);
  static void removeAllSentences();
  // search:falg: the tokens of the matching sentences, each once, in the order the sentences were added.
  static std::vector<int32_t> search(const std::string& key, unsigned flag);

  // The serial queue on which the engine is used; background work on the index runs here.
  static const std::shared_ptr<platform::DispatchQueue>& queue();
};
