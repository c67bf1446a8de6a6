#pragma once
// The one compiled-in web page the display server serves, which shows the phone's screen and sends back input.
#include <string>

namespace platform {

// The display's web page (markup, style and script in one document, nothing loaded from elsewhere) for a
// screen of the given size in points.
std::string displayPage(int widthPoints, int heightPoints);

}  // namespace platform
