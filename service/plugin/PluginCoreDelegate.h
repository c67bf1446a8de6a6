#pragma once
// What the plug-in web service client hands the plug-in model: the directory, newest and older outlines,
// content pages and subscription answers.
#include <cstdint>
#include <memory>
#include <vector>

#include "service/plugin/PluginRecords.h"

// What the plug-in web service client hands on: one callback per kind of answer.
class PluginCoreDelegate {
 public:
  using Plugins = std::vector<std::shared_ptr<PluginItem>>;
  using Outlines = std::vector<std::shared_ptr<PluginOutlineItem>>;

  virtual ~PluginCoreDelegate() = default;
  // The directory (never empty).
  virtual void onQueriedPluginList(const Plugins& plugins) = 0;
  // The newest outline of one plug-in.
  virtual void onQueriedLatestOutlineItem(const std::shared_ptr<PluginOutlineItem>& outline) = 0;
  // One page of older outlines (possibly empty), with the appId it was asked for.
  virtual void onQueriedOutLineList(const Outlines& outlines, int64_t appId) = 0;
  // One page of a content.
  virtual void onQueriedContent(const std::shared_ptr<PluginAppContent>& content) = 0;
  // A subscription answer, whatever its code: the appId and type asked for, and the answer's "code" (0
  // when absent).
  virtual void onQueriedSubscribed(int64_t appId, int64_t scribeType, int64_t resCode) = 0;
};
