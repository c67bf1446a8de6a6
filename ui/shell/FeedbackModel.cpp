#include "ui/shell/FeedbackModel.h"

#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/MiscUtils.h"
#include "service/im/model/ImModel.h"
#include "ui/shell/DailyLogWriter.h"
#include "ui/shell/ShellConfig.h"
#include "utils/device/CoreUtils.h"
#include "utils/device/DeviceUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpQueue.h"
#include "utils/http/HttpTransfer.h"

std::string FeedbackModel::feedbackText(const std::string& text) {
  return "[" + CoreUtils::getAppVersion() + "](" + CoreUtils::getOSVersion() + ")" + text;
}

std::string FeedbackModel::uploadFilePath() { return DailyLogWriter::logDirectory() + "upload.zip"; }

void FeedbackModel::sendFeedback(const std::string& text, bool withLogFile, bool withNotification) {
  const std::string feedback = feedbackText(text);
  std::string imId;
  if (auto im = ImModel::sharedObject()) {
    if (auto me = im->myInfo(); me && me->imid()) imId = std::to_string(*me->imid());
  }
  const std::string url = ShellConfig::current().feedbackUrl();
  const std::string logFile = DailyLogWriter::currentFilePath();
  HttpQueue::sharedObject().addMultipartPostTask(
      [feedback, imId, url, logFile, withLogFile](const std::shared_ptr<HttpMultipartPost>& post) {
        post->clearAllParts();
        // A field without a value is left out.
        const auto addText = [&post](const std::string& value, const char* name) {
          if (!value.empty()) post->addPart(platform::Value(value), name);
        };
        addText(DeviceUtils::getUniqueDeviceId(), "imei");
        addText(imId, "kivonumber");
        addText(MiscUtils::spEnglishName(CoreUtils::getCarrierType()), "nettype");
        addText("iPhone", "platform");
        addText(feedback, "feedback");
        addText("unknown", "operator");
        addText(CoreUtils::getDeviceModel(), "model");
        addText("Apple", "manufacturer");
        if (withLogFile && !logFile.empty()) {
          const std::string zip = uploadFilePath();
          // A stale archive is replaced, never appended to.
          FileUtils::removeFile(zip);
          if (FileUtils::gzipCompressFile(logFile, zip, false)) post->addFilePart(zip, "log1", std::nullopt);
        }
        post->postToUrl(url);
      },
      [withNotification](const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt& error) {
        // An answer with an error status did not take the feedback, whatever its body.
        const bool accepted = response && response->statusCode >= 200 && response->statusCode < 300;
        const bool succeeded = data.has_value() && accepted;
        if (!succeeded) {
          const std::string reason =
              error ? describeHttpError(error)
                    : "HTTP status " + std::to_string(response ? response->statusCode : 0);
          logError("-[FeedbackModel sendFeedback:withLogFile:withNotification:]", "post feedback error: %s",
                   reason.c_str());
        }
        if (withNotification)
          platform::NotificationCenter::defaultCenter().post(kFeedbackNotificationName,
                                                             std::make_shared<FeedbackResult>(succeeded));
      });
}
