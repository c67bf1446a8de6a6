#pragma once
// The fixture of screen tests: a key window the size of the screen, the screen driver, the log in memory and
// the test's screenshots; with a call log for checking the order of calls.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "testing/fixture/KivoTest.h"
#include "testing/screen/ScreenDriver.h"

namespace kivotest {

// A test with a visible key window the size of the screen, the screen driver, and the log kept in memory.
class ScreenTest : public KivoTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Shows a controller as the window's root.
  void show(const std::shared_ptr<platform::ViewController>& controller);
  bool logged(const std::string& text) const { return log_->contains(text); }
  // This test's folder for pictures of its screens, under the build tree (<build>/screens/Suite.Test).
  static std::string screensDirectory();
  // Writes the screen now as <name>.png in that folder; the path, or "" when it cannot be written.
  std::string screenshot(const std::string& name);
  // A recorder writing the test's screens into that folder as they change (started; stopped at the end).
  platform::ScreenRecorder& recordScreens();

  std::shared_ptr<platform::Window> window;
  ScreenDriver driver;

 private:
  std::shared_ptr<platform::MemoryLogWriter> log_;
  std::unique_ptr<platform::ScreenRecorder> recorder_;
};

// Records calls as lines ("A.viewWillAppear(1)") so that tests compare orders.
class CallLog {
 public:
  void add(const std::string& line) { lines_.push_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace kivotest
