#pragma once
// Test support of the IM core's tests: a delegate that records every report as a line of text, and
// envelope helpers. Included by *_test.cpp only.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/im/core/ImCore.h"
#include "service/types/im/ImMsgAttachment.h"

namespace imtest {

inline std::string opt(const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "nil"; }
template <class T>
inline std::string opt(const std::optional<T>& v) {
  return v ? std::to_string(*v) : "nil";
}
inline std::string uid(const std::shared_ptr<ImUserInfo>& user) {
  return user && user->baseInfo() ? opt(user->baseInfo()->uid()) : "nil";
}

// "<msgId>/<peerId>/<direction>/<state>[/flag]:'text'" per message.
inline std::string messages(const ImMessageList& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& m = list[i];
    out += (i ? " " : "") + opt(m->msgId()) + "/" + opt(m->peerId()) + "/" + opt(m->msgDirection()) + "/" +
           opt(m->msgState());
    if (m->msgFlag()) out += "/f" + std::to_string(*m->msgFlag());
    if (m->msgText()) out += ":" + opt(m->msgText());
  }
  return out + "]";
}

inline std::string clients(const ImClientInfoList& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i)
    out += (i ? " " : "") + opt(list[i]->clientType()) + "/" + opt(list[i]->phoneType()) + "/" +
           opt(list[i]->userStatus()) + "/" + opt(list[i]->description());
  return out + "]";
}

inline std::string groups(const ImUserGroupList& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    out += (i ? " " : "") + opt(list[i]->grounpId()) + ":" + opt(list[i]->groupName()) + "{";
    const auto users = list[i]->userList();
    for (size_t k = 0; k < users.size(); ++k) out += (k ? "," : "") + uid(users[k]);
    out += "}";
  }
  return out + "]";
}

inline std::string policy(const std::shared_ptr<ImBuddyConfirmationPolicy>& p) {
  if (!p) return "nil";
  return "{" + opt(p->type()) + " " + opt(p->minimalExperience()) + " " + opt(p->question()) + " " +
         opt(p->answer()) + " " + opt(p->confirmEvenAnswerCorrect()) + "}";
}

// Records every report of the wrapper or the core, with the last lists kept whole.
class Recorder : public ImCoreDelegate, public ImWrapperDelegate {
 public:
  void onImLoggedin(std::optional<uint32_t> imid) override { add("loggedin " + opt(imid)); }
  void onMyInfoChanged(const std::shared_ptr<UserInfo>& info) override {
    myInfo = info;
    add("myinfo " + opt(info->uid()) + " " + opt(info->nickName()));
  }
  void onMyBuddyConfirmationPolicyChanged(const std::shared_ptr<ImBuddyConfirmationPolicy>& p) override {
    add("mypolicy " + policy(p));
  }
  void onImBuddyGroups(const ImUserGroupList& list) override {
    lastGroups = list;
    add("groups " + groups(list));
  }
  void onImUserInfoQueried(const std::shared_ptr<ImUserInfo>& user, int32_t result) override {
    add("userinfo " + uid(user) + " " + std::to_string(result));
  }
  void onImBuddyConfirmationPolicyQueried(const std::shared_ptr<ImBuddyConfirmationPolicy>& p, bool qualified,
                                          const std::shared_ptr<ImUserInfo>& user, int32_t result) override {
    add("policy " + policy(p) + " " + (qualified ? "YES" : "NO") + " " + uid(user) + " " +
        std::to_string(result));
  }
  void onAddImBuddyResult(int32_t result, const std::optional<std::string>& msg,
                          const std::shared_ptr<ImUserInfo>& user) override {
    add("addresult " + std::to_string(result) + " " + opt(msg) + " " + uid(user));
  }
  void onImBuddyAdded(const std::shared_ptr<ImUserInfo>& user, std::optional<uint32_t> group) override {
    add("added " + uid(user) + " " + opt(group));
  }
  void onImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                        const std::optional<std::string>& verification,
                        const std::optional<std::string>& invitation, bool fromPhoneBook) override {
    add("request " + uid(user) + " " + opt(user->baseInfo()->nickName()) + " " + opt(verification) + " " +
        opt(invitation) + " " + (fromPhoneBook ? "YES" : "NO"));
  }
  void onImBuddyRemoved(const std::shared_ptr<ImUserInfo>& user, int32_t result) override {
    add("removed " + uid(user) + " " + std::to_string(result));
  }
  void onUserMovedToBlackList(const std::shared_ptr<ImUserInfo>& user, int32_t result) override {
    add("black " + uid(user) + " " + std::to_string(result));
  }
  void onImMessagesArrived(const ImMessageList& list) override {
    lastMessages = list;
    add("arrived " + messages(list));
  }
  void onImOfflineMessagesArrived(const ImMessageList& list, uint32_t id) override {
    lastMessages = list;
    add("offline " + std::to_string(id) + " " + messages(list));
  }
  void onImMessagesReachedServer(const ImMessageList& list) override { add("reached " + messages(list)); }
  void onImMessagesSavedOnServer(const ImMessageList& list) override { add("saved " + messages(list)); }
  void onImMessagesReachedPeer(const ImMessageList& list) override { add("peer " + messages(list)); }
  void onImMessagesReadByPeer(const ImMessageList& list) override { add("read " + messages(list)); }
  void onImMessageSyncChat(uint32_t peer, const ImMessageList& list) override {
    lastMessages = list;
    add("syncchat " + std::to_string(peer) + " " + messages(list));
  }
  void onImMessageSyncRead(uint32_t peer, uint32_t id) override {
    add("syncread " + std::to_string(peer) + " " + std::to_string(id));
  }
  void onAlbumRemoved(int32_t id) override { add("album " + std::to_string(id)); }
  void onUpdateMyInfoResult(int32_t r) override { add("updateinfo " + std::to_string(r)); }
  void onUpdateMyPortraitResult(int32_t r) override { add("portrait " + std::to_string(r)); }
  void onUpdateMyBuddyConfirmationPolicyResult(int32_t r) override {
    add("updatepolicy " + std::to_string(r));
  }
  void onOtherClientsOnlineStatus(const ImClientInfoList& list) override {
    lastClients = list;
    add("clients " + clients(list));
  }
  void onKickOtherClientResult(int32_t r) override { add("kick " + std::to_string(r)); }
  void onSetImStateAck(bool ok) override { add(std::string("state ") + (ok ? "YES" : "NO")); }
  void onImStatusNoticeAnswered() override { add("statusanswered"); }
  void onImMyTermList(const ImClientInfoList& list) override {
    lastClients = list;
    add("terms " + clients(list));
  }
  void onSetImGenericStoreAck(int32_t r, uint32_t type) override {
    add("store " + std::to_string(r) + " " + std::to_string(type));
  }
  void onVoiceMsgPlayingProgress(float s, float total) override {
    add("playing " + std::to_string(s) + "/" + std::to_string(total));
  }
  void onVoiceMsgStopped(int32_t reason) override { add("stopped " + std::to_string(reason)); }
  void onVoiceMsgRecordingProgress(float s, float) override { add("recording " + std::to_string(s)); }
  void onVoiceMsgRecordRecorded(float s) override { add("recorded " + std::to_string(s)); }

  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(line));
    threads.push_back(std::this_thread::get_id());
  }
  // Whether every report came on the calling thread.
  bool allOnThisThread() const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& t : threads)
      if (t != std::this_thread::get_id()) return false;
    return true;
  }
  std::vector<std::string> snapshot() const {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  bool has(const std::string& prefix) const {
    for (const auto& c : snapshot())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : snapshot())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
    threads.clear();
  }

  mutable std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  ImMessageList lastMessages;
  ImUserGroupList lastGroups;
  ImClientInfoList lastClients;
  std::shared_ptr<UserInfo> myInfo;
};

}  // namespace imtest
