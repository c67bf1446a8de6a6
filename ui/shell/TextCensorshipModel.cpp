#include "ui/shell/TextCensorshipModel.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "service/http/HTTPCore.h"

namespace {

// The service kept strongly: its shared owner when it has one, else the reference as given (a service that
// lives on the stack outlives the model that borrows it).
std::shared_ptr<HTTPCore> hold(HTTPCore& core) {
  if (auto owned = std::static_pointer_cast<HTTPCore>(core.weak_from_this().lock())) return owned;
  return std::shared_ptr<HTTPCore>(&core, [](HTTPCore*) {});
}

}  // namespace

TextCensorshipModel::TextCensorshipModel(HTTPCore& httpCore)
    : httpCore_(hold(httpCore)),
      cachFolderPath_(platform::Paths::join(platform::Paths::cachesDirectory(), kTextCensorshipFolderName)) {
  // Links are followed: a link to nothing is no folder, and making one in its place fails.
  struct stat st;
  if (::stat(cachFolderPath_.c_str(), &st) == 0) return;
  // Without intermediate folders: a missing caches directory is reported, not made here.
  if (::mkdir(cachFolderPath_.c_str(), 0755) != 0)
    logError("-[TextCensorshipModel initWithHTTPCore:]", "Failed create httpcore/cache.db with error: %s",
             std::strerror(errno));
}

TextCensorshipModel::~TextCensorshipModel() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void TextCensorshipModel::setHttpCore(HTTPCore& httpCore) {
  platform::assertMainThread();
  httpCore_ = hold(httpCore);
}
