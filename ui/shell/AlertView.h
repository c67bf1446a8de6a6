#pragma once
// The application's alert, which carries the caller's tag and identifier to its delegate when the user answers it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Alerts.h"

// An alert that carries the caller's context to its delegate: a number tag and an identifier of any kind,
// both owned by the alert and released with it.
class AlertView : public platform::AlertView {
 public:
  using platform::AlertView::AlertView;
  std::string className() const override { return "AlertView"; }

  const std::optional<int64_t>& iTag() const { return iTag_; }
  void setITag(std::optional<int64_t> tag) { iTag_ = tag; }
  const platform::Value& ident() const { return ident_; }
  void setIdent(platform::Value ident) { ident_ = std::move(ident); }

 private:
  std::optional<int64_t> iTag_;
  platform::Value ident_;
};
