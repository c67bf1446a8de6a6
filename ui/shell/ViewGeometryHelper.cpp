#include "ui/shell/ViewGeometryHelper.h"

float width(const platform::View* view) { return view ? view->frame().width() : 0; }
float height(const platform::View* view) { return view ? view->frame().height() : 0; }
float x(const platform::View* view) { return view ? view->frame().x() : 0; }
float y(const platform::View* view) { return view ? view->frame().y() : 0; }
float bottom(const platform::View* view) { return view ? view->frame().y() + view->frame().height() : 0; }

void setWidth(platform::View* view, float width) {
  if (!view) return;
  const platform::Rect f = view->frame();
  view->setFrame(platform::Rect(f.x(), f.y(), width, f.height()));
}

void setHeight(platform::View* view, float height) {
  if (!view) return;
  const platform::Rect f = view->frame();
  view->setFrame(platform::Rect(f.x(), f.y(), f.width(), height));
}

void setX(platform::View* view, float x) {
  if (!view) return;
  const platform::Rect f = view->frame();
  view->setFrame(platform::Rect(x, f.y(), f.width(), f.height()));
}

void setY(platform::View* view, float y) {
  if (!view) return;
  const platform::Rect f = view->frame();
  view->setFrame(platform::Rect(f.x(), y, f.width(), f.height()));
}
