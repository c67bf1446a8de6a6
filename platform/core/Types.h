#pragma once
// The byte vector and the block (a function of no arguments) that the platform's queues, loops and buffers pass.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

using Bytes = std::vector<uint8_t>;
using Block = std::function<void()>;

}  // namespace platform
