#pragma once
// The shared frame of the date and location pickers: the dimmed screen and the bottom panel with cancel and confirm.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"

// The shared frame of the pickers: over the covered view a black layer at opacity 0.6, and at the bottom
// a panel with a cancel and a confirm button over the picker wheels.
class PickerOverlay : public platform::View {
 public:
  PickerOverlay();
  std::string className() const override { return "PickerOverlay"; }

  // Covers the view and shows the panel at its bottom.
  void showInView(platform::View* view);
  void hide();
  bool isShown() const { return superview() != nullptr; }

  platform::View* dimLayer() const { return dim_.get(); }
  platform::View* panel() const { return panel_.get(); }
  platform::Button* cancelButton() const { return cancel_.get(); }
  platform::Button* confirmButton() const { return confirm_.get(); }

  static constexpr float kDimOpacity = 0.6f;
  // Tags of the parts of a picker panel layout.
  static constexpr int kCancelTag = 1;
  static constexpr int kConfirmTag = 2;
  static constexpr int kWheelsTag = 3;
  static constexpr float kBarHeight = 44;

  // A panel: the bar with its two buttons and, under it, the wheels view given.
  static std::shared_ptr<platform::View> makePanel(const std::shared_ptr<platform::View>& wheels);
  // Registers the widgets' layout resources ("DatePicker") unless they are registered.
  static void registerLayouts();

 protected:
  // Uses a panel made by makePanel (or loaded from a layout): finds its buttons and wires them.
  void usePanel(std::shared_ptr<platform::View> panel);
  virtual void cancelPressed() = 0;
  virtual void confirmPressed() = 0;

 private:
  std::shared_ptr<platform::View> dim_;
  std::shared_ptr<platform::View> panel_;
  std::shared_ptr<platform::Button> cancel_;
  std::shared_ptr<platform::Button> confirm_;
};
