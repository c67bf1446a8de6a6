#pragma once
// The photo gallery web service's JSON answers (picture lists, uploads, removals) read into plain records
// for the user-information model's gallery of the profile screens.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// The photo gallery web service's JSON answers, read into plain records. Every answer is an object with
// "code" (200 success, 401 ticket refused), "message" and "data"; a body that is no JSON object reads as
// nullopt. Numbers given as texts are taken too.
inline constexpr int64_t kGalleryCodeSuccess = 200;
inline constexpr int64_t kGalleryCodeTicketRefused = 401;

struct GalleryListEntry {
  int64_t picId = 0;
  int64_t picType = 0;
  std::string url;
};

// A picture list: data.picInfo[].picList[] { picType, urlList[] { picid, url } }.
struct GalleryListAnswer {
  int64_t code = 0;
  std::string message;
  bool hasData = false;
  bool hasPicInfo = false;  // a non-empty "picInfo"
  std::vector<GalleryListEntry> entries;
};

struct GalleryUploadEntry {
  int64_t size = 0;  // 0 the full picture, 1 the thumbnail
  std::string url;
};

// An upload: data { picType, picid, urlList[] { size, url } }. `entries` holds the entries before the first
// one without a size or with an empty address (`badEntry` then).
struct GalleryUploadAnswer {
  int64_t code = 0;
  std::string message;
  bool hasData = false;
  std::optional<int64_t> picType;
  std::optional<int64_t> picId;
  bool hasUrlList = false;  // a non-empty "urlList"
  std::vector<GalleryUploadEntry> entries;
  bool badEntry = false;
};

// A removal: only its code and message.
struct GalleryCodeAnswer {
  int64_t code = 0;
  std::string message;
};

std::optional<GalleryListAnswer> parseGalleryListAnswer(const platform::Bytes& body);
std::optional<GalleryUploadAnswer> parseGalleryUploadAnswer(const platform::Bytes& body);
std::optional<GalleryCodeAnswer> parseGalleryCodeAnswer(const platform::Bytes& body);
