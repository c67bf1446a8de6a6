/*
 * Passes what the wrapper has decoded to its implementer as one-way calls: no report returns a
 * value, so an implementer cannot answer or refuse one here and has to make a new request instead.
 * Every report is pure virtual, which means that adding one breaks the build of each concrete
 * implementer until it is defined there. Model objects and lists arrive by const reference to
 * shared pointers; to keep one past the call, copy the shared pointer, and expect other holders to
 * see any change made to the object.
 */
#pragma once
// What the IM wrapper reports to the IM core of the IM service's answers and notices: login, profile,
// buddy groups and requests, messages and their receipts, other clients and presence.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/types/account/UserInfo.h"
#include "service/im/core/ImBuddyConfirmationPolicy.h"
#include "service/im/core/ImClientInfo.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/ImUserGroup.h"
#include "service/types/im/ImUserInfo.h"

using ImMessageList = std::vector<std::shared_ptr<ImMessage>>;
using ImUserGroupList = std::vector<std::shared_ptr<ImUserGroup>>;
using ImClientInfoList = std::vector<std::shared_ptr<ImClientInfo>>;

// What the IM wrapper reports of the answers and notices it decodes. Result codes are the service's own,
// 0 for success. Main thread.
class ImWrapperDelegate {
 public:
  virtual ~ImWrapperDelegate() = default;

  virtual void onImLoggedin(std::optional<uint32_t> imid) = 0;
  virtual void onMyInfoChanged(const std::shared_ptr<UserInfo>& myInfo) = 0;
  virtual void onMyBuddyConfirmationPolicyChanged(
      const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) = 0;
  virtual void onImBuddyGroups(const ImUserGroupList& groups) = 0;
  // Tell success by the result alone; the pointer type leaves room for a null user.
  virtual void onImUserInfoQueried(const std::shared_ptr<ImUserInfo>& user, int32_t result) = 0;
  virtual void onImBuddyConfirmationPolicyQueried(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy,
                                                  bool qualifiedForExpirenceCheck,
                                                  const std::shared_ptr<ImUserInfo>& user,
                                                  int32_t result) = 0;
  // An absent reply text and an empty one are different values here, so test the optional before
  // the string.
  virtual void onAddImBuddyResult(int32_t result, const std::optional<std::string>& responseMsg,
                                  const std::shared_ptr<ImUserInfo>& user) = 0;
  virtual void onImBuddyAdded(const std::shared_ptr<ImUserInfo>& user, std::optional<uint32_t> groupId) = 0;
  virtual void onImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                                const std::optional<std::string>& verificationMsg,
                                const std::optional<std::string>& invitationCode, bool fromPhoneBook) = 0;
  virtual void onImBuddyRemoved(const std::shared_ptr<ImUserInfo>& user, int32_t result) = 0;
  virtual void onUserMovedToBlackList(const std::shared_ptr<ImUserInfo>& user, int32_t result) = 0;
  virtual void onImMessagesArrived(const ImMessageList& messages) = 0;
  // The id stands for the whole batch, not for one message; the wrapper's
  // markImOfflineMessagesReceived takes a request id of this kind.
  virtual void onImOfflineMessagesArrived(const ImMessageList& messages, uint32_t requestId) = 0;
  virtual void onImMessagesReachedServer(const ImMessageList& messages) = 0;
  virtual void onImMessagesSavedOnServer(const ImMessageList& messages) = 0;
  virtual void onImMessagesReachedPeer(const ImMessageList& messages) = 0;
  virtual void onImMessagesReadByPeer(const ImMessageList& messages) = 0;
  virtual void onImMessageSyncChat(uint32_t peerId, const ImMessageList& messages) = 0;
  virtual void onImMessageSyncRead(uint32_t peerId, uint32_t msgId) = 0;
  virtual void onAlbumRemoved(int32_t albumId) = 0;
  virtual void onUpdateMyInfoResult(int32_t result) = 0;
  virtual void onUpdateMyPortraitResult(int32_t result) = 0;
  virtual void onUpdateMyBuddyConfirmationPolicyResult(int32_t result) = 0;
  virtual void onOtherClientsOnlineStatus(const ImClientInfoList& clients) = 0;
  virtual void onKickOtherClientResult(int32_t result) = 0;
  // Success is true here, while the int32_t results use 0 for it; forwarding one as the other
  // would turn its meaning round.
  virtual void onSetImStateAck(bool success) = 0;
  // The service answered a notice of the own online state (334).
  virtual void onImStatusNoticeAnswered() = 0;
  virtual void onImMyTermList(const ImClientInfoList& terminals) = 0;
  // Result comes before type, and both are integers, so swapped arguments would compile without an
  // error.
  virtual void onSetImGenericStoreAck(int32_t result, uint32_t type) = 0;
};
