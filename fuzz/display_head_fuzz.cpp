// Request heads as the display page's server reads them, fed in pieces of the sizes the first byte picks. A
// head taken must keep its bounds: no longer than the head bound plus what came after it, never a range; the
// body it declares within the body bound, and what is still to come of it what the bytes after the head
// leave.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/display/PageServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string token = "0123456789abcdef0123456789abcdef";
  platform::PageServerLimits limits;
  limits.requestLineBytes = 256;
  limits.headBytes = 1024;
  limits.headerLines = 8;
  limits.bodyBytes = 64;
  platform::HeadReader reader(token, limits);
  const size_t piece = 1 + data[0] % 16;
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  const size_t length = size - 1;
  for (size_t at = 0; at < length && reader.state() == platform::HeadReader::State::Reading; at += piece)
    reader.take(bytes + at, std::min(piece, length - at));
  using State = platform::HeadReader::State;
  if (reader.state() == State::Refused && reader.refusal() < 400) __builtin_trap();
  if (reader.state() != State::Ready) return 0;
  const size_t body = reader.bodyLength();
  const size_t toCome = reader.bodyToCome();
  if (body > limits.bodyBytes || toCome > body) __builtin_trap();
  const std::string request = reader.takeRequest();
  if (request.size() > length) __builtin_trap();
  // The head ends with its first line that is just CRLF; the lines before it may end in a bare LF.
  const size_t end = request.find("\n\r\n");
  if (end == std::string::npos || end + 3 > limits.headBytes) __builtin_trap();
  // What came after the head is the body's start (and maybe a next request): the rest is still to come.
  const size_t after = request.size() - (end + 3);
  if (toCome != (after >= body ? 0 : body - after)) __builtin_trap();
  // The token is one of the target's query parameters, the first or a later one.
  if (request.find("?token=" + token) == std::string::npos && request.find("&token=" + token) == std::string::npos)
    __builtin_trap();
  return 0;
}
