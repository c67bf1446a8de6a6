// The stored history of the IM benchmarks: `count` text messages with one peer, a second apart from
// `firstId` (their ids and send times), two of every three incoming, each with its bubble style.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Date.h"
#include "service/storage/im/ImStorage.h"

namespace kivobench {

inline ImStorage::ImMessageList storedHistory(uint32_t peer, uint32_t count, uint32_t firstId = 1600000000) {
  ImStorage::ImMessageList list;
  for (uint32_t i = 0; i < count; ++i) {
    auto m = std::make_shared<ImMessage>();
    m->setPeerId(peer);
    m->setMsgId(firstId + i);
    m->setMsgDirection(i % 3 ? 1 : -1);
    m->setMsgType(1);
    m->setMsgSubType(100);
    m->setMsgText("message text number " + std::to_string(i) + " with a few words in it");
    m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(static_cast<double>(firstId) + i));
    m->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(static_cast<double>(firstId) + i));
    m->setMsgStateDirectly(i % 3 ? 203 : 102);
    m->setBubbleData("bubble-" + std::to_string(i % 17));
    list.push_back(std::move(m));
  }
  return list;
}

}  // namespace kivobench
