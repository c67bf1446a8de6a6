#pragma once
// The location picker over a dimmed screen, where the user chooses his province and city for his profile.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/widgets/LocationKit.h"
#include "ui/widgets/PickerOverlay.h"

class LocationPicker;

class LocationPickerDelegate {
 public:
  virtual ~LocationPickerDelegate() = default;
  virtual void onLocationPickCanceled(LocationPicker& picker) = 0;
  virtual void onLocationPickDone(LocationPicker& picker, int64_t provinceId, int64_t cityId) = 0;
};

// A province and city chosen over a dimmed screen, on two wheels filled from the location table.
class LocationPicker : public PickerOverlay,
                       private platform::PickerViewDataSource,
                       private platform::PickerViewDelegate {
 public:
  explicit LocationPicker(LocationPickerDelegate* delegate);
  ~LocationPicker() override;
  std::string className() const override { return "LocationPicker"; }

  LocationPickerDelegate* delegate() const { return delegate_; }
  void setDelegate(LocationPickerDelegate* delegate) { delegate_ = delegate; }
  // Preselects the province and city with these ids (none is read as 0); an unknown id selects the first.
  void setProvince(const std::optional<int64_t>& provinceId, const std::optional<int64_t>& cityId);
  int64_t selectedProvinceId() const;
  int64_t selectedCityId() const;
  platform::PickerView* wheels() const { return wheels_.get(); }

 private:
  void cancelPressed() override;
  void confirmPressed() override;
  int numberOfComponentsInPickerView(platform::PickerView& picker) override;
  int numberOfRowsInComponent(platform::PickerView& picker, int component) override;
  std::string titleForRow(platform::PickerView& picker, int row, int component) override;
  void didSelectRow(platform::PickerView& picker, int row, int component) override;
  const LocationProvince* selectedProvince() const;

  LocationPickerDelegate* delegate_;
  std::shared_ptr<platform::PickerView> wheels_;
};
