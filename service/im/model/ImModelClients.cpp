// My account's other clients in the IM model: the list the server answers, terminal notices merged into
// it (at most one client per type; a client going offline leaves), kicking a client, the hidden state and
// the server-side generic store.
#include <map>

#include "platform/core/MainThread.h"
#include "service/im/model/ImModel.h"

namespace {

// A terminal notice names the client kinds below; others are not shown.
bool isListedClientType(uint32_t type) { return type == 0 || type == kImClientTypePhone || type == 4; }

constexpr uint32_t kClientStatusOffline = 2;

}  // namespace

void ImModel::queryOtherClientsOnlineStatus() { imCore_->queryOtherClientsOnlineStatus(); }

void ImModel::kickOtherClient(uint32_t clientType) {
  platform::assertMainThread();
  imCore_->kickOtherClient(static_cast<int32_t>(clientType));
}

void ImModel::setImStateHide(bool hide) { imCore_->setImStateHide(hide); }

void ImModel::setImGenericStore(const std::string& value, int32_t type) {
  platform::assertMainThread();
  imCore_->setImGenericStore(value, type);
}

void ImModel::onOtherClientsOnlineStatus(const ImClientInfoList& clients) {
  platform::assertMainThread();
  otherOnlineClients_ = clients;
  postOtherClientsOnlineStatus(kImOtherClientQueryWayQuery);
}

void ImModel::onImMyTermList(const ImClientInfoList& terminals) {
  platform::assertMainThread();
  std::map<uint32_t, std::shared_ptr<ImClientInfo>> byType;
  for (const auto& client : otherOnlineClients()) {
    if (client && client->clientType()) byType[*client->clientType()] = client;
  }
  for (const auto& notice : terminals) {
    if (!notice || !notice->clientType() || !isListedClientType(*notice->clientType())) continue;
    const uint32_t type = *notice->clientType();
    auto record = notice;
    auto known = byType.find(type);
    if (known != byType.end()) {
      record = known->second;
      record->setUserStatus(notice->userStatus());
      record->setPhoneType(notice->phoneType());
    }
    if (record->userStatus() == kClientStatusOffline)
      byType.erase(type);
    else
      byType[type] = record;
  }
  ImClientInfoList merged;
  for (const auto& [type, client] : byType) merged.push_back(client);
  otherOnlineClients_ = std::move(merged);
  postOtherClientsOnlineStatus(kImOtherClientQueryWayTerminalNotice);
}

void ImModel::postOtherClientsOnlineStatus(uint32_t queryWay) {
  platform::assertMainThread();
  platform::Value::Array list;
  for (const auto& client : otherOnlineClients()) list.push_back(platform::Value(client));
  post(kImOtherClientsOnlineStatusNotification,
       platform::Value::Dictionary{{kImOtherClientsOnlineStatusKey, std::move(list)},
                                   {kImOtherClientQueryWayKey, static_cast<unsigned>(queryWay)}});
}

void ImModel::onKickOtherClientResult(int32_t result) {
  platform::assertMainThread();
  post(kImKickOtherClientNotification,
       platform::Value::Dictionary{{kImKickOtherClientResultKey, static_cast<unsigned>(result)}});
  queryOtherClientsOnlineStatus();
}

void ImModel::onSetImStateAck(bool success) {
  platform::assertMainThread();
  post(kImSetHideStatusNotification,
       platform::Value::Dictionary{{kImSetAnswerResultKey, success},
                                   {kImHideStatusKey, imCore_->getImHideState()}});
}

void ImModel::onSetImGenericStoreAck(int32_t result, uint32_t type) {
  platform::assertMainThread();
  // No sender; "Result" is YES when the server refused the value (what the bubble screen reads).
  platform::NotificationCenter::defaultCenter().post(
      kImSetGenericStoreResultNotification, nullptr,
      platform::Value::Dictionary{{kImSetAnswerResultKey, result != 0},
                                  {kImStoreDataTypeKey, static_cast<int32_t>(type)}});
}
