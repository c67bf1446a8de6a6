#pragma once
// Test support of the group and user-information tests: delegates that record every report as a line of
// text. Included by *_test.cpp only.
#include <mutex>
#include <string>
#include <vector>

#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserStatus.h"
#include "service/im/core/QunCore.h"
#include "service/im/core/UserInfoCore.h"

namespace quntest {

template <class T>
inline std::string opt(const std::optional<T>& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return v ? "'" + *v + "'" : "nil";
  else
    return v ? std::to_string(*v) : "nil";
}
inline std::string yes(bool b) { return b ? "YES" : "NO"; }

// Lines kept in order, safe to read from the test's thread.
class Lines {
 public:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : all())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline std::string qunInfo(const std::shared_ptr<QunInfo>& q) {
  std::string out = opt(q->qunId());
  if (q->name()) out += " name=" + opt(q->name());
  if (q->parentQunId()) out += " parent=" + opt(q->parentQunId());
  if (q->autoReceive()) out += " auto=" + opt(q->autoReceive());
  if (q->qunNum()) out += " num=" + opt(q->qunNum());
  if (q->creatorName()) out += " creator=" + opt(q->creatorName());
  if (q->authPrivilege()) out += " auth=" + opt(q->authPrivilege());
  return out;
}

template <class List, class F>
inline std::string list(const List& items, F each) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "; " : "") + each(items[i]);
  return out + "]";
}

inline std::string qunMessage(const std::shared_ptr<QunMessage>& m) {
  return opt(m->qunId()) + "/" + opt(m->msgId()) + "/" + opt(m->senderUid()) + "/" + opt(m->senderName()) +
         "/" + opt(m->sendTime()) + "/" + opt(m->state()) + ":" + opt(m->text()) +
         " att=" + std::to_string(m->attachmentList().size());
}

// Every group report, as the wrapper or the core makes it.
class QunRecorder : public QunCoreDelegate {
 public:
  void onQunAddNotify(uint32_t q, uint32_t u, bool reject) override {
    lines.add("addnotify " + std::to_string(q) + " " + std::to_string(u) + " " + yes(reject));
  }
  void onQunBanned(int32_t kind, uint32_t q, uint32_t by) override {
    lines.add("banned " + std::to_string(kind) + " " + std::to_string(q) + " " + std::to_string(by));
  }
  void onQunInfo(const QunInfoList& l) override { lines.add("info " + list(l, qunInfo)); }
  void onQunUpdateWindowStatusResult(uint32_t q, int32_t r) override {
    lines.add("window " + std::to_string(q) + " " + std::to_string(r));
  }
  void onQunAutoReceiveModeChanged(const std::shared_ptr<QunInfo>& q) override {
    lines.add("autochanged " + qunInfo(q));
  }
  void onQunAutoReceiveModeInfos(const QunAutoReceiveModeInfoList& l) override {
    lines.add("automodes " +
              list(l, [](const auto& i) { return opt(i->qunId()) + "=" + opt(i->autoReceive()); }));
  }
  void onQunSendMsgResult(int32_t r, uint32_t q, uint32_t seq, uint32_t time) override {
    lines.add("sendresult " + std::to_string(r) + " " + std::to_string(q) + " " + std::to_string(seq) + " " +
              std::to_string(time));
  }
  void onQunMessagesReceived(const QunMessageList& l) override {
    lastMessages = l;
    lines.add("messages " + list(l, qunMessage));
  }
  void onQunUnreadMsgCountTotalMsgCount(uint32_t q, uint32_t unread, uint32_t total) override {
    lines.add("unread " + std::to_string(q) + " " + std::to_string(unread) + " " + std::to_string(total));
  }
  void onQunKickedOutFrom(uint32_t q, uint32_t by) override {
    lines.add("kicked " + std::to_string(q) + " " + std::to_string(by));
  }
  void onQunIdsNotify(const QunInfoList& l) override { lines.add("ids " + list(l, qunInfo)); }
  void onQunAdd(uint32_t q, uint32_t u, const std::string& msg) override {
    lines.add("add " + std::to_string(q) + " " + std::to_string(u) + " '" + msg + "'");
  }
  void onQunJoinQunRequestProcessedFor(uint32_t u, uint32_t q) override {
    lines.add("processed " + std::to_string(u) + " " + std::to_string(q));
  }
  void onQunJoinRequestApproved(uint32_t q, const std::optional<std::string>& name) override {
    lines.add("approved " + std::to_string(q) + " " + opt(name));
  }
  void onQunJoinRequestRejectedFor(uint32_t q, const std::optional<std::string>& name) override {
    lines.add("rejected " + std::to_string(q) + " " + opt(name));
  }
  void onQunBeingDeleted(uint32_t q) override { lines.add("deleted " + std::to_string(q)); }
  void onQunPropertyInfos(const QunPropertyInfoList& l) override {
    lines.add("properties " + list(l, [](const auto& i) {
                return opt(i->qunId()) + " " + opt(i->qunNum()) + " " + opt(i->qunIconUrl());
              }));
  }
  void onQunTailNotify(const std::string& tail) override { lines.add("tail '" + tail + "'"); }
  void onQunMyNicks(const QunMyNickInfoList& l) override {
    lines.add("nicks " + list(l, [](const auto& i) { return opt(i->qunId()) + "=" + opt(i->myQunNick()); }));
  }
  void onQunSyncRead(const std::vector<uint32_t>& ids) override {
    lines.add("syncread " + list(ids, [](uint32_t id) { return std::to_string(id); }));
  }
  void onQunSearchResult(const std::shared_ptr<QunInfo>& q) override { lines.add("search " + qunInfo(q)); }
  void onQunJoinResult(int32_t r, uint32_t q) override {
    lines.add("join " + std::to_string(r) + " " + std::to_string(q));
  }

  Lines lines;
  QunMessageList lastMessages;
};

inline std::string user(const std::shared_ptr<UserInfo>& u) {
  std::string out = opt(u->uid());
  if (u->nickName()) out += " nick=" + opt(u->nickName());
  if (u->gender()) out += " gender=" + opt(u->gender());
  if (u->signature()) out += " sign=" + opt(u->signature());
  if (u->imid()) out += " imid=" + opt(u->imid());
  if (u->experience()) out += " exp=" + opt(u->experience());
  if (u->birthday()) out += " birthday";
  if (u->area()) out += " area=" + opt(u->area());
  if (u->selfIntro()) out += " intro=" + opt(u->selfIntro());
  if (u->remark()) out += " remark=" + opt(u->remark());
  if (auto s = u->status())
    out += " status=" + std::to_string(s->state()) + "/" + std::to_string(s->platform()) + "/" +
           std::to_string(s->network());
  if (auto p = u->portrait()) out += " portrait=" + opt(p->remoteUrl());
  if (auto a = u->album()) out += " album=" + list(*a, [](int64_t id) { return std::to_string(id); });
  if (u->currentChannel()) out += " channel=" + opt(u->currentChannel());
  if (u->currentChannelDesc()) out += " desc=" + opt(u->currentChannelDesc());
  if (u->lastLogoutTimestamp()) out += " logout=" + opt(u->lastLogoutTimestamp());
  if (u->flowerCount()) out += " flowers=" + opt(u->flowerCount());
  if (u->fansCount()) out += " fans=" + opt(u->fansCount());
  if (u->vipGrade()) out += " vip=" + opt(u->vipGrade()) + "/" + opt(u->vipType());
  if (u->bubbleData()) out += " bubble=" + opt(u->bubbleData());
  return out;
}
inline std::string users(const UserInfoList& l) { return list(l, user); }

// Every user-information report, as the wrapper or the core makes it (the portraits under either name).
class UserRecorder : public UserInfoWrapperDelegate, public UserInfoCoreDelegate {
 public:
  void onUserInfoQueried(const UserInfoList& l) override { lines.add("info " + users(l)); }
  void onUserRemarkQueried(const UserInfoList& l) override { lines.add("remark " + users(l)); }
  void onUserStatusChanged(const UserInfoList& l) override { lines.add("status " + users(l)); }
  void onUserImidQueried(const UserInfoList& l) override { lines.add("imid " + users(l)); }
  void onUserPortrait1x1Queried(const UserInfoList& l) override { lines.add("portrait1x1 " + users(l)); }
  void onUserPortraitQueried(const UserInfoList& l) override { lines.add("portrait " + users(l)); }
  void onUserDetailQueried(const std::shared_ptr<UserInfo>& u) override {
    lastUser = u;
    lines.add("detail " + user(u));
  }
  void onUserAlbumQueried(const UserInfoList& l) override { lines.add("album " + users(l)); }
  void onUserChannelChanged(const std::shared_ptr<UserInfo>& u) override {
    lines.add("channelchanged " + user(u));
  }
  void onUserChannelQueried(const UserInfoList& l) override { lines.add("channel " + users(l)); }
  void onUserLastLogoutQueried(const UserInfoList& l) override { lines.add("logout " + users(l)); }
  void onImUpdateRemarkAck(int32_t uid, int32_t r) override {
    lines.add("remarkack " + std::to_string(uid) + " " + std::to_string(r));
  }
  void onUserFlowerCountQueried(const UserInfoList& l) override { lines.add("flowers " + users(l)); }
  void onUserFansCountQueried(const std::shared_ptr<UserInfo>& u) override { lines.add("fans " + user(u)); }
  void onUserVipList(const UserInfoList& l) override { lines.add("viplist " + users(l)); }
  void onUserVipChanged(const std::shared_ptr<UserInfo>& u) override { lines.add("vipchanged " + user(u)); }
  void onGetTicketAck(const std::shared_ptr<UserTicket>& t) override {
    lastTicket = t;
    lines.add("ticket " + std::to_string(t->type()) + " " + std::to_string(t->ticketKey()) + " " +
              opt(t->ticket()) + " " + std::to_string(t->timestamp()) + " " + std::to_string(t->expire()));
  }
  void onGetImGenericStoreAck(bool ok, uint32_t seq, const UserInfoList& l, uint32_t type) override {
    lines.add("store " + yes(ok) + " " + std::to_string(seq) + " " + users(l) + " " + std::to_string(type));
  }
  void onImGenericStoreUpdated(uint32_t uid, const std::string& data, uint32_t type) override {
    lines.add("storeupdated " + std::to_string(uid) + " '" + data + "' " + std::to_string(type));
  }

  Lines lines;
  std::shared_ptr<UserInfo> lastUser;
  std::shared_ptr<UserTicket> lastTicket;
};

}  // namespace quntest
