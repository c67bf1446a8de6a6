#pragma once
// Recognises links of the service's web site that point at a channel, a user or a show, and reads the id numbers
// that the search by number and the group chat take from typed text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// Kinds of link (the parser's URLType).
inline constexpr int32_t kURLTypeNone = 0;
inline constexpr int32_t kURLTypeChannel = 1;
inline constexpr int32_t kURLTypeUser = 2;
inline constexpr int32_t kURLTypeShow = 3;

// What a recognised link points at; one class per kind of link.
class KivoURLParserResult {
 public:
  virtual ~KivoURLParserResult() = default;
};

class KivoURLParserChannelResult : public platform::Object, public KivoURLParserResult {
 public:
  std::string className() const override { return "KivoURLParserChannelResult"; }
  uint32_t channelId() const { return channelId_; }
  void setChannelId(uint32_t v) { channelId_ = v; }
  uint32_t subchannelId() const { return subchannelId_; }
  void setSubchannelId(uint32_t v) { subchannelId_ = v; }

 private:
  uint32_t channelId_ = 0;
  uint32_t subchannelId_ = 0;
};

class KivoURLParserKivoerResult : public platform::Object, public KivoURLParserResult {
 public:
  std::string className() const override { return "KivoURLParserKivoerResult"; }
  uint32_t imId() const { return imId_; }
  void setImId(uint32_t v) { imId_ = v; }

 private:
  uint32_t imId_ = 0;
};

class KivoURLParserShowResult : public platform::Object, public KivoURLParserResult {
 public:
  std::string className() const override { return "KivoURLParserShowResult"; }
  uint32_t showId() const { return showId_; }
  void setShowId(uint32_t v) { showId_ = v; }

 private:
  uint32_t showId_ = 0;
};

// Recognises links of the service's web site that point into the service: "<site>/#<channel>/<sub>",
// "<site>/u/<IM id>" and "<site>/p/<show id>", where <site> is the configured web-site domain with an
// optional "http://" or "https://" and an optional "www." (any case). Numbers have 1 to 10 digits, no
// leading zero, and must fit an unsigned 32-bit value.
class KivoURLParser : public platform::Object {
 public:
  explicit KivoURLParser(int32_t URLTypeHint = kURLTypeNone) : URLTypeHint_(URLTypeHint) {}
  std::string className() const override { return "KivoURLParser"; }

  // A decimal integer (optional sign, ASCII digits only) not above 4294967295; nullopt for any other text.
  static std::optional<int64_t> idFromString(const std::string& text);

  // Sets URLType and result from the text: kind 0 and no result when it is no link into the service.
  void parseString(const std::string& text);

  int32_t URLType() const { return URLType_; }
  const std::shared_ptr<KivoURLParserResult>& result() const { return result_; }
  int32_t URLTypeHint() const { return URLTypeHint_; }
  void setURLTypeHint(int32_t hint) { URLTypeHint_ = hint; }

 private:
  // Applies the recogniser of one kind to the path; true when its pattern matched (even if a number did
  // not read).
  bool recognise(int32_t kind, const std::string& path);

  int32_t URLType_ = kURLTypeNone;
  std::shared_ptr<KivoURLParserResult> result_;
  int32_t URLTypeHint_ = kURLTypeNone;
};
