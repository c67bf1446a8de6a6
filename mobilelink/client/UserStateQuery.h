#pragma once
// Whether a user can be reached on the mobile link: one request per question to the link server, answered
// by the server with a result code for the user name (4 reachable, 0 known but not reachable).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mobilelink/sdk/OpBase.h"
#include "mobilelink/sdk/UserData.h"
#include "mobilelink/wire/ProtoUtil.h"

class PCS_FetchAppUserInfo : public Marshallable {
 public:
  static constexpr int32_t kUri = 513060;  // command 2004, service 36

  int32_t appId = 0;
  int32_t seqId = 0;
  int32_t senderUid = 0;
  platform::Bytes toName;

  int32_t size() const override { return 14 + static_cast<int32_t>(toName.size()); }
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
};

class PCS_FetchAppUserInfoRes : public Marshallable {
 public:
  static constexpr int32_t kUri = 513316;  // command 2005, service 36

  int32_t appId = 0;
  int16_t resCode = 0;
  int32_t seqId = 0;
  int32_t senderUid = 0;
  platform::Bytes toName;

  int32_t size() const override { return 16 + static_cast<int32_t>(toName.size()); }
  bool marshall(ByteBuffer& buf) const override;
  // Reads the fields in order; a short body raises ByteBufferError with the earlier fields already set.
  bool unmarshall(ByteBuffer& buf) override;
};

// One question. The answer is taken only when it carries this request's sequence id; answers to other
// questions in flight pass by. The handler runs at most once: with the answer's name and result, or with the
// asked name and 3 after the time-out.
class QueryUserState : public OpBase {
 public:
  using Handler = std::function<void(const std::string& userName, int result)>;
  static constexpr int kResTimeout = 3;

  QueryUserState(DataSource* ds, KivoConfig* config);

  const std::string& userName() const { return userName_; }
  void setUserName(std::string name) { userName_ = std::move(name); }
  void setQueryHandler(Handler handler) { queryHandler_ = std::move(handler); }
  int32_t seqId() const { return seqId_; }
  bool finished() const { return finished_; }

  void onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;

 protected:
  std::optional<ByteBuffer> getReqData() override;
  void handleUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;
  void handleTimeout() override;

 private:
  // Seconds since 1970 at the first request, one more for each later request of the process, so that two
  // questions asked within one second never share an id.
  static int32_t nextSeqId();

  KivoConfig* config_;
  std::string userName_;
  Handler queryHandler_;
  int32_t seqId_ = 0;
  bool finished_ = false;
};

// Runs the questions of one link on the link loop and keeps each until it has finished.
class UserStateQueries {
 public:
  UserStateQueries(DataSource* ds, KivoConfig* config) : ds_(ds), config_(config) {}
  ~UserStateQueries();
  UserStateQueries(const UserStateQueries&) = delete;
  UserStateQueries& operator=(const UserStateQueries&) = delete;
  // From any thread; the handler is answered on the main thread. Without a logged-in link the question is
  // dropped and the handler is never called.
  void queryUserState(const std::string& userName, QueryUserState::Handler handler);
  // On the link loop.
  size_t running() const;

 private:
  void queryNow(const std::string& userName, QueryUserState::Handler handler);

  DataSource* ds_;
  KivoConfig* config_;
  std::vector<std::unique_ptr<QueryUserState>> ops_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
