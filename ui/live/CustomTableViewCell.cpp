#include "ui/live/CustomTableViewCell.h"

#include "platform/ui/Controls.h"

void CustomTableViewCell::layoutSubviews() {
  platform::TableViewCell::layoutSubviews();
  auto* label = textLabel();
  platform::Rect frame = label->frame();
  frame.size.width = kTextRight - frame.origin.x;
  label->setFrame(frame);
}
