#include "service/im/core/ImClientInfo.h"

#include "platform/core/Clock.h"

ImClientInfo::ImClientInfo() {
  timestamp_.set(static_cast<uint32_t>(platform::Clock::current().nowSeconds()));
}
