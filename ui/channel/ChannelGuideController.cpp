/*
 * Hands out the guide by keeping a mark in a dictionary in the user defaults. controller() sets
 * the mark at the moment it makes the guide, not when the guide is dismissed, so a guide that is
 * never shown is still used up and later calls return nullptr.
 */
#include "ui/channel/ChannelGuideController.h"

#include "platform/core/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/channel/ChannelRoomLayouts.h"
#include "ui/widgets/StringSize.h"

ChannelGuideController::ChannelGuideController(std::string layoutName)
    : platform::ViewController(std::move(layoutName)) {}

std::shared_ptr<ChannelGuideController> ChannelGuideController::controller() {
  registerChannelRoomLayouts();
  auto& defaults = platform::UserDefaults::standard();
  platform::Value::Dictionary marks;
  if (auto stored = defaults.objectForKey(kGuideDefaultsKey); stored && stored->isDictionary())
    marks = stored->asDictionary();
  std::shared_ptr<ChannelGuideController> guide;
  auto entry = marks.find(kChannelGuideEntry);
  const int64_t handedOut = entry == marks.end() ? 0 : entry->second.asInt();
  if (handedOut <= 0) {
    marks[kChannelGuideEntry] = platform::Value(int64_t{1});
    guide = std::make_shared<ChannelGuideController>(stringByAppendingResolution("ChannelGuideController"));
  }
  // The whole dictionary is written back, which keeps other guides' marks; a stored value that is
  // no dictionary is replaced.
  defaults.setObject(kGuideDefaultsKey, platform::Value(std::move(marks)));
  return guide;
}

void ChannelGuideController::onBgButtonClicked() {
  platform::assertMainThread();
  if (isViewLoaded()) view()->removeFromSuperview();
}
