#pragma once
// Text escaped for HTML, for the pages the gallery index and the loopback registration peer write.

#include <string>

namespace kivotest {

// A text made safe to stand in an HTML page, in its elements and in quoted attributes alike.
inline std::string htmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace kivotest
