#include "ui/shell/FirstResponderView.h"

platform::View* firstResponderView(platform::View* view) {
  if (!view) return nullptr;
  if (view->isFirstResponder()) return view;
  for (const auto& subview : view->subviews())
    if (platform::View* found = firstResponderView(subview.get())) return found;
  return nullptr;
}
