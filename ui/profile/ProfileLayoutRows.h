#pragma once
// The pieces the profile screens' layouts are made of: the row band with its title and line, its labels,
// a button over a whole row, and an action wired to a tap. Used by the layout builders only.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"

namespace profilelayout {

inline constexpr float kWidth = 320;
inline constexpr float kRowHeight = 40;
inline constexpr float kTitleX = 12;
inline constexpr float kTitleWidth = 70;
inline constexpr float kValueX = 86;
inline constexpr float kValueWidth = 200;

inline std::shared_ptr<platform::Label> label(const platform::Rect& frame, const std::string& text,
                                              float size = 15,
                                              platform::Color color = platform::Color::darkGray()) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setText(text);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(color);
  return l;
}

// A row: a white band with its title on the left and a thin line under it.
inline std::shared_ptr<platform::View> row(float y, const std::string& title, float height = kRowHeight) {
  using platform::Color;
  using platform::Rect;
  auto r = std::make_shared<platform::View>(Rect(0, y, kWidth, height));
  r->setBackgroundColor(Color::whiteColor());
  r->addSubview(label(Rect(kTitleX, 10, kTitleWidth, 20), title, 15, Color::gray()));
  auto line = std::make_shared<platform::View>(Rect(kTitleX, height - 1, kWidth - kTitleX, 1));
  line->setBackgroundColor(Color::white(0.88f));
  r->addSubview(line);
  return r;
}

// A button over a whole row (the row's picker opens from it).
inline std::shared_ptr<platform::Button> rowButton(platform::View& r, const std::string& name) {
  auto b = std::make_shared<platform::Button>(platform::Rect(0, 0, kWidth, r.frame().height()));
  b->setAccessibilityLabel(name);
  r.addSubview(b);
  return b;
}

template <class T, class F>
void onTap(platform::Control& control, T* owner, const char* name, F action) {
  if (owner)
    control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                      platform::ControlEventTouchUpInside);
}

}  // namespace profilelayout
