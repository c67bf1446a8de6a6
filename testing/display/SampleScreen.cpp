// kivo-display-sample: a sample screen (a label, a button that changes it, a text field and a table of fifty
// rows, on a known colour, and a button that turns to a landscape screen, laid out 480 × 320 and turned a
// quarter turn over the whole screen, whose "关闭" button at its top right turns back) shown on the display's
// web page, for the browser test. It prints the page's
// address ("display: http://...") and then, for each new generation of the screen, one line of JSON with
// the generation, the texts the screen shows (as the screen driver reads them), the table's scrolled
// offset and whether the keyboard is up. It ends when its standard input closes.
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/display/WebDisplay.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "testing/screen/ScreenDriver.h"

namespace {

using platform::Color;
using platform::Rect;

class Rows : public platform::TableViewDataSource {
 public:
  int numberOfRowsInSection(platform::TableView&, int) override { return 50; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                  const platform::IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "row");
    cell->textLabel()->setText("Row " + std::to_string(path.row + 1));
    return cell;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::atoi(argv[1]) : 0;
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());

  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->setBackgroundColor(Color::rgba(0.2f, 0.4f, 0.6f));
  window->makeKeyAndVisible();
  auto label = std::make_shared<platform::Label>(Rect(20, 40, 280, 30));
  label->setText("Not tapped");
  label->setTextColor(Color::whiteColor());
  window->addSubview(label);
  auto button = std::make_shared<platform::Button>(Rect(20, 100, 120, 44));
  button->setTitle("Tap me", platform::ControlStateNormal);
  button->setBackgroundColor(Color::whiteColor());
  button->setTitleColor(Color::black(), platform::ControlStateNormal);
  int taps = 0;
  button->addTarget(&taps, platform::Selector("tap", [&] { label->setText("Tapped " + std::to_string(++taps)); }),
                    platform::ControlEventTouchUpInside);
  window->addSubview(button);
  auto landscape = std::make_shared<platform::View>(Rect(0, 0, 480, 320));
  landscape->setBackgroundColor(Color::rgba(0.6f, 0.2f, 0.2f));
  landscape->setTransform(platform::AffineTransform::rotation(M_PI / 2));
  landscape->setCenter(platform::Point{160, 240});
  auto landscapeLabel = std::make_shared<platform::Label>(Rect(20, 20, 200, 30));
  landscapeLabel->setText("Landscape");
  landscapeLabel->setTextColor(Color::whiteColor());
  landscape->addSubview(landscapeLabel);
  auto close = std::make_shared<platform::Button>(Rect(400, 0, 80, 50));
  close->setTitle("关闭", platform::ControlStateNormal);
  close->setBackgroundColor(Color::whiteColor());
  close->setTitleColor(Color::black(), platform::ControlStateNormal);
  close->addTarget(&taps, platform::Selector("close", [&] { landscape->removeFromSuperview(); }),
                   platform::ControlEventTouchUpInside);
  landscape->addSubview(close);
  auto turn = std::make_shared<platform::Button>(Rect(180, 100, 120, 44));
  turn->setTitle("Turn", platform::ControlStateNormal);
  turn->setBackgroundColor(Color::whiteColor());
  turn->setTitleColor(Color::black(), platform::ControlStateNormal);
  turn->addTarget(&taps, platform::Selector("turn", [&] { window->addSubview(landscape); }),
                  platform::ControlEventTouchUpInside);
  window->addSubview(turn);
  auto field = std::make_shared<platform::TextField>(Rect(20, 160, 280, 32));
  field->borderStyle = platform::TextBorderStyle::RoundedRect;
  field->setBackgroundColor(Color::whiteColor());
  window->addSubview(field);
  Rows rows;
  auto table = std::make_shared<platform::TableView>(Rect(0, 220, 320, platform::Screen::mainScreen().bounds().height() - 220));
  table->setDataSource(&rows);
  table->setBackgroundColor(Color::whiteColor());
  window->addSubview(table);
  table->reloadData();

  platform::WebDisplay display;
  if (!display.start(port)) return 1;
  std::printf("display: %s\n", display.address().c_str());
  std::fflush(stdout);

  auto& loop = platform::RunLoop::main();
  uint64_t printed = 0;
  kivotest::ScreenDriver reader;
  std::function<void()> report = [&] {
    if (display.generation() != printed) {
      printed = display.generation();
      platform::Value line;
      line.set("generation", static_cast<int64_t>(printed));
      platform::Value texts;
      for (auto& text : reader.screenText()) texts.push(text);
      line.set("texts", texts);
      line.set("scroll", static_cast<double>(table->contentOffset().y));
      line.set("keyboard", platform::Keyboard::shared().isVisible());
      std::printf("%s\n", line.toJson().c_str());
      std::fflush(stdout);
    }
    loop.postAfter(0.01, report);
  };
  report();
  loop.watchFd(STDIN_FILENO, POLLIN, [&](int fd, short) {
    char buffer[256];
    if (read(fd, buffer, sizeof buffer) <= 0) loop.stop();
  });
  loop.run();
  display.stop();
  return 0;
}
