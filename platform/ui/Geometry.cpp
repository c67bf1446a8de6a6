#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace platform {

bool Rect::contains(const Rect& r) const {
  return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const {
  return !isEmpty() && !r.isEmpty() && r.minX() < maxX() && minX() < r.maxX() && r.minY() < maxY() &&
         minY() < r.maxY();
}

Rect Rect::intersection(const Rect& r) const {
  if (!intersects(r)) return Rect();
  float x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
  float x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& r) const {
  if (isEmpty()) return r;
  if (r.isEmpty()) return *this;
  float x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
  float x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect insetRect(const Rect& r, const EdgeInsets& in) {
  return Rect(r.x() + in.left, r.y() + in.top, r.width() - in.left - in.right, r.height() - in.top - in.bottom);
}

AffineTransform AffineTransform::rotation(double radians) {
  double c = std::cos(radians), s = std::sin(radians);
  // Snap the quarter turns so that turned views keep whole-point frames.
  if (std::fabs(c) < 1e-12) c = 0;
  if (std::fabs(s) < 1e-12) s = 0;
  return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
AffineTransform AffineTransform::translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
  return {a * t.a + b * t.c,          a * t.b + b * t.d,          c * t.a + d * t.c,
          c * t.b + d * t.d,          tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const {
  double det = a * d - b * c;
  if (std::fabs(det) < 1e-12) return *this;
  return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

bool AffineTransform::isIdentity() const { return *this == AffineTransform(); }

Point AffineTransform::apply(Point p) const {
  return {static_cast<float>(a * p.x + c * p.y + tx), static_cast<float>(b * p.x + d * p.y + ty)};
}

Size AffineTransform::apply(Size s) const {
  return {static_cast<float>(a * s.width + c * s.height), static_cast<float>(b * s.width + d * s.height)};
}

Rect AffineTransform::apply(const Rect& r) const {
  Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Point& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Value valueWithRect(const Rect& r) {
  Value v;
  v.set("x", static_cast<double>(r.x()));
  v.set("y", static_cast<double>(r.y()));
  v.set("width", static_cast<double>(r.width()));
  v.set("height", static_cast<double>(r.height()));
  return v;
}

Rect rectFromValue(const Value& v) {
  return Rect(static_cast<float>(v["x"].asDouble()), static_cast<float>(v["y"].asDouble()),
              static_cast<float>(v["width"].asDouble()), static_cast<float>(v["height"].asDouble()));
}

std::string describe(const Point& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%g, %g}", p.x, p.y);
  return buf;
}
std::string describe(const Size& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%g, %g}", s.width, s.height);
  return buf;
}
std::string describe(const Rect& r) { return "{" + describe(r.origin) + ", " + describe(r.size) + "}"; }

}  // namespace platform
