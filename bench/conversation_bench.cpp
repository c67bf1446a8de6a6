// The one-to-one conversation screen over a long history: alice signed in against the loopback front end
// (account, IM and directory services), 10,000 messages with bob in her store. The screen is opened, paged
// back to the first message by pressing the older-messages button until it hides, and scrolled from its
// top to its end one step at a time. Beside it, a plain table of labels is filled with the same rows read
// page by page straight through the sqlite3 C API, reloaded after each page, and scrolled the same way.
// Reports project_ns, raw_ns (per open, page back and scroll) and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchTables.h"
#include "ImHistory.h"
#include "LoopbackIm.h"
#include "PairedBench.h"
#include "RawImPages.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "service/im/model/ImConversation.h"
#include "service/im/model/ImModel.h"
#include "service/storage/im/ImStorage.h"
#include "ui/im/ImConversation2ViewController.h"
#include "utils/files/FileUtils.h"

namespace {

constexpr uint32_t kBob = 10002;
constexpr uint32_t kMessages = 10000;

// Opens the screen in `window`, pages back to the first message and scrolls to the end; the rows shown.
size_t openPageBackAndScroll(platform::Window& window) {
  auto screen = ImConversation2ViewController::conversationWithPeerId(kBob, true);
  if (!screen) return 0;
  auto nav = std::make_shared<platform::NavigationController>(screen);
  window.setRootViewController(nav);
  kivobench::waitFor([&] { return !screen->messageList().empty(); });
  platform::Button* older = screen->showHistoryButton();
  const auto& conversation = screen->imConversation();
  while (older && !older->isHidden()) {
    const size_t before = screen->messageList().size();
    older->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // After a last full page the store's empty answer changes nothing on the screen: the next press
    // hides the button.
    kivobench::waitFor([&] {
      return screen->messageList().size() > before || older->isHidden() ||
             (conversation && !conversation->hasMoreMessagesInStorage());
    });
  }
  platform::RunLoop::main().runUntilIdle();
  kivobench::scrollToEnd(*screen->messagesTableView());
  const size_t shown = screen->messageList().size();
  window.setRootViewController(nullptr);
  nav.reset();
  screen.reset();
  platform::RunLoop::main().runUntilIdle();
  return shown;
}

// The same rows read page by page with raw SQLite into a plain table, reloaded after each page, then
// scrolled to the end.
size_t readPagesAndScroll(kivobench::RawImPages& raw, kivobench::PlainRows& rows, platform::TableView& plain) {
  rows.texts().clear();
  plain.reloadData();
  std::optional<int64_t> older;
  for (;;) {
    auto page = raw.page(older);
    if (page.empty()) break;
    older = page.back().order;
    std::vector<std::string> texts;
    texts.reserve(page.size() + rows.texts().size());
    for (auto it = page.rbegin(); it != page.rend(); ++it) texts.push_back(std::move(it->text));
    texts.insert(texts.end(), rows.texts().begin(), rows.texts().end());
    rows.texts() = std::move(texts);
    plain.reloadData();
  }
  kivobench::scrollToEnd(plain);
  return rows.texts().size();
}

void BM_ConversationOpenPageBackAndScrollBesidePlainTable(benchmark::State& state) {
  kivobench::BenchHome home("kivo-conversation-bench");
  {
    kivobench::LoopbackIm loopback;
    if (!loopback.start({{kBob, "bob"}})) {
      state.SkipWithError("the loopback front end did not start");
      return;
    }
    if (!loopback.signIn()) {
      state.SkipWithError("alice was not signed in with bob as her buddy");
      return;
    }
    bool saved = false;
    ImStorage::sharedObject()->saveImMessages(kivobench::storedHistory(kBob, kMessages),
                                              [&](bool) { saved = true; });
    if (!kivobench::waitFor([&] { return saved; })) {
      state.SkipWithError("the history was not stored");
      return;
    }

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    kivobench::RawImPages raw(FileUtils::getImDatabaseName(kivobench::LoopbackIm::kAlice), kBob,
                              static_cast<int>(ImModel::kConversationPageSize));
    kivobench::PlainRows rows;
    auto plain = std::make_shared<platform::TableView>(window->bounds());
    plain->setDataSource(&rows);
    window->addSubview(plain);
    size_t shown = 0, read = 0;
    kivobench::runPaired(
        state, 1, [&] { shown = openPageBackAndScroll(*window); },
        [&] { read = readPagesAndScroll(raw, rows, *plain); });
    state.counters["rows"] = static_cast<double>(shown);
    state.counters["raw_rows"] = static_cast<double>(read);

    plain->setDataSource(nullptr);
    plain->removeFromSuperview();
    window.reset();
    kivobench::releaseApplication();
  }
}
BENCHMARK(BM_ConversationOpenPageBackAndScrollBesidePlainTable)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
