#pragma once
// A bound outside account and a share template as the social service answers them, and the share core's
// delegate calls that deliver those answers to the share model.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// One bound outside account as the service returns it, or one account's public information (then without
// the private text). A text whose bytes were not UTF-8 is missing.
class WeiBoInfo : public platform::Object {
 public:
  std::string className() const override { return "WeiBoInfo"; }
  int type = 0;
  std::optional<std::string> publicContent;
  std::optional<std::string> privateContent;
};

// One share template of the service.
class WeiBoShareTemplate : public platform::Object {
 public:
  std::string className() const override { return "WeiBoShareTemplate"; }
  uint32_t type = 0;
  std::optional<std::string> content;
};

using WeiBoInfoList = std::vector<std::shared_ptr<WeiBoInfo>>;
using WeiBoShareTemplateList = std::vector<std::shared_ptr<WeiBoShareTemplate>>;

// The answers of the social service about bound accounts; every one is optional (the defaults do
// nothing). Called on the main thread.
class WeiboShareCoreDelegate {
 public:
  virtual ~WeiboShareCoreDelegate() = default;
  virtual void handleWeiboInfo(const WeiBoInfoList& /*accounts*/) {}
  virtual void handleWeiboPublicInfo(const WeiBoInfoList& /*accounts*/) {}
  virtual void handleWeiboTemplateInfo(const WeiBoShareTemplateList& /*templates*/) {}
  virtual void handleWeiboUnBindResult(int /*result*/, int /*weiboType*/) {}
  virtual void handleWeiboBindResult(int /*result*/, int /*weiboType*/) {}
};
