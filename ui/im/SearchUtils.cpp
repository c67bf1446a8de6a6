/*
 * Converts text to UTF-16 on the caller's thread, then runs the engine call on one serial queue
 * and waits for it. Adding, clearing and searching thus take turns on the single shared engine.
 */
#include "ui/im/SearchUtils.h"

#include <deque>

#include "platform/core/Dispatch.h"
#include "platform/text/Utf16.h"
#include "utils/pinyin/CT9SearchEngine.h"

namespace {

// Made on first use and kept until the process ends (never destroyed, so no exit-time ordering issue).
CT9SearchEngine& engine() {
  static auto* instance = new CT9SearchEngine();
  return *instance;
}

// sync() returns after the block has run, which is why callers may capture their locals by
// reference.
void onQueue(const std::function<void()>& block) { SearchUtils::queue()->sync(block); }

}  // namespace

const std::shared_ptr<platform::DispatchQueue>& SearchUtils::queue() {
  // Like the engine, the queue is left alive at exit.
  static auto* queue = new std::shared_ptr<platform::DispatchQueue>(platform::DispatchQueue::serial("SearchUtilsQueue"));
  return *queue;
}

void SearchUtils::addSentence(const std::optional<std::string>& text, uint32_t flag, int32_t token) {
  if (!text) return;
  const std::u16string units = utf16FromUtf8(*text);
  onQueue([&] { engine().addSentence(units.c_str(), flag, token); });
}

void SearchUtils::removeAllSentences() {
  onQueue([] { engine().removeAllSentences(); });
}

std::vector<int32_t> SearchUtils::search(const std::string& key, unsigned flag) {
  const std::u16string units = utf16FromUtf8(key);
  std::deque<int32_t> found;
  onQueue([&] { engine().search(units.c_str(), flag, found); });
  return {found.begin(), found.end()};
}
