#pragma once
// The segment parsers handed to the text engines. A parser switches on the recognisers of its element kind
// (ChatMarkup) for the view it is added to; the picture parsers also say in which local directory the
// pictures of their addresses are kept.
#include <cstdint>
#include <memory>

#include "ui/widgets/richtext/ChatMarkup.h"

class RichTextParser {
 public:
  virtual ~RichTextParser() = default;
  virtual uint32_t recognisers() const = 0;
  // The local-directory kind of pictures, 0 for a parser of something else.
  virtual int localDirectoryKind() const { return 0; }
};

template <uint32_t Recognisers>
class SharedMarkupParser : public RichTextParser {
 public:
  uint32_t recognisers() const override { return Recognisers; }
};

// First engine.
class VipEmotionParser : public SharedMarkupParser<kMarkupVipEmotions> {
 public:
  static std::shared_ptr<VipEmotionParser> sharedObject();
};

class ImageParser : public SharedMarkupParser<kMarkupPictures> {
 public:
  explicit ImageParser(int type) : type_(type) {}
  int localDirectoryKind() const override { return type_; }

 private:
  int type_;
};

// Second engine.
class KivoWebsiteURLParser : public SharedMarkupParser<kMarkupWebLinks> {
 public:
  static std::shared_ptr<KivoWebsiteURLParser> sharedObject();
};
class KivoNumberURLParser : public SharedMarkupParser<kMarkupNumbers> {
 public:
  static std::shared_ptr<KivoNumberURLParser> sharedObject();
};
class KivoAirTicketURLParser : public SharedMarkupParser<kMarkupChannelLinks> {
 public:
  static std::shared_ptr<KivoAirTicketURLParser> sharedObject();
};
class KivoAudioParser : public SharedMarkupParser<kMarkupVoice> {
 public:
  static std::shared_ptr<KivoAudioParser> sharedObject();
};
class KivoSmileyParser : public SharedMarkupParser<kMarkupSmileys> {
 public:
  static std::shared_ptr<KivoSmileyParser> sharedObject();
};
class KivoPhoneParser : public SharedMarkupParser<kMarkupCallRecords> {
 public:
  static std::shared_ptr<KivoPhoneParser> sharedObject();
};
class KivoVipEmotionParser : public SharedMarkupParser<kMarkupVipEmotions> {
 public:
  static std::shared_ptr<KivoVipEmotionParser> sharedObject();
};

// Kind 4: pictures of group messages ("qun_attachments/"); kind 7: pictures of one-to-one messages
// ("attachments/").
class KivoImageParser : public SharedMarkupParser<kMarkupPictures> {
 public:
  explicit KivoImageParser(int type) : type_(type) {}
  int localDirectoryKind() const override { return type_; }

 private:
  int type_;
};
