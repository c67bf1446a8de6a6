#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

using Bytes = std::vector<uint8_t>;
using Block = std::function<void()>;

}  // namespace platform
