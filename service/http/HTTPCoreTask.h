#pragma once
// The transfers waiting in the HTTP transfer service's queues: downloads (kept in memory, to a file or as a
// stream) and uploads (multipart file, form or raw POST), each described by its user data.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Value.h"
#include "service/http/URLRequest.h"

class FMDatabaseAsyncQueue;
class HTTPCoreEngine;

// A task's user data: shared with its fetcher, so a change made through either is seen by both.
using HTTPCoreUserData = std::shared_ptr<platform::Value::Dictionary>;

// One transfer waiting in HTTPCore's queues. Everything it needs is in its user data.
class HTTPCoreTask {
 public:
  HTTPCoreTask() : HTTPCoreTask(nullptr, nullptr, nullptr) {}
  HTTPCoreTask(HTTPCoreEngine* engine, FMDatabaseAsyncQueue* cacheDbQueue)
      : HTTPCoreTask(engine, cacheDbQueue, nullptr) {}
  // An absent user data becomes an empty one.
  HTTPCoreTask(HTTPCoreEngine* engine, FMDatabaseAsyncQueue* cacheDbQueue, HTTPCoreUserData userData);
  virtual ~HTTPCoreTask() = default;

  // Builds the request and lets the engine begin its fetcher; whether the transfer began.
  virtual bool start() { return true; }
  virtual bool isDuplicatedTask(const HTTPCoreTask& task) const { return &task == this; }

  // Extra header fields for the real request.
  void addValue(const std::string& value, const std::string& field) { dummyRequest_.addValue(value, field); }
  void setValue(const std::optional<std::string>& value, const std::string& field) {
    dummyRequest_.setValue(value, field);
  }
  void exportAllHTTPHeaderFieldsToRequest(URLRequest& request) const;

  HTTPCoreEngine* engine() const { return engine_; }
  const HTTPCoreUserData& userData() const { return userData_; }
  FMDatabaseAsyncQueue* cacheDbQueue() const { return cacheDbQueue_; }
  const URLRequest& dummyRequest() const { return dummyRequest_; }

 protected:
  // The value under `key`, None when absent.
  const platform::Value& value(const std::string& key) const;
  std::string text(const std::string& key) const { return value(key).asString(); }

 private:
  HTTPCoreEngine* engine_;              // not owned
  FMDatabaseAsyncQueue* cacheDbQueue_;  // not owned
  HTTPCoreUserData userData_;
  URLRequest dummyRequest_;
};

// A GET kept in memory, a download into a file, or a stream of chunks.
class HTTPCoreDownloadTask : public HTTPCoreTask {
 public:
  using HTTPCoreTask::HTTPCoreTask;
  bool start() override;
  // Another download of the same address (the download path is not compared).
  bool isDuplicatedTask(const HTTPCoreTask& task) const override;
};

// One field of an upload form.
class HTTPCoreFormDataPair {
 public:
  static HTTPCoreFormDataPair formDataPair(platform::Bytes data, std::string name) {
    return HTTPCoreFormDataPair(std::move(data), std::move(name));
  }
  HTTPCoreFormDataPair(platform::Bytes data, std::string name)
      : data_(std::move(data)), name_(std::move(name)) {}
  const platform::Bytes& data() const { return data_; }
  const std::string& name() const { return name_; }

 private:
  platform::Bytes data_;
  std::string name_;
};

// A multipart upload of a file, a form post, or a raw POST; always sent with retries on.
class HTTPCoreUploadTask : public HTTPCoreTask {
 public:
  // Upload tasks keep no cache queue.
  HTTPCoreUploadTask(HTTPCoreEngine* engine, FMDatabaseAsyncQueue* cacheDbQueue, HTTPCoreUserData userData);
  HTTPCoreUploadTask() : HTTPCoreUploadTask(nullptr, nullptr, nullptr) {}

  bool start() override;
  bool isDuplicatedTask(const HTTPCoreTask&) const override { return false; }

  // Fields are sent in the order they were added.
  void addFormData(platform::Bytes data, std::string name);
  void setUploadFile(const std::optional<std::string>& path, const std::optional<std::string>& fieldName,
                     const std::optional<std::string>& fileName,
                     const std::optional<std::string>& contentType);

  const std::vector<HTTPCoreFormDataPair>& formDatas() const { return formDatas_; }
  const std::optional<std::string>& filePath() const { return filePath_; }
  const std::optional<std::string>& fileFieldName() const { return fileFieldName_; }
  const std::optional<std::string>& fileName() const { return fileName_; }
  const std::optional<std::string>& contentType() const { return contentType_; }

 private:
  std::vector<HTTPCoreFormDataPair> formDatas_;
  std::optional<std::string> filePath_;
  std::optional<std::string> fileFieldName_;
  std::optional<std::string> fileName_;
  std::optional<std::string> contentType_;
};
