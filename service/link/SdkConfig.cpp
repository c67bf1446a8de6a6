/*
 * Passes each service switch straight to the shared CoreStorage and keeps nothing itself, so a
 * repeated call overwrites the earlier value and readers ask CoreStorage.
 */
#include "service/link/SdkConfig.h"

#include "service/types/account/CoreStorage.h"

void SdkConfig::setSupportQun(bool support) { CoreStorage::sharedObject().setSupportQun(support); }
void SdkConfig::setSupportIm(bool support) { CoreStorage::sharedObject().setSupportIm(support); }
void SdkConfig::setSupportSocialNotice(bool support) {
  CoreStorage::sharedObject().setSupportSocialNotice(support);
}
void SdkConfig::setSupportVideo(bool support) { CoreStorage::sharedObject().setSupportVideo(support); }
