#pragma once
// A category tab of the live hall with its sub-categories, as the live-show service gives it and the live
// cache keeps it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// A category tab of the live hall, with its sub-categories. Numbers are as the live-show service gave them.
class LiveCategory : public platform::Object {
 public:
  std::string className() const override { return "LiveCategory"; }

  // The category's id (the service's tab id).
  std::optional<int64_t> cateId() const { return cateId_; }
  void setCateId(std::optional<int64_t> v) { cateId_ = v; }
  // Live shows in the category.
  std::optional<int64_t> liveCount() const { return liveCount_; }
  void setLiveCount(std::optional<int64_t> v) { liveCount_ = v; }
  // 0 for a top category, 1 for a sub-category.
  std::optional<int64_t> parentLevel() const { return parentLevel_; }
  void setParentLevel(std::optional<int64_t> v) { parentLevel_ = v; }
  // Address of the category's icon.
  const std::optional<std::string>& cateIcon() const { return cateIcon_; }
  void setCateIcon(std::optional<std::string> v) { cateIcon_ = std::move(v); }
  // Id of the parent category (of a sub-category).
  std::optional<int64_t> parentId() const { return parentId_; }
  void setParentId(std::optional<int64_t> v) { parentId_ = v; }
  // The category's name.
  const std::optional<std::string>& cateName() const { return cateName_; }
  void setCateName(std::optional<std::string> v) { cateName_ = std::move(v); }
  // The sub-categories, in the service's order; empty when there are none.
  const std::vector<std::shared_ptr<LiveCategory>>& subCates() const { return subCates_; }
  void setSubCates(std::vector<std::shared_ptr<LiveCategory>> v) { subCates_ = std::move(v); }

 private:
  std::optional<int64_t> cateId_;
  std::optional<int64_t> liveCount_;
  std::optional<int64_t> parentLevel_;
  std::optional<std::string> cateIcon_;
  std::optional<int64_t> parentId_;
  std::optional<std::string> cateName_;
  std::vector<std::shared_ptr<LiveCategory>> subCates_;
};
