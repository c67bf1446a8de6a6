// The room's flowers, gifts and activity strip: a flower sent to the first queued user and its flight across
// the room, the dragged flower, the gift picker sliding in and out, a gift sent to the first queued user with
// its outcome told in an alert, the confirmation of coin deductions, other users' large gifts played in two
// banners, and the activity page between the speaker area and the chat table. The entertainment model and
// the payment confirmation do the talking; the room calls them and listens to their notices.
#include <algorithm>
#include <cstdio>

#include "platform/core/Dispatch.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "service/shop/ConsumeInfo.h"
#include "service/shop/EntModel.h"
#include "service/shop/PaymentConfirm.h"
#include "ui/channel/ChannelGiftViewController.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/channel/EntActivityViewController.h"
#include "ui/channel/KNChannelSendTicketView.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shop/PaymentConfirmController.h"

namespace {

ChannelModel& model() { return ChannelModel::sharedObject(); }

// A raw pointer fetched afresh for each use and not kept. Both users, sendGiftWithType and
// giftAlertClickedButtonAtIndex, test it for null and do nothing without a model.
EntModel* entModel() { return AppModel::sharedObject().entModel().get(); }

platform::Rect applicationFrame() { return platform::Screen::mainScreen().applicationFrame(); }

// Only the two landscape values are told apart; any other orientation takes the default or else
// branch wherever these are compared.
constexpr int kOrientationLandscapeLeft = 3;
constexpr int kOrientationLandscapeRight = 4;

int displayOrientation() { return ChannelUiModel::sharedObject().getCurrentDisplayOrientation(); }

// Where the small flower settles, by the speaker's picture (or its place on the turned screen).
platform::Rect babyFlowerFrame(bool fullScreen) {
  // Landscape right has a spot of its own. Every other case uses the second rectangle, which
  // onFlowerDragEnd repeats for the dragged flower, so the two must be changed together.
  if (fullScreen && displayOrientation() == kOrientationLandscapeRight) return platform::Rect(260, 300, 16, 16);
  return platform::Rect(60, 192, 16, 16);
}

// A null view counts as not visible, so callers need no test of their own.
bool visible(const std::shared_ptr<platform::View>& v) { return v && !v->isHidden(); }

// The texts of a gift's refusal by its result code; codes without a row are silent (1 has its own alert).
std::optional<std::string> giftResultText(int64_t code, const platform::Value& info) {
  // Codes 7 and 8, like any unknown number, reach the default and give nullopt, on which
  // didSendGiftResult shows nothing.
  switch (code) {
    case 2: return std::string("礼物不能送给自己");
    case 3: return std::string("送礼对象不在首麦");
    case 4: return std::string("月票只能送给签约歌手，送其他礼物吧");
    case 5: return std::string("送礼失败");
    case 6: return std::string("该礼物已下架");
    case 9: {
      // In UTF-8 the 22 fixed characters take 66 bytes and two ints at most 11 each, so with the
      // terminator 89 bytes are enough. A longer text would be cut by snprintf, not written past
      // the end.
      char text[160];
      // With 3 under kSendGiftNumKey and 2 under kSendGiftLeftNumKey the user reads that 3 tickets
      // were cast and 2 more may follow. The casts give %d the int it reads.
      std::snprintf(text, sizeof text, "本轮投票超过限制，你已经投了%d张，还可以再投%d张",
                    static_cast<int>(info[kSendGiftNumKey].asInt()), static_cast<int>(info[kSendGiftLeftNumKey].asInt()));
      return std::string(text);
    }
    case 10: return std::string("操作过于频繁");
    case 11:
    case 13: return std::string("本轮投票已结束");
    case 12: return std::string("系统错误");
    default: return std::nullopt;
  }
}

}  // namespace

// The ends of the room's flower animations; a member of the room, so an animation ending after the room has
// gone tells nobody.
class ChannelViewController::GiftAnimationRelay : public platform::AnimationDelegate {
 public:
  explicit GiftAnimationRelay(ChannelViewController& room) : room_(room) {}
  // The context is the address of the flower whose flight was started. If a newer flower has
  // replaced it meanwhile, the addresses differ and the late end of the old flight is ignored, so
  // the new flower isn't taken down in mid-air. The finished flag isn't looked at: a flight cut
  // short counts as ended too.
  void animationDidStop(const std::string& name, bool, void* context) override {
    if (name == kShowFlowerAnimation && context == room_.flowerViewInCenter.get())
      room_.hideLargeFlowerInCenterWhenAnimationDone();
  }

 private:
  ChannelViewController& room_;
};

// The delegate of this topic's alerts, passing their clicks to the room.
class ChannelViewController::GiftAlertRelay : public platform::AlertViewDelegate {
 public:
  explicit GiftAlertRelay(ChannelViewController& room) : room_(room) {}
  // Only the shell's AlertView carries the tag by which the room tells its alerts apart, so a
  // click from any other kind of alert is dropped here.
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override {
    if (auto* tagged = dynamic_cast<AlertView*>(&alert)) room_.giftAlertClickedButtonAtIndex(*tagged, index);
  }

 private:
  ChannelViewController& room_;
};

// ---------------------------------------------------------------------------------------------------------
// Set-up and teardown

void ChannelViewController::initGifts() {
  // Taken when the room is made, so that the payment confirmation listens from then on.
  paymentConfirmController_ = &PaymentConfirmController::sharedInstance();
  // Animations and alerts are handed these relays as raw pointers, so both must exist before the
  // first flower flies or the first tagged alert is shown. Without them the delegate would be null
  // and neither ends nor clicks would reach the room.
  giftAnimations_ = std::make_shared<GiftAnimationRelay>(*this);
  giftAlerts_ = std::make_shared<GiftAlertRelay>(*this);
}

// The room itself is the observer key and the lambdas hold a bare this, so these registrations
// must not outlive the room. Handlers without a parameter take the notice alone as their signal
// and ignore its user info.
void ChannelViewController::observeGifts() {
  auto& center = platform::NotificationCenter::defaultCenter();
  using N = const platform::Notification&;
  center.addObserver(this, kChannelInputSendFlowerDragPosRefresh, [this](N n) { onFlowerDragRefresh(n.userInfo); });
  center.addObserver(this, kChannelInputSendFlowerDragFlowerEnd, [this](N) { onFlowerDragEnd(); });
  center.addObserver(this, kGiftEventNotification, [this](N n) { onReceiveChannelGift(n.userInfo); });
  center.addObserver(this, kPaymentConfirmResultNotificationName, [this](N n) { didPaymentConfirmResult(n.userInfo); });
  center.addObserver(this, kConsumeConfirmNotification, [this](N n) { consumeConfirm(n.userInfo); });
  center.addObserver(this, kSendGiftResultNotification, [this](N n) { didSendGiftResult(n.userInfo); });
  center.addObserver(this, kChannelGiftEnabledNotification, [this](N) { onChannelGiftUpdated(); });
  center.addObserver(this, kChannelGiftRemovedNotification, [this](N) { onChannelGiftRemoved(); });
  center.addObserver(this, kEntActivityEnabledNotification, [this](N) { onEntActivityEnabled(); });
  center.addObserver(this, kEntActivityRemovedNotification, [this](N) { onEntActivityRemoved(); });
}

// Pointers to the room and its relays are cut first and the relays freed last, so that nothing
// handled here still points at a relay when it goes.
void ChannelViewController::releaseGifts() {
  stopGiftFlash();
  if (alertView_) {
    // The delegate goes before the dismissal, so that closing the alert can't come back to the
    // room as a click on button 0.
    alertView_->setDelegate(nullptr);
    alertView_->dismissWithClickedButtonIndex(0, false);
    alertView_.reset();
  }
  // Resetting the delegate matters if somebody else still holds the controller: it would otherwise
  // keep a pointer to a room that is being torn down.
  if (channelGiftViewController) channelGiftViewController->setDelegate(nullptr);
  if (entActivityViewController) entActivityViewController->setDelegate(nullptr);
  giftAlerts_.reset();
  giftAnimations_.reset();
}

// Holds the alert in the room so that releaseGifts can cut its delegate and dismiss it. There is
// one slot: a later alert takes the place of the earlier one.
void ChannelViewController::showKeptAlert(std::shared_ptr<AlertView> alert) {
  alertView_ = std::move(alert);
  alertView_->show();
}

// ---------------------------------------------------------------------------------------------------------
// Guests

bool ChannelViewController::isGuest() {
  // More than a query: for a guest it also starts the offer to log in. Call it only when the user
  // has just asked for something that needs an account, and stop when it returns true.
  platform::assertMainThread();
  auto& ui = ChannelUiModel::sharedObject();
  ShellNavigator* navigator = ShellNavigator::current();
  if (fullScreenVideo_) {
    if (!ui.isGuest()) return false;
    // With another controller on top the answer is still true, so the action is refused, but no
    // alert is put over that other screen.
    if (navigator && navigator->isControllerInTop(this)) {
      auto alert = std::make_shared<AlertView>("", "此功能需要登录后使用", giftAlerts_.get(), "取消",
                                               std::vector<std::string>{"注册", "登录"});
      // The tag leads the click to the guest branch of giftAlertClickedButtonAtIndex, which
      // compares the button titles given above.
      alert->setITag(kGuestAlertTag);
      showKeptAlert(std::move(alert));
    }
    return true;
  }
  // The application delegate offers the login itself.
  return navigator ? navigator->isGuest() : ui.isGuest();
}

// ---------------------------------------------------------------------------------------------------------
// Flowers

void ChannelViewController::flowerButtonPressed() {
  platform::assertMainThread();
  if (isGuest()) return;
  // A flower the model refuses gets no flight; the animation starts only after the model has
  // accepted it.
  if (!model().sendFlower(1)) return;
  platform::Point start;
  if (inputButtonViewController) {
    const platform::Rect f = inputButtonViewController->view()->frame();
    const auto& flower = inputButtonViewController->flowerView;
    const platform::Point c = flower ? flower->center() : platform::Point();
    if (fullScreenVideo_) {
      // In full screen the button bar is turned by a quarter, so the flower's x inside the bar
      // runs along the screen's y. With a bar at (10, 20), 300 high, and the flower's centre at
      // (40, 15), landscape right starts at (25, 280) and the other direction at (25, 60).
      start.x = f.origin.x + c.y;
      start.y = displayOrientation() == kOrientationLandscapeRight ? f.origin.y + f.size.height - c.x
                                                                   : f.origin.y + c.x;
    } else {
      start = platform::Point{f.origin.x + c.x, f.origin.y + c.y};
    }
    inputButtonViewController->setFlowerviewShowStyle();
  }
  onFlowerSendSuccess(start);
}

void ChannelViewController::onFlowerSendSuccess(const platform::Point& start) {
  platform::assertMainThread();
  // A flower still in flight is taken off first, so there is never more than one in the centre.
  // The end of its flight is then ignored by the relay, which compares addresses.
  if (flowerViewInCenter) flowerViewInCenter->removeFromSuperview();
  flowerViewInCenter = std::make_shared<platform::ImageView>(platform::imageNamed(kBigFlowerImage));
  if (fullScreenVideo_)
    flowerViewInCenter->setTransform(ChannelUiModel::sharedObject().getCurrentTransform(flowerViewInCenter->transform()));
  // The frame gives the size and the centre then moves it onto the button: for a start at (25,
  // 280) the flower covers 15 to 35 across and 270 to 290 down.
  flowerViewInCenter->setFrame(platform::Rect(0, 0, 20, 20));
  flowerViewInCenter->setCenter(start);
  addSubview(flowerViewInCenter);
  showFlowerAnimation();
}

void ChannelViewController::showFlowerAnimation() {
  platform::assertMainThread();
  if (!flowerViewInCenter || !channelView) return;
  channelView->bringSubviewToFront(flowerViewInCenter.get());
  const platform::Size size = channelView->frame().size;
  // The flower's address travels along as the context, which GiftAnimationRelay checks when the
  // flight ends. Name and context must both match there, or the second flight never begins.
  platform::Animations::beginAnimations(kShowFlowerAnimation, flowerViewInCenter.get());
  platform::Animations::setAnimationDuration(kFlowerFlightSeconds);
  platform::Animations::setAnimationDelegate(giftAnimations_.get());
  flowerViewInCenter->setFrame(
      platform::Rect((size.width - kFlowerSize) / 2, (size.height - kFlowerSize) / 2, kFlowerSize, kFlowerSize));
  platform::Animations::commitAnimations();
}

void ChannelViewController::hideLargeFlowerInCenterWhenAnimationDone() {
  platform::assertMainThread();
  if (flowerViewInCenter) flowerViewInCenter->removeFromSuperview();
  flowerViewInCenter.reset();
  // Even with no delay the call goes through the run loop, so the second flight is set up after
  // the animation's end callback has returned, not inside it.
  platform::RunLoop::main().performAfter(this, platform::Selector("showBabyFlower", [this] { showBabyFlower(); }), 0);
}

void ChannelViewController::showBabyFlower() {
  platform::assertMainThread();
  // The small flower of the previous flight stays in the view, nearly transparent, until the next
  // one replaces it here.
  if (flowerViewToMikeBaby) flowerViewToMikeBaby->removeFromSuperview();
  flowerViewToMikeBaby = std::make_shared<platform::ImageView>(platform::imageNamed(kBigFlowerImage));
  if (fullScreenVideo_)
    flowerViewToMikeBaby->setTransform(
        ChannelUiModel::sharedObject().getCurrentTransform(flowerViewToMikeBaby->transform()));
  flowerViewToMikeBaby->setAlpha(1.0f);
  const platform::Size size = channelView ? channelView->frame().size : view()->frame().size;
  // Same size and place as the end of the first flight, so that the two views look like one flower
  // that pauses in the centre and flies on.
  flowerViewToMikeBaby->setFrame(
      platform::Rect((size.width - kFlowerSize) / 2, (size.height - kFlowerSize) / 2, kFlowerSize, kFlowerSize));
  addSubview(flowerViewToMikeBaby);
  showBabyFlowerAnimation();
}

void ChannelViewController::showBabyFlowerAnimation() {
  platform::assertMainThread();
  if (!flowerViewToMikeBaby) return;
  // No delegate is set: nothing follows this flight, so nobody needs to hear of its end.
  platform::Animations::beginAnimations(kShowBabyFlowerAnimation);
  platform::Animations::setAnimationDuration(kFlowerFlightSeconds);
  flowerViewToMikeBaby->setFrame(babyFlowerFrame(fullScreenVideo_));
  flowerViewToMikeBaby->setAlpha(0.01f);
  platform::Animations::commitAnimations();
}

void ChannelViewController::onFlowerDragRefresh(const platform::Value& position) {
  platform::assertMainThread();
  // The array holds x, y and the number of flowers, in that order. Anything shorter is ignored and
  // leaves the dragged flower where it is.
  if (!position.isArray() || position.size() < 3) return;
  if (!flowerViewOnDrag) {
    // A count of 1 shows the single flower, 2 or more the bunch.
    const bool single = position.at(2).asInt() < 2;
    flowerViewOnDrag = std::make_shared<platform::ImageView>(platform::imageNamed(single ? kBigFlowerImage
                                                                                         : kFlowerBunchImage));
    addSubview(flowerViewOnDrag);
  } else {
    // The view is kept from one drag to the next, and onFlowerDragEnd has faded it to 0.01, so it
    // must be made opaque again.
    flowerViewOnDrag->setAlpha(1.0f);
  }
  flowerViewOnDrag->setFrame(platform::Rect(static_cast<float>(position.at(0).asDouble()),
                                            static_cast<float>(position.at(1).asDouble()), kFlowerSize, kFlowerSize));
}

void ChannelViewController::onFlowerDragEnd() {
  platform::assertMainThread();
  if (!flowerViewOnDrag) return;
  platform::Animations::beginAnimations(kShowBabyFlowerAnimation);
  platform::Animations::setAnimationDuration(kFlowerFlightSeconds);
  // The view is only shrunk and faded, not removed, because onFlowerDragRefresh uses it again for
  // the next drag.
  flowerViewOnDrag->setFrame(platform::Rect(60, 192, 16, 16));
  flowerViewOnDrag->setAlpha(0.01f);
  platform::Animations::commitAnimations();
}

// ---------------------------------------------------------------------------------------------------------
// Gift picker

bool ChannelViewController::giftViewOnScreen() const {
  // The view's centre decides, so a picker counts as shown once more than about half of it is in.
  // In portrait, with a height of 460, the parked centre lies at 592.5 and the open one at 327.5.
  // The loaded test comes first, so that merely asking doesn't build the view.
  return channelGiftViewController && channelGiftViewController->isViewLoaded() &&
         applicationFrame().contains(channelGiftViewController->view()->center());
}

// Creates the picker once, then puts it at its parking place outside the screen for the current
// orientation. showGiftView calls it to set the starting point of the slide, hideGiftView calls it
// inside an animation to make the same place the end of one.
void ChannelViewController::initGiftView() {
  platform::assertMainThread();
  if (!channelGiftViewController) {
    channelGiftViewController = std::make_shared<ChannelGiftViewController>();
    channelGiftViewController->setDelegate(this);
    channelGiftViewController->initViewWithFrame(platform::Rect(0, 0, 320, 265));
  }
  auto& picker = *channelGiftViewController;
  picker.setFullScreenStyle(fullScreenVideo_);
  const platform::Rect app = applicationFrame();
  const float w = app.width(), h = app.height();
  const auto& pane = picker.view();
  if (fullScreenVideo_) {
    pane->setTransform(ChannelUiModel::sharedObject().getCurrentTransform(pane->transform()));
    switch (displayOrientation()) {
      // The picker's 320 by 265 becomes 265 by 320 on the turned screen. With w 320 and h 480 it
      // waits at x -320, its right edge at -55, and at y 80, which centres the long side;
      // landscape right parks it at x 320 on the opposite side.
      case kOrientationLandscapeLeft: pane->setFrame(platform::Rect(-w, h / 2 - 160, 265, 320)); break;
      case kOrientationLandscapeRight: pane->setFrame(platform::Rect(w, h / 2 - 160, 265, 320)); break;
      default: pane->setFrame(platform::Rect(0, 0, 0, 0)); break;
    }
  } else {
    // A turn left from full screen has to be undone before the frame is set, since a frame given
    // under a rotation would size the view along the wrong sides.
    pane->setTransform(platform::AffineTransform::identity());
    pane->setFrame(platform::Rect(0, h, 320, 265));
  }
  // Repeated calls only move the picker; it is added to the channel view when it has no parent
  // yet.
  if (!pane->superview() && channelView) channelView->addSubview(pane);
}

void ChannelViewController::showGiftView() {
  platform::assertMainThread();
  // Parks the picker first, so the slide begins from the right edge even if the orientation has
  // changed since the last time.
  initGiftView();
  if (!channelView) return;
  const auto& pane = channelGiftViewController->view();
  channelView->bringSubviewToFront(pane.get());
  const platform::Rect app = applicationFrame();
  const float w = app.width(), h = app.height();
  // The completion runs after the slide, when the room may already be gone, so it holds the room
  // weakly and gives up if it can't be locked.
  std::weak_ptr<platform::ViewController> weak = sharedController();
  platform::Animations::animateWithDuration(
      kGiftViewSeconds,
      [this, pane, w, h] {
        if (fullScreenVideo_) {
          // Moving only the centre keeps the turned size and serves both landscape directions,
          // whichever side the picker comes from.
          pane->setCenter(platform::Point{w / 2, h / 2});
        } else {
          platform::Rect f = pane->frame();
          // Docks the picker at the bottom: with h 460 and a height of 265 its top ends at 195.
          f.origin.y = h - f.size.height;
          pane->setFrame(f);
        }
      },
      [weak, w, h](bool) {
        auto room = std::dynamic_pointer_cast<ChannelViewController>(weak.lock());
        // A picker closed again meanwhile gets no catcher, which would take every touch of the room.
        if (!room || !room->channelView || !room->giftViewOnScreen()) return;
        if (!room->hideGiftViewButton_) {
          auto catcher = std::make_shared<platform::Button>(platform::Rect(0, 0, w, h));
          // The catcher covers the whole area, and a tap outside the picker closes it. In full
          // screen it also darkens the video; in portrait it can't be seen.
          catcher->setBackgroundColor(room->fullScreenVideo_ ? platform::Color::white(0, 0.4f)
                                                             : platform::Color::clear());
          // The room owns the catcher, so its action holds a plain pointer; a shared one would let
          // the room keep itself alive through its own button.
          ChannelViewController* self = room.get();
          catcher->addTarget(self, platform::Selector("hideGiftViewBtnPressed", [self] { self->hideGiftViewBtnPressed(); }),
                             platform::ControlEventTouchUpInside);
          room->hideGiftViewButton_ = catcher;
          room->channelView->addSubview(catcher);
        }
        // The picker must lie above the catcher, or the catcher would swallow the taps meant for
        // the gifts.
        room->channelView->bringSubviewToFront(room->channelGiftViewController->view().get());
      });
}

void ChannelViewController::hideGiftView() {
  platform::assertMainThread();
  // The catcher goes before any of the early returns, so it can't be left behind to block the room
  // when there is no picker to slide.
  if (hideGiftViewButton_) hideGiftViewButton_->removeFromSuperview();
  hideGiftViewButton_.reset();
  if (!channelGiftViewController || !channelGiftViewController->isViewLoaded()) return;
  // A picker already outside the screen needs no slide.
  if (!channelGiftViewController->view()->frame().intersects(applicationFrame())) return;
  // initGiftView's parking frame, set inside the animation, becomes the end of the slide out.
  platform::Animations::animateWithDuration(kGiftViewSeconds, [this] { initGiftView(); });
}

void ChannelViewController::hideGiftViewBtnPressed() {
  platform::assertMainThread();
  hideGiftView();
}

void ChannelViewController::hideGiftViewWithAnimation() {
  platform::assertMainThread();
  hideGiftView();
}

void ChannelViewController::giftButtonPressed() {
  platform::assertMainThread();
  // Closing is tried before the guest test, so a guest is asked to log in only when opening the
  // picker.
  if (giftViewOnScreen()) {
    hideGiftView();
  } else if (!isGuest()) {
    showGiftView();
  }
}

void ChannelViewController::onChannelGiftUpdated() {
  platform::assertMainThread();
  if (inputButtonViewController) inputButtonViewController->setGiftButtonHidden(false);
  if (channelGiftViewController) channelGiftViewController->updateGiftView();
}

void ChannelViewController::onChannelGiftRemoved() {
  platform::assertMainThread();
  if (inputButtonViewController) inputButtonViewController->setGiftButtonHidden(true);
  hideGiftView();
}

// ---------------------------------------------------------------------------------------------------------
// Sending a gift and its outcome

void ChannelViewController::sendGiftWithType(int type, int count) {
  platform::assertMainThread();
  // A negative type means nothing is selected. The return comes before hideGiftView, so the picker
  // stays open for a choice.
  if (type < 0) {
    showKeptAlert(std::make_shared<AlertView>("礼物赠送", "你还没有选择礼物", nullptr, "确定"));
    return;
  }
  hideGiftView();
  auto info = model().curChannelInfo();
  // No channel info, an empty queue and a first user the model doesn't know all end in a null
  // receiver and the same alert.
  auto receiver = info ? model().getUserInfo(info->topMicqueueUid()) : nullptr;
  if (!receiver) {
    alertCancelViewWithTitle("赠送礼物", "当前麦序为空");
    return;
  }
  // Nothing is reported here: the outcome arrives later as a notification and is told by
  // didSendGiftResult.
  if (auto* ent = entModel()) ent->sendNormalGift(type, receiver->uid, receiver->nickname, count);
}

void ChannelViewController::alertCancelViewWithTitle(const std::string& title, const std::string& message) {
  platform::assertMainThread();
  // The alert appears on a later turn of the main queue. The block copies both texts and uses
  // neither room nor delegate, so it works even if the room has gone by then.
  platform::DispatchQueue::main()->async([title, message] {
    std::make_shared<AlertView>(title, message, nullptr, "取消")->show();
  });
}

void ChannelViewController::didSendGiftResult(const platform::Value& info) {
  platform::assertMainThread();
  const int64_t code = info[kSendGiftResultKey].asInt();
  // Too little money has an alert of its own because it offers a second button for topping up; the
  // other codes share the plain one below.
  if (code == 1) {
    alertNoEnoughMoney();
    return;
  }
  if (auto text = giftResultText(code, info)) showKeptAlert(std::make_shared<AlertView>("赠送礼物", *text, nullptr, "确定"));
}

void ChannelViewController::alertNoEnoughMoney() {
  platform::assertMainThread();
  std::weak_ptr<platform::ViewController> weak = sharedController();
  // The room is held weakly and its relay read only when the block runs, so an alert never gets
  // the relay of a room that has gone meanwhile.
  platform::DispatchQueue::main()->async([weak] {
    auto room = std::dynamic_pointer_cast<ChannelViewController>(weak.lock());
    if (!room) return;
    auto alert = std::make_shared<AlertView>("赠送礼物", "你的账户余额不足，请充值后再赠送", room->giftAlerts_.get(),
                                             "取消", std::vector<std::string>{"充值"});
    alert->setITag(kNoEnoughMoneyAlertTag);
    alert->show();
  });
}

void ChannelViewController::consumeConfirm(const platform::Value& info) {
  platform::assertMainThread();
  // Kept in the room because the answer comes later, in giftAlertClickedButtonAtIndex. A missing
  // object or one of another type gives null, and then no question is asked.
  confirmInfo_ = std::dynamic_pointer_cast<ConsumeInfo>(info[kConsumeInfoKey].asObject());
  if (!confirmInfo_) return;
  auto alert = std::make_shared<AlertView>("支付确认", confirmInfo_->notifyText(), giftAlerts_.get(), "否",
                                           std::vector<std::string>{"是", "是，以后不再提醒"});
  alert->setITag(kConsumeConfirmAlertTag);
  showKeptAlert(std::move(alert));
}

void ChannelViewController::didPaymentConfirmResult(const platform::Value& info) {
  platform::assertMainThread();
  // Only this code is acted on, with the same alert as gift result 1; every other result passes
  // without a word here.
  if (info["code"].asInt() == -32) alertNoEnoughMoney();
}

// Returns true when the tag belongs to one of this topic's alerts, even if the button asked for
// nothing, and false when the alert has no tag or another one.
bool ChannelViewController::giftAlertClickedButtonAtIndex(AlertView& alert, int index) {
  platform::assertMainThread();
  if (!alert.iTag()) return false;
  // Buttons are told apart by title, not by index, so the strings below must stay equal to those
  // given when the alerts are made.
  const std::string button = alert.buttonTitleAtIndex(index);
  switch (*alert.iTag()) {
    case kNoEnoughMoneyAlertTag:
      if (button == "充值" && fullScreenVideo_) ChannelUiModel::sharedObject().restoreStatusBar();
      return true;
    case kConsumeConfirmAlertTag: {
      // 1 confirms this payment, 2 confirms it and asks for no more reminders, 0 stands for
      // refusal, on which the model isn't told anything.
      const int choice = button == "是" ? 1 : button == "是，以后不再提醒" ? 2 : 0;
      if (choice != 0 && confirmInfo_) {
        if (auto* ent = entModel()) ent->confirmConsume(confirmInfo_, choice);
      }
      return true;
    }
    case kGuestAlertTag: {
      if (button != "注册" && button != "登录") return true;
      // This alert is raised only in full screen, so the status bar is brought back before the
      // register or login view takes over.
      ChannelUiModel::sharedObject().restoreStatusBar();
      if (ShellNavigator* navigator = ShellNavigator::current()) {
        if (button == "注册")
          navigator->switchToRegisterView();
        else
          navigator->switchToLoginView();
      }
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Large gifts in the banners

void ChannelViewController::onReceiveChannelGift(const platform::Value& info) {
  platform::assertMainThread();
  auto gift = std::dynamic_pointer_cast<PropsGiftInfo>(info[kGiftEventKey].asObject());
  // Strictly more than kLargeGiftCount is needed; a gift of exactly that count is not played.
  if (!gift || gift->count <= kLargeGiftCount) return;
  // The user's own gifts jump the queue.
  if (gift->fromUid == AppModel::sharedObject().myUid())
    ticketWillSend_.insert(ticketWillSend_.begin(), gift);
  else
    ticketWillSend_.push_back(gift);
}

// May be called again at any time: a running timer is kept, and a banner is made anew only if it
// isn't in the current channel view.
void ChannelViewController::initGiftFlash() {
  platform::assertMainThread();
  if (!timerRefleshGift_) {
    // The main loop runs its timers while the user scrolls as well.
    timerRefleshGift_ = platform::Timer::scheduled(kGiftFlashInterval, true, [this] { showSendGiftFlash(); });
  }
  if (!channelView) return;
  const float h = applicationFrame().height();
  auto place = [this](std::shared_ptr<KNChannelSendTicketView>& banner, const platform::Rect& frame) {
    if (banner && banner->superview() == channelView.get()) return;
    banner = std::make_shared<KNChannelSendTicketView>(frame);
    // Banners go just above the chat table, below whatever lies over it. insertSubviewAboveSubview
    // needs the table as a direct child of the channel view; otherwise the banner simply goes on
    // top.
    if (channelTextTableView && channelTextTableView->superview() == channelView.get())
      channelView->insertSubviewAboveSubview(banner, channelTextTableView.get());
    else
      channelView->addSubview(banner);
    banner->setAlpha(1.0f);
  };
  // x 320 is just past the right edge of a 320 wide screen, where an idle banner waits. The
  // heights are a quarter and a half of the way down the chat area: if h were 460 and kChatTop 60,
  // the tops would be 135 and 230.
  place(knChannelSendTicketViewUp,
        platform::Rect(320, (h - kChatTop) * 0.25f + kChatTop - 25, KNChannelSendTicketView::kWidth,
                       KNChannelSendTicketView::kHeight));
  place(knChannelSendTicketViewDown,
        platform::Rect(320, (h - kChatTop) * 0.5f + kChatTop - 30, KNChannelSendTicketView::kWidth,
                       KNChannelSendTicketView::kHeight));
}

void ChannelViewController::stopGiftFlash() {
  platform::assertMainThread();
  // Invalidated before it is let go, since dropping the reference alone need not stop a repeating
  // timer, and its block holds a bare pointer to the room. initGiftFlash can start a new one
  // afterwards.
  if (timerRefleshGift_) timerRefleshGift_->invalidate();
  timerRefleshGift_.reset();
}

void ChannelViewController::bringGiftViewToFront() {
  platform::assertMainThread();
  if (!channelView) return;
  if (knChannelSendTicketViewUp) channelView->bringSubviewToFront(knChannelSendTicketViewUp.get());
  if (knChannelSendTicketViewDown) channelView->bringSubviewToFront(knChannelSendTicketViewDown.get());
}

void ChannelViewController::showSendGiftFlash() {
  platform::assertMainThread();
  // Idle banners wait off screen; they come to the front only while one plays or a gift waits, so that the
  // menu and the other overlays stay on top of a quiet room.
  const auto playing = [](const std::shared_ptr<KNChannelSendTicketView>& b) { return b && b->animating(); };
  if (ticketWillSend_.empty()) {
    if (playing(knChannelSendTicketViewUp) || playing(knChannelSendTicketViewDown)) bringGiftViewToFront();
    return;
  }
  bringGiftViewToFront();
  const auto gift = ticketWillSend_.front();
  // Under the speaker queue or the gift picker nobody would see it: it is dropped.
  if ((micqueueViewController && visible(micqueueViewController->view())) || giftViewOnScreen()) {
    // One gift goes per tick, so a long queue isn't emptied at once and its rest can still play if
    // the cover is closed soon.
    ticketWillSend_.erase(ticketWillSend_.begin());
    return;
  }
  // A banner that doesn't exist counts as busy, so it is never chosen, but in fullBusy it counts
  // as free, so it doesn't hold back the other one.
  auto busy = [](const std::shared_ptr<KNChannelSendTicketView>& b) { return !b || b->animating(); };
  auto fullBusy = [](const std::shared_ptr<KNChannelSendTicketView>& b) { return b && b->full_animating(); };
  KNChannelSendTicketView* banner = nullptr;
  if (fullScreenVideo_) {
    // In full screen a free banner is used only while the other isn't in its full_animating state.
    // In portrait the two don't wait for each other: the upper is preferred, the lower taken when
    // the upper plays.
    if (!busy(knChannelSendTicketViewUp) && !fullBusy(knChannelSendTicketViewDown))
      banner = knChannelSendTicketViewUp.get();
    else if (!busy(knChannelSendTicketViewDown) && !fullBusy(knChannelSendTicketViewUp))
      banner = knChannelSendTicketViewDown.get();
  } else {
    if (!busy(knChannelSendTicketViewUp))
      banner = knChannelSendTicketViewUp.get();
    else if (!busy(knChannelSendTicketViewDown))
      banner = knChannelSendTicketViewDown.get();
  }
  if (!banner) return;  // both busy: it waits for the next tick
  banner->setWithNick(gift->fromNickName, static_cast<int>(gift->count), static_cast<int>(gift->giftType),
                      fullScreenVideo_, displayOrientation() == kOrientationLandscapeLeft);
  // Taken off the queue only once a banner has it. Each tick places at most one gift, so with both
  // banners free a second gift still waits for the next tick.
  ticketWillSend_.erase(ticketWillSend_.begin());
}

// ---------------------------------------------------------------------------------------------------------
// Activity page

void ChannelViewController::onEntActivityEnabled() {
  platform::assertMainThread();
  createEntActivityView();
}

void ChannelViewController::onEntActivityRemoved() {
  platform::assertMainThread();
  removeEntActivityView();
}

void ChannelViewController::createEntActivityView() {
  platform::assertMainThread();
  // A repeated notice finds the page in place and changes nothing.
  if (entActivityViewController) return;
  entActivityViewController = std::make_shared<EntActivityViewController>();
  // Told before the view is first asked for, so that the page already knows its mode when it is
  // built.
  entActivityViewController->initFullScreenState(fullScreenVideo_);
  const auto& page = entActivityViewController->view();
  // With a height of 0 the page takes up no space until resizeEntActivityView lets it set its
  // size.
  page->setFrame(platform::Rect(0, kChatTop, EntActivityViewController::kPageWidth, 0));
  if (channelView) {
    if (channelTextTableView && channelTextTableView->superview() == channelView.get())
      channelView->insertSubviewAboveSubview(page, channelTextTableView.get());
    else
      channelView->addSubview(page);
  }
  entActivityViewController->setDelegate(this);
}

void ChannelViewController::resizeEntActivityView() {
  platform::assertMainThread();
  if (!entActivityViewController) return;
  platform::Animations::animateWithDuration(kActivityResizeSeconds, [this] {
    // Tested again inside the block, so that the block stands on its own if the page has been
    // removed before it runs.
    if (!entActivityViewController) return;
    // The page is sized first and the chat table laid out after it within the same animation, so
    // both move together. Full screen leaves the table alone.
    entActivityViewController->resizeView(fullScreenVideo_);
    if (!fullScreenVideo_) resizeChannelTextView();
  });
}

void ChannelViewController::removeEntActivityView() {
  platform::assertMainThread();
  if (!entActivityViewController) return;
  // Asking for the view of a page that never loaded would build it only to throw it away.
  if (entActivityViewController->isViewLoaded()) entActivityViewController->view()->removeFromSuperview();
  entActivityViewController->setDelegate(nullptr);
  entActivityViewController.reset();
  // Runs after the controller is reset, so the chat table is laid out with no activity page left
  // in the room.
  platform::Animations::animateWithDuration(kActivityResizeSeconds, [this] { resizeChannelTextView(); });
}

void ChannelViewController::resizeActivityView() {
  platform::assertMainThread();
  resizeEntActivityView();
}

void ChannelViewController::showActContent(const std::string& text) {
  platform::assertMainThread();
  // Without a delegate or tag the button just closes the alert; it is kept so that it goes away
  // with the room.
  showKeptAlert(std::make_shared<AlertView>("", text, nullptr, "知道了"));
}
