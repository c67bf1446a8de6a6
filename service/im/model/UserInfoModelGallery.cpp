// The photo gallery of the user-information model: picture lists, upload of an own photo, removals one at a
// time and pictures by address, over the gallery's multipart web endpoints. Upload and removal wait for a
// valid ticket and resume when one arrives. The ticket is a secret: it goes into requests only, never a log.
#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "service/im/model/GalleryAnswers.h"
#include "service/im/model/UserInfoModel.h"
#include "service/storage/im/ImStorage.h"
#include "utils/codec/HashUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpMultipartPost.h"
#include "utils/http/HttpQueue.h"
#include "utils/http/HttpUtils.h"
#include "utils/image/ImageUtils.h"

namespace {

// Bounds both width and height in uploadGallery. The scaling comes before the JPEG encoding and
// the MD5, so the file name is derived from the scaled picture and not from the one handed in.
constexpr int kUploadMaxPixels = 800;

// The three leading arguments share the type int64_t, so a call with id, type and size in the
// wrong order still compiles; check the order at each call.
std::shared_ptr<PictureInfo> pictureInfo(int64_t picId, int64_t picType, int64_t sizeType,
                                         const std::string& url, uint32_t uid) {
  auto p = std::make_shared<PictureInfo>();
  p->setPicId(picId);
  p->setPicType(picType);
  p->setSizeType(sizeType);
  p->setPicUrl(url);
  p->setUid(uid);
  return p;
}

// The local copy of a gallery picture: the address with every "/" made "_" in the albums directory; empty
// when that name could name something other than a file of its own.
std::string galleryLocalPath(const std::string& url) {
  std::string name = url;
  std::replace(name.begin(), name.end(), '/', '_');
  // Tested after the replacement, when no "/" is left: "a/../b.jpg" has become the plain name
  // "a_.._b.jpg", and just a bare "." or ".." could still point at a directory. A NUL byte would
  // cut the path short in C file calls.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return {};
  const std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryAlbums);
  // Directory and name are joined without a separator, so the directory has to end in "/". With no
  // directory the result is empty as well, which getImageForGallery takes as a reason to stop.
  return dir.empty() ? std::string() : dir + name;
}

}  // namespace

// A ticket can look valid by its own account and still have been refused by the server, so the
// refusal is kept in a flag of its own. The flag stays set until onGetTicketAck brings the next
// ticket; without it that method would take the refused ticket for a working one and not resume
// the waiting work.
bool UserInfoModel::hasValidTicket() const { return myTicket_ && !myTicketRefused_ && myTicket_->isValid(); }

// Starts the fetch and returns at once; the upload or removal that needs the ticket must already
// be recorded as pending, because onGetTicketAck resumes from those members. When the own user is
// not cached the request goes out with imid 0.
void UserInfoModel::requestTicket() {
  auto me = retrieveUserInfo(myUid());
  userInfoCore_->getTicket(me ? me->imid().value_or(0) : 0);
}

// ---- Picture lists

void UserInfoModel::queryGalleryForUser(uint32_t uid, int32_t type, int32_t sizeType) {
  platform::assertMainThread();
  if (uid == 0) {
    logError("UserInfoModel", "bad uid when calling getGalleryForUser");
    return;
  }
  if (userInfoCore_->downloadGalleryUrls().empty()) {
    logError("UserInfoModel", "no download gallery urls yet");
    return;
  }
  executeQuery({uid}, [this, uid, type, sizeType] { internalQueryGalleryForUser(uid, type, sizeType); });
}

void UserInfoModel::internalQueryGalleryForUser(uint32_t uid, int32_t type, int32_t sizeType) {
  // Read afresh here instead of being passed in by queryGalleryForUser. The empty check has to be
  // repeated because front() on an empty list is undefined.
  const auto urls = userInfoCore_->downloadGalleryUrls();
  if (urls.empty()) return;
  const std::string url = urls.front();
  const auto uids = ImageUtils::getDownloadPhotoEncodedUids({static_cast<int64_t>(uid)});
  auto alive = alive_;
  HttpQueue::sharedObject().addMultipartPostTask(
      [url, uids, type, sizeType](const std::shared_ptr<HttpMultipartPost>& post) {
        // When the uid could not be encoded the request is still sent, without a "uids" part.
        if (uids) post->addPart(platform::Value(*uids), "uids");
        post->addPart(platform::Value(std::to_string(type)), "types");
        post->addPart(platform::Value(std::to_string(sizeType)), "size");
        post->postToUrl(url);
      },
      [this, alive, uid, type, sizeType](const HttpResponseOpt&, const HttpDataOpt& data,
                                         const HttpErrorOpt& error) {
        // The copied flag is tested first, so that an answer arriving after the model has gone
        // returns before any member is used. A transport error ends the query quietly: list, store
        // and listeners are left as they were.
        if (!*alive || error) return;
        const auto answer = parseGalleryListAnswer(data.value_or(platform::Bytes{}));
        if (!answer) {
          logError("UserInfoModel", "download photo info result with no data");
          return;
        }
        if (answer->code != kGalleryCodeSuccess) {
          logError("UserInfoModel", "download portrait with error:%s", answer->message.c_str());
          return;
        }
        if (!answer->hasData) {
          logError("UserInfoModel", "download photo info result with no data");
          return;
        }
        if (!answer->hasPicInfo) {
          logError("UserInfoModel", "no picInfo found");
          return;
        }
        auto user = retrieveUserInfo(uid);
        // A user without a list gets one, so that a repeated answer is seen as no change.
        auto albums = user ? user->albumUrls().value_or(std::vector<std::shared_ptr<AlbumInfo>>{})
                           : std::optional<std::vector<std::shared_ptr<AlbumInfo>>>();
        // Filled with each entry of the answer, changed or not, because the stored list is
        // replaced as a whole further down.
        ImStorage::PictureList pictures;
        bool changed = false;
        for (const auto& entry : answer->entries) {
          pictures.push_back(pictureInfo(entry.picId, entry.picType, sizeType, entry.url, uid));
          std::shared_ptr<AlbumInfo> album;
          // Matches by picture id. New albums are appended to the same list, so an id that comes
          // twice in one answer updates the album made for its first entry. Without a cached user
          // there is no list to search, and each entry counts as a change.
          if (albums)
            for (const auto& a : *albums)
              if (a && a->picId().value_or(0) == entry.picId) {
                album = a;
                break;
              }
          if (album) {
            // Size 0 stands for the full picture address, and every other size goes to the
            // thumbnail address. If album 7 already has thumbnail "a" and the answer for size 1
            // says "a" again, nothing is marked as changed; an answer of "b" replaces it and marks
            // the change.
            auto current = sizeType != 0 ? album->thumbUrl() : album->url();
            if (current != entry.url) {
              if (sizeType != 0)
                album->setThumbUrl(entry.url);
              else
                album->setUrl(entry.url);
              changed = true;
            }
          } else {
            album = std::make_shared<AlbumInfo>();
            album->setPicId(entry.picId);
            if (sizeType != 0)
              album->setThumbUrl(entry.url);
            else
              album->setUrl(entry.url);
            if (albums) albums->push_back(album);
            changed = true;
          }
        }
        // The vector is a copy of the user's list, so appended albums reach the user only through
        // this call.
        if (user && albums) user->setAlbumUrls(albums);
        // A repeated answer stops here, so it neither rewrites the store nor wakes the listeners.
        if (!changed) return;
        auto store = ImStorage::sharedObject();
        // The old rows go out before the new ones come in; in the other order the removal could
        // take away what was just stored.
        store->removeAllPhoto(type, sizeType, uid);
        store->addGallery(pictures);
        // weak_from_this().lock() yields null when no shared pointer owns the model, where
        // shared_from_this() would throw.
        platform::NotificationCenter::defaultCenter().post(
            kUserAlbumUrlDownloadedNotification, weak_from_this().lock(),
            platform::Value::Dictionary{{kUserAlbumKeyUid, uid}, {kUserAlbumKeyIsThumbnail, sizeType == 1}});
      });
}

// ---- Upload

void UserInfoModel::uploadGallery(const std::shared_ptr<platform::Image>& image, GalleryUploadBlock result) {
  platform::assertMainThread();
  // This is logged but not refused: the new upload goes on and takes over the pending members
  // further down.
  if (pendingUploadGalleryFile_)
    logError("UserInfoModel",
             "start a second upload while a previous gallery uploading is not finished, check UI code");
  auto jpeg =
      ImageUtils::getJPEGRepresentation(ImageUtils::resizeImage(image, kUploadMaxPixels, kUploadMaxPixels));
  const std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryAttachments);
  // Failures up to the file write are reported straight to the new caller's block. The pending
  // members are not touched yet, so an earlier upload still under way keeps its path and block.
  if (!jpeg || dir.empty()) {
    if (result) result(false, std::nullopt);
    return;
  }
  // The content hash names the file, so the same scaled picture lands on the same path. The path
  // also serves as the identity of the upload when its answer is matched.
  const std::string path = dir + HashUtils::dataMd5HexString(*jpeg) + ".jpg";
  if (!platform::Paths::ensureDirectory(dir) ||
      !platform::writeFileAtomically(path, std::string(jpeg->begin(), jpeg->end()))) {
    if (result) result(false, std::nullopt);
    return;
  }
  // Path and block are stored before the ticket is looked at, since both ways on depend on them:
  // onGetTicketAck sends from these members, and finishPendingUpload takes the block from here
  // even if the send fails at once.
  pendingUploadGalleryFile_ = path;
  pendingUploadBlock_ = std::move(result);
  // Cleared even if an earlier request is still unanswered; otherwise onGetTicketAck would skip
  // the new upload as already sent.
  uploadInFlight_ = false;
  if (hasValidTicket())
    uploadUsingMultipartPost(path, myTicket_, pendingUploadBlock_);
  else
    requestTicket();
}

// Forgets the upload without calling its block. A request already queued is not stopped; its
// answer finds no matching pending path and is dropped.
void UserInfoModel::cancelUploadGallery() {
  platform::assertMainThread();
  pendingUploadGalleryFile_.reset();
  pendingUploadBlock_ = nullptr;
  uploadInFlight_ = false;
}

void UserInfoModel::finishPendingUpload(bool success, const std::optional<std::string>& url) {
  // The upload has ended: it is not sent again on a later ticket.
  auto block = std::move(pendingUploadBlock_);
  // The block was moved out first because this call clears the member. The state is reset before
  // the block runs, so a block that starts another upload does not have its new pending state
  // wiped.
  cancelUploadGallery();
  if (block) block(success, url);
}

// The outcome is reported through finishPendingUpload and the stored block, not through the block
// argument. The path may refer into pendingUploadGalleryFile_, as it does when onGetTicketAck
// calls, so it must not be used after finishPendingUpload has reset that member; the lambdas below
// hold copies.
void UserInfoModel::uploadUsingMultipartPost(const std::string& path,
                                             const std::shared_ptr<UserTicket>& ticket, GalleryUploadBlock) {
  const auto urls = userInfoCore_->uploadGalleryUrls();
  if (urls.empty()) {
    logError("UserInfoModel", "No upload gallery urls yet");
    finishPendingUpload(false, std::nullopt);
    return;
  }
  const std::string url = urls.front();
  auto me = retrieveUserInfo(myUid());
  const std::string imid = std::to_string(me ? me->imid().value_or(0) : 0);
  const std::string ticketText = ticket ? ticket->ticket().value_or("") : "";
  auto alive = alive_;
  // Marks the request as sent, so that a ticket arriving before the answer does not send the same
  // file twice.
  uploadInFlight_ = true;
  HttpQueue::sharedObject().addMultipartPostTask(
      [url, imid, ticketText, path](const std::shared_ptr<HttpMultipartPost>& post) {
        post->addPart(platform::Value(imid), "id");
        post->addPart(platform::Value(ticketText), "ticket");
        post->addPart(platform::Value("s"), "o");
        post->addPart(platform::Value("1"), "type");
        post->addFilePart(path, "pic", std::string("image/jpeg"));
        post->postToUrl(url);
      },
      [this, alive, path](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt& error) {
        if (!*alive) return;
        // An answer for an upload that was cancelled or replaced meanwhile is not this one's.
        if (pendingUploadGalleryFile_ != path) return;
        // Comes after the path check on purpose: a late answer for a replaced upload must not mark
        // the current one as unsent.
        uploadInFlight_ = false;
        if (error) {
          finishPendingUpload(false, std::nullopt);
          return;
        }
        const auto answer = parseGalleryUploadAnswer(data.value_or(platform::Bytes{}));
        if (answer && answer->code == kGalleryCodeTicketRefused) {
          // The ticket is refused: the upload stays pending for the next ticket.
          myTicketRefused_ = true;
          // The refusal is flagged before the new ticket is asked for, so onGetTicketAck sees no
          // valid old ticket and sends the upload again. Path and block are left in place for
          // that.
          requestTicket();
          return;
        }
        if (!answer || answer->code != kGalleryCodeSuccess) {
          logError("UserInfoModel", "upload portrait with error:%s", answer ? answer->message.c_str() : "");
          finishPendingUpload(false, std::nullopt);
          return;
        }
        if (!answer->hasData) {
          logError("UserInfoModel", "upload gallery return json no data");
          finishPendingUpload(false, std::nullopt);
          return;
        }
        // Both values are dereferenced for the album and its pictures below, so an answer lacking
        // either one ends as a failure here.
        if (!answer->picType || !answer->picId) {
          logError("UserInfoModel", "upload gallery return json no picType or picid");
          finishPendingUpload(false, std::nullopt);
          return;
        }
        if (!answer->hasUrlList) {
          logError("UserInfoModel", "upload gallery return json no urlList");
          finishPendingUpload(false, std::nullopt);
          return;
        }
        const uint32_t me = myUid();
        auto album = std::make_shared<AlbumInfo>();
        album->setPicId(*answer->picId);
        ImStorage::PictureList pictures;
        // One uploaded picture comes back as several addresses by size. Sizes 0, 1 and 2 would
        // give three stored pictures but a single album, with size 0 as its full address, size 1
        // as its thumbnail, and size 2 in the store only.
        for (const auto& entry : answer->entries) {
          pictures.push_back(pictureInfo(*answer->picId, *answer->picType, entry.size, entry.url, me));
          if (entry.size == 0) album->setUrl(entry.url);
          if (entry.size == 1) album->setThumbUrl(entry.url);
        }
        // Bad entries are only logged; the upload still succeeds with the entries that could be
        // read.
        if (answer->badEntry) logError("UserInfoModel", "upload gallery return json no size or url");
        if (auto own = retrieveUserInfo(me)) {
          auto albums = own->albumUrls().value_or(std::vector<std::shared_ptr<AlbumInfo>>{});
          albums.push_back(album);
          own->setAlbumUrls(std::move(albums));
        }
        if (!pictures.empty()) ImStorage::sharedObject()->addGallery(pictures);
        // The block gets the size 0 address. The upload counts as a success even when the answer
        // held no such entry.
        finishPendingUpload(true, album->url());
      });
}

// ---- Removal

void UserInfoModel::removeGallery(std::optional<int64_t> picId) {
  platform::assertMainThread();
  // Zero has to be turned away because albums without an id are read as 0 below, and the search
  // would match one of them.
  if (!picId || *picId == 0) {
    logError("UserInfoModel", "call remove gallery with invalid picId");
    return;
  }
  // The picture leaves the cached list at once, before the server has been asked; the stored row
  // goes only after a successful answer.
  if (auto own = retrieveUserInfo(myUid())) {
    if (auto albums = own->albumUrls()) {
      auto it = std::find_if(albums->begin(), albums->end(),
                             [&](const auto& a) { return a && a->picId().value_or(0) == *picId; });
      if (it != albums->end()) {
        albums->erase(it);
        // The erase worked on a copy of the list, so the shortened copy must be set back.
        own->setAlbumUrls(std::move(albums));
      }
    }
  }
  if (userInfoCore_->galleryRemoveUrl().empty()) {
    logError("UserInfoModel", "no galleryRemove Url, just return");
    return;
  }
  // Recorded before the ticket check, because internalRemoveGallery and onGetTicketAck both take
  // their work from this set. Asking twice for the same picture leaves one entry.
  pendingDeletingGallery_.insert(*picId);
  if (hasValidTicket())
    internalRemoveGallery();
  else
    requestTicket();
}

void UserInfoModel::internalRemoveGallery() {
  // One removal at a time: the next goes out when this one is answered.
  if (removalInFlight_ || pendingDeletingGallery_.empty()) return;
  const auto urls = userInfoCore_->galleryRemoveUrl();
  if (urls.empty()) return;
  const std::string url = urls.front();
  // The id stays in the set while its request is out, so that a refused ticket leaves it there to
  // be sent again.
  const int64_t picId = *pendingDeletingGallery_.begin();
  auto me = retrieveUserInfo(myUid());
  const std::string imid = std::to_string(me ? me->imid().value_or(0) : 0);
  const std::string ticketText = myTicket_ ? myTicket_->ticket().value_or("") : "";
  auto alive = alive_;
  removalInFlight_ = true;
  HttpQueue::sharedObject().addMultipartPostTask(
      [url, imid, ticketText, picId](const std::shared_ptr<HttpMultipartPost>& post) {
        post->addPart(platform::Value(ticketText), "ticket");
        post->addPart(platform::Value(imid), "id");
        post->addPart(platform::Value(std::to_string(picId)), "picid");
        post->postToUrl(url);
      },
      [this, alive, picId](const HttpResponseOpt&, const HttpDataOpt& data, const HttpErrorOpt& error) {
        if (!*alive) return;
        // Must be cleared before anything below: the chained call at the end, and the one from
        // onGetTicketAck after a refusal, both return at once while the flag is set.
        removalInFlight_ = false;
        if (!error) {
          const auto answer = parseGalleryCodeAnswer(data.value_or(platform::Bytes{}));
          if (answer && answer->code == kGalleryCodeTicketRefused) {
            myTicketRefused_ = true;
            requestTicket();
            return;
          }
          if (answer && answer->code == kGalleryCodeSuccess)
            ImStorage::sharedObject()->removeGallery(picId, myUid());
          else
            logError("UserInfoModel", "remove gallery(picId=%lld) with error:%s",
                     static_cast<long long>(picId), answer ? answer->message.c_str() : "");
        }
        // Every outcome except a refused ticket takes the id off the set, a transport error
        // included, so one failing removal cannot hold up the rest.
        pendingDeletingGallery_.erase(picId);
        // Keeps the chain going: with 5 and 9 pending and 5 just answered, 9 goes out now. The
        // chain ends when the set is empty.
        internalRemoveGallery();
      });
}

// ---- Pictures by address

std::shared_ptr<platform::Image> UserInfoModel::getImageForGallery(const std::string& url) {
  platform::assertMainThread();
  const std::string local = galleryLocalPath(url);
  if (local.empty()) return nullptr;
  if (FileUtils::isFileExists(local)) {
    // A file that does not decode is deleted and fetched again; left in place, it would be found
    // on each later call.
    if (auto image = platform::Image::imageWithContentsOfFile(local)) return image;
    FileUtils::removeFile(local);
  }
  // The caller gets null now and is not told when the file arrives; a later call finds it on disk.
  // The handlers capture only strings, so they need no check that the model still exists.
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [local](const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt& error) {
        // Only a 200 answer with data is written, so that an error page is never stored as a
        // picture. After a failure no file exists and the next call tries again.
        if (error || !response || response->statusCode != 200 || !data) return;
        HttpUtils::writeData(*data, local, nullptr);
      });
  return nullptr;
}

// ---- Tickets

void UserInfoModel::onGetTicketAck(const std::shared_ptr<UserTicket>& ticket) {
  platform::assertMainThread();
  logInfo("UserInfoModel", "fetch a new ticket for gallery");
  // Must be read before the ticket and the refusal flag are overwritten, as it asks about the old
  // ticket.
  const bool wasValid = hasValidTicket();
  myTicket_ = ticket;
  myTicketRefused_ = false;
  // With a valid old ticket, work was sent when it was asked for and did not wait, so swapping the
  // ticket is enough.
  if (wasValid) return;
  // An upload can be in flight here, for instance when a removal was refused and asked for this
  // ticket meanwhile; it must not be sent a second time. Removals need no such test here, as
  // internalRemoveGallery makes its own.
  if (pendingUploadGalleryFile_ && !uploadInFlight_)
    uploadUsingMultipartPost(*pendingUploadGalleryFile_, myTicket_, pendingUploadBlock_);
  if (!pendingDeletingGallery_.empty()) internalRemoveGallery();
}
