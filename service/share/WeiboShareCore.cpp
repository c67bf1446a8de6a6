#include "service/share/WeiboShareCore.h"
#include "platform/core/MainThread.h"

WeiboShareCore::WeiboShareCore() : WeiboShareCore(std::make_unique<WeiboShareWrapper>()) {}

WeiboShareCore::WeiboShareCore(std::unique_ptr<WeiboShareWrapper> wrapper) : wrapper_(std::move(wrapper)) {
  wrapper_->setDelegate(this);
}

WeiboShareCore::~WeiboShareCore() { wrapper_->setDelegate(nullptr); }

void WeiboShareCore::handleWeiboInfo(const WeiBoInfoList& accounts) {
  platform::assertMainThread();
  if (auto* d = delegate()) d->handleWeiboInfo(accounts);
}
void WeiboShareCore::handleWeiboPublicInfo(const WeiBoInfoList& accounts) {
  platform::assertMainThread();
  if (auto* d = delegate()) d->handleWeiboPublicInfo(accounts);
}
void WeiboShareCore::handleWeiboTemplateInfo(const WeiBoShareTemplateList& templates) {
  platform::assertMainThread();
  if (auto* d = delegate()) d->handleWeiboTemplateInfo(templates);
}
void WeiboShareCore::handleWeiboUnBindResult(int result, int weiboType) {
  platform::assertMainThread();
  if (auto* d = delegate()) d->handleWeiboUnBindResult(result, weiboType);
}
void WeiboShareCore::handleWeiboBindResult(int result, int weiboType) {
  platform::assertMainThread();
  if (auto* d = delegate()) d->handleWeiboBindResult(result, weiboType);
}
