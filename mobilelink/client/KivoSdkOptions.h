#pragma once
// What the SDK's process-wide objects are built with, for tools and tests that run the SDK against other
// servers or devices. Taken when the first getSDKClient builds the SDK; later changes wait for a rebuild.
#include <functional>
#include <memory>

#include "mobilelink/client/AudioEngine.h"
#include "mobilelink/client/StatSdk.h"

struct KivoSdkOptions {
  // The audio engine of the media manager; empty: the real engine.
  std::function<std::unique_ptr<AudioEngine>()> audioEngine;
  // Where the call statistics go.
  StatServerConfig statServer;
};

void setKivoSdkOptions(KivoSdkOptions options);
