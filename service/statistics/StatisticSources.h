#pragma once
// What the statistics model reads of the signed-in user and the network at each report, and how it posts a
// click report; filled by default from the account model and replaced by tests and the composition root.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Types.h"
#include "service/types/account/UserInfo.h"

// What the statistics model reads about the signed-in user and the network, asked afresh at each report,
// and how it posts a click report. The defaults read the account model and the network watcher; the
// signed-in user's own IM information comes from the IM model, which installs it with
// StatisticModel::setMyInfoSource (until then it answers none). Tests and the composition root replace any of them.
struct StatisticSources {
  std::function<uint32_t()> myUid;
  std::function<int32_t()> loginType;  // 0 none, 1 account, 2 guest
  std::function<bool()> isPhoneRegister;
  std::function<std::optional<std::string>()> passport;
  std::function<int32_t()> networkState;  // 0 none, 1 Wi-Fi, 2 cellular
  std::function<std::shared_ptr<UserInfo>()> myInfo;
  // Queues a POST of the click report at the head of the HTTP tasks (task name "clickReport"); the
  // outcome is not observed.
  std::function<void(const std::string& url, const platform::Bytes& body)> postClickReport;

  static StatisticSources defaults();
};
