#include "ui/shell/ImCallRecords.h"

#include "platform/ui/Controls.h"
#include "service/im/core/KvPhoneUtil.h"

std::optional<std::string> ImCallRecords::displayText(const std::string& markup) {
  return KvPhoneUtil::convertToReadableText(markup);
}

std::shared_ptr<platform::Image> ImCallRecords::icon(const std::string& markup) {
  const auto name = KvPhoneUtil::convertTypeToImgName(KvPhoneUtil::getCallLogType(markup));
  return name ? platform::imageNamed(*name) : nullptr;
}
