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

// The account row of the homepage and the information editor: the passport, or the phone mark and number,
// and the button that fetches the account for a PC login.
struct AccountRow {
  std::shared_ptr<platform::View> row;
  std::shared_ptr<platform::Label> passport;
  std::shared_ptr<platform::ImageView> phoneIcon;
  std::shared_ptr<platform::Label> phone;
  std::shared_ptr<platform::Button> fetch;
};

inline AccountRow accountRow(float y) {
  using platform::Color;
  using platform::Rect;
  AccountRow a;
  a.row = row(y, "帐号");
  a.passport = label(Rect(kValueX, 10, kValueWidth, 20), "", 15, Color::black());
  a.row->addSubview(a.passport);
  a.phoneIcon = std::make_shared<platform::ImageView>(Rect(kValueX, 12, 16, 16));
  a.phoneIcon->setImage(platform::imageNamed("im_phone"));
  a.row->addSubview(a.phoneIcon);
  a.phone = label(Rect(kValueX + 20, 10, 120, 20), "", 15, Color::black());
  a.row->addSubview(a.phone);
  a.fetch = std::make_shared<platform::Button>(Rect(kWidth - 92, 6, 80, 28));
  a.fetch->setTitle("查看帐号", platform::ControlStateNormal);
  a.fetch->setTitleColor(Color::rgba(0.1f, 0.45f, 0.85f), platform::ControlStateNormal);
  a.fetch->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  a.row->addSubview(a.fetch);
  return a;
}

template <class T, class F>
void onTap(platform::Control& control, T* owner, const char* name, F action) {
  if (owner)
    control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                      platform::ControlEventTouchUpInside);
}

}  // namespace profilelayout
