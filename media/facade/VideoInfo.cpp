/*
 * Formats a stream's two ids as one line of readable text.
 */
#include "media/facade/VideoInfo.h"

#include <cinttypes>
#include <cstdio>

std::string VideoInfo::description() const {
  // Two ids of 20 digits give 68 characters, so nothing is cut off.
  char text[96];
  snprintf(text, sizeof text, "stream id: %" PRIu64 ", user group id: %" PRIu64, streamId_, userGroupId_);
  return text;
}
