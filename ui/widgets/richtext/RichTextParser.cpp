/*
 * Gives each parser without settings its sharedObject(), fetched from platform::SharedObject under
 * the class's own name; the picture parsers need a directory kind, so callers build those.
 */
#include "ui/widgets/richtext/RichTextParser.h"

#include "platform/core/Singletons.h"

#define KIVO_SHARED_PARSER(T) \
  std::shared_ptr<T> T::sharedObject() { return platform::SharedObject<T>::shared(#T); }

KIVO_SHARED_PARSER(VipEmotionParser)
KIVO_SHARED_PARSER(KivoWebsiteURLParser)
KIVO_SHARED_PARSER(KivoNumberURLParser)
KIVO_SHARED_PARSER(KivoAirTicketURLParser)
KIVO_SHARED_PARSER(KivoAudioParser)
KIVO_SHARED_PARSER(KivoSmileyParser)
KIVO_SHARED_PARSER(KivoPhoneParser)
KIVO_SHARED_PARSER(KivoVipEmotionParser)
