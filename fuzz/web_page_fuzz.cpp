// A web page from the network as the web view lays it out: the bounds check, the parse, the layout at a
// width, drawing, and a tap. A page the bounds let through must lay out and draw, and a tap on it must ask
// for an address or nothing.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/WebPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const float width = static_cast<float>(in.byte()) * 4 + 1;
  const platform::Point tap{static_cast<float>(in.byte()) * 2, static_cast<float>(in.byte()) * 4};
  const auto rest = in.rest();
  const std::string html(rest.begin(), rest.end());
  auto page = platform::WebPage::create(html, "http://127.0.0.1:18080/page");
  if (!page) return 0;
  page->layout(width);
  platform::RecordingGraphicsContext context;
  page->draw(context, platform::Rect(0, 0, width, 960));
  if (auto nav = page->navigationAt(tap); nav && nav->request.url.empty()) __builtin_trap();
  page->frameOfControl("OK");
  for (auto& url : page->pendingImages()) page->setImage(url, nullptr);
  if (page->pendingImages().size() > platform::WebPage::kMaxImages) __builtin_trap();
  return 0;
}
