#pragma once
// What the person at the display page does (touches, typing, paste, the home and other buttons): the page's
// JSON events parsed and delivered to the application as the phone's screen and buttons would.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform {

// One thing the person at the display's page did, as the page sends it (a JSON object):
//   {"type":"touch","phase":"down"|"move"|"up"|"cancel","pointer":N,"x":X,"y":Y}   points of the picture
//                                        as shown, turned with the phone (shownInterfaceOrientation)
//   {"type":"text","text":"..."}        typed characters (no control characters)
//   {"type":"key","key":"return"|"backspace"}
//   {"type":"paste","text":"..."}       text put on the pasteboard and pasted
//   {"type":"button","button":"home"|"memoryWarning"|"backgroundForeground"}
struct DisplayInputEvent {
  enum class Type { Touch, Text, Key, Paste, Button };
  enum class Phase { Down, Move, Up, Cancel };
  enum class Key { Return, Backspace };
  enum class Button { Home, MemoryWarning, BackgroundForeground };

  Type type = Type::Touch;
  Phase phase = Phase::Down;
  int64_t pointer = 0;
  Point point;
  std::string text;
  Key key = Key::Return;
  Button button = Button::Home;
};

// Reads one event; nullopt for anything that is not one of the forms above (points beyond ±10000, empty
// texts, unknown names, other JSON).
std::optional<DisplayInputEvent> parseDisplayInputEvent(const std::string& body);

// Delivers the page's events to the application as the phone's screen and buttons would: one finger (a
// second pointer is ignored while the first is down) through the screen's touch dispatch, hit where it lands
// on the screen as it is now and as it is held now (a point of the landscape picture lands on the turned
// screen); typing to the first responder; the buttons as the application's lifecycle
// events and a memory warning. Main thread only.
class DisplayInput {
 public:
  void deliver(const DisplayInputEvent& event);

 private:
  void touch(const DisplayInputEvent& event);
  void type(const DisplayInputEvent& event);
  void press(DisplayInputEvent::Button button);

  static constexpr int kFirstFinger = 1000;
  bool down_ = false;
  int64_t pointer_ = 0;
  int finger_ = kFirstFinger;
  std::weak_ptr<View> window_;
  Point last_;
};

}  // namespace platform
