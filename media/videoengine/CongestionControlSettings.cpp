/*
 * Fetches and resets the settings through one SharedObject holder, so a reset decides what the
 * next instance() call returns.
 */
#include "media/videoengine/CongestionControlSettings.h"

#include "platform/core/Singletons.h"

namespace videosdk {

CongestionControlSettings& CongestionControlSettings::instance() {
  return platform::SharedObject<CongestionControlSettings>::get("CongestionControlSettings");
}

void CongestionControlSettings::resetSharedObject() { platform::SharedObject<CongestionControlSettings>::reset(); }

}  // namespace videosdk
