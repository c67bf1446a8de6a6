#pragma once
// The call records in chat texts, shown as readable text with the talk time and an icon; the rich-text engine gets
// them from the application model.
#include <memory>
#include <optional>
#include <string>

#include "ui/widgets/richtext/RichTextProviders.h"

// Call records in chat texts: the call-log markup shown as its readable text (with the talk time where the
// call had one) and its icon, instead of as written.
class ImCallRecords : public CallRecordProvider {
 public:
  std::optional<std::string> displayText(const std::string& markup) override;
  std::shared_ptr<platform::Image> icon(const std::string& markup) override;
};
