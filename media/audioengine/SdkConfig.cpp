#include "media/audioengine/SdkConfig.h"

namespace audiosdk {
namespace {

std::atomic<SdkConfig*> g_instance{nullptr};

}  // namespace

SdkConfig* SdkConfig::getInstance() { return g_instance.load(); }

SdkConfig* SdkConfig::createInstance() {
  SdkConfig* fresh = new SdkConfig();
  delete g_instance.exchange(fresh);
  return fresh;
}

void SdkConfig::releaseInstance() { delete g_instance.exchange(nullptr); }

}  // namespace audiosdk
