#pragma once
// What the screen still fetches: the gallery pictures a state once the pictures it shows have come, not the
// placeholders and spinners that stand for them meanwhile.
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "testing/screen/ScreenDriver.h"

namespace kivotest {

// The visible views that stand for a picture still on its way, each said in a line: a turning spinner, an
// address picture view showing its default, a portrait or picture view showing a default head or Kivo bear (every
// account of the community has a portrait of its own) or the default group logo (so has every group), the
// room's default face for a speaker shown in its speaker panel or queue (so has every speaker), a page
// loading or waiting for a picture. Empty once every picture has come.
// With Spinners::leftOut a turning spinner is not counted: a loading state's spinner is what the state shows.
enum class Spinners { onTheWay, leftOut };
std::vector<std::string> picturesOnTheWay(const ScreenDriver& driver, platform::View* inside = nullptr,
                                          Spinners spinners = Spinners::onTheWay);
// Whether a visible spinner turns.
bool spinnerTurns(const ScreenDriver& driver, platform::View* inside = nullptr);

}  // namespace kivotest
