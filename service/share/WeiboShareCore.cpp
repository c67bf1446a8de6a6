#include "service/share/WeiboShareCore.h"

WeiboShareCore::WeiboShareCore() : WeiboShareCore(std::make_unique<WeiboShareWrapper>()) {}

WeiboShareCore::WeiboShareCore(std::unique_ptr<WeiboShareWrapper> wrapper) : wrapper_(std::move(wrapper)) {
  wrapper_->setDelegate(this);
}

WeiboShareCore::~WeiboShareCore() { wrapper_->setDelegate(nullptr); }

void WeiboShareCore::handleWeiboInfo(const WeiBoInfoList& accounts) {
  if (auto* d = delegate()) d->handleWeiboInfo(accounts);
}
void WeiboShareCore::handleWeiboPublicInfo(const WeiBoInfoList& accounts) {
  if (auto* d = delegate()) d->handleWeiboPublicInfo(accounts);
}
void WeiboShareCore::handleWeiboTemplateInfo(const WeiBoShareTemplateList& templates) {
  if (auto* d = delegate()) d->handleWeiboTemplateInfo(templates);
}
void WeiboShareCore::handleWeiboUnBindResult(int result, int weiboType) {
  if (auto* d = delegate()) d->handleWeiboUnBindResult(result, weiboType);
}
void WeiboShareCore::handleWeiboBindResult(int result, int weiboType) {
  if (auto* d = delegate()) d->handleWeiboBindResult(result, weiboType);
}
