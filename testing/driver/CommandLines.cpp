/*
 * Cuts standard input into lines as the loop finds it readable, and calls the handler for each in
 * turn from the loop's callback.
 */
#include "testing/driver/CommandLines.h"

#include <poll.h>
#include <unistd.h>

#include <memory>

#include "platform/core/RunLoop.h"

namespace kivotest {

void WatchCommandLines(platform::RunLoop& loop,
                       std::function<void(const std::string& command, std::istringstream& rest)> handle) {
  // The callback outlives this call, so it shares ownership of the buffer, where an unfinished
  // line waits for the next read.
  auto pending = std::make_shared<std::string>();
  loop.watchFd(STDIN_FILENO, POLLIN, [&loop, pending, handle = std::move(handle)](int fd, short) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      loop.stop();
      return;
    }
    pending->append(buffer, size_t(n));
    size_t end;
    while ((end = pending->find('\n')) != std::string::npos) {
      std::istringstream in(pending->substr(0, end));
      pending->erase(0, end + 1);
      // An empty line reaches the handler as an empty command.
      std::string command;
      in >> command;
      if (command == "quit") {
        loop.stop();
      } else {
        handle(command, in);
      }
    }
  });
}

}  // namespace kivotest
