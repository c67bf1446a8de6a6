// What the group model takes from the user information model and the account: cached senders, their
// bubble styles, the names of the signed-in user, and the sent-message statistics.
#include <algorithm>

#include "service/account/core/AuthModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/statistics/StatisticModel.h"

namespace {
// Null covers both a missing model and a uid that is not cached, so callers need a single check.
std::shared_ptr<UserInfo> cachedUser(uint32_t uid) {
  auto users = UserInfoModel::sharedObject();
  return users ? users->retrieveUserInfo(uid) : nullptr;
}
}  // namespace

// Runs on the main thread, since the user lookup asserts it. The list must hold no null message.
void QunModel::attachSenderBubbles(const QunMessageList& messages) {
  std::vector<uint32_t> unrefreshed;
  for (const auto& message : messages) {
    auto sender = cachedUser(message->senderUid().value_or(0));
    // An unknown sender clears the bubble rather than leaving an earlier one on the message.
    message->setBubbleData(sender ? sender->bubbleData() : std::nullopt);
    // An unset flag is not equal to true, so such a sender still counts as unrefreshed; an
    // uncached one is not asked for.
    if (!sender || sender->bubbleDataRefreshed() == true) continue;
    const uint32_t uid = message->senderUid().value_or(0);
    // Senders 7, 7, 9 ask for {7, 9}, in order of first appearance.
    if (std::find(unrefreshed.begin(), unrefreshed.end(), uid) == unrefreshed.end())
      unrefreshed.push_back(uid);
  }
  if (unrefreshed.empty()) return;
  if (auto users = UserInfoModel::sharedObject()) users->queryUserImGenericStore(unrefreshed);
}

uint32_t QunModel::conversationMyUid() { return AuthModel::sharedObject().myUid(); }

std::shared_ptr<UserInfo> QunModel::conversationCachedUserInfo(uint32_t uid) { return cachedUser(uid); }

std::optional<std::string> QunModel::conversationNickNameInQun(const std::shared_ptr<QunInfo>& qun) {
  return getNickNameInQun(qun);
}

std::optional<std::string> QunModel::conversationMyName() { return myName(); }

bool QunModel::conversationSendMessage(const std::shared_ptr<QunMessage>& message) {
  return sendMessage(message);
}

void QunModel::conversationCountSentMessage() {
  auto heartbeat = StatisticModel::sharedObject().heartbeatStatisticInfo();
  if (heartbeat) heartbeat->setGmsg(heartbeat->gmsg() + 1);
}
