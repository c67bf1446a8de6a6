#pragma once
// The geometry of the view tree: points, rectangles, edge insets and affine transforms, and rectangles as the
// dictionaries they travel in through notification user info.
#include <cmath>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"  // platform::Size

namespace platform {

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}

  float x() const { return origin.x; }
  float y() const { return origin.y; }
  float width() const { return size.width; }
  float height() const { return size.height; }
  float minX() const { return std::fmin(origin.x, origin.x + size.width); }
  float maxX() const { return std::fmax(origin.x, origin.x + size.width); }
  float minY() const { return std::fmin(origin.y, origin.y + size.height); }
  float maxY() const { return std::fmax(origin.y, origin.y + size.height); }
  float midX() const { return origin.x + size.width / 2; }
  float midY() const { return origin.y + size.height / 2; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  // Half-open on the far edges, as the platform tests containment.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  bool contains(const Rect& r) const;
  bool intersects(const Rect& r) const;
  Rect intersection(const Rect& r) const;  // empty (zero) when they do not meet
  Rect unionWith(const Rect& r) const;
  Rect insetBy(float dx, float dy) const { return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy); }
  Rect offsetBy(float dx, float dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
  bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
};

struct EdgeInsets {
  float top = 0;
  float left = 0;
  float bottom = 0;
  float right = 0;
  bool operator==(const EdgeInsets& o) const = default;
};
Rect insetRect(const Rect& r, const EdgeInsets& insets);

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform rotation(double radians);
  static AffineTransform scale(double sx, double sy);
  static AffineTransform translation(double dx, double dy);
  // This transform followed by `then`.
  AffineTransform concat(const AffineTransform& then) const;
  AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
  AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
  AffineTransform translated(double dx, double dy) const { return translation(dx, dy).concat(*this); }
  AffineTransform inverted() const;  // itself when not invertible
  bool isIdentity() const;
  Point apply(Point p) const;
  Size apply(Size s) const;  // signed, no translation
  // The bounding box of the transformed rectangle.
  Rect apply(const Rect& r) const;
  bool operator==(const AffineTransform& o) const = default;
};

// Rectangles travel in notification user info as dictionaries of "x", "y", "width", "height".
Value valueWithRect(const Rect& r);
Rect rectFromValue(const Value& v);

std::string describe(const Point& p);
std::string describe(const Size& s);
std::string describe(const Rect& r);

}  // namespace platform
