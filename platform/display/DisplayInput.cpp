/*
 * Turns the page's JSON into events and replays them on the application's windows, text inputs and
 * lifecycle. parseDisplayInputEvent checks the form of an event without touching any state;
 * deliver then routes it by type to touch, type or press on the main thread. A touch spans several
 * events, so DisplayInput remembers the pointer that is down and the window that took it, and
 * later phases go to that same window. Typing and buttons keep nothing between events: the input
 * and the application's state are looked up each time.
 */
#include "platform/display/DisplayInput.h"

#include <algorithm>
#include <cmath>

#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScreenOrientation.h"
#include "platform/ui/ScreenTouches.h"
#include "platform/ui/TextInput.h"

namespace platform {

namespace {

// The bound is inclusive on both sides: 10000 and -10000 pass, 10001 is refused.
constexpr double kMaxCoordinate = 10000;

// Takes JSON numbers only; a string such as "10" or a boolean is refused instead of being
// converted. The finite test is needed beside the range test, because a comparison with NaN is
// false and would let it through.
std::optional<double> coordinate(const Value& v) {
  if (!v.isInt() && !v.isDouble()) return std::nullopt;
  const double d = v.asDouble();
  if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate) return std::nullopt;
  return d;
}

// Works on bytes. The cast matters where plain char is signed: the bytes of "ü" (0xC3 0xBC) would
// be negative there, hence below 0x20, and every non-ASCII text would be refused.
bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The input that takes typing: the key window's first responder, else the one the keyboard is up for.
TextInputTraits* editingInput() {
  View* responder = nullptr;
  if (Window* key = Window::keyWindow()) responder = key->firstResponder();
  // The keyboard's input is asked only when there is no key window or it has no first responder. A
  // first responder that takes no text ends in null at the cast below, with no second try.
  if (!responder) responder = Keyboard::shared().input();
  return dynamic_cast<TextInputTraits*>(responder);
}

}  // namespace

std::optional<DisplayInputEvent> parseDisplayInputEvent(const std::string& body) {
  auto parsed = Value::fromJson(body);
  // Arrays and bare strings are JSON too, but an event is always an object.
  if (!parsed || !parsed->isDictionary()) return std::nullopt;
  const Value& v = *parsed;
  if (!v["type"].isString()) return std::nullopt;
  const std::string type = v["type"].asString();
  // Fields that do not belong to the event's type keep their defaults, so a reader must look at
  // type first. Members the form does not name are ignored.
  DisplayInputEvent event;
  if (type == "touch") {
    event.type = DisplayInputEvent::Type::Touch;
    if (!v["phase"].isString()) return std::nullopt;
    const std::string phase = v["phase"].asString();
    if (phase == "down") {
      event.phase = DisplayInputEvent::Phase::Down;
    } else if (phase == "move") {
      event.phase = DisplayInputEvent::Phase::Move;
    } else if (phase == "up") {
      event.phase = DisplayInputEvent::Phase::Up;
    } else if (phase == "cancel") {
      event.phase = DisplayInputEvent::Phase::Cancel;
    } else {
      return std::nullopt;
    }
    if (!v["pointer"].isInt()) return std::nullopt;
    event.pointer = v["pointer"].asInt();
    auto x = coordinate(v["x"]);
    auto y = coordinate(v["y"]);
    if (!x || !y) return std::nullopt;
    // Negative points and points past the picture are let through here, since a drag may leave it;
    // touch() decides what they mean for each phase.
    event.point = Point{static_cast<float>(*x), static_cast<float>(*y)};
  } else if (type == "text" || type == "paste") {
    event.type = type == "text" ? DisplayInputEvent::Type::Text : DisplayInputEvent::Type::Paste;
    if (!v["text"].isString()) return std::nullopt;
    event.text = v["text"].asString();
    if (event.text.empty()) return std::nullopt;
    // Typed keys carry characters only; return and backspace come as keys. A paste may hold lines.
    if (event.type == DisplayInputEvent::Type::Text && hasControlCharacter(event.text)) return std::nullopt;
  } else if (type == "key") {
    event.type = DisplayInputEvent::Type::Key;
    // A missing or non-string key becomes an empty name, which matches neither branch and ends in
    // nullopt. The button below is read the same way.
    const std::string key = v["key"].isString() ? v["key"].asString() : "";
    if (key == "return") {
      event.key = DisplayInputEvent::Key::Return;
    } else if (key == "backspace") {
      event.key = DisplayInputEvent::Key::Backspace;
    } else {
      return std::nullopt;
    }
  } else if (type == "button") {
    event.type = DisplayInputEvent::Type::Button;
    const std::string button = v["button"].isString() ? v["button"].asString() : "";
    if (button == "home") {
      event.button = DisplayInputEvent::Button::Home;
    } else if (button == "memoryWarning") {
      event.button = DisplayInputEvent::Button::MemoryWarning;
    } else if (button == "backgroundForeground") {
      event.button = DisplayInputEvent::Button::BackgroundForeground;
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return event;
}

void DisplayInput::deliver(const DisplayInputEvent& event) {
  assertMainThread();
  switch (event.type) {
    case DisplayInputEvent::Type::Touch:
      touch(event);
      break;
    case DisplayInputEvent::Type::Text:
    case DisplayInputEvent::Type::Key:
    case DisplayInputEvent::Type::Paste:
      type(event);
      break;
    case DisplayInputEvent::Type::Button:
      press(event.button);
      break;
  }
}

// Converts the point from the picture as shown to the screen, then starts a touch or continues the
// one that is down. The orientation is read for each event, so after a turn in mid-drag the next
// point is converted by the new one.
void DisplayInput::touch(const DisplayInputEvent& event) {
  const InterfaceOrientation held = shownInterfaceOrientation();
  const Rect picture(Point{0, 0}, shownScreenSize(held));
  // A finger stays on the glass: a pointer dragged off the picture is held at its edge.
  const Point shown{std::clamp(event.point.x, picture.minX(), picture.maxX()),
                    std::clamp(event.point.y, picture.minY(), picture.maxY())};
  const Point p = screenPointFromShown(shown, held);
  if (event.phase == DisplayInputEvent::Phase::Down) {
    if (down_) return;  // one finger: a second pointer is ignored
    // Tests the raw point, not the clamped one: a press beside the picture must not become a touch
    // on its edge, while a later move out there is held at the edge.
    if (!picture.contains(event.point)) return;
    // The window is found on the screen as it is now, whatever the page showed when it was touched.
    Window* window = windowTakingTouchAt(p);
    if (!window) return;
    // The touch is recorded before the window hears of it, so the state is already complete while
    // its handlers run. The window is held weakly and may go away during the touch.
    down_ = true;
    pointer_ = event.pointer;
    // Each touch gets a number of its own: starting from kFirstFinger (1000), the first is 1001,
    // the next 1002.
    ++finger_;
    window_ = window->sharedFromThis();
    last_ = p;
    const Point origin = window->frame().origin;
    // Windows take points relative to their own origin: a screen point (30, 50) in a window at (0,
    // 20) arrives as (30, 30).
    window->touchDown(finger_, Point{p.x - origin.x, p.y - origin.y});
    return;
  }
  // Drops events of other pointers, and also the moves and the up that follow a press which was
  // not taken.
  if (!down_ || event.pointer != pointer_) return;
  // The locked pointer keeps the window alive until this call returns, even if a handler lets go
  // of it.
  auto view = window_.lock();
  auto* window = dynamic_cast<Window*>(view.get());
  if (!window) {
    // The window went away under the finger; its touches went with it.
    down_ = false;
    return;
  }
  // The origin is read again, because the window may have moved since the finger came down.
  const Point origin = window->frame().origin;
  const Point local{p.x - origin.x, p.y - origin.y};
  switch (event.phase) {
    case DisplayInputEvent::Phase::Move:
      last_ = p;
      window->touchMove(finger_, local);
      break;
    case DisplayInputEvent::Phase::Up:
      // Cleared before the window is told, so the touch is already over while its handlers run.
      // Cancel does the same.
      down_ = false;
      window->touchUp(finger_, local);
      break;
    case DisplayInputEvent::Phase::Cancel:
      down_ = false;
      window->touchCancel(finger_);
      break;
    // Handled by the early return above; listed so that the switch names every phase.
    case DisplayInputEvent::Phase::Down:
      break;
  }
}

// Without an input the event is dropped, and a paste then leaves the pasteboard as it was.
void DisplayInput::type(const DisplayInputEvent& event) {
  TextInputTraits* input = editingInput();
  if (!input) return;
  switch (event.type) {
    case DisplayInputEvent::Type::Text:
      input->insertText(event.text);
      break;
    case DisplayInputEvent::Type::Paste: {
      // Through the pasteboard, as the edit menu's paste takes it.
      Pasteboard& pasteboard = Pasteboard::generalPasteboard();
      pasteboard.setString(event.text);
      // Inserts what the pasteboard gives back, and nothing when it has no string.
      if (auto text = pasteboard.string()) input->insertText(*text);
      break;
    }
    case DisplayInputEvent::Type::Key:
      if (event.key == DisplayInputEvent::Key::Backspace) {
        // Backspace goes through in any case, while return is held back when the input has its
        // return key disabled.
        input->deleteBackward();
      } else if (input->isReturnKeyEnabled()) {
        input->pressReturn();
      }
      break;
    default:
      break;
  }
}

void DisplayInput::press(DisplayInputEvent::Button button) {
  Application& app = Application::sharedApplication();
  // Read once before acting, since the calls below change it.
  const bool background = app.applicationState() == ApplicationState::Background;
  switch (button) {
    case DisplayInputEvent::Button::Home:
      // Home leaves the application (resign active, then background); it is already left when in background.
      if (!background) app.enterBackground();
      break;
    // A toggle: the first press sends the application to the background, the next brings it back.
    case DisplayInputEvent::Button::BackgroundForeground:
      if (background) {
        app.enterForeground();
      } else {
        app.enterBackground();
      }
      break;
    case DisplayInputEvent::Button::MemoryWarning:
      app.receiveMemoryWarning();
      break;
  }
}

}  // namespace platform
