#pragma once
// The date picker over a dimmed screen, where the user picks his birthday on his homepage or information screen.
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "ui/widgets/PickerOverlay.h"

class DatePicker;

class DatePickerDelegate {
 public:
  virtual ~DatePickerDelegate() = default;
  virtual void onDatePickCanceled(DatePicker& picker) = 0;
  virtual void onDatePickDone(DatePicker& picker, const platform::Date& date) = 0;
};

// A date chosen over a dimmed screen, from the layout resource "DatePicker". Today is preselected.
class DatePicker : public PickerOverlay {
 public:
  explicit DatePicker(DatePickerDelegate* delegate);
  std::string className() const override { return "DatePicker"; }

  DatePickerDelegate* delegate() const { return delegate_; }
  void setDelegate(DatePickerDelegate* delegate) { delegate_ = delegate; }
  // Keeps the date only when there is one; the mode is the platform picker's (1: the date only).
  void setDate(const std::optional<platform::Date>& date, int mode);
  platform::Date date() const;
  platform::DatePicker* wheels() const { return wheels_; }

 private:
  void cancelPressed() override;
  void confirmPressed() override;
  DatePickerDelegate* delegate_;
  platform::DatePicker* wheels_ = nullptr;
};
