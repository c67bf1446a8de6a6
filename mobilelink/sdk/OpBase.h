#pragma once
// One request sent through a link, with an optional awaited answer and a time-out. Subclasses supply the
// packet and handle the answer or the time-out. Runs on the link loop (LinkQueue).
#include <cstdint>
#include <optional>

#include "mobilelink/sdk/LinkRegistry.h"
#include "platform/core/RunLoop.h"

class OpBase : public UriDataHandler, public WrapUriDataHandler {
 public:
  ~OpBase() override;

  bool execute();

  void onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;
  void onWrapUri(int32_t uri, ByteBuffer& data) override;
  void onTimeout();

  DataSource* dataSource() const { return dataSource_; }
  void setDataSource(DataSource* ds) { dataSource_ = ds; }
  int32_t reqUri() const { return reqUri_; }
  void setReqUri(int32_t uri) { reqUri_ = uri; }
  int32_t resUri() const { return resUri_; }
  void setResUri(int32_t uri) { resUri_ = uri; }
  bool isWrapRequest() const { return isWrapRequest_; }
  void setIsWrapRequest(bool on) { isWrapRequest_ = on; }
  bool isRunning() const { return isRunning_; }
  int32_t timeout() const { return timeout_; }
  void setTimeout(int32_t seconds) { timeout_ = seconds; }

 protected:
  virtual std::optional<ByteBuffer> getReqData() = 0;
  virtual void handleUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline);
  virtual void handleWrapUri(int32_t uri, ByteBuffer& data);
  virtual void handleTimeout();

  void startTimeoutCheck(int32_t seconds);
  void stopTimeoutCheck();
  void cleanUp();

 private:
  DataSource* dataSource_ = nullptr;
  int32_t reqUri_ = 0;
  int32_t resUri_ = 0;
  bool isWrapRequest_ = false;
  bool isRunning_ = false;
  int32_t timeout_ = 0;
  platform::RunLoop::Id timeoutId_ = 0;
};
