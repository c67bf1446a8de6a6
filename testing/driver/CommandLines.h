#pragma once
// The command side of a driver executable: lines read from stdin on the main loop, each handed over as its
// first word and the rest; "quit" or the end of stdin stops the loop.
#include <functional>
#include <sstream>
#include <string>

namespace platform {
class RunLoop;
}

namespace kivotest {

void WatchCommandLines(platform::RunLoop& loop,
                       std::function<void(const std::string& command, std::istringstream& rest)> handle);

}  // namespace kivotest
