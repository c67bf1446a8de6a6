// The process around a screen benchmark: a fresh application home, and the release of the process's shared
// objects at its end.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"

namespace kivobench {

// Runs what is queued, resets every shared object and runs what their release queued.
inline void releaseSharedObjects() {
  auto& loop = platform::RunLoop::main();
  loop.runUntilIdle();
  platform::DispatchQueue::drainAll();
  platform::Singletons::resetAll();
  platform::DispatchQueue::drainAll();
  loop.runUntilIdle();
}

// A fresh application home whose name starts with `name`, made under the temporary directory, the
// network up and the application launched; the shared objects released and the home removed again when the
// benchmark ends.
class BenchHome {
 public:
  explicit BenchHome(const std::string& name)
      : path_((std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string()) {
    if (!::mkdtemp(path_.data())) {
      path_.resize(path_.size() - 7);
      std::filesystem::create_directories(path_);
    }
    platform::Paths::setHome(path_);
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    platform::Application::sharedApplication().launch(nullptr);
  }
  // The shared objects go first, on every way out of a benchmark (a skipped one too), while their home is
  // still there.
  ~BenchHome() {
    releaseSharedObjects();
    std::filesystem::remove_all(path_);
  }
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;

 private:
  std::string path_;
};

}  // namespace kivobench
