#pragma once
// The UTF-16 helpers live with the platform, whose text input counts in UTF-16 units too.
#include "platform/text/Utf16.h"
