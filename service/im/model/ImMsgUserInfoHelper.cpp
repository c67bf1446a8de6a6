#include "service/im/model/ImMsgUserInfoHelper.h"

ImMsgUserInfoHelper::ImMsgUserInfoHelper(StatusQuery query) : query_(std::move(query)) {}

ImMsgUserInfoHelper::~ImMsgUserInfoHelper() { stopTimer(); }

platform::Date ImMsgUserInfoHelper::getCurrentTimestamp() { return platform::Date::now(); }

void ImMsgUserInfoHelper::setImMsgWithUid(uint32_t uid) { userMsgDict_[uid] = getCurrentTimestamp(); }

void ImMsgUserInfoHelper::startTimer() {}

void ImMsgUserInfoHelper::stopTimer() {}

void ImMsgUserInfoHelper::handleUserStatusShowTimer() {}
