// The call front over the process's own roads: the channel protocol on the shared link, the mobile link on
// the SDK's one client, and the hybrid road over both.
#include "platform/core/Log.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/call/CallCore.h"
#include "service/im/call/HybridCallCore.h"
#include "service/im/call/SDKCallCore.h"
#include "service/link/ProtoLink.h"

CallCore::CallCore() {
  SDKCallCore::createWithLink(ProtoLink::shared(), CoreStorage::shared());
  KivoCallCore::createWithStorage(CoreStorage::shared());
  HybridCallCore::create();
  roads_.sdk = SDKCallCore::sharedInstance();
  roads_.kivo = KivoCallCore::sharedInstance();
  roads_.hybrid = HybridCallCore::sharedInstance();
  roads_.client = &KivoMobileSDK::getSDKClient();
  if (SDKCallCore* sdk = SDKCallCore::sharedInstance()) sdk->setDelegate(this);
  if (roads_.kivo) roads_.kivo->setDelegate(this);
  releaseRoads_ = [this] {
    if (SDKCallCore* sdk = SDKCallCore::sharedInstance(); sdk && sdk->delegate() == this)
      sdk->setDelegate(nullptr);
    // The hybrid road goes first: it refers to the other two.
    HybridCallCore::destroy();
    SDKCallCore::destroy();
    KivoCallCore::destroy();
  };
}

// The hybrid road of the process, over the two roads' instances (made first by the call front).
void HybridCallCore::create() {
  SDKCallCore* sdk = SDKCallCore::sharedInstance();
  KivoCallCore* kivo = KivoCallCore::sharedInstance();
  if (!sdk || !kivo) {
    logError("HybridCallCore", "create without its two roads");
    return;
  }
  createOver(*sdk, *kivo);
}
