// The programme timelines of the live model: categories 8001, 9001 and 10001.
#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "service/live/LiveModel.h"

using platform::Value;

namespace {

// These three ids are the ones heldTimelineOf maps to a member. A timeline of another id can still
// be posted, but it is not kept.
constexpr int64_t kSoundOfMusic = 8001;
constexpr int64_t kSoundNovel = 9001;
constexpr int64_t kHotDance = 10001;

// The array shares the records with the list it was built from, so a later setSub on a held
// programme also shows in a notice already posted.
Value timelineValue(const LiveModel::Timeline& list) {
  Value::Array items;
  for (const auto& item : list) items.emplace_back(std::static_pointer_cast<platform::Object>(item));
  return Value(std::move(items));
}

}  // namespace

// Callers get two different kinds of nothing: a null pointer for an unknown category, and a
// pointer to an empty optional for a known one without a timeline yet.
std::optional<LiveModel::Timeline>* LiveModel::heldTimelineOf(int64_t categoryId) {
  switch (categoryId) {
    case kSoundOfMusic:
      return &categorySoundOfMusicPrograms_;
    case kSoundNovel:
      return &categorySoundNovelPrograms_;
    case kHotDance:
      return &categoryHotDancePrograms_;
    default:
      return nullptr;
  }
}

// The const_cast lets this read use the same switch as the writers; the result is const again, so
// callers cannot change the list through it.
const std::optional<LiveModel::Timeline>* LiveModel::neoRecommendProgramsOf(int64_t categoryId) const {
  platform::assertMainThread();
  return const_cast<LiveModel*>(this)->heldTimelineOf(categoryId);
}

void LiveModel::requestNeoRecommendProgramByCategory(const std::shared_ptr<LiveCategory>& category,
                                                     bool isEnforced) {
  platform::assertMainThread();
  if (!category || !category->cateId()) return;
  // A category without a recorded time counts as fetched at 0. The time is written by
  // onNotifyNeoRecommendInfo when a timeline arrives, not here, so sending a request does not
  // start the waiting period.
  if (!isEnforced) {
    const auto it = lastRequestNeoRecommendInfosTime_.find(*category->cateId());
    const double last = it == lastRequestNeoRecommendInfosTime_.end() ? 0 : it->second;
    if (platform::Clock::current().now() - last < kNeoRecommendRefetchSeconds) return;
  }
  liveCore_->requestNeoRecommendProgramByCategory(category);
}

void LiveModel::requsetNeoRecommendSubscribeProgram(int aid, int sid) {
  platform::assertMainThread();
  neoRecommendProgramSubscribeRequest_.insert(aid);
  liveCore_->requsetNeoRecommendSubscribeProgram(aid, sid);
}

void LiveModel::requestNeoRecommendUnSubscribeProgram(int aid, int sid) {
  platform::assertMainThread();
  // Subscribing and unsubscribing share this set, so a mark says that a change for the aid is
  // pending, not which one.
  neoRecommendProgramSubscribeRequest_.insert(aid);
  liveCore_->requestNeoRecommendUnSubscribeProgram(aid, sid);
}

// Two sets are needed because a channel may have several programmes in any order. With sid 5 at
// status 0 and 1, and sid 6 at status 0, channels is {5, 6}, playing is {5}, and {6} is returned.
std::set<int64_t> LiveModel::checkNeoRecommendNoLiveChannel(const Timeline& programs) {
  std::set<int64_t> channels;
  std::set<int64_t> playing;
  for (const auto& p : programs) {
    if (!p || !p->sid()) continue;
    channels.insert(*p->sid());
    if (p->status().value_or(0) == 1) playing.insert(*p->sid());
  }
  for (int64_t sid : playing) channels.erase(sid);
  return channels;
}

// Dresses a running live as a programme so it can sit in a timeline. Status 1 is the value
// checkNeoRecommendNoLiveChannel counts as playing; a live without a name gives null, which the
// caller skips.
std::shared_ptr<NeoRecommendProgramInfo> LiveModel::makeNeoRecommendItem(const LiveInfo& live) {
  if (!live.liveName()) return nullptr;
  auto item = std::make_shared<NeoRecommendProgramInfo>();
  item->setAid(0);
  item->setSid(live.sid());
  item->setAsid(live.sid());
  item->setSubSid(live.subSid());
  item->setName(live.liveName());
  item->setHotText(std::string());
  item->setThumb(live.thumb());
  item->setUsers(live.users());
  item->setSubNum(0);
  item->setFromTime(std::nullopt);
  item->setWeek(std::string());
  item->setCycleDate(std::string());
  item->setDuration(0);
  item->setStatus(1);
  item->setInclude(1);
  item->setSub(0);
  return item;
}

void LiveModel::onNeoRecommendInfoRequested(const Timeline& programs, const Id& categoryId) {
  platform::assertMainThread();
  if (!categoryId.isNumber()) return;
  const int64_t cateId = categoryId.asInt();
  const auto channels = checkNeoRecommendNoLiveChannel(programs);
  // One request goes out for each channel without a playing programme. Its answer arrives in
  // onNeoRecommendLiveInfoRequested, which appends the lives and posts.
  for (int64_t sid : channels)
    liveCore_->requestNeoRecommendLiveByCategoryId(static_cast<int>(cateId), static_cast<int>(sid),
                                                   static_cast<int>(sid));
  // The timeline is stored in either case, but posted at once only if no channel had to be asked
  // for its lives.
  onNotifyNeoRecommendInfo(programs, cateId, channels.empty());
}

void LiveModel::onNotifyNeoRecommendInfo(const Timeline& programs, int64_t categoryId,
                                         bool postNotificationNow) {
  // This replaces the list, so items appended from earlier live answers go with it.
  if (auto* held = heldTimelineOf(categoryId)) *held = programs;
  lastRequestNeoRecommendInfosTime_[categoryId] = platform::Clock::current().now();
  if (!postNotificationNow) return;
  Value info;
  info.set(kCategoryNeoRecommendPrograms, timelineValue(programs));
  info.set(kNeoRecommendCategoryID, categoryId);
  info.set(kDataFrom, kDataFromNet);
  notifyWithName(kNeoRecommendInfoByCategoryIdRequestNotification, std::move(info));
}

void LiveModel::onNeoRecommendLiveInfoRequested(const Lives& lives, const Id& categoryId, const Id&,
                                                const Id&) {
  platform::assertMainThread();
  Value info;
  if (categoryId.isNumber()) {
    if (auto* held = heldTimelineOf(categoryId.asInt())) {
      // The list must exist before the push_back and the dereference below, even when no live in
      // the answer is usable.
      if (!*held) *held = Timeline{};
      for (const auto& live : lives) {
        if (!live) continue;
        if (auto item = makeNeoRecommendItem(*live)) (*held)->push_back(item);
      }
      // The notice carries the whole held timeline, not just the lives of this answer.
      info.set(kCategoryNeoRecommendPrograms, timelineValue(**held));
    }
  }
  // For an unknown or non-numeric category the notice still goes out, without the programmes key.
  info.set(kNeoRecommendCategoryID, categoryId);
  info.set(kDataFrom, kDataFromNet);
  notifyWithName(kNeoRecommendInfoByCategoryIdRequestNotification, std::move(info));
}

void LiveModel::onSubscribeNeoRecommendProgram(bool, const Id& aid, const Id& sid) {
  platform::assertMainThread();
  const auto a = idOf(aid);
  if (a) neoRecommendProgramSubscribeRequest_.erase(*a);
  if (a && idOf(sid)) updateNeoRecommendSubscribeStatus(true, *a, *idOf(sid));
  Value info;
  info.set(kAID, aid);
  info.set(kSID, sid);
  notifyWithName(kSubscribeNeoRecommendProgramNotification, std::move(info));
}

void LiveModel::onUnsubscribeNeoRecommendProgram(bool, const Id& aid, const Id& sid) {
  platform::assertMainThread();
  const auto a = idOf(aid);
  if (a) neoRecommendProgramSubscribeRequest_.erase(*a);
  if (a && idOf(sid)) updateNeoRecommendSubscribeStatus(false, *a, *idOf(sid));
  Value info;
  info.set(kAID, aid);
  info.set(kSID, sid);
  notifyWithName(kUnsubscribeNeoRecommendProgramNotification, std::move(info));
}

// The lists are tried in a fixed order and the first match wins. Null records and records without
// an aid or sid do not match.
std::optional<int64_t> LiveModel::searchCategoryIdWithAId(int32_t aid, int32_t sid) const {
  auto holds = [&](const std::optional<Timeline>& list) {
    return list && std::any_of(list->begin(), list->end(), [&](const auto& p) {
             return p && p->aid() && as32(*p->aid()) == aid && p->sid() && as32(*p->sid()) == sid;
           });
  };
  if (holds(categorySoundOfMusicPrograms_)) return kSoundOfMusic;
  if (holds(categorySoundNovelPrograms_)) return kSoundNovel;
  if (holds(categoryHotDancePrograms_)) return kHotDance;
  return std::nullopt;
}

void LiveModel::updateNeoRecommendSubscribeStatus(bool subscribed, int32_t aid, int32_t sid) {
  const auto category = searchCategoryIdWithAId(aid, sid);
  if (!category) return;
  auto* held = heldTimelineOf(*category);
  // The double dereference holds because searchCategoryIdWithAId names a category only when its
  // list is filled. Every match in that list is changed in place: a subNum of 12 becomes 13 on
  // subscribing, and an unset one counts as 0.
  for (const auto& p : **held) {
    if (!p || !p->aid() || as32(*p->aid()) != aid || !p->sid() || as32(*p->sid()) != sid) continue;
    p->setSub(subscribed ? 1 : 0);
    p->setSubNum(p->subNum().value_or(0) + (subscribed ? 1 : -1));
  }
}
