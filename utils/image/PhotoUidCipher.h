#pragma once
// The RC4 encipherment of the photo request's uid list that the photo server expects.
#include <string>

#include "platform/core/Types.h"

// RC4 encipherment of the photo request's uid list, which the photo server expects; each call starts a
// fresh keystream from the key, so every request can be deciphered on its own.
platform::Bytes rc4EncipherPhotoUids(const std::string& text, const platform::Bytes& key);
