#include "ui/widgets/LocationPicker.h"

LocationPicker::LocationPicker(LocationPickerDelegate* delegate) : delegate_(delegate) {
  wheels_ = std::make_shared<platform::PickerView>();
  wheels_->setDataSource(this);
  wheels_->setDelegate(this);
  wheels_->showsSelectionIndicator = true;
  usePanel(makePanel(wheels_));
  wheels_->reloadAllComponents();
}

LocationPicker::~LocationPicker() {
  wheels_->setDataSource(nullptr);
  wheels_->setDelegate(nullptr);
}

const LocationProvince* LocationPicker::selectedProvince() const {
  const auto& provinces = LocationKit::sharedObject().provinces();
  int row = wheels_->selectedRowInComponent(0);
  return row >= 0 && row < static_cast<int>(provinces.size()) ? &provinces[row] : nullptr;
}

int64_t LocationPicker::selectedProvinceId() const {
  const LocationProvince* p = selectedProvince();
  return p ? p->id : 0;
}

int64_t LocationPicker::selectedCityId() const {
  const LocationProvince* p = selectedProvince();
  int row = wheels_->selectedRowInComponent(1);
  return p && row >= 0 && row < static_cast<int>(p->cities.size()) ? p->cities[row].id : 0;
}

void LocationPicker::setProvince(const std::optional<int64_t>& provinceId,
                                 const std::optional<int64_t>& cityId) {
  const auto& provinces = LocationKit::sharedObject().provinces();
  int provinceRow = 0;
  for (size_t i = 0; i < provinces.size(); ++i)
    if (provinces[i].id == provinceId.value_or(0)) provinceRow = static_cast<int>(i);
  wheels_->selectRow(provinceRow, 0, false);
  wheels_->reloadComponent(1);
  int cityRow = 0;
  if (const LocationProvince* p = selectedProvince())
    for (size_t i = 0; i < p->cities.size(); ++i)
      if (p->cities[i].id == cityId.value_or(0)) cityRow = static_cast<int>(i);
  wheels_->selectRow(cityRow, 1, false);
}

int LocationPicker::numberOfComponentsInPickerView(platform::PickerView&) { return 2; }

int LocationPicker::numberOfRowsInComponent(platform::PickerView&, int component) {
  if (component == 0) return static_cast<int>(LocationKit::sharedObject().provinces().size());
  const LocationProvince* p = selectedProvince();
  return p ? static_cast<int>(p->cities.size()) : 0;
}

std::string LocationPicker::titleForRow(platform::PickerView&, int row, int component) {
  const auto& provinces = LocationKit::sharedObject().provinces();
  if (component == 0) return row >= 0 && row < static_cast<int>(provinces.size()) ? provinces[row].name : "";
  const LocationProvince* p = selectedProvince();
  return p && row >= 0 && row < static_cast<int>(p->cities.size()) ? p->cities[row].name : "";
}

void LocationPicker::didSelectRow(platform::PickerView& picker, int, int component) {
  // A new province brings its own cities, starting from the first.
  if (component != 0) return;
  picker.reloadComponent(1);
  picker.selectRow(0, 1, false);
}

void LocationPicker::cancelPressed() {
  auto keep = sharedFromThis();
  if (delegate_) delegate_->onLocationPickCanceled(*this);
  hide();
}

void LocationPicker::confirmPressed() {
  auto keep = sharedFromThis();
  if (delegate_) delegate_->onLocationPickDone(*this, selectedProvinceId(), selectedCityId());
  hide();
}
