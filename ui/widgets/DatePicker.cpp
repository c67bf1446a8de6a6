/*
 * Loads the picker panel from its layout, finds the date wheels in it by tag and reports the
 * user's choice to the delegate. Each use of the wheels tolerates a panel without them.
 */
#include "ui/widgets/DatePicker.h"

#include "platform/ui/Layouts.h"

DatePicker::DatePicker(DatePickerDelegate* delegate) : delegate_(delegate) {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed("DatePicker", this);
  auto panel = platform::Layouts::first<platform::View>(objects);
  if (panel) wheels_ = dynamic_cast<platform::DatePicker*>(panel->viewWithTag(kWheelsTag));
  usePanel(panel);
  if (wheels_) wheels_->setDate(platform::Date::now());
}

// An absent date leaves the wheels where they are, and a mode outside the platform's range keeps
// the current one.
void DatePicker::setDate(const std::optional<platform::Date>& date, int mode) {
  if (!wheels_) return;
  if (date) wheels_->setDate(*date);
  if (mode >= 0 && mode <= static_cast<int>(platform::DatePickerMode::CountDownTimer))
    wheels_->datePickerMode = static_cast<platform::DatePickerMode>(mode);
}

platform::Date DatePicker::date() const { return wheels_ ? wheels_->date() : platform::Date::now(); }

void DatePicker::cancelPressed() {
  // The overlay is kept alive through the call: the delegate may drop its last reference.
  auto keep = sharedFromThis();
  // The delegate hears first, while the overlay is still shown; hiding follows.
  if (delegate_) delegate_->onDatePickCanceled(*this);
  hide();
}

void DatePicker::confirmPressed() {
  auto keep = sharedFromThis();
  if (delegate_) delegate_->onDatePickDone(*this, date());
  hide();
}
