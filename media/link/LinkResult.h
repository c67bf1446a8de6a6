#pragma once
// Result codes of the media links and the uploads; 0 is success.
#include <cstdint>

enum LinkResult : int32_t {
  kLinkAlreadyStarted = -963,    // an upload already started
  kLinkBufferTooSmall = -969,    // an output too small
  kLinkFormatMismatch = -988,    // a stream format the upload cannot carry
  kLinkCannotTell = -992,        // a frame length the encoder cannot tell
  kMediaLinkSendNothing = -999,  // nothing sent: no socket or message, or a message of no bytes
};
