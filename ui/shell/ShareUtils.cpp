#include "ui/shell/ShareUtils.h"

#include "ui/shell/ShellConfig.h"

std::string ShareUtils::generateChannelShareUrl(uint32_t topSid, uint32_t sid) {
  return "http://" + ShellConfig::current().webSiteDomain + "/go.html#" + std::to_string(topSid) + "/" +
         std::to_string(sid);
}
