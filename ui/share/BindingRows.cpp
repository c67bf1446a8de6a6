/*
 * Builds the grey page and the white cards for lists of share targets; callers place the cards and
 * add their own controls.
 */
#include "ui/share/BindingRows.h"

#include "platform/ui/Controls.h"

using platform::Rect;

namespace {

constexpr float kWidth = 320;
// Comes to 416, a starting height only: the flexible mask lets the page follow its parent.
constexpr float kRootHeight = 480 - 20 - 44;

}  // namespace

std::shared_ptr<platform::View> bindingListPage() {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kRootHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(platform::Color::white(0.95f));
  return root;
}

std::shared_ptr<platform::View> bindingRowCard(const Rect& frame, const char* title, float nameTop) {
  auto row = std::make_shared<platform::View>(frame);
  row->setBackgroundColor(platform::Color::whiteColor());
  row->layer().cornerRadius = 5;
  // Ends at x = 84, so further controls should start beyond that.
  auto name = std::make_shared<platform::Label>(Rect(12, nameTop, 72, 22));
  name->setText(title);
  name->setFont(platform::Font::systemFontOfSize(15));
  row->addSubview(name);
  return row;
}
