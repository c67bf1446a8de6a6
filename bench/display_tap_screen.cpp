// The screen of the page's tap benchmark: a label and a button that changes it ("Tapped N"), on a known
// colour, shown on the display's page. Prints "display: <address>" and runs until its standard input closes.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/display/WebDisplay.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PangoTextMetrics.h"

int main() {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->setBackgroundColor(platform::Color::rgba(0.2f, 0.4f, 0.6f));
  window->makeKeyAndVisible();
  auto label = std::make_shared<platform::Label>(platform::Rect(20, 40, 280, 30));
  label->setText("Not tapped");
  label->setTextColor(platform::Color::whiteColor());
  window->addSubview(label);
  auto button = std::make_shared<platform::Button>(platform::Rect(20, 100, 120, 44));
  button->setTitle("Tap me", platform::ControlStateNormal);
  button->setBackgroundColor(platform::Color::whiteColor());
  button->setTitleColor(platform::Color::black(), platform::ControlStateNormal);
  int taps = 0;
  button->addTarget(&taps, platform::Selector("tap", [&] { label->setText("Tapped " + std::to_string(++taps)); }),
                    platform::ControlEventTouchUpInside);
  window->addSubview(button);

  platform::WebDisplay display;
  if (!display.start(0)) return 1;
  std::printf("display: %s\n", display.address().c_str());
  std::fflush(stdout);
  auto& loop = platform::RunLoop::main();
  loop.watchFd(STDIN_FILENO, POLLIN, [&](int fd, short) {
    char buffer[256];
    if (read(fd, buffer, sizeof buffer) <= 0) loop.stop();
  });
  loop.run();
  display.stop();
  window.reset();
  platform::TextMetrics::install(nullptr);
  return 0;
}
