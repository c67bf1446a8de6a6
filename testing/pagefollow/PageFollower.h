#pragma once
// The display's page as the browser runs it, for tests: it follows the event stream, takes each update the
// stream carries or fetches the frame since the one it shows, and draws every update over the frame before,
// so that a test compares what the page shows with the screen drawn whole.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/ThreadAnnotations.h"
#include "platform/graphics/Image.h"

namespace kivotest {

// Follows a display's page on a thread of its own from construction to destruction. The display's frames
// are drawn on the main loop: the test turns it (runUntil) while it waits for `shown()`.
class PageFollower {
 public:
  PageFollower(int port, std::string token);
  ~PageFollower();
  PageFollower(const PageFollower&) = delete;
  PageFollower& operator=(const PageFollower&) = delete;

  // The generation the composed frame shows (0 before the first).
  uint64_t shown() const;
  // What the page shows now: every update drawn over the one before (nullptr before the first).
  std::shared_ptr<platform::Image> composed() const;
  // Updates that came out of step with what was shown (the page then fetches the whole frame).
  int outOfStep() const;

  struct State;  // shared with the reading thread

 private:
  void run();
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// The pixels whose colours differ between two pictures of one size (every pixel when the sizes differ) by
// more than a step of one channel: a part of the screen drawn alone can round a scaled picture's blend one
// step from the whole drawing.
int64_t differingPixels(const platform::Image& a, const platform::Image& b);

}  // namespace kivotest
